/*
 * Exports the command-window settings as free functions and builtins. The window-size getters look
 * first at a per-machine override record and then at the stored settings. The setters bypass that
 * record and write the stored settings, so while an override is set the getters keep giving it.
 * When a write meets a store type error, the same exported setter is queued to run again on the
 * interpreter thread, and a marker value is returned in place of the previous count.
 */
#include <services/io/settings/display_settings.hpp>

#include <functional>
#include <memory>

#include <boost/make_shared.hpp>

#include <foundation/log/trace.hpp>
#include <foundation/usm/Detail.hpp>
#include <ovm/OVM.hpp>
#include <ovutil/cmddistributor/CmdRequest.hpp>
#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include <services/io/settings/CmdWinSettings.hpp>

#include "services/common/per_machine.hpp"
#include "services/io/settings/IOSettings.hpp"
#include "services/io/settings/count_builtin.hpp"
#include "services/io/settings/display_settings_detail.hpp"

namespace {

namespace log = foundation::log;
using services::io::getCmdWinSettings;

// The per-machine override of the window size.
struct PerRequestCommandWindowSize {
    // An empty field means no override for that count, and the stored setting answers instead.
    // Rows and columns are tested separately, so one can be overridden without the other.
    boost::optional<std::size_t> rows;
    boost::optional<std::size_t> columns;
};

// The override record of the machine (made empty on first use), or null
// without a machine.
PerRequestCommandWindowSize* overrideRecord() {
    if (!services::common::hasMachine()) {
        return nullptr;
    }
    if (auto* record = services::common::findPerMachine<PerRequestCommandWindowSize>()) {
        return record;
    }
    services::io::ioSetCustomCommandWindowSize(boost::none, boost::none);
    return services::common::findPerMachine<PerRequestCommandWindowSize>();
}

// Runs the setter again on the machine's interpreter thread. A change that
// cannot be queued is not reported as queued: the caller gets the error.
std::size_t queueWindowSizeChange(std::size_t (*setter)(std::size_t), std::size_t count) {
    const ovm::detail::CmdDistributorAndSinks target =
        ovm::detail::getCmdDistributorAndSinks(ovm::Factory::getCurrentLocalOVM());
    if (!target.distributor) {
        KQ_LOG(services::io::getCmdWinSettingsLogger(), log::event_notice)
            << "window size change not queued: no command distributor";
        // Rethrows the type error that setWindowCount is handling. This works only because the
        // function is called from inside that catch block; with no exception being handled, a bare
        // throw would terminate the program.
        throw;
    }
    // The setter and the count are captured by value because this call may return before the task
    // runs. The task drops the setter's result, so the previous count is not reported later
    // either.
    auto task = std::make_unique<cmddistributor::PackagedTaskIIP>(
        [setter, count] { setter(count); }, "io/settings/display_settings");
    auto request = boost::make_shared<cmddistributor::FcnCmdRequest<void>>(
        -2, target.outSink, target.errSink, std::move(task));
    // The reference is dropped: the caller does not wait for the change.
    ovm::detail::submitTask(target, request, services::io::detail::windowSizeRequestOptions(),
                            ovm::detail::createID());
    // The previous count is not known on this path, so callers must tell this marker apart from a
    // real count.
    return kWindowSizeQueued;
}

// One window-size setter: the count before, then the write; a store type
// error queues the same call for the interpreter thread.
template <class Get, class Set>
std::size_t setWindowCount(std::size_t count, Get get, Set set, std::size_t (*again)(std::size_t)) {
    KQ_FUNCTION_TRACE(services::io::getCmdWinSettingsLogger());
    KQ_LOG(services::io::getCmdWinSettingsLogger(), log::event_detail) << " n=" << count;
    try {
        services::io::CmdWinSettings& settings = *getCmdWinSettings();
        // Has to be read before the write replaces it. For columns it comes from getNumColumns, so
        // under the 80-column option the previous count is given as 80 whatever width is stored.
        const std::size_t previous = get(settings);
        set(settings, count);
        return previous;
    } catch (const foundation::usm::TypeError&) {
        return queueWindowSizeChange(again, count);
    }
}

}  // namespace

namespace services::io::detail {

cmddistributor::RunOptions windowSizeRequestOptions() {
    return cmddistributor::RunOptions(1, u"orvane.commandwindow");
}

}  // namespace services::io::detail

services::io::PrintFormat GetPrtfmt() {
    return getCmdWinSettings()->getFormat();
}

void SetPrtfmt(services::io::PrintFormat format) {
    getCmdWinSettings()->setFormat(format);
}

services::io::FormatSpacing GetFormatSpacing() {
    return getCmdWinSettings()->getSpacing();
}

services::io::FormatSpacing SetFormatSpacing(services::io::FormatSpacing spacing) {
    services::io::CmdWinSettings* settings = getCmdWinSettings();
    const services::io::FormatSpacing previous = settings->getSpacing();
    settings->setSpacing(spacing);
    return previous;
}

const char* GetNewline() {
    switch (GetFormatSpacing()) {
        case services::io::FormatSpacingCompact:
            return "";
        case services::io::FormatSpacingLoose:
            return "\n";
    }
    // Both named spacings have returned by now; this keeps any other value from running off the
    // end of the function.
    throw std::invalid_argument("services::io::FormatSpacing");
}

std::size_t ioGetActualNumWindowColumns() {
    // An override replaces the actual width as well as the one under the 80-column option: with
    // 120 set, this function and ioGetNumWindowColumns both give 120.
    if (auto* record = overrideRecord(); record && record->columns) {
        return *record->columns;
    }
    return getCmdWinSettings()->getActualNumColumns();
}

std::size_t ioGetNumWindowColumns() {
    if (auto* record = overrideRecord(); record && record->columns) {
        return *record->columns;
    }
    return getCmdWinSettings()->getNumColumns();
}

std::size_t ioGetNumWindowRows() {
    if (auto* record = overrideRecord(); record && record->rows) {
        return *record->rows;
    }
    return getCmdWinSettings()->getNumRows();
}

std::size_t ioSetNumWindowColumns(std::size_t columns) {
    return setWindowCount(
        columns, [](services::io::CmdWinSettings& s) { return s.getNumColumns(); },
        [](services::io::CmdWinSettings& s, std::size_t n) { s.setNumColumns(n); },
        &ioSetNumWindowColumns);
}

std::size_t ioSetNumWindowRows(std::size_t rows) {
    return setWindowCount(
        rows, [](services::io::CmdWinSettings& s) { return s.getNumRows(); },
        [](services::io::CmdWinSettings& s, std::size_t n) { s.setNumRows(n); },
        &ioSetNumWindowRows);
}

void numWindowColsFcn(int nlhs, oxArray* plhs[], int nrhs, const oxArray* /*prhs*/[]) {
    services::io::answerCount(nlhs, plhs, nrhs, &ioGetNumWindowColumns);
}

void numWindowRowsFcn(int nlhs, oxArray* plhs[], int nrhs, const oxArray* /*prhs*/[]) {
    services::io::answerCount(nlhs, plhs, nrhs, &ioGetNumWindowRows);
}

namespace services::io {

void ioSetCustomCommandWindowSize(boost::optional<std::size_t> rows,
                                  boost::optional<std::size_t> columns) {
    // Both fields are replaced on each call, so giving only rows clears an earlier columns
    // override. Passing none for both sends the getters back to the stored settings.
    auto& record = common::perMachine<PerRequestCommandWindowSize>();
    record.rows = rows;
    record.columns = columns;
}

}  // namespace services::io
