/*
 * Settles how a numeric array is to be displayed and then prints it or returns its text under that
 * choice. The constructor runs the whole decision once, in initializeDisplayFormat, and the other
 * methods only read the stored results. The array is not kept, so print and getDisplay take it
 * again and lay it out with the decision made at construction. The free functions turn a format
 * name, or the current setting, into a format and build the object.
 */
#include <services/io/display/numeric_display.hpp>

#include <sstream>
#include <stdexcept>

#include <foundation/ustring/ctype.hpp>
#include <services/io/settings/display_settings.hpp>

#include "services/common/user_error.hpp"
#include "services/io/display/contained_numeric_data_detail.hpp"
#include "services/io/display/element_text.hpp"
#include "services/io/format/number_display_internal.hpp"
#include "services/io/printmat/print_matrix_internal.hpp"

namespace ORVANE::format {

// "Unknown display format "{0}"."
class UnknownOption : public resource_core::BaseMsgID {
  public:
    explicit UnknownOption(const std::u16string& name)
        : BaseMsgID("ORVANE:format", "UnknownOption", {name}) {}
};

}  // namespace ORVANE::format

namespace services::io::display {

namespace {

class NumericDisplayImplementation final : public NumericDisplayInterface {
  public:
    NumericDisplayImplementation(const oxArray* array, PrintFormat format,
                                 std::shared_ptr<InterruptStateData> interruptState)
        : fFormat(format), fInterruptState(std::move(interruptState)) {
        initializeDisplayFormat(array);
    }

    void print(const oxArray* array, foundation::core::io::uostream& stream) override {
        ioPrintNumericDisplayOutput(stream, array, fFormat, fDecision, fInterruptState);
    }

    // For a sparse array the index is ignored and the text of the whole array is returned, as
    // print would write it. For other arrays it is the one element at index.
    std::u16string getDisplay(const oxArray* array, std::size_t index) const override {
        if (!oxIsSparse(array)) {
            return ioPutNumberInStringWithFormat(array, index, fFormat, true, fDecision, fCount);
        }
        std::basic_stringbuf<char16_t> buffer;
        foundation::core::io::uostream stream(&buffer);
        ioPrintNumericDisplayOutput(stream, array, fFormat, fDecision, fInterruptState);
        return buffer.str();
    }

    double getScaleFactor() override { return fScaleFactor; }
    std::u16string getFormatName() override { return getPrintFormatName(fFormat); }
    bool isComplex() override { return fDecision.formatType == 2; }

  private:
    // The steps depend on each other: the decision reads fFormat, the single-element case reads
    // the decision, and the scale factor reads both in their final state.
    void initializeDisplayFormat(const oxArray* array) {
        if (fFormat == PrintFormatDebug) {
            fFormat = PrintFormatShort;
        }
        fDecision = sparseTypeDispatch(array, ComputeFormatTypeAndScale{fFormat});
        // Hex and rational never keep the whole-number type: a decision of type 0 at exponent 0
        // becomes type 1, floating form. A complex decision, type 2, stays as it is.
        if ((fFormat == PrintFormatHex || fFormat == PrintFormatRational) &&
            fDecision.scaleExponent == 0 && fDecision.formatType == 0) {
            fDecision.formatType = 1;
        }
        fCount = oxGetNumberOfElements(array);
        // Only a single element may switch fFormat here, so getFormatName can then report another
        // format than the one asked for.
        if (fCount == 1) {
            fFormat = display_detail::exponentFormFor(fFormat, fDecision);
        }
        fScaleFactor = sparseTypeDispatch(array, ComputeScalingFactor{fDecision, fFormat});
    }

    PrintFormat fFormat;
    double fScaleFactor = 1.0;
    FormatTypeAndScale fDecision{};
    std::size_t fCount = 0;
    // A copy: the caller's pointer may be a temporary.
    std::shared_ptr<InterruptStateData> fInterruptState;
};

}  // namespace

NumericDisplayInterface::~NumericDisplayInterface() = default;

// An unknown name and a name with characters that cannot be converted end in the same user error.
// Other exceptions pass through unchanged.
PrintFormat ioGetNumericDisplayFormat(const std::u16string& name) {
    try {
        return getFormat(name);
    } catch (const std::invalid_argument&) {
        services::detail::throwUserError(ORVANE::format::UnknownOption(name));
    } catch (const foundation::ustring::CtypeInvalidCharacter&) {
        // A character beyond ASCII: no format has such a name either.
        services::detail::throwUserError(ORVANE::format::UnknownOption(name));
    }
}

// An empty formatName selects the current setting from GetPrtfmt. The string is only read, never
// written back.
std::unique_ptr<NumericDisplayInterface> ioGetNumericDisplayInterface(const oxArray* array,
                                                                      std::u16string& formatName) {
    std::shared_ptr<InterruptStateData> interruptState = utGetInterruptState();
    const PrintFormat format =
        formatName.empty() ? GetPrtfmt() : ioGetNumericDisplayFormat(formatName);
    return std::make_unique<NumericDisplayImplementation>(array, format, std::move(interruptState));
}

std::unique_ptr<NumericDisplayInterface> ioGetNumericDisplayInterface(
    const oxArray* array, PrintFormat format,
    const std::shared_ptr<InterruptStateData>& interruptState) {
    return std::make_unique<NumericDisplayImplementation>(array, format, interruptState);
}

}  // namespace services::io::display
