#pragma once

// Internal helpers of the hyperlink markup and the display traits.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <services/io/text/hotlinks.hpp>

#include "services/io/text/hotlinks_internal.hpp"

namespace services::io::detail {

// Units of a text: where they start and how many.
struct TextSpan {
    const char16_t* data = nullptr;
    std::size_t length = 0;
};

// One markup found in a text: the opening tag, the visible text and the
// closing tag (of an anchor or of a strong tag).
struct HotlinkTriple {
    TextSpan open;
    TextSpan text;
    TextSpan close;
};

// Finds markup in one text, as the markup expression would (see
// regexHotlinkSegments), without running the expression engine: the wrap
// engine searches once per tag.
class HotlinkFinder {
  public:
    HotlinkFinder(const char16_t* text, std::size_t length);
    // The first markup at or after index `from`.
    std::optional<HotlinkTriple> find(std::size_t from) const;

  private:
    std::u16string_view fText;
};

// The first markup of `text` at or after `from`.
std::optional<HotlinkTriple> HotlinkSegments(const std::u16string& text, std::size_t from);
// The same through the markup expression itself (the reference the finder is
// held to).
std::optional<HotlinkTriple> regexHotlinkSegments(const std::u16string& text, std::size_t from);

// The ellipsis of a front end and its width: U+2026 (1.0) with the desktop,
// "..." (3.0) without.
std::pair<std::u16string, double> selectEllipsis(bool desktop);

}  // namespace services::io::detail
