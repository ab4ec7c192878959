#include <services/io/streams/PutsFnStreamBuffer.hpp>

#include <cstring>

#include <boost/numeric/conversion/cast.hpp>

namespace services::io {

const int PutsFnStreamBuffer::TARNSSIZE;

PutsFnStreamBuffer::PutsFnStreamBuffer(const PutsFunction& fn) : fPuts(fn) {
    setp(fBuffer, fBuffer + kPutAreaSize);
}

PutsFnStreamBuffer::~PutsFnStreamBuffer() {
    try {
        sync();
    } catch (...) {
        // A failing or missing function cannot be reported from here.
    }
}

void PutsFnStreamBuffer::set_function(const PutsFunction& fn) {
    fPuts = fn;
}

PutsFnStreamBuffer::int_type PutsFnStreamBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        sync();
        return traits_type::not_eof(c);
    }
    if (fPuts.empty()) {
        // Refuse the character before storing it, so the pending text stays
        // whole for a function set later.
        throw boost::bad_function_call();
    }
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    sync();
    return c;
}

int PutsFnStreamBuffer::sync() {
    char* const end = pptr();
    if (end == pbase()) {
        return 0;
    }
    if (fPuts.empty()) {
        throw boost::bad_function_call();
    }
    *end = '\0';
    const std::size_t length = std::strlen(fBuffer);
    setp(fBuffer, fBuffer + kPutAreaSize);
    if (fPuts(fBuffer) == -1) {
        return 0;
    }
    return boost::numeric_cast<int>(length);
}

}  // namespace services::io
