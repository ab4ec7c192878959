#include <ox/errors.hpp>

#include <deque>
#include <mutex>

namespace matrix::detail {

namespace {

struct LegacyErrorLog {
    std::mutex mutex;
    std::deque<LegacyErrorRecord> records;
};

// Never destroyed: errors may pass through the hook while statics of other
// libraries are being torn down.
LegacyErrorLog& theLog() {
    static auto* log = new LegacyErrorLog;
    return *log;
}

template <class MsgID>
[[noreturn]] void raise() {
    const foundation::core::except::Exception<MsgID> error{MsgID()};
    do_legacy_ox_error(error);
    throw error;
}

}  // namespace

void error_maxlhs() {
    raise<ORVANE::maxlhs>();
}
void error_maxrhs() {
    raise<ORVANE::maxrhs>();
}
void error_minrhs() {
    raise<ORVANE::minrhs>();
}

void do_legacy_ox_error(const foundation::core::except::IMsgIDException& error) {
    // The hook must return whatever happens: a failure to read the error
    // leaves that part of the record empty.
    LegacyErrorRecord record;
    try {
        record.id = error.get_error_id();
        record.message = error.GetUnicodeMessageTxt();
    } catch (...) {
    }
    try {
        LegacyErrorLog& log = theLog();
        const std::lock_guard lock(log.mutex);
        if (log.records.size() == kLegacyErrorLogCapacity) {
            log.records.pop_front();
        }
        log.records.push_back(std::move(record));
    } catch (...) {
    }
}

std::vector<std::string> legacy_error_log() {
    LegacyErrorLog& log = theLog();
    const std::lock_guard lock(log.mutex);
    std::vector<std::string> ids;
    ids.reserve(log.records.size());
    for (const LegacyErrorRecord& r : log.records) {
        ids.push_back(r.id);
    }
    return ids;
}

std::vector<LegacyErrorRecord> legacy_error_records() {
    LegacyErrorLog& log = theLog();
    const std::lock_guard lock(log.mutex);
    return {log.records.begin(), log.records.end()};
}

void clear_legacy_error_log() {
    LegacyErrorLog& log = theLog();
    const std::lock_guard lock(log.mutex);
    log.records.clear();
}

}  // namespace matrix::detail
