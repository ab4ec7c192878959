#pragma once

// The services library exports only what carries SERVICES_API.
#define SERVICES_API __attribute__((visibility("default")))
// A member of an exported class that only the library's own tests call (they
// link the library's objects): kept out of the shared library's interface.
#define SERVICES_LOCAL __attribute__((visibility("hidden")))
