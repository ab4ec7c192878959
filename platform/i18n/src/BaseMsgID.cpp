#include <resource_core/BaseMsgID.hpp>

namespace resource_core {

BaseMsgID::Name::Name(MsgName name) : fStatic(name.isStatic()) {
    if (fStatic) {
        fView = name.text();
    } else {
        fOwned = std::string(name.text());
    }
}

BaseMsgID::BaseMsgID(MsgName component, MsgName key, std::vector<MsgArg> args)
    : fComponent(component), fKey(key), fArgs(std::move(args)) {}
BaseMsgID::BaseMsgID(const BaseMsgID&) = default;
BaseMsgID::BaseMsgID(BaseMsgID&&) noexcept = default;
BaseMsgID& BaseMsgID::operator=(const BaseMsgID&) = default;
BaseMsgID& BaseMsgID::operator=(BaseMsgID&&) noexcept = default;
BaseMsgID::~BaseMsgID() = default;

std::string BaseMsgID::get_error_id() const {
    const std::string_view component = fComponent.text(), key = fKey.text();
    std::string id;
    id.reserve(component.size() + 1 + key.size());
    id.append(component).append(1, ':').append(key);
    return id;
}

}  // namespace resource_core
