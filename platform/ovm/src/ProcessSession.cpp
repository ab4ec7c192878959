/*
 * Holds one process-wide session pointer behind a mutex; callers receive their own shared
 * reference, so a replaced session lives until they drop it.
 */
#include <ovm/ProcessSession.hpp>

#include <mutex>

namespace ovm {

namespace {
// Allocated once and never deleted, so calls made during static destruction still find it.
std::mutex& sessionMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::shared_ptr<ProcessSession>& sessionSlot() {
    static auto* slot = new std::shared_ptr<ProcessSession>;
    return *slot;
}
}  // namespace

ProcessSession::ProcessSession(SessionOptions options) : fOptions(options) {}
ProcessSession::~ProcessSession() = default;

std::shared_ptr<ProcessSession> ProcessSession::session() {
    std::lock_guard lock(sessionMutex());
    return sessionSlot();
}

void ProcessSession::setSession(std::shared_ptr<ProcessSession> session) {
    std::lock_guard lock(sessionMutex());
    sessionSlot() = std::move(session);
}

}  // namespace ovm
