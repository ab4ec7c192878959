#pragma once

#include <memory>
#include <string>
#include <vector>

#include <platform/api.hpp>

namespace foundation::log {

// For tests: while it lives, a Boost.Log sink that keeps every diagnostic
// record reaching the core. Attached at construction, detached at
// destruction; records may arrive from any thread.
class KQ_PLATFORM_API CaptureSink {
  public:
    struct Record {
        std::string channel;
        int type = 0;
        int indentation = 0;
        std::string text;
        std::string file;  // empty, and line 0, when the record names no source
        int line = 0;
        friend bool operator==(const Record&, const Record&) = default;
    };

    CaptureSink();
    ~CaptureSink();
    CaptureSink(const CaptureSink&) = delete;
    CaptureSink& operator=(const CaptureSink&) = delete;

    // The records so far, in the order the core delivered them.
    std::vector<Record> records() const;
    void clear();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace foundation::log
