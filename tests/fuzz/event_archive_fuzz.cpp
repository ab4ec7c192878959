// libFuzzer target for the guarded reader of event archives: the first byte
// picks the archive kind (binary target: binary, polymorphic binary; text
// target: text, polymorphic text, xml, polymorphic xml), the rest is the
// archive. Besides the sanitizers, it stops on two faults of its own:
// - the check accepted an archive that the library's reader then refused
//   (the check is laxer than the reader somewhere);
// - an accepted event, written again, does not come back as the same event.

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <typeinfo>

#include "event_archive_fuzz_support.hpp"
#include "services/io/streams/event_archive_reader.hpp"

namespace {

using services::io::EchoEvent;
using services::io::KeyPressEvent;

#if defined(EVENT_ARCHIVE_FUZZ_TEXT)
constexpr auto& kKinds = eventfuzz::kTextKinds;
#else
constexpr auto& kKinds = eventfuzz::kBinaryKinds;
#endif

bool sameEvent(const eventfuzz::BaseEvent& a, const eventfuzz::BaseEvent& b) {
    if (typeid(a) != typeid(b) || a.getUserTags() != b.getUserTags()) {
        return false;
    }
    if (const auto* key = dynamic_cast<const KeyPressEvent*>(&a)) {
        return key->getchar() == dynamic_cast<const KeyPressEvent&>(b).getchar();
    }
    return dynamic_cast<const EchoEvent&>(a).getLineContent() ==
           dynamic_cast<const EchoEvent&>(b).getLineContent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto kind = kKinds[data[0] % std::size(kKinds)];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool accepted = services::io::detail::checkEventArchive(kind, bytes);
    const auto event = services::io::loadEventFromArchive(kind, bytes);
    if (accepted != (event != nullptr)) {
        std::abort();
    }
    if (event) {
        const auto again =
            services::io::loadEventFromArchive(kind, eventfuzz::writeEvent(kind, *event));
        if (!again || !sameEvent(*event, *again)) {
            std::abort();
        }
    }
    return 0;
}
