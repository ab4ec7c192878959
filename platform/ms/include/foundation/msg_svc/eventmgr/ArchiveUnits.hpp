#pragma once

// Reading UTF-16 code units from an event archive without trusting the count
// the archive claims: what is held grows only with what was actually read, so
// a forged count ends in an archive exception at the end of the input, not in
// a huge allocation. Shared by the event base and the events' own parts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/wrapper.hpp>

namespace boost::archive {
class binary_iarchive;
class binary_oarchive;
}  // namespace boost::archive

namespace foundation::msg_svc::eventmgr::detail {

// Binary archives hold the units raw; text and xml one "item" per unit.
template <class Archive>
constexpr bool kBinaryArchive = std::is_same_v<Archive, boost::archive::binary_oarchive> ||
                                std::is_same_v<Archive, boost::archive::binary_iarchive>;

// Units read per step from a binary archive.
inline constexpr std::size_t kBinaryUnitChunk = 4096;

// Reads `count` units, one "item" each, appending them to `out`.
class ArchiveUnitItems : public boost::serialization::wrapper_traits<ArchiveUnitItems> {
  public:
    ArchiveUnitItems(std::u16string& out, std::size_t count) : fOut(out), fCount(count) {}

    template <class Archive>
    void serialize(Archive& archive, const unsigned int /*version*/) {
        for (std::size_t i = 0; i < fCount; ++i) {
            std::uint16_t unit = 0;
            archive >> boost::serialization::make_nvp("item", unit);
            fOut.push_back(static_cast<char16_t>(unit));
        }
    }

  private:
    std::u16string& fOut;
    std::size_t fCount;
};

// Appends `count` units to `out`, read as one value named `name` (no name of
// its own when null).
template <class Archive>
void loadUnits(Archive& archive, std::u16string& out, std::size_t count, const char* name) {
    auto read = [&](auto&& value) {
        if (name) {
            archive >> boost::serialization::make_nvp(name, value);
        } else {
            archive >> value;
        }
    };
    if constexpr (kBinaryArchive<Archive>) {
        std::vector<std::uint16_t> chunk;
        for (std::size_t left = count; left > 0;) {
            const std::size_t n = std::min(left, kBinaryUnitChunk);
            chunk.resize(n);
            auto array = boost::serialization::make_array(chunk.data(), n);
            read(array);
            out.append(chunk.begin(), chunk.end());
            left -= n;
        }
    } else {
        ArchiveUnitItems items(out, count);
        read(items);
    }
}

}  // namespace foundation::msg_svc::eventmgr::detail
