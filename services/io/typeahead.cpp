#include "services/io/typeahead_detail.hpp"

#include <array>
#include <mutex>

namespace {

// Characters typed ahead of the reader: a ring of fixed size.
struct TypeAhead {
    std::mutex mutex;
    std::array<char, services::io::detail::kTypeAheadCapacity> ring{};
    std::size_t head = 0;  // the oldest character
    std::size_t count = 0;
};

TypeAhead& typeAhead() {
    static TypeAhead* buffer = new TypeAhead;  // never destroyed: keys may arrive at exit
    return *buffer;
}

}  // namespace

bool ioAddTypeAheadChar(char ch) {
    TypeAhead& t = typeAhead();
    std::lock_guard lock(t.mutex);
    if (t.count == t.ring.size()) {
        return false;
    }
    t.ring[(t.head + t.count) % t.ring.size()] = ch;
    ++t.count;
    return true;
}

namespace services::io::detail {

bool takeTypeAheadChar(char& ch) {
    TypeAhead& t = typeAhead();
    std::lock_guard lock(t.mutex);
    if (t.count == 0) {
        return false;
    }
    ch = t.ring[t.head];
    t.head = (t.head + 1) % t.ring.size();
    --t.count;
    return true;
}

std::size_t typeAheadCount() {
    TypeAhead& t = typeAhead();
    std::lock_guard lock(t.mutex);
    return t.count;
}

void clearTypeAhead() {
    TypeAhead& t = typeAhead();
    std::lock_guard lock(t.mutex);
    t.head = 0;
    t.count = 0;
}

}  // namespace services::io::detail
