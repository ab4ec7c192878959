/*
 * Reports a fatal error and ends the process: the Boost.Log core is flushed, one text goes to
 * stderr, then abort runs even if the earlier steps threw.
 */
#include "foundation/log/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/log/core/core.hpp>

namespace foundation::log::detail {

void terminate(std::string_view message, std::string_view file, int line,
               std::string_view function) noexcept {
    try {
        // The record of the fatal event must reach the log before the end.
        boost::log::core::get()->flush();
    } catch (...) {
    }
    // Building the text allocates and can throw; the handler then prints a literal, which needs no
    // allocation.
    try {
        std::string text = "Fatal error: ";
        text.append(message);
        text += "\n    in ";
        text.append(function);
        text += "\n    at ";
        text.append(file);
        text += ':';
        text += std::to_string(line);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
    } catch (...) {
        std::fputs("Fatal error\n", stderr);
    }
    std::fflush(stderr);
    std::abort();
}

}  // namespace foundation::log::detail
