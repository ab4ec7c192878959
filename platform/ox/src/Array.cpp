/*
 * Implements the array calls as thin wrappers over oxArray headers, which hold class, flags and
 * dimensions, and a reference-counted Contents with the data, sparse indices, names and child
 * arrays. Creators check sizes first, build through the throwing make helpers, and let orNull turn
 * an exception into null. Readers go straight to the contents, while mutable access passes through
 * contentsForWrite, which gives a shared array its own copy before a pointer or slot is handed
 * out. Setters check their arguments before they detach, and own the value from the moment they
 * are called.
 */
#include "Array.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include <fl/i18n/convert.hpp>

namespace ox::impl {

// Contents owns the arrays in its slots, so destroying a cell or struct destroys its children
// recursively. Unset slots are null, which delete ignores.
Contents::~Contents() {
    for (oxArray* v : values) {
        delete v;
    }
}

// Copies deeply: clone calls duplicate for each child and duplicate calls clone for that child's
// contents, so the recursion is as deep as the nesting. No child pointer is shared, which is what
// lets each Contents delete its own slots.
std::unique_ptr<Contents> Contents::clone() const {
    auto copy = std::make_unique<Contents>();
    copy->data = data;
    copy->ir = ir;
    copy->jc = jc;
    copy->nzmax = nzmax;
    copy->fieldNames = fieldNames;
    copy->strings = strings;
    copy->name = name;
    // Reserving first means push_back cannot reallocate. A reallocation that failed after
    // release() had given up ownership would lose the new child.
    copy->values.reserve(values.size());
    for (const oxArray* v : values) {
        // Appended one by one so that the copy's destructor frees what was
        // made when a later duplicate fails.
        copy->values.push_back(v ? duplicate(*v).release() : nullptr);
    }
    return copy;
}

// Bytes per element, doubled for complex because the real and imaginary parts sit side by side:
// complex single takes 8. A result of 0 marks a class without element data, such as cell or
// struct, and hasData relies on that.
std::size_t elementSize(oxClassID classID, bool complex) {
    std::size_t size = 0;
    switch (classID) {
        case oxLOGICAL_CLASS:
            size = sizeof(bool);
            break;
        case oxCHAR_CLASS:
            size = sizeof(char16_t);
            break;
        case oxDOUBLE_CLASS:
        case oxINT64_CLASS:
        case oxUINT64_CLASS:
            size = 8;
            break;
        case oxSINGLE_CLASS:
        case oxINT32_CLASS:
        case oxUINT32_CLASS:
            size = 4;
            break;
        case oxINT16_CLASS:
        case oxUINT16_CLASS:
            size = 2;
            break;
        case oxINT8_CLASS:
        case oxUINT8_CLASS:
            size = 1;
            break;
        default:
            return 0;
    }
    return complex ? 2 * size : size;
}

// A range test that works because the numeric class values run without a gap from 6 to 15. Logical
// (3) and char (4) fall below it and are handled separately by the callers.
bool isNumericClass(oxClassID classID) {
    return classID >= oxDOUBLE_CLASS && classID <= oxUINT64_CLASS;
}

// Limits products to the largest ptrdiff_t rather than the largest size_t, so that accepted sizes
// and offsets also fit signed pointer arithmetic. Some callers ignore the result and use the call
// only for its exception.
std::size_t checkedProduct(std::size_t a, std::size_t b) {
    std::size_t r = 0;
    if (__builtin_mul_overflow(a, b, &r) ||
        r > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        throw std::length_error("Array is too large.");
    }
    return r;
}

// Gives dimensions their one stored form, which oxGetM and oxGetN rely on: at least two entries
// and no trailing 1 beyond the second. {4, 1, 1} becomes {4, 1}, {5} becomes {5, 1}, and no
// dimensions at all give {1, 1}.
std::vector<std::size_t> normaliseDims(std::size_t ndim, const std::size_t* dims) {
    if (ndim > 0 && dims == nullptr) {
        throw std::invalid_argument("Dimensions are missing.");
    }
    std::vector<std::size_t> d(dims, dims + ndim);
    while (d.size() > 2 && d.back() == 1) {
        d.pop_back();
    }
    while (d.size() < 2) {
        d.push_back(1);
    }
    elementCount(d);  // refuses a count that overflows
    return d;
}

std::size_t elementCount(const std::vector<std::size_t>& dims) {
    std::size_t n = 1;
    for (std::size_t d : dims) {
        n = checkedProduct(n, d);
    }
    return n;
}

// Makes the header and empty contents without checking the dimensions; that is the caller's part.
// Contents exist even for classes that hold no data, so the accessors can follow the pointer
// without testing it.
std::unique_ptr<oxArray> makeArray(oxClassID classID, std::vector<std::size_t> dims) {
    auto a = std::make_unique<oxArray>();
    a->classID = classID;
    a->dims = std::move(dims);
    a->contents = std::make_shared<Contents>();
    return a;
}

std::unique_ptr<oxArray> makeNumeric(std::vector<std::size_t> dims, oxClassID classID,
                                     oxComplexity complexity) {
    const bool complex = complexity == oxCOMPLEX;
    // Complexity is compared with both enumerators because a caller can cast any integer to the
    // enum. Logical is accepted only as real.
    if (!(isNumericClass(classID) || (classID == oxLOGICAL_CLASS && !complex)) ||
        (complexity != oxREAL && complexity != oxCOMPLEX)) {
        throw std::invalid_argument("Class or complexity is not numeric.");
    }
    // The byte count is taken before dims is moved into the array; afterwards the vector can no
    // longer be relied on for its size.
    const std::size_t bytes = checkedProduct(elementCount(dims), elementSize(classID, complex));
    auto a = makeArray(classID, std::move(dims));
    a->complex = complex;
    a->contents->data.resize(bytes);
    return a;
}

// The dimensions decide the size, not the text: shorter text leaves zero characters at the end and
// longer text is cut. oxCreateCharArray uses this with an empty text to get an all-zero array.
std::unique_ptr<oxArray> makeChars(std::vector<std::size_t> dims, std::u16string_view text) {
    const std::size_t n = elementCount(dims);
    auto a = makeArray(oxCHAR_CLASS, std::move(dims));
    a->contents->data.resize(checkedProduct(n, sizeof(char16_t)));
    const std::size_t copied = std::min(n, text.size());
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (copied > 0) {
        std::memcpy(a->contents->data.data(), text.data(), copied * sizeof(char16_t));
    }
    return a;
}

std::unique_ptr<oxArray> makeStruct(std::vector<std::size_t> dims,
                                    std::vector<std::string> fieldNames) {
    // The set holds views into fieldNames, so testing for duplicates copies no text.
    std::unordered_set<std::string_view> seen;
    for (const std::string& f : fieldNames) {
        if (f.empty() || !seen.insert(f).second) {
            throw std::invalid_argument("Field names must be non-empty and distinct.");
        }
    }
    // One slot per element and field, so a 3-by-2 struct with 4 fields gets 24. With no fields
    // there are no slots, yet the array still has 6 elements, which is why element counts come
    // from the dimensions and not from the slot vector.
    const std::size_t slots = checkedProduct(elementCount(dims), fieldNames.size());
    auto a = makeArray(oxSTRUCT_CLASS, std::move(dims));
    a->contents->fieldNames = std::move(fieldNames);
    a->contents->values.assign(slots, nullptr);
    return a;
}

std::unique_ptr<oxArray> makeCell(std::vector<std::size_t> dims) {
    const std::size_t n = elementCount(dims);
    auto a = makeArray(oxCELL_CLASS, std::move(dims));
    a->contents->values.assign(n, nullptr);
    return a;
}

// Copies the header fields and clones the contents even when nobody shares them, so later writes
// to either array need no detaching on account of the other.
std::unique_ptr<oxArray> duplicate(const oxArray& array) {
    auto a = std::make_unique<oxArray>();
    a->classID = array.classID;
    a->complex = array.complex;
    a->sparse = array.sparse;
    a->string = array.string;
    a->dims = array.dims;
    a->contents = array.contents->clone();
    return a;
}

}  // namespace ox::impl

