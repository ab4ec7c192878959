#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <platform/api.hpp>

namespace foundation::crash_handling {

// The process's crash-handling set-up: named annotations (UTF-8 texts) that a
// crash report carries, and whether a crash handler is installed. Any thread
// may use it.
class KQ_PLATFORM_API CrashHandlingConfig {
  public:
    // The process's one configuration; never destroyed.
    static CrashHandlingConfig& getCanonicalInstance();

    // Adds the annotations, replacing the values of keys already present.
    void updateAnnotations(const std::map<std::string, std::string>& annotations);
    // The value of an annotation, if there is one.
    std::optional<std::string> getAnnotationValueForKey(const std::string& key) const;
    std::map<std::string, std::string> getAnnotations() const;

    // Whether a crash handler is installed; the host's crash reporter says so
    // when it installs or removes itself.
    bool isHandlerRegistered() const;
    void setHandlerRegistered(bool registered);

    CrashHandlingConfig(const CrashHandlingConfig&) = delete;
    CrashHandlingConfig& operator=(const CrashHandlingConfig&) = delete;

  private:
    CrashHandlingConfig();
    ~CrashHandlingConfig();
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

}  // namespace foundation::crash_handling
