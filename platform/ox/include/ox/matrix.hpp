#pragma once

// The array library's C++ layer: owning handles, creators, typed views.
//
// Typed views. A view (typed_array<T>, typed_scalar<T>, typed_row_vector<T>)
// is not an object of its own: a pointer to a view is the pointer to the
// array, taken over once the array has been checked to fit the view. View
// classes can be neither constructed, copied nor destroyed; their members
// only turn `this` back into the array pointer and call the plain interface.
// That is why one deleter serves every form of owning handle:
// std::unique_ptr<typed_row_vector<structure>, detail::oxDestroy_deleter>
// destroys the array its view pointer stands for, exactly like
// std::unique_ptr<oxArray, detail::oxDestroy_deleter>. A view pointer is valid
// as long as the array is.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <iterator>
#include <utility>
#include <vector>

#include <ox/class_info.hpp>
#include <ox/matrix_fwd.hpp>
#include <ox/ox.hpp>
#include <platform/api.hpp>

namespace matrix {

// The array a view pointer stands for.
template <detail::view_type V>
const oxArray* as_array(const V* view) {
    return reinterpret_cast<const oxArray*>(view);
}
template <detail::view_type V>
oxArray* as_array(V* view) {
    return reinterpret_cast<oxArray*>(view);
}

// Takes ownership of an array that a call returned.
inline array_ptr from_orvane(oxArray* array) {
    return array_ptr(array);
}
// Hands ownership back as a plain pointer (for output slots of builtins).
inline oxArray* to_orvane(array_ptr&& array) {
    return array.release();
}
template <detail::view_type V>
oxArray* to_orvane(std::unique_ptr<V, detail::oxDestroy_deleter>&& view) {
    return as_array(view.release());
}

KQ_PLATFORM_API void destroyArray(oxArray* array);

// Creators of the C++ layer throw std::bad_alloc when the array cannot be made.
KQ_PLATFORM_API array_ptr create(double value);  // 1-by-1 double
// A 1-by-n char row of UTF-8 text (ill-formed sequences become U+FFFD).
KQ_PLATFORM_API array_ptr create(const char* utf8, std::size_t length);
KQ_PLATFORM_API array_ptr create(std::string_view utf8);
// A 1-by-n char row of UTF-16 text.
KQ_PLATFORM_API array_ptr create(const char16_t* text, std::size_t length);
KQ_PLATFORM_API array_ptr create(std::u16string_view text);
// A list of UTF-8 texts: an n-by-1 cell column, element k a 1-by-m char row
// of text k (the empty list gives a 0-by-1 cell).
KQ_PLATFORM_API array_ptr create(const std::vector<std::string>& texts);
// The same cell column.
KQ_PLATFORM_API array_ptr create_cell(const std::vector<std::string>& texts);

// The text of a char array (all characters, column-major) or of a string
// scalar; std::invalid_argument for any other array, a missing string included.
KQ_PLATFORM_API std::u16string get_ustring(const oxArray* array);

namespace detail {

// A second array sharing the contents of `array` until one of them changes.
KQ_PLATFORM_API array_ptr do_shared_copy(const oxArray* array);
// Whether the array's contents are shared with another array.
KQ_PLATFORM_API bool is_shared(const oxArray* array);

// A numeric (6 to 15) or logical (3, real) array of those dimensions;
// std::invalid_argument for any other class, std::bad_alloc when too large.
KQ_PLATFORM_API array_ptr do_create_numeric(const std::vector<std::size_t>& dims, oxClassID classID,
                                            oxComplexity complexity);
// The same (arrays here always start zero-filled); the second form copies the
// element count of doubles from `source` into a real double array.
KQ_PLATFORM_API array_ptr do_create_uninitnumeric(const std::vector<std::size_t>& dims,
                                                  oxClassID classID, oxComplexity complexity);
KQ_PLATFORM_API array_ptr do_create_uninitnumeric(const std::vector<std::size_t>& dims,
                                                  const double* source);

// Position among the stored elements of the first stored element of `column`
// at row `row` or after (for column N: the number of stored elements).
KQ_PLATFORM_API std::size_t find_sparse_k(const oxArray* array, std::size_t row,
                                          std::size_t column);

// The errors of refused arrays: std::invalid_argument naming what was refused.
[[noreturn]] KQ_PLATFORM_API void rejectClassId(const std::type_info& operation, oxClassID classID);
[[noreturn]] KQ_PLATFORM_API void rejectInvalidClassId(oxClassID classID);
[[noreturn]] KQ_PLATFORM_API void rejectArrayShape(const oxArray* array,
                                                   const std::type_info& view);

// Storage of string arrays, for the string-array library (Dunmarrow::String),
// which is the interface to use. A string array is an object array (class 18)
// of class "string" whose elements are UTF-16 texts or missing.
KQ_PLATFORM_API array_ptr do_create_string_array(
    const std::vector<std::size_t>& dims, std::vector<std::optional<std::u16string>> elements);
// The elements, or null when the array is not a string array.
KQ_PLATFORM_API const std::vector<std::optional<std::u16string>>* string_elements(
    const oxArray* array);

// Element kinds of the typed views: class id and complexity of each type.
template <class T>
struct element_traits;
template <class T, oxClassID Id>
struct real_element {
    static constexpr oxClassID class_id = Id;
    static constexpr bool is_complex = false;
};
template <>
struct element_traits<bool> : real_element<bool, oxLOGICAL_CLASS> {};
template <>
struct element_traits<char16_t> : real_element<char16_t, oxCHAR_CLASS> {};
template <>
struct element_traits<double> : real_element<double, oxDOUBLE_CLASS> {};
template <>
struct element_traits<float> : real_element<float, oxSINGLE_CLASS> {};
template <>
struct element_traits<std::int8_t> : real_element<std::int8_t, oxINT8_CLASS> {};
template <>
struct element_traits<std::uint8_t> : real_element<std::uint8_t, oxUINT8_CLASS> {};
template <>
struct element_traits<std::int16_t> : real_element<std::int16_t, oxINT16_CLASS> {};
template <>
struct element_traits<std::uint16_t> : real_element<std::uint16_t, oxUINT16_CLASS> {};
template <>
struct element_traits<std::int32_t> : real_element<std::int32_t, oxINT32_CLASS> {};
template <>
struct element_traits<std::uint32_t> : real_element<std::uint32_t, oxUINT32_CLASS> {};
template <>
struct element_traits<std::int64_t> : real_element<std::int64_t, oxINT64_CLASS> {};
template <>
struct element_traits<std::uint64_t> : real_element<std::uint64_t, oxUINT64_CLASS> {};
// Complex kinds: the numeric classes only (not logical, not char).
template <class T>
struct element_traits<std::complex<T>> {
    static_assert(element_traits<T>::class_id >= oxDOUBLE_CLASS);
    static constexpr oxClassID class_id = element_traits<T>::class_id;
    static constexpr bool is_complex = true;
};

template <class T>
bool has_element_kind(const oxArray* array) {
    return array != nullptr && oxGetClassID(array) == element_traits<T>::class_id &&
           oxIsComplex(array) == element_traits<T>::is_complex;
}

inline bool is_two_dimensional(const oxArray* array) {
    return oxGetNumberOfDimensions(array) == 2;
}

// The storage test of the sparse views on its own (class not tested).
inline bool has_sparse_matrix_storage(const oxArray* array) {
    return array != nullptr && oxIsSparse(array) && is_two_dimensional(array);
}

}  // namespace detail

// ---- Typed read views --------------------------------------------------------

// A full (not sparse) array of element type T (std::complex<T> for complex
// data) of any shape: its elements in storage order, column-major.
template <class T>
class typed_array : public detail::array_view {
  public:
    static bool accepts(const oxArray* array) {
        return detail::has_element_kind<T>(array) && !oxIsSparse(array);
    }
    const T* begin() const { return static_cast<const T*>(oxGetData(self())); }
    const T* end() const { return begin() + oxGetNumberOfElements(self()); }
};

// A full, real 1-by-1 array of element type T.
template <class T>
class typed_scalar : public detail::array_view {
    static_assert(!detail::element_traits<T>::is_complex, "scalar views are real");