using namespace ox::impl;

// Every write has to go through here. When another array shares the contents they are cloned and
// this array switches to the clone, while the others keep the original. The clone is complete
// before the assignment, so an exception leaves the array as it was. Child arrays are duplicated
// too, so child pointers read before this call may belong to the other sharers.
ox::impl::Contents& oxArray_tag::contentsForWrite() {
    if (contents.use_count() > 1) {
        contents = std::shared_ptr<Contents>(contents->clone());
    }
    return *contents;
}

namespace {

// Runs a creator of the throwing kind; null for any failure.
template <class F>
oxArray* orNull(F&& make) noexcept {
    try {
        // release() passes ownership to the caller as a raw pointer. Until then the unique_ptr
        // frees a half-built array if a later step throws.
        return make().release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Copies the caller's names into strings, so the array does not depend on their lifetime. A null
// list is accepted when nfields is 0; empty and repeated names are left for makeStruct to refuse.
std::vector<std::string> namesOf(int nfields, const char** fieldNames) {
    if (nfields < 0 || (nfields > 0 && fieldNames == nullptr)) {
        throw std::invalid_argument("Field names are missing.");
    }
    std::vector<std::string> names;
    for (int i = 0; i < nfields; ++i) {
        if (fieldNames[i] == nullptr) {
            throw std::invalid_argument("Field name is missing.");
        }
        names.emplace_back(fieldNames[i]);
    }
    return names;
}

std::unique_ptr<oxArray> makeSparse(std::size_t m, std::size_t n, std::size_t nzmax,
                                    oxClassID classID, bool complex) {
    std::vector<std::size_t> dims{m, n};
    // Called only for its exception: the full m-by-n count must be representable although just
    // nzmax elements are stored, because oxGetNumberOfElements multiplies the dimensions.
    elementCount(dims);
    // At least one place is kept so that ir and data are not empty; firstElement reads ir[0].
    nzmax = std::max<std::size_t>(nzmax, 1);
    const std::size_t bytes = checkedProduct(nzmax, elementSize(classID, complex));
    // Row indices need their own check because they can outweigh the values: a logical element
    // takes 1 byte, its index a whole size_t.
    checkedProduct(nzmax, sizeof(std::size_t));
    // Without this test n + 1 would wrap to 0. The count check above does not catch it when m is
    // 0, since 0 times any n is 0.
    if (n == std::numeric_limits<std::size_t>::max()) {
        throw std::length_error("Array is too large.");
    }
    checkedProduct(n + 1, sizeof(std::size_t));
    auto a = makeArray(classID, std::move(dims));
    a->complex = complex;
    a->sparse = true;
    Contents& c = *a->contents;
    c.nzmax = nzmax;
    c.data.resize(bytes);
    c.ir.assign(nzmax, 0);
    // All column starts at 0 mean that no element is stored. The extra entry keeps jc non-empty
    // even for n = 0, which oxGetNumNonZeroEl needs when it reads the last one.
    c.jc.assign(n + 1, 0);
    return a;
}

bool hasData(const oxArray* a) {
    return a != nullptr && elementSize(a->classID, false) != 0;
}

// Element k of the real part of a numeric, logical or char array's data.
template <class T>
T elementAt(const oxArray& a, std::size_t k) {
    T v;
    // The stride covers a whole element, so for complex data the imaginary part is stepped over:
    // element 1 of a complex single array starts at byte 8. memcpy reads the value without
    // assuming that the buffer holds objects of type T.
    std::memcpy(&v, a.contents->data.data() + k * elementSize(a.classID, a.complex), sizeof(T));
    return v;
}

// First element as T, by a caller-supplied conversion from each element type.
template <class Convert>
auto firstElement(const oxArray* a, Convert convert) {
    using R = decltype(convert(0.0));
    if (!hasData(a) || a->contents->data.empty()) {
        return R{};
    }
    if (a->sparse) {
        // Element (0, 0) is stored when column 0 holds an element in row 0.
        const Contents& c = *a->contents;
        // Stored elements are ordered by column and then by row, so only the first one can be (0,
        // 0). With jc[1] = 2 and ir = {1, 3}, column 0 starts at row 1, so the element is an
        // unstored zero. A jc of one entry means there are no columns.
        if (c.jc.size() < 2 || c.jc[1] == 0 || c.ir[0] != 0) {
            return R{};
        }
    } else if (oxGetNumberOfElements(a) == 0) {
        return R{};
    }
    switch (a->classID) {
        case oxLOGICAL_CLASS:
            return convert(elementAt<bool>(*a, 0));
        case oxCHAR_CLASS:
            return convert(elementAt<char16_t>(*a, 0));
        case oxDOUBLE_CLASS:
            return convert(elementAt<double>(*a, 0));
        case oxSINGLE_CLASS:
            return convert(elementAt<float>(*a, 0));
        case oxINT8_CLASS:
            return convert(elementAt<std::int8_t>(*a, 0));
        case oxUINT8_CLASS:
            return convert(elementAt<std::uint8_t>(*a, 0));
        case oxINT16_CLASS:
            return convert(elementAt<std::int16_t>(*a, 0));
        case oxUINT16_CLASS:
            return convert(elementAt<std::uint16_t>(*a, 0));
        case oxINT32_CLASS:
            return convert(elementAt<std::int32_t>(*a, 0));
        case oxUINT32_CLASS:
            return convert(elementAt<std::uint32_t>(*a, 0));
        case oxINT64_CLASS:
            return convert(elementAt<std::int64_t>(*a, 0));
        case oxUINT64_CLASS:
            return convert(elementAt<std::uint64_t>(*a, 0));
        default:
            return R{};
    }
}

// Converts each element type to int with clamping, in a separate branch per kind so that 64-bit
// integers keep full precision. A uint64 of 5000000000 gives INT_MAX, and -2.7 gives -2.
template <class T>
int saturatedInt(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(v)) {
            return 0;
        }
        if (v <= static_cast<T>(INT_MIN)) {
            return INT_MIN;
        }
        // The test must be >= because INT_MAX has no exact float form: it rounds up to 2147483648,
        // which no longer fits an int. The next smaller float, 2147483520, does fit, so the cast
        // below stays in range.
        if (v >= static_cast<T>(INT_MAX)) {
            return INT_MAX;
        }
        return static_cast<int>(v);  // truncates toward zero
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? 1 : 0;
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
    } else {
        // char16_t also ends up here, being an unsigned type.
        return static_cast<int>(std::min<std::uint64_t>(v, INT_MAX));
    }
}

// Slot of a struct field; -1 when the array is no struct or has no such field.
int fieldIndex(const oxArray* a, const char* name) {
    if (a == nullptr || a->classID != oxSTRUCT_CLASS || name == nullptr) {
        return -1;
    }
    const auto& names = a->contents->fieldNames;
    // Searches in field order and compares whole names, case included; the position found is the
    // field number. The -1 for a missing name can be passed on, since fieldValue turns it into
    // null and setStructSlot into an out-of-range refusal.
    const auto it = std::find(names.begin(), names.end(), std::string_view(name));
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

const oxArray* fieldValue(const oxArray* a, std::size_t index, int field) {
    if (a == nullptr || a->classID != oxSTRUCT_CLASS || field < 0) {
        return nullptr;
    }
    const Contents& c = *a->contents;
    const std::size_t nfields = c.fieldNames.size();
    if (static_cast<std::size_t>(field) >= nfields || index >= oxGetNumberOfElements(a)) {
        return nullptr;
    }
    // Elements come first, fields within them: with 3 fields, field 1 of element 2 is slot 2 * 3 +
    // 1 = 7.
    return c.values[index * nfields + static_cast<std::size_t>(field)];
}

// Expects a slot number already checked by the caller. Detaching comes first so that the delete
// hits this array's own child and not one that other sharers still use.
void storeSlot(oxArray* a, std::size_t slot, oxArray* value) {
    Contents& c = a->contentsForWrite();
    delete c.values[slot];
    c.values[slot] = value;
}

// Destroys the value and throws E(text): a setter refused it.
template <class E>
[[noreturn]] void refuse(oxArray* value, const char* text) {
    delete value;
    throw E(text);
}

void setStructSlot(oxArray* a, std::size_t index, int field, oxArray* value) {
    if (a == nullptr || a->classID != oxSTRUCT_CLASS) {
        refuse<std::invalid_argument>(value, "Array is not struct array.");
    }
    const std::size_t nfields = a->contents->fieldNames.size();
    if (field < 0 || static_cast<std::size_t>(field) >= nfields ||
        index >= oxGetNumberOfElements(a)) {
        refuse<std::out_of_range>(value, "Struct index is out of range.");
    }
    // Null is passed instead of the value because the value is the array itself, and destroying it
    // would pull it from under its owner. Stored in its own slot, it would be deleted again by its
    // own contents.
    if (value == a) {
        refuse<std::invalid_argument>(nullptr, "An array cannot hold itself.");
    }
    storeSlot(a, index * nfields + static_cast<std::size_t>(field), value);
}

// Indexed by class id, so the order must follow oxClassID. Entry 5 is "unknown" because no class
// has that value.
const char* const kClassNames[] = {
    "unknown", "cell",   "struct",          "logical", "char",   "unknown", "double",
    "single",  "int8",   "uint8",           "int16",   "uint16", "int32",   "uint32",
    "int64",   "uint64", "function_handle", "opaque",  "object",
};

}  // namespace

// ---- Creation and destruction ----------------------------------------------

oxArray* oxCreateDoubleScalar(double value) {
    return orNull([&] {
        auto a = makeNumeric({1, 1}, oxDOUBLE_CLASS, oxREAL);
        std::memcpy(a->contents->data.data(), &value, sizeof value);
        return a;
    });
}

oxArray* oxCreateLogicalScalar(bool value) {
    return orNull([&] {
        auto a = makeNumeric({1, 1}, oxLOGICAL_CLASS, oxREAL);
        std::memcpy(a->contents->data.data(), &value, sizeof value);
        return a;
    });
}

oxArray* oxCreateNumericMatrix(std::size_t m, std::size_t n, oxClassID classID,
                               oxComplexity complexity) {
    const std::size_t dims[] = {m, n};
    return oxCreateNumericArray(2, dims, classID, complexity);
}

oxArray* oxCreateNumericArray(std::size_t ndim, const std::size_t* dims, oxClassID classID,
                              oxComplexity complexity) {
    return orNull([&] { return makeNumeric(normaliseDims(ndim, dims), classID, complexity); });
}

oxArray* oxCreateString(const char* utf8) {
    if (utf8 == nullptr) {
        return nullptr;
    }
    return orNull([&] {
        const std::u16string text = fl::i18n::utf8_to_utf16(utf8);
        // The length counts UTF-16 units, so a character outside the basic plane takes two
        // columns: a text of one emoji gives 1-by-2. The array copies the text, so the local
        // string may go away.
        return makeChars({1, text.size()}, text);
    });
}

oxArray* oxCreateString(const char16_t* utf16) {
    if (utf16 == nullptr) {
        return nullptr;
    }
    return orNull([&] {
        const std::u16string_view text(utf16);
        return makeChars({1, text.size()}, text);
    });
}

oxArray* oxCreateCharArray(std::size_t ndim, const std::size_t* dims) {
    return orNull([&] { return makeChars(normaliseDims(ndim, dims), {}); });
}

oxArray* oxCreateStructMatrix(std::size_t m, std::size_t n, int nfields, const char** fieldNames) {
    const std::size_t dims[] = {m, n};
    return oxCreateStructArray(2, dims, nfields, fieldNames);
}

oxArray* oxCreateStructArray(std::size_t ndim, const std::size_t* dims, int nfields,
                             const char** fieldNames) {
    return orNull(
        [&] { return makeStruct(normaliseDims(ndim, dims), namesOf(nfields, fieldNames)); });
}

oxArray* oxCreateCellMatrix(std::size_t m, std::size_t n) {
    const std::size_t dims[] = {m, n};
    return oxCreateCellArray(2, dims);
}

oxArray* oxCreateCellArray(std::size_t ndim, const std::size_t* dims) {
    return orNull([&] { return makeCell(normaliseDims(ndim, dims)); });
}

oxArray* oxCreateSparse(std::size_t m, std::size_t n, std::size_t nzmax, oxComplexity complexity) {
    if (complexity != oxREAL && complexity != oxCOMPLEX) {
        return nullptr;
    }
    return orNull([&] { return makeSparse(m, n, nzmax, oxDOUBLE_CLASS, complexity == oxCOMPLEX); });
}

oxArray* oxCreateSparseLogicalMatrix(std::size_t m, std::size_t n, std::size_t nzmax) {
    return orNull([&] { return makeSparse(m, n, nzmax, oxLOGICAL_CLASS, false); });
}

oxArray* oxCreateSparseNumericMatrix(std::size_t m, std::size_t n, std::size_t nzmax,
                                     oxClassID classID, oxComplexity complexity) {
    if ((classID != oxDOUBLE_CLASS && classID != oxSINGLE_CLASS) ||
        (complexity != oxREAL && complexity != oxCOMPLEX)) {
        return nullptr;
    }
    return orNull([&] { return makeSparse(m, n, nzmax, classID, complexity == oxCOMPLEX); });
}

oxArray* oxCreateFunctionHandle(const char* functionName) {
    if (functionName == nullptr || *functionName == '\0') {
        return nullptr;
    }
    return orNull([&] {
        auto a = makeArray(oxFUNCTION_CLASS, {1, 1});
        // The contents have one name text: the function name for a handle, the class name for
        // opaque and object arrays. The class id decides which getter reads it.
        a->contents->name = functionName;
        return a;
    });
}

oxArray* oxCreateObjectArray(oxClassID classID, const char* className, std::size_t ndim,
                             const std::size_t* dims) {
    if ((classID != oxOPAQUE_CLASS && classID != oxOBJECT_CLASS) || className == nullptr ||
        *className == '\0' || std::string_view(className) == "string") {
        return nullptr;
    }
    return orNull([&] {
        auto a = makeArray(classID, normaliseDims(ndim, dims));
        a->contents->name = className;
        return a;
    });
}

oxArray* oxDuplicateArray(const oxArray* array) {
    if (array == nullptr) {
        return nullptr;
    }
    return orNull([&] { return duplicate(*array); });
}

// Releases this array's hold on its contents. Contents shared with other arrays live on until the
// last of them is destroyed.
void oxDestroyArray(oxArray* array) {
    delete array;
}

// ---- Class, shape and flags --------------------------------------------------

oxClassID oxGetClassID(const oxArray* array) {
    return array ? array->classID : oxUNKNOWN_CLASS;
}

std::size_t oxGetNumberOfDimensions(const oxArray* array) {
    return array ? array->dims.size() : 0;
}

const std::size_t* oxGetDimensions(const oxArray* array) {
    return array ? array->dims.data() : nullptr;
}

std::size_t oxGetM(const oxArray* array) {
    return array ? array->dims[0] : 0;
}

std::size_t oxGetN(const oxArray* array) {
    if (array == nullptr) {
        return 0;
    }
    std::size_t n = 1;
    for (std::size_t i = 1; i < array->dims.size(); ++i) {
        n *= array->dims[i];  // cannot overflow: the whole product was checked
    }
    return n;
}

std::size_t oxGetNumberOfElements(const oxArray* array) {
    return array ? oxGetM(array) * oxGetN(array) : 0;
}

// Decided by the dimensions alone: a sparse array with nothing stored or a struct without fields
// is not empty unless a dimension is 0. Null counts as empty.
bool oxIsEmpty(const oxArray* array) {
    return array == nullptr ||
           std::find(array->dims.begin(), array->dims.end(), 0) != array->dims.end();
}

bool oxIsScalar(const oxArray* array) {
    return oxGetNumberOfElements(array) == 1;
}
bool oxIsNumeric(const oxArray* array) {
    return array && isNumericClass(array->classID);
}
bool oxIsChar(const oxArray* array) {
    return array && array->classID == oxCHAR_CLASS;
}
bool oxIsLogical(const oxArray* array) {
    return array && array->classID == oxLOGICAL_CLASS;
}
bool oxIsStruct(const oxArray* array) {
    return array && array->classID == oxSTRUCT_CLASS;
}
bool oxIsCell(const oxArray* array) {
    return array && array->classID == oxCELL_CLASS;
}
bool oxIsSparse(const oxArray* array) {
    return array && array->sparse;
}
bool oxIsComplex(const oxArray* array) {
    return array && array->complex;
}

bool oxIsA(const oxArray* array, const char* className) {
    return array != nullptr && className != nullptr && classIsA(oxGetClassName(array), className);
}

const char* oxGetClassName(const oxArray* array) {
    if (array == nullptr) {
        return kClassNames[0];
    }
    if (array->classID == oxOPAQUE_CLASS || array->classID == oxOBJECT_CLASS) {
        return array->contents->name.c_str();
    }
    return oxArrayClassIDName(array->classID);
}

const char* oxArrayClassIDName(oxClassID classID) {
    // A negative value becomes a very large unsigned one, so a single comparison rejects both ends
    // of the range.
    const auto i = static_cast<std::size_t>(classID);
    return i < std::size(kClassNames) ? kClassNames[i] : kClassNames[0];
}

// ---- Element data ------------------------------------------------------------

const void* oxGetData(const oxArray* array) {
    if (!hasData(array) || array->contents->data.empty()) {
        return nullptr;
    }
    return array->contents->data.data();
}

// Chosen whenever the pointer is not const, so even plain reading through it copies shared
// contents; pass a const pointer to avoid that. Arrays without data return before any copy is
// made.
void* oxGetData(oxArray* array) {
    if (!hasData(array) || array->contents->data.empty()) {
        return nullptr;
    }
    return array->contentsForWrite().data.data();
}

// Complex arrays are refused because their doubles alternate between real and imaginary parts.
// Sparse ones pass, and the pointer then covers the stored values, not all M * N elements.
const double* oxGetDoubles(const oxArray* array) {
    const bool ok = array && array->classID == oxDOUBLE_CLASS && !array->complex;
    return ok ? static_cast<const double*>(oxGetData(array)) : nullptr;
}

double* oxGetDoubles(oxArray* array) {
    const bool ok = array && array->classID == oxDOUBLE_CLASS && !array->complex;
    return ok ? static_cast<double*>(oxGetData(array)) : nullptr;
}

const bool* oxGetLogicals(const oxArray* array) {
    return oxIsLogical(array) ? static_cast<const bool*>(oxGetData(array)) : nullptr;
}

bool* oxGetLogicals(oxArray* array) {
    return oxIsLogical(array) ? static_cast<bool*>(oxGetData(array)) : nullptr;
}

// The characters are not followed by a terminator, so the length has to come from
// oxGetNumberOfElements. An empty char array gives null.
const char16_t* oxGetChars(const oxArray* array) {
    return oxIsChar(array) ? static_cast<const char16_t*>(oxGetData(array)) : nullptr;
}

char16_t* oxGetChars(oxArray* array) {
    return oxIsChar(array) ? static_cast<char16_t*>(oxGetData(array)) : nullptr;
}

double oxGetScalar(const oxArray* array) {
    return firstElement(array, [](auto v) { return static_cast<double>(v); });
}

int oxGetScalarInt(const oxArray* array) {
    return firstElement(array, [](auto v) { return saturatedInt(v); });
}

// ---- Sparse storage ----------------------------------------------------------

const std::size_t* oxGetIr(const oxArray* array) {
    return oxIsSparse(array) ? array->contents->ir.data() : nullptr;
}
// The first mutable call detaches the array, so pointers then taken with oxGetIr, oxGetJc and
// oxGetData refer to the same contents until the array is shared again.
std::size_t* oxGetIr(oxArray* array) {
    return oxIsSparse(array) ? array->contentsForWrite().ir.data() : nullptr;
}
const std::size_t* oxGetJc(const oxArray* array) {
    return oxIsSparse(array) ? array->contents->jc.data() : nullptr;
}
std::size_t* oxGetJc(oxArray* array) {
    return oxIsSparse(array) ? array->contentsForWrite().jc.data() : nullptr;
}
std::size_t oxGetNzmax(const oxArray* array) {
    return oxIsSparse(array) ? array->contents->nzmax : 0;
}
// Counts stored elements, including any whose stored value happens to be zero.
std::size_t oxGetNumNonZeroEl(const oxArray* array) {
    return oxIsSparse(array) ? array->contents->jc.back() : 0;
}

// ---- Struct arrays -----------------------------------------------------------

int oxGetNumberOfFields(const oxArray* array) {
    return oxIsStruct(array) ? static_cast<int>(array->contents->fieldNames.size()) : 0;
}

const char* oxGetFieldNameByNumber(const oxArray* array, int field) {
    if (field < 0 || field >= oxGetNumberOfFields(array)) {
        return nullptr;
    }
    return array->contents->fieldNames[static_cast<std::size_t>(field)].c_str();
}

int oxGetFieldNumber(const oxArray* array, const char* name) {
    return fieldIndex(array, name);
}

const oxArray* oxGetField(const oxArray* array, std::size_t index, const char* name) {
    return fieldValue(array, index, fieldIndex(array, name));
}

oxArray* oxGetField(oxArray* array, std::size_t index, const char* name) {
    return oxGetFieldByNumber(array, index, fieldIndex(array, name));
}

const oxArray* oxGetFieldByNumber(const oxArray* array, std::size_t index, int field) {
    return fieldValue(array, index, field);
}

oxArray* oxGetFieldByNumber(oxArray* array, std::size_t index, int field) {
    // Looking first through the read-only path avoids copying shared contents when there is
    // nothing to return.
    if (fieldValue(array, index, field) == nullptr) {
        return nullptr;
    }
    Contents& c = array->contentsForWrite();
    // The slot is read again after detaching, because the clone holds a duplicate of the child.
    // The pointer seen by the check above may belong to the other sharers.
    return c.values[index * c.fieldNames.size() + static_cast<std::size_t>(field)];
}

void oxSetField(oxArray* array, std::size_t index, const char* name, oxArray* value) {
    if (!oxIsStruct(array)) {
        refuse<std::invalid_argument>(value, "Array is not struct array.");
    }
    setStructSlot(array, index, fieldIndex(array, name), value);
}

void oxSetFieldByNumber(oxArray* array, std::size_t index, int field, oxArray* value) {
    setStructSlot(array, index, field, value);
}

// Adding a field changes the slot layout, since each element's fields lie together. With fields a
// and b and two elements, a0 b0 a1 b1 becomes a0 b0 null a1 b1 null, and the new field's number is
// 2.
int oxAddFieldToStruct(oxArray* array, const char* name) {
    if (!oxIsStruct(array) || name == nullptr || *name == '\0' || fieldIndex(array, name) >= 0) {
        return -1;
    }
    try {
        const std::size_t n = oxGetNumberOfElements(array);
        const std::size_t nfields = array->contents->fieldNames.size();
        // Checked before the same product is used for reserve, where a wrapped value would reserve
        // too little.
        checkedProduct(n, nfields + 1);
        // Build the widened slots apart, so a failure leaves the array as it was.
        std::vector<oxArray*> widened;
        widened.reserve(n * (nfields + 1));
        std::vector<std::string> names = array->contents->fieldNames;
        names.emplace_back(name);
        // Detach before reading the slots, so the pointers gathered below are those of this
        // array's private children.
        Contents& c = array->contentsForWrite();
        for (std::size_t e = 0; e < n; ++e) {
            widened.insert(widened.end(), c.values.begin() + e * nfields,
                           c.values.begin() + (e + 1) * nfields);
            widened.push_back(nullptr);
        }
        // The swaps do not throw, so slots and names change together. The old slot vector then
        // goes away as bare pointers, without destroying the children that the new one now holds.
        c.values.swap(widened);
        c.fieldNames.swap(names);
        return static_cast<int>(nfields);
    } catch (const std::exception&) {
        return -1;
    }
}

// ---- Cell arrays -------------------------------------------------------------

namespace {
bool holdsSlots(const oxArray* a) {
    return a != nullptr && (a->classID == oxCELL_CLASS || a->classID == oxSTRUCT_CLASS);
}
}  // namespace

// The bound is the number of slots, so one test serves both kinds: elements for a cell array,
// elements times fields for a struct array.
const oxArray* oxGetCell(const oxArray* array, std::size_t index) {
    if (!holdsSlots(array) || index >= array->contents->values.size()) {
        return nullptr;
    }
    return array->contents->values[index];
}

oxArray* oxGetCell(oxArray* array, std::size_t index) {
    if (!holdsSlots(array) || index >= array->contents->values.size()) {
        return nullptr;
    }
    // Indexes the contents returned by contentsForWrite, so the child handed out is this array's
    // own. Unlike the field getter, it detaches even when the slot is unset.
    return array->contentsForWrite().values[index];
}

void oxSetCell(oxArray* array, std::size_t index, oxArray* value) {
    if (!holdsSlots(array)) {
        refuse<std::invalid_argument>(value, "Array is not cell array.");
    }
    if (index >= array->contents->values.size()) {
        refuse<std::out_of_range>(value, "Cell index is out of range.");
    }
    // As in setStructSlot, the array is not destroyed here, because value and array are the same
    // object.
    if (value == array) {
        refuse<std::invalid_argument>(nullptr, "An array cannot hold itself.");
    }
    storeSlot(array, index, value);
}

// ---- Function handles --------------------------------------------------------

const char* oxGetFunctionHandleName(const oxArray* array) {
    return array && array->classID == oxFUNCTION_CLASS ? array->contents->name.c_str() : nullptr;
}
