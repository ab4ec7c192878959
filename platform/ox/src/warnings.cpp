/*
 * Records warnings in one process-wide bounded log, which the functions in matrix::detail copy out
 * or empty; oxWarningMsgId itself only stores the warning.
 */
#include <ox/warnings.hpp>

#include "record_log.hpp"

namespace {

using WarningLog =
    matrix::detail::RecordLog<matrix::detail::WarningRecord, matrix::detail::kWarningLogCapacity>;

WarningLog& theLog() {
    static WarningLog* log = new WarningLog();  // used until the very end of the process
    return *log;
}

}  // namespace

void oxWarningMsgId(const char* identifier, const char* message) {
    // A null identifier or message is stored as empty text, so the warning still leaves a record.
    matrix::detail::WarningRecord record{identifier ? identifier : "", message ? message : ""};
    theLog().add(std::move(record));
}

namespace matrix::detail {

std::vector<WarningRecord> warning_records() {
    return theLog().records();
}

void clear_warning_records() {
    theLog().clear();
}

}  // namespace matrix::detail