  public:
    static bool accepts(const oxArray* array) {
        return detail::has_element_kind<T>(array) && !oxIsSparse(array) &&
               detail::is_two_dimensional(array) && oxGetM(array) == 1 && oxGetN(array) == 1;
    }
    T value() const { return *static_cast<const T*>(oxGetData(self())); }
};

// A sparse matrix (compressed columns, two dimensions) of element type T:
// double, float, std::complex of either, or bool. Its range walks every
// position column by column, yielding the stored value where there is one
// and the zero of T elsewhere.
template <class T>
class typed_sparse_matrix : public detail::array_view {
  public:
    static bool accepts(const oxArray* array) {
        return detail::has_element_kind<T>(array) && detail::has_sparse_matrix_storage(array);
    }

    class densifying_const_iterator {
      public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = const T&;
        using pointer = const T*;
        using iterator_category = std::bidirectional_iterator_tag;

        densifying_const_iterator() = default;
        densifying_const_iterator(std::size_t row, std::size_t column, std::size_t next,
                                  const oxArray* array)
            : fRow(row), fColumn(column), fNext(next), fArray(array), fZero() {}

        reference operator*() const { return isStored() ? values()[fNext] : fZero; }
        pointer operator->() const { return &**this; }

        densifying_const_iterator& operator++() {
            if (isStored()) {
                ++fNext;
            }
            if (++fRow == oxGetM(fArray)) {
                ++fColumn;
                fRow = 0;
            }
            return *this;
        }
        densifying_const_iterator& operator--() {
            if (fRow == 0) {
                fRow = oxGetM(fArray);
                --fColumn;
            }
            --fRow;
            if (fNext > 0 && oxGetJc(fArray)[fColumn] <= fNext - 1 &&
                oxGetIr(fArray)[fNext - 1] >= fRow) {
                --fNext;
            }
            return *this;
        }
        densifying_const_iterator operator++(int) {
            densifying_const_iterator copy = *this;
            ++*this;
            return copy;
        }
        densifying_const_iterator operator--(int) {
            densifying_const_iterator copy = *this;
            --*this;
            return copy;
        }
        densifying_const_iterator& operator+=(difference_type n) {
            for (; n > 0; --n) {
                ++*this;
            }
            for (; n < 0; ++n) {
                --*this;
            }
            return *this;
        }
        densifying_const_iterator operator+(difference_type n) const {
            densifying_const_iterator copy = *this;
            return copy += n;
        }
        densifying_const_iterator next(std::size_t n = 1) const {
            return *this + static_cast<difference_type>(n);
        }

