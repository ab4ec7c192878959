#include <foundation/core/io/uostream.hpp>

#include <utility>

#include "utf16_locale_detail.hpp"

namespace std {

template class basic_streambuf<char16_t>;
template class basic_ios<char16_t>;
template class basic_ostream<char16_t>;
template class basic_istream<char16_t>;
template class basic_iostream<char16_t>;
template class basic_stringbuf<char16_t>;
template class basic_ostringstream<char16_t>;
template class basic_istringstream<char16_t>;
template class basic_stringstream<char16_t>;

}  // namespace std

namespace foundation::core::io {
namespace {

// Imbues a stream that has no buffer yet, then gives it its buffer: the
// buffer is not imbued (it may be shared with other streams), and the state
// becomes good, or bad without a buffer.
void attach(std::basic_ios<char16_t>& stream, ustreambuf* buffer) {
    detail::imbue_new_utf16(stream);
    stream.rdbuf(buffer);
}

// libstdc++'s basic_ostream has a constructor that leaves basic_ios::init to
// the class derived from it (basic_iostream's, which inits through its
// istream). Output streams start through it and set themselves up in one
// step; the argument only selects that constructor and is never touched.
std::basic_iostream<char16_t>& withoutInit() {
    static std::basic_iostream<char16_t>* const tag =
        new std::basic_iostream<char16_t>(nullptr);  // never destroyed
    return *tag;
}

// Leaves a stream whose buffer went elsewhere without one: bad, and with no
// exception enabled so that nothing throws from the move.
void detach(std::basic_ios<char16_t>& stream) {
    stream.exceptions(std::ios_base::goodbit);
    stream.rdbuf(nullptr);
}

}  // namespace

uostream::uostream() : std::basic_ostream<char16_t>(withoutInit()) {
    detail::start_new_utf16(*this, nullptr);
}

uostream::uostream(ustreambuf* buffer) : std::basic_ostream<char16_t>(withoutInit()) {
    detail::start_new_utf16(*this, buffer);
}

uostream::uostream(boost::shared_ptr<ustreambuf> buffer)
    : std::basic_ostream<char16_t>(withoutInit()), buffer_(std::move(buffer)) {
    detail::start_new_utf16(*this, buffer_.get());
}

uostream::uostream(uostream&& other)
    : std::basic_ostream<char16_t>(std::move(other)), buffer_(std::move(other.buffer_)) {
    set_rdbuf(other.rdbuf());
    detach(other);
}

uostream& uostream::operator=(uostream&& other) {
    if (this != &other) {
        ustreambuf* const buffer = other.rdbuf();
        std::basic_ostream<char16_t>::operator=(std::move(other));  // state, not buffers
        buffer_ = std::move(other.buffer_);
        set_rdbuf(buffer);
        detach(other);
    }
    return *this;
}

uostream::~uostream() = default;

uistream::uistream() : std::basic_istream<char16_t>(nullptr) {
    attach(*this, nullptr);
}

uistream::uistream(ustreambuf* buffer) : std::basic_istream<char16_t>(nullptr) {
    attach(*this, buffer);
}

uistream::uistream(boost::shared_ptr<ustreambuf> buffer)
    : std::basic_istream<char16_t>(nullptr), buffer_(std::move(buffer)) {
    attach(*this, buffer_.get());
}

uistream::uistream(uistream&& other)
    : std::basic_istream<char16_t>(std::move(other)), buffer_(std::move(other.buffer_)) {
    set_rdbuf(other.rdbuf());
    detach(other);
}

uistream& uistream::operator=(uistream&& other) {
    if (this != &other) {
        ustreambuf* const buffer = other.rdbuf();
        std::basic_istream<char16_t>::operator=(std::move(other));
        buffer_ = std::move(other.buffer_);
        set_rdbuf(buffer);
        detach(other);
    }
    return *this;
}

uistream::~uistream() = default;

uostringstream::uostringstream() {
    imbue_utf16(*this);
}

uostringstream::uostringstream(std::ios_base::openmode mode)
    : std::basic_ostringstream<char16_t>(mode) {
    imbue_utf16(*this);
}

uostringstream::uostringstream(const ustring& text, std::ios_base::openmode mode)
    : std::basic_ostringstream<char16_t>(text, mode) {
    imbue_utf16(*this);
}

uostringstream::uostringstream(uostringstream&& other)
    : std::basic_ostringstream<char16_t>(std::move(other)) {}
uostringstream& uostringstream::operator=(uostringstream&& other) {
    std::basic_ostringstream<char16_t>::operator=(std::move(other));
    return *this;
}
uostringstream::~uostringstream() = default;

ustringstream::ustringstream() {
    imbue_utf16(*this);
}

ustringstream::ustringstream(std::ios_base::openmode mode)
    : std::basic_stringstream<char16_t>(mode) {
    imbue_utf16(*this);
}

ustringstream::ustringstream(const ustring& text, std::ios_base::openmode mode)
    : std::basic_stringstream<char16_t>(text, mode) {
    imbue_utf16(*this);
}

ustringstream::ustringstream(ustringstream&& other)
    : std::basic_stringstream<char16_t>(std::move(other)) {}
ustringstream& ustringstream::operator=(ustringstream&& other) {
    std::basic_stringstream<char16_t>::operator=(std::move(other));
    return *this;
}
ustringstream::~ustringstream() = default;

}  // namespace foundation::core::io
