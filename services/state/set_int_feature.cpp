// Setting a platform switch, with a note of who changed it.

#include <services/state/feature_command.hpp>

#include <string>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <foundation/feature/IFeature.hpp>
#include <foundation/log/diagnostic_logger.hpp>

#include "services/common/user_error.hpp"
#include "services/state/dbstack_query.hpp"
#include "services/state/feature_fctrl.hpp"

namespace {

using services::state::detail::DbStackFrame;

// Both constants serve twice: as the level asked of is_enabled and as the level the note is
// written at.
constexpr int kFullNote = foundation::log::event_info;      // 8
constexpr int kShortNote = foundation::log::event_warning;  // 256

// Built on first use and kept, so every change note goes to the same named logger.
const foundation::log::basic_diagnostic_logger& changeLog() {
    static const foundation::log::basic_diagnostic_logger logger(
        "foundation::feature::set::dbstack");
    return logger;
}

// Whether the frame's file lies in a folder (or is a file) named exactly "test".
bool isTestFrame(const DbStackFrame& frame) {
    // The path is cut at both kinds of slash, and runs of slashes count as one. The match is exact
    // and case-sensitive: "a/test/b.m" is a test frame, while "a/tests/b.m" and "a/Test/b.m" are
    // not.
    std::vector<std::u16string> parts;
    boost::algorithm::split(parts, frame.file, boost::algorithm::is_any_of(u"\\/"),
                            boost::algorithm::token_compress_on);
    for (const std::u16string& part : parts) {
        if (part == u"test") {
            return true;
        }
    }
    return false;
}

// Each byte of the narrow name as one UTF-16 unit.
std::u16string widen(std::string_view name) {
    std::u16string wide;
    wide.reserve(name.size());
    for (char c : name) {
        // The step through unsigned char stops sign extension: where char is signed, byte 0xE9
        // would otherwise become 0xFFE9 and not 0x00E9.
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

// Writes the full note with the whole stack in every case. The short note names just the front
// frame, so it is left out when the stack is empty or that frame belongs to a test.
void writeChangeNote(const foundation::log::basic_diagnostic_logger& log, std::string_view name) {
    using services::state::detail::operator<<;
    const std::vector<DbStackFrame> frames = services::state::detail::getDbStack();
    KQ_LOG(log, kFullNote) << "feature: " << name << '\n' << frames;
    if (!frames.empty() && !isTestFrame(frames.front())) {
        KQ_LOG(log, kShortNote) << "feature: \"" << name << "\" modified by \"" << frames.front()
                                << '"';
    }
}

}  // namespace

namespace Dunmarrow::services::state {

// Returns the value held before the call. A read-only feature is refused before anything is read
// or logged.
int setIntFeature(foundation::feature::IFeature& feature, int value) {
    const std::string_view name = feature.getName();
    if (feature.isReadOnly()) {
        ::services::detail::throwUserErrorDirect(
            fctrl::fctrlBuiltin::FeatureIsReadOnly(widen(name)));
    }
    const int old = feature.get();
    // The call stack is costly: only asked once the cheap tests have passed.
    if (value != old && feature.getFCtrlState() == "Off") {
        const foundation::log::basic_diagnostic_logger& log = changeLog();
        // Either level is enough to go on, since writeChangeNote fetches the stack once for both
        // notes.
        if (log.is_enabled(kFullNote) || log.is_enabled(kShortNote)) {
            writeChangeNote(log, name);
        }
    }
    // This runs even when the value is unchanged. The leading :: is needed, because a plain
    // services would name Dunmarrow::services here.
    feature.setImpl(value, ::services::state::detail::kFeatureSetReason);
    return old;
}

int setIntFeature(const std::u16string_view& name, int value) {
    std::shared_ptr<foundation::feature::IFeature> feature =
        ::services::state::detail::lookupFeature(name);
    if (feature) {
        return setIntFeature(*feature, value);
    }
    // Static, so one guard is built at the first unknown name and shared by all later ones.
    static const ::services::state::detail::UnknownNameGuard guard(
        ::services::state::detail::kUnknownNameGuardName);
    ::services::state::detail::unknownFeature(name, guard);
    return 0;
}

}  // namespace Dunmarrow::services::state
