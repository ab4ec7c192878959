#include <resource_core/BaseMsgID.hpp>

namespace resource_core {

BaseMsgID::BaseMsgID(std::string component, std::string key, std::vector<MsgArg> args)
    : fComponent(std::move(component)), fKey(std::move(key)), fArgs(std::move(args)) {}
BaseMsgID::BaseMsgID(const BaseMsgID&) = default;
BaseMsgID::BaseMsgID(BaseMsgID&&) noexcept = default;
BaseMsgID& BaseMsgID::operator=(const BaseMsgID&) = default;
BaseMsgID& BaseMsgID::operator=(BaseMsgID&&) noexcept = default;
BaseMsgID::~BaseMsgID() = default;

std::string BaseMsgID::get_error_id() const {
    std::string id;
    id.reserve(fComponent.size() + 1 + fKey.size());
    id.append(fComponent).append(1, ':').append(fKey);
    return id;
}

}  // namespace resource_core
