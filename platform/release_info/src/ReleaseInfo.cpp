/*
 * Supplies the release facts, taken once in the constructor and then served from the object's own
 * copy. They come from a replaceable source function if one is set, otherwise from the build's
 * macros. A later setFactsSource therefore leaves existing objects unchanged.
 */
#include <foundation/release_info/ReleaseInfo.hpp>

#include <mutex>
#include <utility>

namespace foundation::release_info {

namespace {

std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}

// Callers must hold sourceMutex while they use the returned reference.
std::function<ReleaseInfo::Facts()>& factsSource() {
    static std::function<ReleaseInfo::Facts()> source;
    return source;
}

ReleaseInfo::Facts currentFacts() {
    std::function<ReleaseInfo::Facts()> source;
    {
        std::lock_guard<std::mutex> lock(sourceMutex());
        // The function is copied under the lock but called after it is released, so a source may
        // itself call setFactsSource or make a ReleaseInfo without deadlock.
        source = factsSource();
    }
    return source ? source() : ReleaseInfo::builtIn();
}

}  // namespace

ReleaseInfo::ReleaseInfo() : fFacts(currentFacts()) {}
ReleaseInfo::~ReleaseInfo() = default;

std::string ReleaseInfo::getORVANEVersion() const {
    return fFacts.version;
}
std::string ReleaseInfo::getReleaseFamily() const {
    return fFacts.family;
}
std::string ReleaseInfo::getReleaseDescription() const {
    return fFacts.description;
}
std::string ReleaseInfo::getReleaseDate() const {
    return fFacts.date;
}
std::uint32_t ReleaseInfo::getUpdateLevel() const {
    return fFacts.updateLevel;
}
ReleaseInfo::Status ReleaseInfo::getReleaseStatus() const {
    return fFacts.status;
}

ReleaseInfo::Facts ReleaseInfo::builtIn() {
    Facts facts;
    facts.version = KQ_RELEASE_VERSION;
    facts.family = KQ_RELEASE_FAMILY;
    facts.description = KQ_RELEASE_DESCRIPTION;
    facts.date = KQ_RELEASE_DATE;
    facts.updateLevel = KQ_RELEASE_UPDATE_LEVEL;
    // The cast keeps a number that matches no named Status as it is.
    facts.status = static_cast<Status>(KQ_RELEASE_STATUS);
    return facts;
}

namespace testing {
void setFactsSource(std::function<ReleaseInfo::Facts()> source) {
    std::lock_guard<std::mutex> lock(sourceMutex());
    factsSource() = std::move(source);
}
}  // namespace testing

}  // namespace foundation::release_info
