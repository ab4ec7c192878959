#pragma once

#include <cstdint>

#include <platform/api.hpp>

namespace foundation::core::process::this_process {

// The identifier of the calling process.
KQ_PLATFORM_API std::int64_t id();

}  // namespace foundation::core::process::this_process