        // Positions compare; the stored-element cursor does not.
        friend bool operator==(const densifying_const_iterator& a,
                               const densifying_const_iterator& b) {
            return a.fRow == b.fRow && a.fColumn == b.fColumn;
        }

        std::size_t row() const { return fRow; }
        std::size_t column() const { return fColumn; }
        // Stored elements before the current position (column-major).
        std::size_t storedIndex() const { return fNext; }

      private:
        bool isStored() const {
            return fNext < oxGetJc(fArray)[fColumn + 1] && oxGetIr(fArray)[fNext] == fRow;
        }
        const T* values() const { return static_cast<const T*>(oxGetData(fArray)); }

        std::size_t fRow = 0;
        std::size_t fColumn = 0;
        std::size_t fNext = 0;
        const oxArray* fArray = nullptr;
        T fZero{};
    };

    densifying_const_iterator begin() const {
        const std::size_t column = oxIsEmpty(self()) ? oxGetN(self()) : 0;
        return densifying_const_iterator(0, column, detail::find_sparse_k(self(), 0, column),
                                         self());
    }
    densifying_const_iterator end() const {
        const std::size_t n = oxGetN(self());
        return densifying_const_iterator(0, n, detail::find_sparse_k(self(), 0, n), self());
    }
    std::pair<densifying_const_iterator, densifying_const_iterator> range() const {
        return {begin(), end()};
    }

