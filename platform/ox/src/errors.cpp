#include <ox/errors.hpp>

#include "record_log.hpp"

namespace matrix::detail {

namespace {

using LegacyErrorLog = RecordLog<LegacyErrorRecord, kLegacyErrorLogCapacity>;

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
        theLog().add(std::move(record));
    } catch (...) {
    }
}

std::vector<std::string> legacy_error_log() {
    std::vector<std::string> ids;
    for (LegacyErrorRecord& r : theLog().records()) {
        ids.push_back(std::move(r.id));
    }
    return ids;
}

std::vector<LegacyErrorRecord> legacy_error_records() {
    return theLog().records();
}

void clear_legacy_error_log() {
    theLog().clear();
}

}  // namespace matrix::detail
