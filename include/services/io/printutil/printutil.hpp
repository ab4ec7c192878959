#pragma once

// Small display services shared by the array display code and exported to
// the environment's other displays: the times character, cell delimiters,
// class names, column widths of size texts, the text-element contract, the
// array-name callback, the reading-keyboard-input flag and the size of class
// objects.

#include <cstddef>
#include <string>
#include <utility>

#include <ox/matrix_fwd.hpp>
#include <services/export.hpp>

namespace io {

// How one text element of a container is delimited, fitted and cut.
struct DisplayContract {
    // The delimiters' lengths are taken off the available width and added to
    // the element's width (otherwise they are written but not counted).
    bool delimitersInWidth;
    // Written around the element text; never null, static texts.
    const char16_t* openingDelimiter;
    const char16_t* closingDelimiter;
    // A non-empty text is wrapped to the width and never cut to the limit.
    bool fitToWidth;
    // One-line display: cut to the display-text length limit.
    bool truncate;
};

}  // namespace io

// U+00D7 with the desktop front end, "x" otherwise; decided at the first call
// for the life of the process.
SERVICES_API char16_t ioGetTimesCharacter();

// '{' and '}' for a cell, '[' and ']' otherwise.
SERVICES_API std::pair<char16_t, char16_t> getCellDisplayDelimiters(bool isCell);

// The class name as the display shows it: the full class name while a
// machine is active on this thread, the class id's name otherwise. The text
// belongs to the array library.
SERVICES_API const char* getClassName(const oxArray* array);
SERVICES_API std::string getDisplayClassName(const oxArray* array);

// The contract of a non-scalar char array's text: quoted, delimiters counted,
// cut to one line; fitted to the width when `fitToWidth`.
SERVICES_API io::DisplayContract getNonScalarCharDisplayContract(bool fitToWidth);

// The host's function that names an array; installed at most once.
using ioArrayNameCallback = std::string (*)(const oxArray* array, std::size_t index);
// Installs the callback. The same one again is accepted; any other (null
// included) once one is installed throws std::invalid_argument "callback
// function pointer ambiguously assigned twice" and changes nothing.
SERVICES_API void ioSetArrayNameCallback(ioArrayNameCallback callback);
// The installed callback's answer (an assertion failure when none is
// installed; then the empty text if the process goes on).
SERVICES_API std::string ioGetArrayName(const oxArray* array, std::size_t index);

// The process-wide flag of the host; the setter returns the value before.
SERVICES_API bool svIsReadingKeyboardInput();
SERVICES_API bool svSetReadingKeyboardInput(bool reading);

namespace services::io {

// The width a display column needs for a size text and a class name; the
// three running maxima (left of the first separator, the rest, the class
// name) are raised first. All three pointers must be valid.
SERVICES_API std::size_t getColumnWidthForDimensionsAndClassName(const std::string& className,
                                                                 const std::u16string& sizeText,
                                                                 std::size_t* leftMax,
                                                                 std::size_t* rightMax,
                                                                 std::size_t* classNameMax);

}  // namespace services::io

namespace services::io::impl {

// The size of an array as a real, full double vector (never null): for class
// objects and opaque arrays what the host's size function reports when it
// is usable, otherwise the array's own dimensions as a row. A scalar answer
// is refused for class-system objects, and for every object when
// `rejectScalar` is set.
SERVICES_API matrix::array_ptr callOrvaneSizeFcn(const oxArray* array, bool rejectScalar);
// Whether that size (scalars refused) is 1-by-1.
SERVICES_API bool isOrvaneObjectScalar(const oxArray* array);

}  // namespace services::io::impl
