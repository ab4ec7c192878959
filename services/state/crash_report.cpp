// The crash-report property sets, the "getwinsys" builtin and the host's
// display-query slot.

#include <services/state/crash_report.hpp>

#include <atomic>
#include <cstdint>
#include <iomanip>
#include <sstream>

#include <boost/io/ios_state.hpp>
#include <boost/thread/lock_guard.hpp>

#include <fl/i18n/UnicodeConverterX.hpp>
#include <fl/i18n/charset.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/core/process/this_process.hpp>
#include <foundation/core/system/CpuInfo.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <ox/matrix.hpp>
#include <services/feature_control.hpp>
#include <services/state/install_root.hpp>
#include <services/state/release.hpp>
#include <ut/system.hpp>

namespace services {

namespace {

using Lock = boost::lock_guard<boost::mutex>;

const foundation::log::basic_diagnostic_logger& logger() {
    static const foundation::log::basic_diagnostic_logger channel(
        "services::CrashReportProperties");
    return channel;
}

// The value as UTF-8: kept as it is when it reads as UTF-8, else taken as
// text in the thread's default character set. The detector's remarks go to
// the diagnostic log, never to the user's command window.
std::string toUtf8(const std::string& value) {
    std::ostringstream remarks;
    const std::string charset =
        fl::i18n::detect_charset(value.data(), value.size(), remarks, u"<unknown>");
    if (const std::string text = remarks.str(); !text.empty()) {
        KQ_LOG(logger(), foundation::log::event_detail) << text;
    }
    if (charset == "UTF-8") {
        return value;
    }
    const fl::i18n::codecvt_string_to_ustring fromDefault("", true);
    return fl::i18n::ustring_to_utf8(fl::i18n::converter::convert(fromDefault, value));
}

// "x86 Family 6 Model 158 Stepping 10, GenuineIntel": the fields of the
// processor signature, the extended ones always included.
std::string processorDescription() {
    foundation::core::system::CpuInfo info;
    info.refresh();
    const std::uint32_t signature = info.getSignature();
    const std::uint32_t stepping = signature & 0xF;
    const std::uint32_t model = ((signature >> 12) & 0xF0) | ((signature >> 4) & 0xF);
    const std::uint32_t family = ((signature >> 8) & 0xF) + ((signature >> 20) & 0xFF);
    return "x86 Family " + std::to_string(family) + " Model " + std::to_string(model) +
           " Stepping " + std::to_string(stepping) + ", " + info.getVendor();
}

// The two section forms: one aligned line per property, or a block of
// lines per property.
enum class Layout { Aligned, Blocks };

void writeSection(std::ostream& out, const char* title,
                  const std::map<std::string, std::string>& properties, Layout layout) {
    boost::io::ios_all_saver saved(out);
    out << "\n" << title;
    for (const auto& [name, value] : properties) {
        if (layout == Layout::Aligned) {
            out << "  " << std::left << std::setw(25) << name << ": " << value << std::endl;
        } else {
            out << std::endl << name << ":" << std::endl << value << std::endl;
        }
    }
    out << "\n";
}

}  // namespace

CrashReportProperties::CrashReportProperties() = default;
CrashReportProperties::~CrashReportProperties() = default;

void CrashReportProperties::addProperty(const std::string& name, const std::string& value) {
    Lock lock(fMutex);
    if (fProperties.find(name) == fProperties.end()) {
        fProperties.emplace(name, toUtf8(value));
    }
}

void CrashReportProperties::resetProperty(const std::string& name, const std::string& value) {
    Lock lock(fMutex);
    fProperties[name] = toUtf8(value);
}

void CrashReportProperties::removeProperty(const std::string& name) {
    Lock lock(fMutex);
    fProperties.erase(name);
}

std::string CrashReportProperties::getProperty(const std::string& name) const {
    Lock lock(fMutex);
    const auto found = fProperties.find(name);
    return found == fProperties.end() ? std::string() : found->second;
}

machine_config::machine_config() {
    addProperty("ORVANE Version", svOrvaneVersion());
    addProperty("Operating System", utGetOSCompat());
    addProperty("Processor ID", processorDescription());
    addProperty("ORVANE Root", svOrvaneRoot());
    addProperty("ORVANE Architecture", svArch());
    addProperty("Default Encoding", Dunmarrow::I18N::UnicodeConverterX::getDefaultName());
    addProperty("Process ID", std::to_string(foundation::core::process::this_process::id()));
}

machine_config::~machine_config() = default;

machine_config& machine_config::instance() {
    // Never destroyed; a construction that throws is tried again next time.
    static machine_config* const theInstance = new machine_config();
    return *theInstance;
}

void machine_config::format(std::ostream& out) const {
    Lock lock(fMutex);
    writeSection(out, "Configuration:\n", fProperties, Layout::Aligned);
}

LogFiles::LogFiles() = default;
LogFiles::~LogFiles() = default;

LogFiles& LogFiles::instance() {
    static LogFiles* const theInstance = new LogFiles();
    return *theInstance;
}

void LogFiles::format(std::ostream& out) const {
    Lock lock(fMutex);
    writeSection(out, "Additional Log Files:\n", fProperties, Layout::Aligned);
}

const std::map<std::string, std::string> LogFiles::getProperties() const {
    Lock lock(fMutex);
    return fProperties;
}

ProgramState::ProgramState() = default;
ProgramState::~ProgramState() = default;

ProgramState& ProgramState::instance() {
    static ProgramState* const theInstance = new ProgramState();
    return *theInstance;
}

void ProgramState::format(std::ostream& out) const {
    Lock lock(fMutex);
    writeSection(out, "Program State:\n", fProperties, Layout::Blocks);
}

}  // namespace services

namespace {

std::atomic<const char* (*)()> gDisplayQuery{nullptr};

// "getwinsys": the window system, whatever the arguments; output slot 1 is
// filled even when no output was asked for.
void getwinsys(int /*nlhs*/, oxArray** plhs, int /*nrhs*/, oxArray** /*prhs*/) {
    if (plhs) {  // no slots at all: nothing to fill
        plhs[0] = matrix::detail::noninlined::ox_array_api::oxCreateString(utGetWinSys().c_str());
    }
}

const SvRegisterBuiltin gRegisterGetWinSys("getwinsys", 1, &getwinsys);

}  // namespace

void svSetDisplayQueryFunctions(const char* (*fn)()) {
    gDisplayQuery.exchange(fn);
}

void svGetDisplayQueryFunctions(const char* (**out)()) {
    *out = gDisplayQuery.load();
}
