/*
 * Builds the C++ layer over the plain array interface: creators that return owning array_ptr
 * values, text readers, shared copies, sparse lookup and the struct row vector. The creators run
 * the throwing make functions inside made, which moves the result into an array_ptr and reports an
 * excessive size as std::bad_alloc. A shared copy gets its own header but points to the same
 * Contents, and is_shared reads that reference count, which the struct setters check before they
 * write. A row_vector is no separate object: it is an oxArray pointer under another type, tested
 * by accepts before from or cast hands it out.
 */
#include <ox/matrix.hpp>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include <fl/i18n/convert.hpp>

#include "Array.hpp"

using namespace ox::impl;

namespace {

// Turns the throwing creators' failures into std::bad_alloc, the one error
// the C++ creators report for an array that cannot be made.
template <class F>
matrix::array_ptr made(F&& make) {
    // Only std::length_error is translated; std::invalid_argument for bad arguments and
    // std::bad_alloc itself pass through unchanged.
    try {
        return matrix::array_ptr(make().release());
    } catch (const std::length_error&) {
        throw std::bad_alloc();
    }
}

std::string demangled(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with std::free; when
    // it fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Words for an error message: dims {2, 3} of a complex array give "a 2x3 complex ", then the class
// name and " array".
std::string describe(const oxArray* array) {
    if (array == nullptr) {
        return "a null array";
    }
    std::string size;
    for (std::size_t d : array->dims) {
        size += (size.empty() ? "" : "x") + std::to_string(d);
    }
    return std::string("a ") + size + " " + (array->complex ? "complex " : "") +
           (array->sparse ? "sparse " : "") + oxGetClassName(array) + " array";
}

}  // namespace

namespace matrix {

void destroyArray(oxArray* array) {
    oxDestroyArray(array);
}

array_ptr create(double value) {
    return made([&] {
        auto a = makeNumeric({1, 1}, oxDOUBLE_CLASS, oxREAL);
        // The element storage is raw bytes, so the value is copied in rather than assigned through
        // a cast pointer.
        std::memcpy(a->contents->data.data(), &value, sizeof value);
        return a;
    });
}

// A null pointer counts as empty text whatever the length says, and gives a 1x0 char array.
array_ptr create(const char* utf8, std::size_t length) {
    return create(std::string_view(utf8 ? utf8 : "", utf8 ? length : 0));
}

// The column count is that of UTF-16 units, not bytes: a two-byte "é" becomes a 1x1 array.
array_ptr create(std::string_view utf8) {
    return create(fl::i18n::utf8_to_utf16(utf8));
}

array_ptr create(const char16_t* text, std::size_t length) {
    return create(std::u16string_view(text ? text : u"", text ? length : 0));
}

array_ptr create(std::u16string_view text) {
    return made([&] { return makeChars({1, text.size()}, text); });
}

// Gives an N x 1 cell whose elements are char rows. Each release passes ownership to the cell, so
// if a later text fails, destroying the cell is enough to clean up.
array_ptr create(const std::vector<std::string>& texts) {
    array_ptr cell = made([&] { return makeCell({texts.size(), 1}); });
    for (std::size_t i = 0; i < texts.size(); ++i) {
        cell->contents->values[i] = create(texts[i]).release();
    }
    return cell;
}

array_ptr create_cell(const std::vector<std::string>& texts) {
    return create(texts);
}

// A char array of any shape yields all its elements in storage order, while a string array must
// hold exactly one element that is not missing.
std::u16string get_ustring(const oxArray* array) {
    if (oxIsChar(array)) {
        const char16_t* chars = oxGetChars(array);
        return std::u16string(chars ? chars : u"", chars ? oxGetNumberOfElements(array) : 0);
    }
    const auto* elements = detail::string_elements(array);
    if (elements != nullptr && elements->size() == 1) {
        if (!elements->front()) {
            throw std::invalid_argument("The string is missing.");
        }
        return *elements->front();
    }
    throw std::invalid_argument("Array is neither a char array nor a string scalar.");
}

namespace detail {

array_ptr do_shared_copy(const oxArray* array) {
    if (array == nullptr) {
        throw std::invalid_argument("Cannot share a null array.");
    }
    auto copy = std::make_unique<oxArray>();
    copy->classID = array->classID;
    copy->complex = array->complex;
    copy->sparse = array->sparse;
    copy->string = array->string;
    copy->dims = array->dims;
    // Only the pointer is copied, so the cost does not depend on the array's size, and from here
    // on both arrays count as shared.
    copy->contents = array->contents;
    return array_ptr(copy.release());
}

bool is_shared(const oxArray* array) {
    return array != nullptr && array->contents.use_count() > 1;
}

array_ptr do_create_numeric(const std::vector<std::size_t>& dims, oxClassID classID,
                            oxComplexity complexity) {
    return made(
        [&] { return makeNumeric(normaliseDims(dims.size(), dims.data()), classID, complexity); });
}

array_ptr do_create_uninitnumeric(const std::vector<std::size_t>& dims, oxClassID classID,
                                  oxComplexity complexity) {
    return do_create_numeric(dims, classID, complexity);
}

array_ptr do_create_uninitnumeric(const std::vector<std::size_t>& dims, const double* source) {
    array_ptr a = do_create_numeric(dims, oxDOUBLE_CLASS, oxREAL);
    const std::size_t n = oxGetNumberOfElements(a.get());
    // An empty array needs no source, so null is accepted then; it also keeps memcpy from being
    // called with a null pointer.
    if (n > 0) {
        if (source == nullptr) {
            throw std::invalid_argument("The source of the elements is missing.");
        }
        std::memcpy(a->contents->data.data(), source, n * sizeof(double));
    }
    return a;
}

// Gives the position of the first stored element of the column whose row is not below `row`; the
// rows within a column must ascend. With jc {0, 2, 3} and ir {1, 4, 0}, row 3 of column 0 gives 1,
// where row 4 is stored, so a caller must compare ir at the result to learn whether the element
// exists. A column past the end gives the stored count, here 3.
std::size_t find_sparse_k(const oxArray* array, std::size_t row, std::size_t column) {
    if (!oxIsSparse(array)) {
        throw std::invalid_argument("Array is not sparse.");
    }
    const Contents& c = *array->contents;
    const std::size_t n = c.jc.size() - 1;
    if (column >= n) {
        return c.jc[n];
    }
    const auto first = c.ir.begin() + static_cast<std::ptrdiff_t>(c.jc[column]);
    const auto last = c.ir.begin() + static_cast<std::ptrdiff_t>(c.jc[column + 1]);
    return static_cast<std::size_t>(std::lower_bound(first, last, row) - c.ir.begin());
}

void rejectClassId(const std::type_info& operation, oxClassID classID) {
    throw std::invalid_argument(demangled(operation) + " does not accept arrays of class " +
                                oxArrayClassIDName(classID) + ".");
}

void rejectInvalidClassId(oxClassID classID) {
    throw std::invalid_argument("Invalid array class id " +
                                std::to_string(static_cast<int>(classID)) + ".");
}

void rejectArrayShape(const oxArray* array, const std::type_info& view) {
    throw std::invalid_argument("Array does not fit " + demangled(view) + ": it is " +
                                describe(array) + ".");
}

array_ptr do_create_string_array(const std::vector<std::size_t>& dims,
                                 std::vector<std::optional<std::u16string>> elements) {
    return made([&] {
        std::vector<std::size_t> d = normaliseDims(dims.size(), dims.data());
        // Dims {2, 3} need exactly 6 strings; the std::invalid_argument leaves made untranslated.
        if (elementCount(d) != elements.size()) {
            throw std::invalid_argument(
                "The number of strings does not match the dimensions of the string array.");
        }
        auto a = makeArray(oxOBJECT_CLASS, std::move(d));
        // This flag, not the class name, is what string_elements tests before it exposes the
        // strings.
        a->string = true;
        a->contents->name = "string";
        a->contents->strings = std::move(elements);
        return a;
    });
}

const std::vector<std::optional<std::u16string>>* string_elements(const oxArray* array) {
    return array != nullptr && array->string ? &array->contents->strings : nullptr;
}

}  // namespace detail

// ---- typed_row_vector<structure> ---------------------------------------------

using row_vector = typed_row_vector<structure>;

// A 1x0 struct array passes as an empty row; a column or an array with more than two dimensions
// does not.
bool row_vector::accepts(const oxArray* array) {
    return oxIsStruct(array) && oxGetNumberOfDimensions(array) == 2 && oxGetM(array) == 1;
}

row_vector::handle row_vector::create(std::size_t n, const std::vector<std::string>& fieldNames) {
    array_ptr a = made([&] { return makeStruct({1, n}, fieldNames); });
    return from(std::move(a));
}

// Ownership moves only after the check, so when std::bad_cast is thrown the caller's array_ptr
// still holds the array.
row_vector::handle row_vector::from(array_ptr&& array) {
    if (!accepts(array.get())) {
        throw std::bad_cast();
    }
    return handle(reinterpret_cast<row_vector*>(array.release()));
}

row_vector* row_vector::cast(oxArray* array) {
    if (!accepts(array)) {
        throw std::bad_cast();
    }
    return reinterpret_cast<row_vector*>(array);
}

const row_vector* row_vector::cast(const oxArray* array) {
    if (!accepts(array)) {
        throw std::bad_cast();
    }
    return reinterpret_cast<const row_vector*>(array);
}

std::size_t row_vector::size() const {
    return oxGetN(self());
}
int row_vector::numberOfFields() const {
    return oxGetNumberOfFields(self());
}
const char* row_vector::fieldName(int field) const {
    return oxGetFieldNameByNumber(self(), field);
}

// The field is checked here, before it is narrowed to int; the index goes on to oxGetFieldByNumber
// unchecked.
const oxArray* row_vector::get(std::size_t index, std::size_t field) const {
    if (field >= static_cast<std::size_t>(numberOfFields())) {
        return nullptr;
    }
    return oxGetFieldByNumber(self(), index, static_cast<int>(field));
}

namespace {
// Writing to shared contents would show through in the other copies, so a shared array is refused
// here instead of being unshared.
void checkWritable(const oxArray* array) {
    if (!oxIsStruct(array)) {
        throw std::invalid_argument("Array is not struct array.");
    }
    if (detail::is_shared(array)) {
        throw std::invalid_argument("Struct array is not writable.");
    }
}
}  // namespace

// The value is released only after all checks have passed; if one throws, the array_ptr parameter
// still owns it and destroys it.
void row_vector::set(std::size_t index, std::size_t field, array_ptr value) {
    checkWritable(self());
    if (index >= oxGetNumberOfElements(self()) ||
        field >= static_cast<std::size_t>(numberOfFields())) {
        throw std::out_of_range("Struct index is out of range.");
    }
    oxSetFieldByNumber(self(), index, static_cast<int>(field), value.release());
}

// Finds the field's position by a linear search, then leaves the index check to the overload
// above. The writable check comes first because the names are read straight from the contents.
void row_vector::set(std::size_t index, std::string_view fieldName, array_ptr value) {
    checkWritable(self());
    const auto& names = self()->contents->fieldNames;
    const auto it = std::find(names.begin(), names.end(), fieldName);
    if (it == names.end()) {
        throw std::out_of_range("Struct index is out of range.");
    }
    set(index, static_cast<std::size_t>(it - names.begin()), std::move(value));
}

}  // namespace matrix
