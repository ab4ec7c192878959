/*
 * Small helpers shared by the display code: separators, class names, column widths and array
 * sizes. Two process-wide atomics hold the array-name callback and the keyboard-input flag; the
 * callback must be installed before ioGetArrayName is first called. Sizes of objects come from
 * their class through callOrvaneSizeFcn, which falls back to the array's own dimensions when the
 * answer cannot be used.
 */
#include <services/io/printutil/printutil.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <foundation/core/except/Exception.hpp>
#include <ox/class_info.hpp>
#include <ox/matrix.hpp>
#include <services/io/text/hotlinks.hpp>

#include "services/common/per_machine.hpp"
#include "services/io/text/host_hooks_internal.hpp"

namespace {

std::atomic<ioArrayNameCallback> gArrayNameCallback{nullptr};
std::atomic<bool> gReadingKeyboardInput{false};

constexpr char16_t kQuote[] = u"'";

}  // namespace

char16_t ioGetTimesCharacter() {
    // Chosen at the first call and kept, so the column-width search below looks for the same
    // character on every call.
    static const char16_t times = doesORVANEUseDesktop() ? u'\u00D7' : u'x';
    return times;
}

std::pair<char16_t, char16_t> getCellDisplayDelimiters(bool isCell) {
    return isCell ? std::make_pair(u'{', u'}') : std::make_pair(u'[', u']');
}

const char* getClassName(const oxArray* array) {
    // Without a machine, the name is taken from the class id alone.
    return services::common::hasMachine() ? oxGetClassName(array)
                                          : oxArrayClassIDName(oxGetClassID(array));
}

std::string getDisplayClassName(const oxArray* array) {
    return getClassName(array);
}

io::DisplayContract getNonScalarCharDisplayContract(bool fitToWidth) {
    return io::DisplayContract{true, kQuote, kQuote, fitToWidth, true};
}

void ioSetArrayNameCallback(ioArrayNameCallback callback) {
    ioArrayNameCallback expected = nullptr;
    // On failure the exchange stores the callback already installed in expected, which the second
    // test compares; a different one is an error.
    if (gArrayNameCallback.compare_exchange_strong(expected, callback, std::memory_order_acq_rel) ||
        expected == callback) {
        return;  // installed now, or the same one was installed
    }
    throw std::invalid_argument("callback function pointer ambiguously assigned twice");
}

std::string ioGetArrayName(const oxArray* array, std::size_t index) {
    const ioArrayNameCallback callback = gArrayNameCallback.load(std::memory_order_acquire);
    // Asking for a name before a callback is installed ends the process.
    if (callback == nullptr) {
        fl::diag::terminate("nullptr != callback", "services/io/printutil", 174,
                            __PRETTY_FUNCTION__);
    }
    return callback(array, index);
}

bool svIsReadingKeyboardInput() {
    return gReadingKeyboardInput.load(std::memory_order_acquire);
}

bool svSetReadingKeyboardInput(bool reading) {
    // One exchange: two setters at once each get the value the other replaced.
    return gReadingKeyboardInput.exchange(reading, std::memory_order_acq_rel);
}

namespace services::io {

// The three maxima are carried from call to call, so the width covers every row measured so far.
// With "10x3", "double", an 'x' separator and maxima starting at 0: left is 2, right is 2
// including the separator, the class name is 6, and the result is 13.
std::size_t getColumnWidthForDimensionsAndClassName(const std::string& className,
                                                    const std::u16string& sizeText,
                                                    std::size_t* leftMax, std::size_t* rightMax,
                                                    std::size_t* classNameMax) {
    std::size_t at = sizeText.find(ioGetTimesCharacter());
    if (at == std::u16string::npos) {
        at = sizeText.find(u'-');  // the "N-D" form
    }
    // With no separator, the whole text counts as left.
    const std::size_t left = at == std::u16string::npos ? sizeText.size() : at;
    const std::size_t right = sizeText.size() - left;
    *leftMax = std::max(*leftMax, left);
    *rightMax = std::max(*rightMax, right);
    *classNameMax = std::max(*classNameMax, className.size());
    return *leftMax + *rightMax + *classNameMax + 3;
}

}  // namespace services::io

namespace services::io::impl {

namespace {

matrix::array_ptr ownDimensions(const oxArray* array) {
    const std::size_t n = oxGetNumberOfDimensions(array);
    matrix::array_ptr row = matrix::detail::do_create_numeric({1, n}, oxDOUBLE_CLASS, oxREAL);
    double* out = oxGetDoubles(row.get());
    const std::size_t* dims = oxGetDimensions(array);
    for (std::size_t i = 0; i < n; ++i) {
        // A double holds whole numbers exactly up to 2^53.
        out[i] = static_cast<double>(static_cast<std::uint64_t>(dims[i]));
    }
    return row;
}

bool usable(const oxArray* object, const oxArray* size, bool rejectScalar) {
    // The null test must stay first, as the others read the array.
    if (size == nullptr || oxGetClassID(size) != oxDOUBLE_CLASS || oxIsEmpty(size) ||
        oxIsSparse(size)) {
        return false;
    }
    // A scalar size is always refused for an object that omIsOCOS accepts, and for others only on
    // request.
    return !(oxIsScalar(size) && (omIsOCOS(object) || rejectScalar));
}

}  // namespace

matrix::array_ptr callOrvaneSizeFcn(const oxArray* array, bool rejectScalar) {
    const oxClassID id = oxGetClassID(array);
    if (id == oxOPAQUE_CLASS || id == oxOBJECT_CLASS) {
        matrix::array_ptr size = matrix::from_orvane(detail::svCallSizeFcn(array));
        if (usable(array, size.get(), rejectScalar)) {
            if (!oxIsComplex(size.get())) {
                return size;
            }
            // Complex data is interleaved: keep every other value, the real parts.
            const std::size_t n = oxGetNumberOfElements(size.get());
            matrix::array_ptr row =
                matrix::detail::do_create_numeric({1, n}, oxDOUBLE_CLASS, oxREAL);
            const auto* parts = static_cast<const double*>(oxGetData(size.get()));
            double* out = oxGetDoubles(row.get());
            for (std::size_t i = 0; i < n; ++i) {
                // Pairs 3,0,2,0 give the sizes 3,2.
                out[i] = parts[2 * i];
            }
            return row;
        }
    }
    // Reached by arrays that are not objects and by objects whose reported size was refused.
    return ownDimensions(array);
}

bool isOrvaneObjectScalar(const oxArray* array) {
    const matrix::array_ptr size = callOrvaneSizeFcn(array, true);
    const double* v = oxGetDoubles(size.get());
    // The count is tested before the entries are read.
    return oxGetNumberOfElements(size.get()) == 2 && v[0] == 1.0 && v[1] == 1.0;
}

}  // namespace services::io::impl
