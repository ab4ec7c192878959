#pragma once

#include <services/export.hpp>

// Queues a typed-ahead character; false, and nothing queued, when the buffer
// is full.
SERVICES_API bool ioAddTypeAheadChar(char ch);
