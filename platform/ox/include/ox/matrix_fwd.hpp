#pragma once

// The least of the array library's C++ layer that a declaration needs: the
// owning handle and its deleter, the view base and the struct row-vector
// view's name. ox/matrix.hpp has the rest (creators, typed views).

#include <memory>
#include <type_traits>

#include <ox/ox.hpp>

namespace matrix {

namespace detail {

// Base of every view type: marks the class as a view of an array.
class array_view {
  public:
    array_view() = delete;
    array_view(const array_view&) = delete;
    array_view& operator=(const array_view&) = delete;
    ~array_view() = delete;

  protected:
    const oxArray* self() const { return reinterpret_cast<const oxArray*>(this); }
    oxArray* self() { return reinterpret_cast<oxArray*>(this); }
};

// (The array type is tested first: it is incomplete here, and is_base_of
// needs a complete class.)
template <class V>
concept view_type = !std::is_same_v<std::remove_cv_t<V>, oxArray_tag> &&
                    std::is_base_of_v<array_view, std::remove_cv_t<V>>;

struct oxDestroy_deleter {
    void operator()(oxArray* array) const noexcept { oxDestroyArray(array); }
    template <view_type V>
    void operator()(V* view) const noexcept {
        oxDestroyArray(reinterpret_cast<oxArray*>(const_cast<std::remove_const_t<V>*>(view)));
    }
};

}  // namespace detail

using array_ptr = std::unique_ptr<oxArray, detail::oxDestroy_deleter>;

// ---- Struct row vectors (defined in ox/matrix.hpp) ---------------------------

struct structure;

template <class T>
class typed_row_vector;

}  // namespace matrix
