#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <platform/api.hpp>

namespace resource_core {

// One argument of a message: narrow (UTF-8) text, UTF-16 text or a number.
using MsgArg = std::variant<std::string, std::u16string, std::int64_t, std::uint64_t, double>;

// The catalog component or key a message id is built from: a literal (or
// any text with static storage, checked when compiled), which the id then
// refers to without a copy, or a std::string, which the id copies.
class MsgName {
  public:
    consteval MsgName(const char* literal)
        : fText(literal, std::char_traits<char>::length(literal)), fStatic(true) {}
    MsgName(const std::string& text) : fText(text), fStatic(false) {}

    std::string_view text() const { return fText; }
    bool isStatic() const { return fStatic; }

  private:
    std::string_view fText;
    bool fStatic;
};

// A message id: catalog component ("ORVANE:feature"), catalog key
// ("duplicateFeature") and the ordered arguments the catalog text refers to.
// Concrete message classes derive from it and fix component and key.
class KQ_PLATFORM_API BaseMsgID {
  public:
    BaseMsgID(MsgName component, MsgName key, std::vector<MsgArg> args = {});
    BaseMsgID(const BaseMsgID&);
    BaseMsgID(BaseMsgID&&) noexcept;
    BaseMsgID& operator=(const BaseMsgID&);
    BaseMsgID& operator=(BaseMsgID&&) noexcept;
    virtual ~BaseMsgID();

    std::string_view component() const { return fComponent.text(); }
    std::string_view key() const { return fKey.text(); }
    const std::vector<MsgArg>& args() const { return fArgs; }
    // Both names are static texts: the same id always names them at the
    // same addresses, which lets the catalog remember where it found them.
    bool hasStaticNames() const { return fComponent.fStatic && fKey.fStatic; }

    // "component:key", the identifier callers match errors by.
    std::string get_error_id() const;

  private:
    // A static text viewed, or a text of its own.
    struct Name {
        std::string_view fView;
        std::string fOwned;
        bool fStatic = true;

        explicit Name(MsgName name);
        std::string_view text() const { return fStatic ? fView : std::string_view(fOwned); }
    };

    Name fComponent;
    Name fKey;
    std::vector<MsgArg> fArgs;
};

}  // namespace resource_core
