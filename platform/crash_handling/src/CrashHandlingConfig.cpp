/*
 * Holds the process's crash annotations and the handler flag behind one mutex. Each accessor locks
 * it for its whole body and returns copies, so no caller keeps a reference into the guarded map.
 */
#include <foundation/crash_handling/CrashHandlingConfig.hpp>

#include <mutex>

namespace foundation::crash_handling {

struct CrashHandlingConfig::Impl {
    mutable std::mutex mutex;
    std::map<std::string, std::string> annotations;
    bool handlerRegistered = false;
};

CrashHandlingConfig::CrashHandlingConfig() : fImpl(std::make_unique<Impl>()) {}
CrashHandlingConfig::~CrashHandlingConfig() = default;

CrashHandlingConfig& CrashHandlingConfig::getCanonicalInstance() {
    // Crash reports may be written while the process ends: never destroyed.
    static CrashHandlingConfig* instance = new CrashHandlingConfig();
    return *instance;
}

// Merges under a single lock, so a reader sees the whole batch or none of it. Keys absent from the
// argument keep their values.
void CrashHandlingConfig::updateAnnotations(const std::map<std::string, std::string>& annotations) {
    std::lock_guard lock(fImpl->mutex);
    for (const auto& [key, value] : annotations) {
        fImpl->annotations[key] = value;
    }
}

// An annotation set to an empty text is still returned, distinct from nullopt for a missing key.
std::optional<std::string> CrashHandlingConfig::getAnnotationValueForKey(
    const std::string& key) const {
    std::lock_guard lock(fImpl->mutex);
    const auto found = fImpl->annotations.find(key);
    if (found == fImpl->annotations.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::map<std::string, std::string> CrashHandlingConfig::getAnnotations() const {
    std::lock_guard lock(fImpl->mutex);
    return fImpl->annotations;
}

bool CrashHandlingConfig::isHandlerRegistered() const {
    std::lock_guard lock(fImpl->mutex);
    return fImpl->handlerRegistered;
}

// Only records the state; nothing is installed or removed here.
void CrashHandlingConfig::setHandlerRegistered(bool registered) {
    std::lock_guard lock(fImpl->mutex);
    fImpl->handlerRegistered = registered;
}

}  // namespace foundation::crash_handling
