#pragma once

// How io reaches the compact-text accessor registry, which lives in the
// display area above it: the registry installs its factory here when the
// library loads.

#include <memory>

#include <ox/ox.hpp>
#include <services/io/printutil/compact_text.hpp>
#include <services/io/printutil/container_display_contract.hpp>

namespace services::io::detail {

using CompactTextAccessorMaker = std::unique_ptr<::io::CompactTextAccessible> (*)(
    const oxArray* value, const ContainerDisplayContract& contract);

void installCompactTextAccessorMaker(CompactTextAccessorMaker maker);

// The registry's accessor for the value; null until the registry is
// installed, or when a registered factory gives none.
std::unique_ptr<::io::CompactTextAccessible> makeCompactTextAccessor(
    const oxArray* value, const ContainerDisplayContract& contract);

}  // namespace services::io::detail
