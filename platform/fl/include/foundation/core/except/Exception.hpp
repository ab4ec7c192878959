#pragma once

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/exception/exception.hpp>

#include <platform/api.hpp>
#include <resource_core/BaseMsgID.hpp>

namespace foundation::core::except {

// Root of the platform's exception family. Every member is also a
// std::exception (a virtual base, so a class that mixes several members in
// still has exactly one and can be caught as std::exception).
class KQ_PLATFORM_API IException : public virtual std::exception {
  public:
    ~IException() override;
    virtual IException* clone() const = 0;
    [[noreturn]] virtual void rethrow() const = 0;
};

// An error meant for the user: it has a message text.
class KQ_PLATFORM_API IUserException : public virtual IException {
  public:
    ~IUserException() override;
    std::u16string ToUstring() const { return ToUstringImpl(); }
    std::string convert_str() const;  // UTF-8 form of ToUstring()

  protected:
    virtual std::u16string ToUstringImpl() const = 0;
};

// A user error made from a message id: identifier and text come from it.
class KQ_PLATFORM_API IMsgIDException : public virtual IUserException {
  public:
    ~IMsgIDException() override;
    // The error identifier, such as "ORVANE:feature:duplicateFeature".
    virtual std::string get_error_id() const = 0;
    virtual const resource_core::BaseMsgID& get_msg_id() const = 0;
    // The catalog text of the message with its arguments.
    virtual std::u16string GetUnicodeMessageTxt() const;
    // UTF-8 form of the message text.
    const char* what() const noexcept override;

  protected:
    std::u16string ToUstringImpl() const override { return GetUnicodeMessageTxt(); }

  private:
    mutable std::string fWhat;
};

// A fault of the program rather than of the user.
class KQ_PLATFORM_API IInternalException : public virtual IException {
  public:
    ~IInternalException() override;
};

// The user error over one message-id class. The stored identifier is the
// explicit one when given, else the message id's own.
template <class MsgID, class Base = std::exception, class = void>
class Exception : public virtual IMsgIDException,
                  public virtual boost::exception,
                  public virtual Base {
    static_assert(std::is_base_of_v<resource_core::BaseMsgID, MsgID>);

  public:
    explicit Exception(const MsgID& id) : fMsgID(id), fErrorID(id.get_error_id()) {}
    Exception(const MsgID& id, const std::string& explicitID) : fMsgID(id), fErrorID(explicitID) {}
    Exception(const Exception&) = default;
    ~Exception() override = default;

    Exception* clone() const override { return new Exception(*this); }
    [[noreturn]] void rethrow() const override { throw *this; }
    std::string get_error_id() const override { return fErrorID; }
    const resource_core::BaseMsgID& get_msg_id() const override { return fMsgID; }
    const MsgID& msg_id() const { return fMsgID; }
    const char* what() const noexcept override { return IMsgIDException::what(); }

  private:
    MsgID fMsgID;
    std::string fErrorID;
};

// An internal fault with a fixed text.
class KQ_PLATFORM_API InternalError : public virtual IInternalException {
  public:
    explicit InternalError(std::string text);
    ~InternalError() override;
    InternalError* clone() const override;
    [[noreturn]] void rethrow() const override;
    const char* what() const noexcept override;

  private:
    std::string fText;
};

}  // namespace foundation::core::except

namespace fl::diag {
// Ends the process after writing the broken invariant to standard error.
[[noreturn]] KQ_PLATFORM_API void terminate(const char* message, const char* file, int line,
                                            const char* function);
}  // namespace fl::diag
