#pragma once

// The layout of an array, private to the array library.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <ox/ox.hpp>

namespace ox::impl {

// What an array holds besides its class and shape. Arrays made by a shared
// copy point to the same contents; a mutating call first gives its array a
// private copy (Array::contentsForWrite).
struct Contents {
    // Numeric, logical and char element data (complex values interleaved);
    // of a sparse array the stored values (room for nzmax elements).
    std::vector<std::byte> data;
    // Sparse storage: row of each stored element (nzmax entries) and the
    // column starts (N + 1 entries).
    std::vector<std::size_t> ir;
    std::vector<std::size_t> jc;
    std::size_t nzmax = 0;
    // Struct field names, in order.
    std::vector<std::string> fieldNames;
    // Owned values: the elements of a cell array, or the slots of a struct
    // array (element by element, one slot per field). Null is an unset value.
    std::vector<oxArray*> values;
    // Elements of a string array; nullopt is a missing string.
    std::vector<std::optional<std::u16string>> strings;
    // Class name of an opaque or object array, function name of a handle.
    std::string name;

    Contents() = default;
    Contents(const Contents&) = delete;
    Contents& operator=(const Contents&) = delete;
    ~Contents();

    // A deep copy; values are duplicated too.
    std::unique_ptr<Contents> clone() const;
};

}  // namespace ox::impl

struct oxArray_tag {
    oxClassID classID = oxUNKNOWN_CLASS;
    bool complex = false;
    bool sparse = false;
    bool string = false;            // a string array (object of class "string")
    std::vector<std::size_t> dims;  // at least two
    std::shared_ptr<ox::impl::Contents> contents;

    // Contents for a change: unshared first when another array shares them.
    ox::impl::Contents& contentsForWrite();
};

namespace ox::impl {

// Bytes of one element of a class (both parts for complex data); 0 when the
// class has no element data.
std::size_t elementSize(oxClassID classID, bool complex);
bool isNumericClass(oxClassID classID);

// Normalised dimensions (see ox.hpp) and their element count; std::length_error
// when the count overflows.
std::vector<std::size_t> normaliseDims(std::size_t ndim, const std::size_t* dims);
std::size_t elementCount(const std::vector<std::size_t>& dims);
// a * b, std::length_error on overflow.
std::size_t checkedProduct(std::size_t a, std::size_t b);

// Creators that throw (std::invalid_argument for bad arguments,
// std::bad_alloc / std::length_error when too large); the plain interface
// turns their failures into null.
std::unique_ptr<oxArray> makeArray(oxClassID classID, std::vector<std::size_t> dims);
std::unique_ptr<oxArray> makeNumeric(std::vector<std::size_t> dims, oxClassID classID,
                                     oxComplexity complexity);
std::unique_ptr<oxArray> makeChars(std::vector<std::size_t> dims, std::u16string_view text);
std::unique_ptr<oxArray> makeStruct(std::vector<std::size_t> dims,
                                    std::vector<std::string> fieldNames);
std::unique_ptr<oxArray> makeCell(std::vector<std::size_t> dims);
std::unique_ptr<oxArray> duplicate(const oxArray& array);

// Whether the class is the target or inherits from it (class_info.cpp).
bool classIsA(std::string_view className, std::string_view target);

}  // namespace ox::impl
