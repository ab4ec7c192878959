#pragma once

#include <string_view>

#include <platform/api.hpp>

namespace foundation::log::detail {

// Ends the process after a fatal event: flushes the diagnostic logging,
// writes to the standard error stream
//   Fatal error: MESSAGE
//       in FUNCTION
//       at FILE:LINE
// and aborts (SIGABRT).
[[noreturn]] KQ_PLATFORM_API void terminate(std::string_view message, std::string_view file,
                                            int line, std::string_view function) noexcept;

}  // namespace foundation::log::detail
