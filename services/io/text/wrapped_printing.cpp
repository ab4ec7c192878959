// Warnings and errors printed framed and wrapped to the window width.

#include "services/io/text/wrapped_printing_detail.hpp"

#include <algorithm>
#include <atomic>
#include <complex>
#include <cstdint>
#include <typeinfo>

#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include <services/feature_control.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/text/host_hooks.hpp>
#include <services/io/streams/uout.hpp>
#include <services/io/text/wrap.hpp>
#include <ut/interrupt.hpp>

#include "services/io/text/command_window_print.hpp"
#include "services/common/argument_counts.hpp"

namespace {

// Whether warnings and errors are wrapped to the window width.
std::atomic<bool> gWarningWrapping{true};
// The value of "WrapWarningsAndErrors".
std::atomic<bool> gWrapWarningsAndErrors{true};

// Shared by two uses: the bracket frames of ioPrintWrapped are cut at this many UTF-16 units, and
// ioWriteTextInChunks looks for an interrupt after at most this many.
constexpr std::size_t kSliceUnits = 8192;

struct Frame {
    const char* open;
    const char* close;
};

// Each closing string ends the line itself, so text put inside a frame needs no newline of its
// own. Other types get no opening, just the newline.
Frame frameOf(ioPrintWrappedType type) {
    switch (type) {
        case ioPrintWrappedBraces:
            return {"{\b", "}\b \n"};
        case ioPrintWrappedBrackets:
            return {"[\b", "]\b \n"};
        default:
            return {"", "\n"};
    }
}

// The text as it stands, a U+0000 shown as a blank.
void writeRaw(const char16_t* text, std::size_t length) {
    services::io::uout out;
    std::size_t from = 0;
    // Runs one step past the end so that the piece after the last U+0000 is written too; the
    // length test comes first, so text[length] is never read. For the four units a, b, U+0000, c
    // it writes "ab", a blank, then "c".
    for (std::size_t i = 0; i <= length; ++i) {
        if (i == length || text[i] == u'\0') {
            out.write(text + from, static_cast<std::streamsize>(i - from));
            if (i < length) {
                out.put(u' ');
            }
            from = i + 1;
        }
    }
    // Callers go on with printToCommandWindow, another route to the window, so the text has to be
    // out before the closing string.
    out.flush();
}

// Whether the value of a real scalar of an accepted class is non-zero (NaN
// counts as non-zero).
struct FeatureValFunctor {
    // Complex input is turned away before the cast. The comparison is exact: 0.5 gives true, -0.0
    // gives false.
    template <class T>
    static bool scalarValue(const oxArray* array) {
        if (oxIsComplex(array)) {
            matrix::detail::rejectClassId(typeid(FeatureValFunctor), oxGetClassID(array));
        }
        return matrix::array_cast<matrix::typed_scalar<T>>(array)->value() != T(0);
    }

    // Picks the element type from the class id. Neither reject call is followed by a return, so
    // the function relies on them not coming back.
    bool operator()(const oxArray* array) const {
        switch (oxGetClassID(array)) {
            case oxLOGICAL_CLASS:
                return scalarValue<bool>(array);
            case oxDOUBLE_CLASS:
                return scalarValue<double>(array);
            case oxSINGLE_CLASS:
                return scalarValue<float>(array);
            case oxINT8_CLASS:
                return scalarValue<std::int8_t>(array);
            case oxUINT8_CLASS:
                return scalarValue<std::uint8_t>(array);
            case oxINT16_CLASS:
                return scalarValue<std::int16_t>(array);
            case oxUINT16_CLASS:
                return scalarValue<std::uint16_t>(array);
            case oxINT32_CLASS:
                return scalarValue<std::int32_t>(array);
            case oxUINT32_CLASS:
                return scalarValue<std::uint32_t>(array);
            case oxINT64_CLASS:
                return scalarValue<std::int64_t>(array);
            case oxUINT64_CLASS:
                return scalarValue<std::uint64_t>(array);
            case oxCELL_CLASS:
            case oxSTRUCT_CLASS:
            case oxCHAR_CLASS:
            case oxFUNCTION_CLASS:
            case oxOPAQUE_CLASS:
            case oxOBJECT_CLASS:
                matrix::detail::rejectClassId(typeid(FeatureValFunctor), oxGetClassID(array));
            default:
                matrix::detail::rejectInvalidClassId(oxGetClassID(array));
        }
    }
};

const SvRegisterFeature gWrapRegistration("WrapWarningsAndErrors", 1, nullptr,
                                          &services::io::detail::wrapWarningsAndErrorsHandler);

}  // namespace

// Reads the old value and clears the flag in one atomic step. Nested objects work when destroyed
// in reverse order: the inner one saves and restores false, the outer one brings back true. The
// flag is process-wide, so other threads stop wrapping as well.
ioWarningWrappingDisablor::ioWarningWrappingDisablor()
    : fSaved(gWarningWrapping.exchange(false, std::memory_order_acq_rel)) {}

