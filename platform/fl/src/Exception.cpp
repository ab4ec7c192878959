/*
 * Supplies the texts behind the exception family and the fatal exit. Errors made from a message id
 * fetch their text from the catalog through the virtual get_msg_id and convert it to UTF-8, while
 * InternalError carries its own text.
 */
#include <foundation/core/except/Exception.hpp>

#include <cstdio>
#include <cstdlib>

#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/convert.hpp>

namespace foundation::core::except {

IException::~IException() = default;
IUserException::~IUserException() = default;
IMsgIDException::~IMsgIDException() = default;
IInternalException::~IInternalException() = default;

std::string IUserException::convert_str() const {
    return fl::i18n::to_string(ToUstring());
}

std::u16string IMsgIDException::GetUnicodeMessageTxt() const {
    return fl::i18n::MessageCatalog::get_message(get_msg_id());
}

const char* IMsgIDException::what() const noexcept {
    // what() is noexcept, so a failing lookup or conversion must end here, or the process would
    // terminate.
    try {
        if (fWhat.empty()) {
            fWhat = fl::i18n::to_string(GetUnicodeMessageTxt());
        }
        // The pointer refers to a member and is valid only while this exception lives.
        return fWhat.c_str();
    } catch (...) {
        return "message text unavailable";
    }
}

InternalError::InternalError(std::string text) : fText(std::move(text)) {}
InternalError::~InternalError() = default;
InternalError* InternalError::clone() const {
    // The caller owns the copy.
    return new InternalError(*this);
}
void InternalError::rethrow() const {
    // Throws a copy typed as InternalError, so a derived class must override this to keep its own
    // type.
    throw *this;
}
const char* InternalError::what() const noexcept {
    return fText.c_str();
}

}  // namespace foundation::core::except

namespace fl::diag {
void terminate(const char* message, const char* file, int line, const char* function) {
    // Null texts are replaced because printing null with %s is undefined.
    std::fprintf(stderr, "Fatal: %s\n  at %s:%d in %s\n", message ? message : "", file ? file : "",
                 line, function ? function : "");
    std::fflush(stderr);
    std::abort();
}
}  // namespace fl::diag
