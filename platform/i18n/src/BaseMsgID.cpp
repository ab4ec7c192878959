/*
 * Builds a message id from static names kept by address and other names copied into one string,
 * then joins both on request.
 */
#include <resource_core/BaseMsgID.hpp>

namespace resource_core {

BaseMsgID::BaseMsgID(MsgName component, MsgName key, std::vector<MsgArg> args)
    : fComponent{component.isStatic() ? component.text().data() : nullptr, component.text().size()},
      fKey{key.isStatic() ? key.text().data() : nullptr, key.text().size()},
      fArgs(std::move(args)) {
    // The component must be appended first, since key() skips its length to find a copied key.
    if (!component.isStatic()) {
        fOwned.append(component.text());
    }
    if (!key.isStatic()) {
        fOwned.append(key.text());
    }
}
BaseMsgID::~BaseMsgID() = default;

std::string BaseMsgID::get_error_id() const {
    const std::string_view component = this->component(), key = this->key();
    std::string id;
    // "ORVANE:feature" and "duplicateFeature" reserve 14 + 1 + 16 = 31 bytes.
    id.reserve(component.size() + 1 + key.size());
    id.append(component).append(1, ':').append(key);
    return id;
}

}  // namespace resource_core
