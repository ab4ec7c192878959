#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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
    BaseMsgID(const BaseMsgID&) = default;
    // The id moved from names nothing (its owned names went with the move).
    BaseMsgID(BaseMsgID&& other) noexcept
        : fComponent(other.fComponent),
          fKey(other.fKey),
          fOwned(std::move(other.fOwned)),
          fArgs(std::move(other.fArgs)) {
        other.fComponent = other.fKey = Name{"", 0};
    }
    BaseMsgID& operator=(const BaseMsgID&) = default;
    BaseMsgID& operator=(BaseMsgID&& other) noexcept {
        if (this != &other) {
            fComponent = other.fComponent;
            fKey = other.fKey;
            fOwned = std::move(other.fOwned);
            fArgs = std::move(other.fArgs);
            other.fComponent = other.fKey = Name{"", 0};
        }
        return *this;
    }
    virtual ~BaseMsgID();

    std::string_view component() const { return name(fComponent, 0); }
    std::string_view key() const { return name(fKey, fComponent.text ? 0 : fComponent.size); }
    const std::vector<MsgArg>& args() const { return fArgs; }
    // Both names are static texts: the same id always names them at the
    // same addresses, which lets the catalog remember where it found them.
    bool hasStaticNames() const { return fComponent.text != nullptr && fKey.text != nullptr; }

    // "component:key", the identifier callers match errors by.
    std::string get_error_id() const;

  private:
    // A static text, or (text null) the part of fOwned from `offset` on.
    struct Name {
        const char* text;
        std::size_t size;
    };
    std::string_view name(const Name& n, std::size_t offset) const {
        return {n.text != nullptr ? n.text : fOwned.data() + offset, n.size};
    }

    Name fComponent;
    Name fKey;
    // The names that are not static, component before key; empty when both are.
    std::string fOwned;
    std::vector<MsgArg> fArgs;
};

}  // namespace resource_core
