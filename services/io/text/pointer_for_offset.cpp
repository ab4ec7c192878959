// The pointer line under an error position.

#include <services/io/text/pointer_for_offset.hpp>

#include <cmath>

#include <ox/errors.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <services/io/streams/OVStream.hpp>
#include <stringarray/StringArray.hpp>

#include "services/common/text_argument.hpp"
#include "services/common/user_error.hpp"
#include "services/io/text/wrap_internal.hpp"
#include "services/common/argument_counts.hpp"

namespace ORVANE::string {
// The argument's name is moved into the message's one parameter.
struct MustBeSingleString : resource_core::BaseMsgID {
    explicit MustBeSingleString(std::string argument)
        : BaseMsgID("ORVANE:string", "MustBeSingleString", {std::move(argument)}) {}
};
}  // namespace ORVANE::string

namespace ORVANE::internal::getPointerForOffset {
struct InvalidOffsetType : resource_core::BaseMsgID {
    InvalidOffsetType() : BaseMsgID("ORVANE:internal:getPointerForOffset", "InvalidOffsetType") {}
};
// The limit is the largest offset accepted, one more than the number of units in the text.
struct InvalidOffsetValue : resource_core::BaseMsgID {
    explicit InvalidOffsetValue(std::uint64_t limit)
        : BaseMsgID("ORVANE:internal:getPointerForOffset", "InvalidOffsetValue", {limit}) {}
};
struct TextCannotContainNewlines : resource_core::BaseMsgID {
    TextCannotContainNewlines()
        : BaseMsgID("ORVANE:internal:getPointerForOffset", "TextCannotContainNewlines") {}
};
}  // namespace ORVANE::internal::getPointerForOffset

namespace {

namespace pfo = ORVANE::internal::getPointerForOffset;
using services::detail::throwUserErrorDirect;

char16_t currentErrorPointer() {
    // Asked of the output stream on each call, so a changed pointer character is used at once.
    return services::io::OVStream::OVOut().getErrorPointer();
}

}  // namespace

std::u16string ioGetPointerForOffset(const std::u16string& text, std::size_t offset,
                                     char16_t pointer) {
    // Measured as shown: backspace pairs gone, tabs to their stops, markup
    // without columns while links are shown.
    std::u16string prepared = text;
    // The state may rewrite the string it is given and keeps a view of it. It therefore works on
    // this local copy, which is declared first and so outlives it.
    services::io::detail::LineWrapState state(prepared, false, doesORVANEUseDesktop());
    // Run for its measurement alone; the returned text is dropped. A single-line state marks every
    // measured unit as a possible break, so breakWidth is the width up to the offset. For "a", a
    // tab and "b" with tab size 4, offset 2 gives 1, then 4: four blanks, and the pointer stands
    // under the b.
    state.wrapRange(0, offset);
    // Wide characters have fractional widths, so the sum is rounded to whole blanks: two of them
    // measure about 3.24 and give 3, three about 4.85 and give 5.
    const auto blanks = static_cast<std::size_t>(std::round(state.breakWidth()));
    std::u16string line(blanks, u' ');
    line.push_back(pointer);
    return line;
}

std::u16string ioGetPointerForOffset(const std::u16string& text, std::size_t offset) {
    return ioGetPointerForOffset(text, offset, currentErrorPointer());
}

std::u16string ioGetPointerForOffset(const char16_t* text, std::size_t length, std::size_t offset,
                                     char16_t pointer) {
    // The units are copied by length, so the text needs no terminator.
    return ioGetPointerForOffset(std::u16string(text, length), offset, pointer);
}

std::u16string ioGetPointerForOffset(const char16_t* text, std::size_t length, std::size_t offset) {
    return ioGetPointerForOffset(std::u16string(text, length), offset, currentErrorPointer());
}

void getPointerForOffsetBuiltin(int nlhs, matrix::array_ptr* plhs, int nrhs,
                                const oxArray* prhs[]) {
    services::common::checkArgumentCounts(nlhs, 1, nrhs, 2, 2);
    if (!Dunmarrow::String::isScalarText(prhs[0], false, true)) {
        throwUserErrorDirect(ORVANE::string::MustBeSingleString("Text"));
    }
    if (!oxIsScalar(prhs[1]) || !oxIsNumeric(prhs[1])) {
        throwUserErrorDirect(pfo::InvalidOffsetType());
    }
    const std::u16string_view text = services::common::getTextArgumentView(prhs[0], true);
    // At a line end the single-line state would cut the text and add the ellipsis to the width,
    // and the pointer would stand in the wrong column. Such text is therefore refused before
    // measuring.
    if (text.find_first_of(u"\n\r") != std::u16string_view::npos) {
        throwUserErrorDirect(pfo::TextCannotContainNewlines());
    }
    const double x = oxGetScalar(prhs[1]);
    // One past the last unit is allowed, so that an error at the end of the text can be pointed
    // at: five units accept 1 to 6.
    const double limit = static_cast<double>(text.size()) + 1.0;
    // Written as !(x >= 1.0) so that NaN is refused too, as its comparisons are false. Fractions
    // fail the floor test.
    if (oxIsComplex(prhs[1]) || !(x >= 1.0) || x > limit || x != std::floor(x)) {
        throwUserErrorDirect(pfo::InvalidOffsetValue(text.size() + 1));
    }
    // The offset is one-based here and zero-based below: 1 becomes 0 and gives the pointer without
    // blanks before it.
    const std::u16string line = ioGetPointerForOffset(
        std::u16string(text), static_cast<std::size_t>(x) - 1, currentErrorPointer());
    plhs[0] = Dunmarrow::String::createStringArray(line);
}
