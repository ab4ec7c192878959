/*
 * Keeps a runtime identifier per virtual machine in that machine's scoped store; setting creates
 * the record when needed, reading does not.
 */
#include <ovutil/contextmgr/ContextRegistry.hpp>

#include <foundation/usm/Detail.hpp>

namespace ovutil::contextmgr {

namespace {

// The runtime of one virtual machine, in its scoped store.
struct RuntimeOfMachine {
    OvrID id = BlessedOvrID;
};

}  // namespace

OvrID ContextRegistry::getOvrID() {
    using Store = foundation::usm::Detail<foundation::usm::scope::Ovm>;
    // Obtained once per process and reused by later calls.
    static const std::uint64_t slot = Store::getNextID(typeid(RuntimeOfMachine));
    // Finds nothing until setOvrID has run for this machine.
    if (foundation::usm::Holder* held = Store::find(slot, typeid(RuntimeOfMachine))) {
        return static_cast<RuntimeOfMachine*>(held->get())->id;
    }
    return BlessedOvrID;
}

void ContextRegistry::setOvrID(OvrID id) {
    foundation::usm::getOrCreate<RuntimeOfMachine, foundation::usm::scope::Ovm>().id = id;
}

}  // namespace ovutil::contextmgr
