// The preference and local-settings folders with one answer slot per getter
// and thread, the release prefix and suffix, and the builtin ovr_pref_dir.

#include <services/prefs/preferences.hpp>

#include <cstdio>
#include <string>

#include <boost/thread/tss.hpp>

#include <fl/i18n/convert.hpp>
#include <foundation/paths/paths.hpp>
#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include <settings/core/folders.hpp>

#include "services/common/user_error.hpp"
#include "services/prefs/prefs_errors.hpp"
#include "services/common/argument_counts.hpp"

namespace {

namespace core = settings::core;

// The calling thread's slot of one getter (Tag tells the getters apart).
template <class Tag, class Text>
Text& slot() {
    // Each Tag and Text pair gets its own static pointer, and each thread its own text behind it,
    // made on first use. Boost deletes the text when the thread ends, so a reference to it must
    // not outlive the thread.
    static boost::thread_specific_ptr<Text> perThread;
    if (!perThread.get()) {
        perThread.reset(new Text());
    }
    return *perThread;
}

// The returned reference stays bound to the slot: the next call of the same getter on this thread
// changes the text behind it. A caller that needs the old answer must copy it.
template <class Tag>
const std::u16string& answer(std::u16string text) {
    std::u16string& s = slot<Tag, std::u16string>();
    s = std::move(text);
    return s;
}

// The pointer may dangle after the next call of the same getter on this thread, because the
// assignment can reallocate the string.
template <class Tag>
const char* answerOld(const std::u16string& text) {
    std::string& s = slot<Tag, std::string>();
    s = fl::i18n::ustring_to_path(text);
    return s.c_str();
}

// A relative preference path: the settings library's line on standard
// error, then a user error instead of ending the process.
std::u16string preferencesFolder(bool create) {
    // Only the relative-path exception is translated; others pass through. The handler returns no
    // value, so it relies on throwUserError leaving by an exception.
    try {
        return core::getPreferencesDirectoryUStr(create);
    } catch (const core::exception::RelativePreferencePathNotSupported& e) {
        const std::string message = e.getErrorMessage();
        std::fprintf(stderr, "%s \n", message.c_str());
        std::fflush(stderr);
        services::detail::throwUserError(ORVANE::prefs::RelativePreferencePath(message));
    }
}

// Declared but never defined: these serve only as template arguments that keep the getters' slots
// apart.
struct Preferences;
struct PreferencesOld;
struct Previous;
struct PreviousOld;
struct Default;
struct DefaultOld;
struct LocalSettings;
struct LocalSettingsOld;
struct Timestamp;
struct TimestampOld;

}  // namespace

const std::u16string& svGetPreferencesDirectory(bool create) {
    return answer<Preferences>(preferencesFolder(create));
}
const char* svGetPreferencesDirectoryOld(bool create) {
    return answerOld<PreferencesOld>(preferencesFolder(create));
}
const std::u16string& svGetPreviousPreferencesDirectory() {
    return answer<Previous>(core::getPreviousPreferencesDirectoryUStr());
}
const char* svGetPreviousPreferencesDirectoryOld() {
    return answerOld<PreviousOld>(core::getPreviousPreferencesDirectoryUStr());
}
const std::u16string& svGetDefaultPreferencesDirectory() {
    return answer<Default>(core::getDefaultPreferencesDirectoryUStr());
}
const char* svGetDefaultPreferencesDirectoryOld() {
    return answerOld<DefaultOld>(core::getDefaultPreferencesDirectoryUStr());
}
const std::u16string& svGetLocalSettingsDirectory() {
    return answer<LocalSettings>(core::getLocalSettingsDirectoryUStr());
}
const char* svGetLocalSettingsDirectoryOld() {
    return answerOld<LocalSettingsOld>(core::getLocalSettingsDirectoryUStr());
}
const std::u16string& svGetTimestampFileName() {
    return answer<Timestamp>(core::getTimestampFileNameUStr());
}
const char* svGetTimestampFileNameOld() {
    return answerOld<TimestampOld>(core::getTimestampFileNameUStr());
}

// Returned by value, unlike the folder getters: the caller owns the text and no thread slot is
// involved.
std::u16string svOrvaneDefaultPrefDirPrefix() {
    return core::orvaneDefaultPrefDirPrefixUStr(u"V3107k");
}

std::string svOrvaneDefaultPrefDirSuffix(const char* text) {
    return fl::i18n::to_string(
        foundation::paths::getOrvaneSuffixPath(fl::i18n::to_ustring(text)).u16string());
}

void ovr_pref_dir(int nlhs, oxArray* plhs[], int nrhs, const oxArray* prhs[]) {
    services::common::checkArgumentCounts(nlhs, 1, nrhs, 0, 1);
    bool create = false;
    if (nrhs == 1) {
        const oxArray* input = prhs[0];
        // The type and the single-element count are checked before oxGetScalar reads the value, so
        // an empty array, a vector or a text ends in BadInput. Without an argument, create stays
        // false.
        if (!(oxIsNumeric(input) || oxIsLogical(input)) || oxGetNumberOfElements(input) != 1) {
            services::detail::throwUserError(ORVANE::prefs::BadInput());
        }
        create = oxGetScalar(input) != 0.0;  // NaN asks too
    }
    // Copied out of the thread's slot, which the second call in the error branch overwrites.
    const std::u16string folder = svGetPreferencesDirectory(create);
    // An empty answer is treated as failure. The getter is asked again with create false, so that
    // the message carries the folder text that call gives.
    if (folder.empty()) {
        services::detail::throwUserError(
            ORVANE::prefs::MkdirFailed(svGetPreferencesDirectory(false)));
    }
    // The array already in plhs[0] is released before the pointer is replaced, or it would leak.
    // The slot is filled even when nlhs is 0, so plhs needs room for one entry.
    oxDestroyArray(plhs[0]);
    plhs[0] = matrix::to_orvane(matrix::create(std::u16string_view(folder)));
}
