#pragma once

#include <platform/api.hpp>

// Whether the platform prints hyperlink markup into command-window text.
// Off at load; the host (or a test) turns it on when its console shows links.

// True while hyperlinks are printed.
KQ_PLATFORM_API bool utPrintfIsHot();
// The same question, asked by the text measurers.
KQ_PLATFORM_API bool utGetHotLinks();
// Turns hyperlink printing on or off for the process.
KQ_PLATFORM_API void utSetHotLinks(bool on);
