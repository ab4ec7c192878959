#pragma once

#include <string>

#include <platform/api.hpp>

// The utility library's own messages: one process-wide context that knows
// the language they are given in. There is none until a host creates it.
struct utMessageContext;

// Creates the context (language "en") unless it exists; returns it.
KQ_PLATFORM_API utMessageContext* utInitMessageContext();
// The context, or null when none was created.
KQ_PLATFORM_API utMessageContext* utGetMessageContext();
// Switches the context's language; a null context or language changes nothing.
KQ_PLATFORM_API void ut_change_language(utMessageContext* context, const char* language);
// The context's language; empty for a null context.
KQ_PLATFORM_API std::string utGetMessageLanguage(const utMessageContext* context);
