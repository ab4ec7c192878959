#pragma once

// Display text of a numeric or logical array for other modules: an object
// made for one array decides once how the whole array is shown (format,
// format type and scale, scale factor) and then gives element texts, the
// printed data, the scale factor and the format name under that decision.

#include <cstddef>
#include <memory>
#include <string>

#include <ox/ox.hpp>
#include <services/export.hpp>
#include <services/io/vocabulary/PrintFormat.hpp>

namespace foundation::core::io {
class uostream;  // foundation/core/io/uostream.hpp
}  // namespace foundation::core::io

struct InterruptStateData;  // ut/interrupt.hpp

namespace services::io::display {

class SERVICES_API NumericDisplayInterface {
  public:
    NumericDisplayInterface() = default;
    NumericDisplayInterface(const NumericDisplayInterface&) = default;
    NumericDisplayInterface& operator=(const NumericDisplayInterface&) = default;
    virtual ~NumericDisplayInterface();

    // The data of the array (the one the object was made for) row by row,
    // without name, header or scale line; polls the interrupt once per row.
    virtual void print(const oxArray* array, foundation::core::io::uostream& stream) = 0;
    // The text of the element at the linear index, without leading blanks
    // (an index out of range is a user error); for a sparse array the whole
    // printed data, whatever the index.
    virtual std::u16string getDisplay(const oxArray* array, std::size_t index) const = 0;
    virtual double getScaleFactor() = 0;
    virtual std::u16string getFormatName() = 0;
    virtual bool isComplex() = 0;
};

// Under the named format (any letter case), or the calling machine's format
// when the name is empty, with the current interrupt state. A name that
// names no format raises the user error ORVANE:format:UnknownOption.
SERVICES_API std::unique_ptr<NumericDisplayInterface> ioGetNumericDisplayInterface(
    const oxArray* array, std::u16string& formatName);
// Under `format`, with (a copy of) the given interrupt state.
SERVICES_API std::unique_ptr<NumericDisplayInterface> ioGetNumericDisplayInterface(
    const oxArray* array, PrintFormat format,
    const std::shared_ptr<InterruptStateData>& interruptState);

// The format of that name (any letter case); ORVANE:format:UnknownOption
// with the name for any other text.
SERVICES_API PrintFormat ioGetNumericDisplayFormat(const std::u16string& name);

}  // namespace services::io::display
