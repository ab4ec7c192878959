#include <ox/warnings.hpp>

#include <deque>
#include <mutex>

namespace {

struct WarningLog {
    std::mutex mutex;
    std::deque<matrix::detail::WarningRecord> records;
};

WarningLog& theLog() {
    static WarningLog* log = new WarningLog();  // used until the very end of the process
    return *log;
}

}  // namespace

void oxWarningMsgId(const char* identifier, const char* message) {
    matrix::detail::WarningRecord record{identifier ? identifier : "", message ? message : ""};
    WarningLog& log = theLog();
    const std::lock_guard lock(log.mutex);
    if (log.records.size() == matrix::detail::kWarningLogCapacity) {
        log.records.pop_front();
    }
    log.records.push_back(std::move(record));
}

namespace matrix::detail {

std::vector<WarningRecord> warning_records() {
    WarningLog& log = theLog();
    const std::lock_guard lock(log.mutex);
    return {log.records.begin(), log.records.end()};
}

void clear_warning_records() {
    WarningLog& log = theLog();
    const std::lock_guard lock(log.mutex);
    log.records.clear();
}

}  // namespace matrix::detail
