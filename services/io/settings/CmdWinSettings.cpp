/*
 * Reads and writes the command-window settings through a settings node and hands out one settings
 * object per machine. Getters and setters go through read and write: a failed read falls back on
 * the default the getter passes, while a failed write throws to the caller. No setting is cached,
 * so each getter asks the node again. getCmdWinSettings makes the machine's object on first use
 * and returns that one later; without a machine it gives a shared object with no node.
 */
#include <services/io/settings/CmdWinSettings.hpp>

#include <atomic>
#include <exception>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <foundation/log/trace.hpp>
#include <ovutil/contextmgr/ContextRegistry.hpp>
#include <services/state/java.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "services/common/per_machine.hpp"
#include "services/io/settings/IOSettings.hpp"

namespace services::io {

namespace {

namespace log = foundation::log;

std::atomic<bool> windowSizeChanged{false};

void ioWatchWindowSize() {}

// The text a record gives for a caught exception.
std::string diagnosticText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "No diagnostic information available.";
    }
}

constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 25;

// A format name in the user settings file that names no format is refused
// when the file is read (and reported there), so the default format stands
// instead of every display failing on it.
[[maybe_unused]] const bool gFormatNameChecked = [] {
    settings::in_orvane::setUserValueCheck(
        "orvane.commandwindow", "NumericFormat", [](const settings::core::SettingValue& value) {
            // A value that is not text is refused before any lookup. getFormat reports an unknown
            // name by throwing, and that is turned into a refusal so that no exception leaves the
            // check.
            const auto* name = std::get_if<std::u16string>(&value);
            if (!name) {
                return false;
            }
            try {
                services::io::getFormat(*name);
                return true;
            } catch (...) {
                return false;
            }
        });
    return true;
}();

}  // namespace

log::basic_diagnostic_logger& getCmdWinSettingsLogger() {
    static log::basic_diagnostic_logger logger("services::io::CmdWinSettings");
    return logger;
}

// A plain cast of a count above the int range would give a wrong, possibly negative number. The
// limits differ by direction: 100000 is stored as 100000 but comes back from clampWindowCount as
// 65535.
int saturateWindowCount(std::size_t count) {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return count > kMax ? std::numeric_limits<int>::max() : static_cast<int>(count);
}

std::size_t clampWindowCount(int stored) {
    return stored < 0 ? 0 : (stored > 65535 ? 65535 : static_cast<std::size_t>(stored));
}

std::u16string getSpacingAsString(FormatSpacing spacing) {
    return spacing == FormatSpacingCompact ? u"compact" : u"loose";
}

IOSettings::IOSettings(boost::shared_ptr<settings::core::Settings> root) {
    if (root) {
        fNode = root->getSettingsByFullName("orvane.commandwindow");
    }
    if (fNode) {
        // The listener holds `this`, so the object must stay at its address while connected.
        // fConnection is the last member and is therefore destroyed first, before the node and the
        // keys that changed() reads.
        fConnection.assign(settings::in_orvane::addListener(
            fNode,
            [this](const settings::core::SettingsValueChangeEvent& event) { changed(event); }));
    }
}

IOSettings::~IOSettings() = default;

template <class T>
T IOSettings::read(const std::string& key, const T& fallback) {
    T result = fallback;
    KQ_RETURN_VALUE_TRACE(getCmdWinSettingsLogger(), "retval", result);
    KQ_LOG(getCmdWinSettingsLogger(), log::event_detail) << " key=" << key;
    if (!fNode) {
        return result;
    }
    try {
        result = fNode->get<T>(key, "");
    } catch (...) {
        KQ_LOG(getCmdWinSettingsLogger(), log::event_notice)
            << "Exception caught: " << diagnosticText(std::current_exception());
        result = fallback;
    }
    return result;
}

template <class T>
void IOSettings::write(const std::string& key, const T& value) {
    KQ_FUNCTION_TRACE(getCmdWinSettingsLogger());
    if (auto& logger = getCmdWinSettingsLogger(); logger.is_enabled(log::event_detail)) {
        std::ostringstream text;
        log::trace_format::write_value(text, value);
        KQ_LOG(logger, log::event_detail) << " key=" << key << " value=" << text.str();
    }
    // Unlike a read, a write without a node is an error, since dropping it silently would let the
    // caller believe the setting had changed. Exceptions from set also pass through, and the
    // exported window-size setters rely on that to queue a retry.
    if (!fNode) {
        KQ_LOG(getCmdWinSettingsLogger(), log::event_notice) << "cannot assign " << key;
        throw std::logic_error("Cannot assign " + key);
    }
    fNode->set<T>(key, value, "session");
}

PrintFormat IOSettings::getFormat() {
    // The name is converted outside the try block in read, so an exception from getFormat for an
    // unknown name reaches the caller. The check registered above is there to keep such names out
    // of the user settings.
    return services::io::getFormat(
        read<std::u16string>(fFormatKey, getPrintFormatName(PrintFormatShort)));
}

void IOSettings::setFormat(PrintFormat format) {
    write<std::u16string>(fFormatKey, getPrintFormatName(format));
}

