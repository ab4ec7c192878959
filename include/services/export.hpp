#pragma once

// The services library exports only what carries SERVICES_API.
#define SERVICES_API __attribute__((visibility("default")))
