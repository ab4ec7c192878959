#pragma once

// Arrays, front-end modes and the host's size function for the tests of the
// header line, size text and print utilities.

#include <functional>
#include <string>
#include <vector>

#include <foundation/core/io/uostream.hpp>
#include <ox/class_info.hpp>
#include <ox/matrix.hpp>
#include <services/io/text/host_hooks.hpp>
#include <services/state/java.hpp>
#include <ut/hotlinks.hpp>

#include "support/arrays.hpp"

namespace printutil_test {

using matrix::array_ptr;

inline array_ptr numeric(std::vector<std::size_t> dims, oxClassID id = oxDOUBLE_CLASS,
                         oxComplexity c = oxREAL) {
    return matrix::from_orvane(oxCreateNumericArray(dims.size(), dims.data(), id, c));
}
inline array_ptr chars(std::vector<std::size_t> dims) {
    return matrix::from_orvane(oxCreateCharArray(dims.size(), dims.data()));
}
inline array_ptr cells(std::vector<std::size_t> dims) {
    return matrix::from_orvane(oxCreateCellArray(dims.size(), dims.data()));
}
inline array_ptr structs(std::vector<std::size_t> dims) {
    return matrix::from_orvane(oxCreateStructArray(dims.size(), dims.data(), 0, nullptr));
}
inline array_ptr object(const char* className, std::vector<std::size_t> dims = {1, 1},
                        oxClassID id = oxOBJECT_CLASS) {
    return matrix::from_orvane(oxCreateObjectArray(id, className, dims.size(), dims.data()));
}
// A sparse m-by-n matrix storing `stored` ones (down the first column, then
// the next) of the kind of T.
template <class T>
array_ptr sparseOnes(std::size_t m, std::size_t n, std::size_t stored) {
    std::vector<testsupport::Stored<T>> entries;
    for (std::size_t k = 0; k < stored; ++k) {
        entries.push_back({k % m, k / m, T(1)});
    }
    return testsupport::sparse<T>(m, n, entries);
}
inline array_ptr row(const std::vector<double>& values) {
    return testsupport::dense<double>(values);
}

// The terminal (false) or the desktop front end (true), for what decides at
// its first use (the times character).
inline void useDesktop(bool desktop) {
    svJavaSetSupport(desktop ? JOI_Desktop : JOI_None);
}

class HotLinks {
  public:
    explicit HotLinks(bool on) { utSetHotLinks(on); }
    ~HotLinks() { utSetHotLinks(false); }
};

// The host's size function: answers what `reported` makes (null when unset).
inline std::function<array_ptr(const oxArray*)>& reported() {
    static std::function<array_ptr(const oxArray*)> f;
    return f;
}
inline void installSizeFunction() {
    _svIoCallbacks table{};
    table.sizeFcn = [](const oxArray* a) -> oxArray* {
        return reported() ? matrix::to_orvane(reported()(a)) : nullptr;
    };
    svSetIoCallbacks(&table);
}
inline void reportSize(std::vector<double> size) {
    reported() = [size](const oxArray*) { return row(size); };
}

// The text written into a UTF-16 stream.
class Capture {
  public:
    Capture() : fStream(&fBuffer) {}
    foundation::core::io::uostream& stream() { return fStream; }
    std::u16string text() const { return fBuffer.str(); }

  private:
    std::basic_stringbuf<char16_t> fBuffer;
    foundation::core::io::uostream fStream;
};

// The bold help link the class text becomes while links are shown.
inline std::u16string link(const std::u16string& name) {
    return u"<a href=\"orvane:helpPopup('" + name + u"')\" style=\"font-weight:bold\">" + name +
           u"</a>";
}

}  // namespace printutil_test