    std::size_t rows() const { return oxGetM(self()); }
    std::size_t columns() const { return oxGetN(self()); }
    const std::size_t* rowIndices() const { return oxGetIr(self()); }
    const std::size_t* columnStarts() const { return oxGetJc(self()); }
    // The stored values: columnStarts()[columns()] of them.
    const T* storedBegin() const { return static_cast<const T*>(oxGetData(self())); }
    const T* storedEnd() const { return storedBegin() + oxGetNumNonZeroEl(self()); }
};

template <detail::view_type V>
bool isa(const oxArray* array) {
    return array != nullptr && V::accepts(array);
}
// The array as the view; detail::rejectArrayShape (throws) when it does not fit.
template <detail::view_type V>
const V* array_cast(const oxArray* array) {
    if (!isa<V>(array)) {
        detail::rejectArrayShape(array, typeid(V));
    }
    return reinterpret_cast<const V*>(array);
}
// The array as the view, or null when it does not fit.
template <detail::view_type V>
const V* dynamic_array_cast(const oxArray* array) {
    return isa<V>(array) ? reinterpret_cast<const V*>(array) : nullptr;
}

// ---- Struct row vectors ------------------------------------------------------

struct structure {};

// A 1-by-n struct array (n may be 0) with a checked element setter.
template <>
class KQ_PLATFORM_API typed_row_vector<structure> : public detail::array_view {
  public:
    using handle = std::unique_ptr<typed_row_vector, detail::oxDestroy_deleter>;

    // A struct with exactly two dimensions and one row.
    static bool accepts(const oxArray* array);
    // A new 1-by-n struct array with these fields, in this order (all values
    // null); std::invalid_argument for an empty or repeated field name.
    static handle create(std::size_t n, const std::vector<std::string>& fieldNames);
    // Takes over an owned array as the view. std::bad_cast when it does not
    // fit; the array then stays with the caller.
    static handle from(array_ptr&& array);
    // The array as the view, not owned; std::bad_cast when it does not fit.
    static typed_row_vector* cast(oxArray* array);
    static const typed_row_vector* cast(const oxArray* array);

    std::size_t size() const;  // n
    int numberOfFields() const;
    const char* fieldName(int field) const;  // null when out of range
    // The value of a field of element `index`; null when unset or out of range.
    const oxArray* get(std::size_t index, std::size_t field) const;
    // Stores the value into field `field` (by number or by name) of element
    // `index`, destroying the value held before. Refusals, tested in this
    // order (the value is then destroyed):
    //   std::invalid_argument "Array is not struct array."
    //   std::invalid_argument "Struct array is not writable." (contents shared
    //                         with another array)
    //   std::out_of_range "Struct index is out of range." (element or field
    //                     beyond the array; a name that is no field)
    void set(std::size_t index, std::size_t field, array_ptr value);
    void set(std::size_t index, std::string_view fieldName, array_ptr value);

    const oxArray* array() const { return self(); }
    oxArray* array() { return self(); }
};

namespace detail::noninlined::ox_array_api {
// The plain interface under the name callers reach its out-of-line calls by.
using ::oxAddFieldToStruct;
using ::oxArrayClassIDName;
using ::oxCreateCellMatrix;
using ::oxCreateDoubleScalar;
using ::oxCreateLogicalScalar;
using ::oxCreateNumericMatrix;
using ::oxCreateString;
using ::oxCreateStructArray;
using ::oxCreateStructMatrix;
using ::oxDestroyArray;
using ::oxGetCell;
using ::oxGetClassID;
using ::oxGetClassName;
using ::oxGetField;
using ::oxGetInfo;
using ::oxGetNumberOfElements;
using ::oxGetScalar;
using ::oxGetScalarInt;
using ::oxIsA;
using ::oxIsEmpty;
using ::oxIsScalar;
using ::oxSetCell;
using ::oxSetField;
using ::oxSetFieldByNumber;
}  // namespace detail::noninlined::ox_array_api

}  // namespace matrix