ioWarningWrappingDisablor::~ioWarningWrappingDisablor() {
    gWarningWrapping.store(fSaved, std::memory_order_release);
}

// Copies just the value to restore; the flag stays as it is until a destructor runs.
ioWarningWrappingDisablor& ioWarningWrappingDisablor::operator=(
    const ioWarningWrappingDisablor& other) {
    fSaved = other.fSaved;
    return *this;
}

void ioPrintWrapped(const char16_t* text, std::size_t length, ioPrintWrappedType type, int width) {
    using services::io::detail::printToCommandWindow;
    // Without display formatting the text goes out unframed and unwrapped, and type and width play
    // no part.
    if (!services::io::OVStream::OVOut().needsFormattingForDisplay()) {
        writeRaw(text, length);
        printToCommandWindow("\n");
        ioFlush();
        return;
    }
    const Frame frame = frameOf(type);
    printToCommandWindow(frame.open);
    // Either switch being off drops the wrapping but keeps the frame.
    if (!services::io::detail::isWarningWrappingEnabled() ||
        !services::io::detail::isWrapWarningsAndErrorsOn()) {
        writeRaw(text, length);
        printToCommandWindow(frame.close);
        ioFlush();
        return;
    }
    // Wrapped as a whole before any cutting, so the line ends searched for below include those the
    // wrapping put in.
    std::u16string wrapped = ioWrapString(text, length, width, false, false);
    {
        services::io::uout out;
        if (type == ioPrintWrappedBrackets) {
            // Very long messages go out as several frames, each cut at a
            // line end so that no frame exceeds 8192 units.
            std::size_t from = 0;
            while (wrapped.size() - from >= kSliceUnits) {
                const std::size_t rest = wrapped.size() - from;
                // rest - 1 keeps the index inside the string when exactly 8192 units remain. With
                // 20000 units and line ends at 8100 and 16200, the frames hold 8100, 8099 and 3799
                // units.
                const std::size_t last = from + std::min(rest - 1, kSliceUnits);
                const std::size_t lineEnd = wrapped.rfind(u'\n', last);
                // rfind may go back past from into text already printed. Either way this slice has
                // no line end, and the remainder goes out in one piece, whatever its length.
                if (lineEnd == std::u16string::npos || lineEnd < from) {
                    break;
                }
                // The newline at lineEnd is left out because the closing string brings its own.
                out.write(wrapped.data() + from, static_cast<std::streamsize>(lineEnd - from));
                out.flush();
                from = lineEnd + 1;
                printToCommandWindow(frame.close);
                printToCommandWindow(frame.open);
            }
            wrapped.erase(0, from);
        }
        out.write(wrapped.data(), static_cast<std::streamsize>(wrapped.size()));
        out.flush();
    }
    printToCommandWindow(frame.close);
    ioFlush();
}

void ioPrintWrapped(const std::u16string& text, ioPrintWrappedType type, int width) {
    ioPrintWrapped(text.data(), text.size(), type, width);
}

// 20000 units go out as 8192, 8192 and 3616, with an interrupt check after each. Chunks written
// before an interrupt stay written, empty text does no check, and flushing is left to the caller.
void ioWriteTextInChunks(foundation::core::io::uostream& out, const char16_t* text,
                         std::size_t length, const std::shared_ptr<InterruptStateData>& interrupt) {
    for (std::size_t from = 0; from < length; from += kSliceUnits) {
        const std::size_t n = std::min(kSliceUnits, length - from);
        out.write(text + from, static_cast<std::streamsize>(n));
        utInterruptState::ThrowIfInterruptPending(interrupt);
    }
}

void ioWriteTextInChunks(foundation::core::io::uostream& out, const std::u16string& text,
                         const std::shared_ptr<InterruptStateData>& interrupt) {
    ioWriteTextInChunks(out, text.data(), text.size(), interrupt);
}

namespace services::io::detail {

bool isWarningWrappingEnabled() {
    return gWarningWrapping.load(std::memory_order_acquire);
}

bool isWrapWarningsAndErrorsOn() {
    return gWrapWarningsAndErrors.load(std::memory_order_acquire);
}

void wrapWarningsAndErrorsHandler(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    services::common::checkArgumentCounts(nlhs, 1, nrhs, 0, 1);
    if (nrhs == 1) {
        // The input is converted before the exchange, so a rejected value leaves the setting
        // unchanged.
        gWrapWarningsAndErrors.exchange(FeatureValFunctor()(prhs[0]), std::memory_order_acq_rel);
    }
    // Read after the update, so a call with both input and output returns the new value, not the
    // previous one.
    if (nlhs == 1) {
        plhs[0] = oxCreateDoubleScalar(isWrapWarningsAndErrorsOn() ? 1.0 : 0.0);
    }
}

}  // namespace services::io::detail