FormatSpacing IOSettings::getSpacing() {
    return read<std::u16string>(fSpacingKey, u"loose") == u"compact" ? FormatSpacingCompact
                                                                     : FormatSpacingLoose;
}

void IOSettings::setSpacing(FormatSpacing spacing) {
    write<std::u16string>(fSpacingKey, getSpacingAsString(spacing));
}

bool IOSettings::getUse80Columns() {
    return read<bool>(fUse80ColumnsKey, false);
}

void IOSettings::setUse80Columns(bool use) {
    write<bool>(fUse80ColumnsKey, use);
}

std::vector<int> IOSettings::readWindowSize() {
    std::vector<int> size = read<std::vector<int>>(fWindowSizeKey, {kDefaultColumns, kDefaultRows});
    // After this block there are at least two elements, which lets the callers index 0 and 1
    // without a test. An empty value becomes 80, 25 and a lone 100 becomes 100, 25.
    if (size.size() < 2) {
        // A short value would lose the other count: read what is missing as
        // its default.
        KQ_LOG(getCmdWinSettingsLogger(), log::event_notice)
            << "WindowSize holds " << size.size() << " element(s); missing ones read as default";
        if (size.empty()) {
            size.push_back(kDefaultColumns);
        }
        size.push_back(kDefaultRows);
    }
    return size;
}

void IOSettings::writeWindowSize(std::size_t columns, std::size_t rows) {
    write<std::vector<int>>(fWindowSizeKey,
                            {saturateWindowCount(columns), saturateWindowCount(rows)});
}

std::size_t IOSettings::getActualNumColumns() {
    return clampWindowCount(readWindowSize()[0]);
}

std::size_t IOSettings::getNumColumns() {
    return getUse80Columns() ? 80 : getActualNumColumns();
}

// The real width is stored whatever the 80-column option says, so switching
// the option off brings it back; the getters apply the cap.
void IOSettings::setNumColumns(std::size_t columns) {
    // Both counts live in one stored value, so the one that is not being set is read back and
    // written along with the new one.
    writeWindowSize(columns, getNumRows());
}

std::size_t IOSettings::getNumRows() {
    return clampWindowCount(readWindowSize()[1]);
}

void IOSettings::setNumRows(std::size_t rows) {
    // The actual width is passed on because getNumColumns gives 80 under the 80-column option, and
    // writing that would lose the real width.
    writeWindowSize(getActualNumColumns(), rows);
}

bool IOSettings::getUseTrueFalse() {
    return read<bool>(fTrueFalseKey, false);
}

void IOSettings::setUseTrueFalse(bool use) {
    write<bool>(fTrueFalseKey, use);
}

bool IOSettings::getSuppressCellBraces() {
    return read<bool>(fCellBracesKey, false);
}

void IOSettings::setSuppressCellBraces(bool suppress) {
    write<bool>(fCellBracesKey, suppress);
}

// Only records the new values. There is no copy to refresh, since the getters read the node on
// each call.
void IOSettings::changed(const settings::core::SettingsValueChangeEvent&) {
    auto& logger = getCmdWinSettingsLogger();
    KQ_FUNCTION_TRACE(logger);
    KQ_LOG(logger, log::event_notice) << "orvane.commandwindow settings changed";
    KQ_LOG(logger, log::event_detail)
        << " getUse80Columns()=" << (getUse80Columns() ? 1 : 0)
        << " getActualNumColumns()=" << getActualNumColumns()
        << " getNumColumns()=" << getNumColumns() << " getNumRows()=" << getNumRows()
        << " getSpacingAsString(getSpacing())="
        << fl::i18n::to_string(getSpacingAsString(getSpacing()))
        << " services::io::getPrintFormatName(getFormat())="
        << fl::i18n::to_string(getPrintFormatName(getFormat()));
}

void ioUpdateWindowSize() {
    windowSizeChanged.exchange(true);
}

CmdWinSettings* getCmdWinSettings() {
    if (!common::hasMachine()) {
        // No machine: the defaults, and every change refused.
        static IOSettings defaults{boost::shared_ptr<settings::core::Settings>()};
        return &defaults;
    }
    if (IOSettings* stored = common::findPerMachine<IOSettings>()) {
        ioWatchWindowSize();
        return stored;
    }
    boost::shared_ptr<settings::core::Settings> root =
        settings::in_orvane::getSettingsRoot(ovutil::contextmgr::ContextRegistry::getOvrID());
    IOSettings& stored = common::perMachine<IOSettings>([&] { return new IOSettings(root); });
    // Reached only when the machine's object was not there yet, so without the Java desktop the
    // size-changed flag is raised at creation and not on every later call.
    if (!svJavaUseDesktop()) {
        ioUpdateWindowSize();
        ioWatchWindowSize();
    }
    return &stored;
}

namespace detail {
// For tests: whether ioUpdateWindowSize ran since the last call.
bool takeWindowSizeChanged() {
    // One exchange both reads and lowers the flag, so a change raised at the same moment is either
    // returned now or left for the next call.
    return windowSizeChanged.exchange(false);
}
}  // namespace detail

}  // namespace services::io
