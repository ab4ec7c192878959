#pragma once

// The strict check that the guarded reader of event archives runs before it
// hands an archive to the library's reader (defined in event_archive_reader.cpp).

#include <string_view>

#include <services/io/streams/event_archives.hpp>

namespace services::io::detail {

// Whether `bytes` is an archive of `kind` holding exactly one KeyPressEvent
// or EchoEvent behind a `const BaseEvent*`, in the layout this library
// writes, with every count and length within what the input holds.
bool checkEventArchive(EventArchiveKind kind, std::string_view bytes) noexcept;

}  // namespace services::io::detail
