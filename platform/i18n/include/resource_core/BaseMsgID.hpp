#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <platform/api.hpp>

namespace resource_core {

// One argument of a message: narrow (UTF-8) text, UTF-16 text or a number.
using MsgArg = std::variant<std::string, std::u16string, std::int64_t, std::uint64_t, double>;

// A message id: catalog component ("ORVANE:feature"), catalog key
// ("duplicateFeature") and the ordered arguments the catalog text refers to.
// Concrete message classes derive from it and fix component and key.
class KQ_PLATFORM_API BaseMsgID {
  public:
    BaseMsgID(std::string component, std::string key, std::vector<MsgArg> args = {});
    BaseMsgID(const BaseMsgID&);
    BaseMsgID(BaseMsgID&&) noexcept;
    BaseMsgID& operator=(const BaseMsgID&);
    BaseMsgID& operator=(BaseMsgID&&) noexcept;
    virtual ~BaseMsgID();

    const std::string& component() const { return fComponent; }
    const std::string& key() const { return fKey; }
    const std::vector<MsgArg>& args() const { return fArgs; }

    // "component:key", the identifier callers match errors by.
    std::string get_error_id() const;

  private:
    std::string fComponent;
    std::string fKey;
    std::vector<MsgArg> fArgs;
};

}  // namespace resource_core
