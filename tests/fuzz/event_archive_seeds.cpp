// Writes the seed corpus of an event archive fuzz target: archives of a few
// events in each kind the target reads, each file led by its kind byte.
// Usage: event_archive_seeds binary|text <directory>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "event_archive_fuzz_support.hpp"

namespace {

using services::io::EchoEvent;
using services::io::KeyPressEvent;

std::vector<std::unique_ptr<eventfuzz::BaseEvent>> seedEvents() {
    std::vector<std::unique_ptr<eventfuzz::BaseEvent>> events;
    // The cast keeps all three elements of type char; a bare 0xE9 is an int and the list's type
    // could not be deduced.
    for (char key : {'a', '\r', static_cast<char>(0xE9)}) {
        events.push_back(std::make_unique<KeyPressEvent>(key));
    }
    // Covers the empty line, then markup characters that XML must escape next to a surrogate pair
    // (ten UTF-16 units in all), then plain ASCII.
    for (const char16_t* line : {u"", u"h\u00e9 <&> \U0001F600\n", u"plain"}) {
        events.push_back(std::make_unique<EchoEvent>(line));
    }
    auto tagged = std::make_unique<EchoEvent>(u"tagged");
    tagged->addUserTag(u"one");
    // An empty tag still counts as a tag, so this event carries two. Tags go on before the move,
    // which leaves the local pointer null.
    tagged->addUserTag(u"");
    events.push_back(std::move(tagged));
    auto taggedKey = std::make_unique<KeyPressEvent>('k');
    taggedKey->addUserTag(u"\u00fc");
    events.push_back(std::move(taggedKey));
    return events;
}

// N is deduced from the array, so k stays within it and equals the index the fuzz target computes
// from the first byte.
template <std::size_t N>
int writeSeeds(const eventfuzz::EventArchiveKind (&kinds)[N], const std::string& directory) {
    const auto events = seedEvents();
    int written = 0;
    for (std::size_t k = 0; k < N; ++k) {
        for (const auto& event : events) {
            // The second number runs on across kinds: with eight events, kind 0 gives seed-0-0 to
            // seed-0-7 and kind 1 starts at seed-1-8.
            const std::string path =
                directory + "/seed-" + std::to_string(k) + "-" + std::to_string(written++);
            std::ofstream out(path, std::ios::binary);
            out.put(static_cast<char>(k));
            out << eventfuzz::writeEvent(kinds[k], *event);
            // A stream that failed to open stays failed through both writes, so one test here also
            // catches a missing directory. The first failure ends the run, leaving earlier seeds
            // in place.
            if (!out) {
                std::fprintf(stderr, "event_archive_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: event_archive_seeds binary|text <directory>\n");
        return 2;
    }
    const std::string_view family = argv[1];
    if (family == "binary") {
        return writeSeeds(eventfuzz::kBinaryKinds, argv[2]);
    }
    if (family == "text") {
        return writeSeeds(eventfuzz::kTextKinds, argv[2]);
    }
    std::fprintf(stderr, "event_archive_seeds: unknown family %s\n", argv[1]);
    return 2;
}
