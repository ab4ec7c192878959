// The editor's tab size, the one setting kept in a copy: subscribed once to
// changes of "orvane.editor.tab", read once, then kept current by the
// change callback.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <foundation/log/diagnostic_logger.hpp>
#include <services/io/settings/display_settings.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "services/io/settings/count_builtin.hpp"

namespace services::io {

namespace {

namespace log = foundation::log;

log::basic_diagnostic_logger& iofunLogger() {
    static log::basic_diagnostic_logger logger("services::io::iofun");
    return logger;
}

// Stays 4 until a usable value has been read, and also when there is no settings root or node to
// read from.
std::atomic<std::uint64_t> tabSize{4};
std::once_flag subscribed;

void setTabSizeCache(std::atomic<std::uint64_t>* size,
                     const boost::shared_ptr<settings::core::Settings>& node) {
    const int value = node->get<int>("TabSize", "");
    // A tab size below 1 is ignored and the last good one is kept: after 8, a stored 0 leaves 8.
    if (value < 1) {
        return;
    }
    size->exchange(static_cast<std::uint64_t>(value));
    KQ_LOG(iofunLogger(), log::event_notice) << "Local tabSize cache set to: " << value;
}

void subscribeTabSizeCache(std::atomic<std::uint64_t>* size) {
    auto root = settings::in_orvane::getSettingsRoot(ovutil::contextmgr::BlessedOvrID);
    if (!root) {
        return;
    }
    boost::shared_ptr<settings::core::Settings> node =
        root->getSettingsByFullName("orvane.editor.tab");
    if (!node) {
        return;
    }
    // call_once runs this function again if it was left by an exception, such as one from the
    // first read below. Keeping the connection in a static stops that second run from adding a
    // second listener.
    static std::unique_ptr<foundation::msg_svc::eventmgr::Connection> connection;
    if (!connection) {
        connection = settings::in_orvane::addListener(
            node, [size, node](const settings::core::SettingsValueChangeEvent&) {
                setTabSizeCache(size, node);
            });
    }
    KQ_LOG(iofunLogger(), log::event_info)
        << "Local tabSize cache subscribed to SettingsValueChangeEvent.";
    // Read after subscribing, so that a change made between the two steps is not missed.
    setTabSizeCache(size, node);
}

}  // namespace

std::uint64_t getCachedTabSize() {
    // An early return counts as done, so a root or node that was missing on the first call is not
    // looked for again.
    std::call_once(subscribed, subscribeTabSizeCache, &tabSize);
    return tabSize.load();
}

}  // namespace services::io

void getTabSizeBuiltin(int nlhs, oxArray* plhs[], int nrhs, const oxArray* /*prhs*/[]) {
    services::io::answerCount(nlhs, plhs, nrhs, &services::io::getCachedTabSize);
}
