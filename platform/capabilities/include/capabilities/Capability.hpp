#pragma once

// What a client that drives the environment can do. Code that needs a
// capability asks for it before it uses it.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <platform/api.hpp>

namespace capabilities {

enum class Capability : std::uint8_t {
    InteractiveCommandLine = 0,  // the client reads typed commands and shows a prompt
    LocalClient = 1,             // the client runs on the machine of the session
    ModalDialogs = 2,            // the client can block on a dialog
    NativeWindows = 3,           // the client can show windows of the operating system
    WebWindows = 4,              // the client can show browser-based windows
    Hyperlinks = 5,              // the client follows links in command-window text
    Debugging = 6,               // the client can stop in and step through code
};
inline constexpr int kCapabilityCount = 7;

// The capability of a name (exact spelling, as toString gives it);
// std::invalid_argument for any other name.
KQ_PLATFORM_API Capability fromString(std::string_view name);
// The name of a capability; std::invalid_argument for a value outside the enumeration.
KQ_PLATFORM_API std::string toString(Capability capability);

// A set of capabilities.
class KQ_PLATFORM_API CapabilityList {
  public:
    CapabilityList() = default;

    // Adds the capability; std::invalid_argument (and no change) for a value
    // outside the enumeration.
    CapabilityList& operator|=(const Capability& capability);
    bool contains(Capability capability) const;
    bool empty() const { return fBits == 0; }

    // The capabilities of the set in enumeration order, produced as the
    // sequence is walked.
    class Sequence {
      public:
        class iterator {
          public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Capability;
            using difference_type = std::ptrdiff_t;
            using pointer = const Capability*;
            using reference = Capability;

            iterator() = default;
            Capability operator*() const { return static_cast<Capability>(fIndex); }
            iterator& operator++() {
                fIndex = next(fBits, fIndex + 1);
                return *this;
            }
            iterator operator++(int) {
                iterator old = *this;
                ++*this;
                return old;
            }
            friend bool operator==(const iterator& a, const iterator& b) {
                return a.fIndex == b.fIndex;
            }

          private:
            friend class Sequence;
            iterator(std::uint32_t bits, int index) : fBits(bits), fIndex(next(bits, index)) {}
            static int next(std::uint32_t bits, int from) {
                while (from < kCapabilityCount && (bits & (1u << from)) == 0) {
                    ++from;
                }
                return from;
            }
            std::uint32_t fBits = 0;
            int fIndex = kCapabilityCount;
        };

        iterator begin() const { return iterator(fBits, 0); }
        iterator end() const { return iterator(fBits, kCapabilityCount); }

      private:
        friend class CapabilityList;
        explicit Sequence(std::uint32_t bits) : fBits(bits) {}
        std::uint32_t fBits;
    };

    Sequence getEnabledCapabilitySequence() const { return Sequence(fBits); }

    friend bool operator==(const CapabilityList&, const CapabilityList&) = default;

  private:
    std::uint32_t fBits = 0;
};

}  // namespace capabilities
