#pragma once

// Everything a platform layer exports carries KQ_PLATFORM_API; the rest of
// each layer stays hidden (the libraries build with -fvisibility=hidden).
#define KQ_PLATFORM_API __attribute__((visibility("default")))
