/*
 * Writes narrow text unformatted and by length, so embedded null characters pass through, then
 * flushes the stream.
 */
#include "services/io/text/command_window_print.hpp"

#include <services/io/streams/OVStream.hpp>

namespace services::io::detail {

void printToCommandWindow(std::string_view text) {
    OVStream& out = OVStream::OVOut();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
}

}  // namespace services::io::detail
