// The Java support level, its start-up options, queries and downgrades, and
// the recorded Java runtime version.

#include <services/state/java.hpp>

#include <atomic>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>

#include <cppmicroservices/Framework.hpp>
#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/crash_handling/CrashHandlingConfig.hpp>
#include <foundation/cppmicroservices/framework.hpp>
#include <ovutil/contextmgr/ContextRegistry.hpp>
#include <ox/matrix.hpp>
#include <ox/warnings.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <services/config/loaders.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/state/crash_report.hpp>
#include <services/state/modes.hpp>

#include "services/common/per_machine.hpp"
#include "services/state/feature_table.hpp"

namespace {

// The level in force while no machine exists. It starts at Desktop, so code asking before any
// start-up option has been applied sees full Java support. It is stored as a plain integer and
// cast back to the enumeration when read.
std::atomic<std::int32_t> gProcessLevel{JOI_Desktop};
std::atomic<bool> gJavaEnabled{false};
std::atomic<bool> gConflictReported{false};

constexpr const char* kJavaVersionProperty = "Java Version";
constexpr const char* kJavaVersionAnnotation = "java_version";

struct JavaMessage : resource_core::BaseMsgID {
    JavaMessage(const char* key, std::vector<resource_core::MsgArg> args = {})
        : BaseMsgID("ORVANE:Java", std::string(key), std::move(args)) {}
};

// A report: the message on the error stream, then the warning with its
// identifier. Before any machine exists (start-up options) the error
// stream is the process's.
void report(const JavaMessage& message, const char* warningId) {
    // The text is built once, so the stream and the warning below carry the same wording.
    const std::string text = fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(message));
    if (services::common::hasMachine()) {
        services::io::OVStream& err = services::io::OVStream::OVErr();
        err << text << std::endl;
    } else {
        std::cerr << text << std::endl;
    }
    oxWarningMsgId(warningId, text.c_str());
}

// Compares the current context's identifier with the blessed one. svJavaSetSupport uses the answer
// to decide whether a level already in place may be overwritten.
bool isBlessedRuntime() {
    return ovutil::contextmgr::ContextRegistry::getOvrID() == ovutil::contextmgr::BlessedOvrID;
}

struct OptionWord {
    const char* word;
    svJavaSupportLevel level;
};
// A "no" word maps to the level just beneath the one it turns off: "noswing" gives AWT and "nojvm"
// gives None. The positive words do not pick their own level; each of them asks for the full
// Desktop.
constexpr OptionWord kOptions[] = {
    {"nojvm", JOI_None},    {"noawt", JOI_JVM},       {"noswing", JOI_AWT}, {"nokqt", JOI_Swing},
    {"nodesktop", JOI_KQT}, {"jvm", JOI_Desktop},     {"awt", JOI_Desktop}, {"swing", JOI_Desktop},
    {"kqt", JOI_Desktop},   {"desktop", JOI_Desktop},
};

// Indexed directly by the numeric level, so the order must follow the enumeration. svJavaUse also
// matches its names against this table, so changing a spelling changes what callers may ask for.
constexpr const char* kLevelNames[] = {"Unspecified", "None", "JVM",    "AWT",
                                       "Swing",       "KQT",  "Desktop"};

// Folds only A to Z, so the result does not depend on the locale.
bool equalsIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (fold(*a) != fold(*b)) {
            return false;
        }
    }
    // At least one text has ended here. They are equal only if both have: "AW" against "AWT"
    // compares NUL with 'T' and gives false.
    return *a == *b;
}

}  // namespace

// Returns whether the word is a known Java option; the match is exact and case-sensitive. The
// level is read as well as written, so it must hold a value before the first call. An unknown word
// or a null pointer leaves it untouched.
bool svJavaProcessCmdlineArg(const char* option, svJavaSupportLevel* level) {
    if (option == nullptr || level == nullptr) {
        return false;
    }
    for (const OptionWord& entry : kOptions) {
        if (std::strcmp(option, entry.word) != 0) {
            continue;
        }
        const svJavaSupportLevel current = *level;
        if (current != JOI_Unspecified && current != entry.level &&
            !gConflictReported.exchange(true)) {
            // The first option wins, and only the first contradiction is told.
            report(JavaMessage("Conflicting", {std::string(svJavaSupportLevelToString(current))}),
                   "ORVANE:SERVICES_STATE_CONFLICTING_JAVA_OPTS");
        } else {
            *level = entry.level;
        }
        return true;
    }
    return false;
}

// Unspecified means no request and changes nothing. Outside the blessed runtime a level already
// stored is kept, and the one given here serves only as the initial value for a slot that has to
// be created.
void svJavaSetSupport(svJavaSupportLevel level) {
    if (level == JOI_Unspecified) {
        return;
    }
    const bool blessed = isBlessedRuntime();
    if (services::common::hasMachine()) {
        svJavaSupportLevel& stored = services::common::perMachine<svJavaSupportLevel>(
            [level] { return new svJavaSupportLevel(level); });
        if (blessed) {
            stored = level;
        }
    }
    // Without a machine (the host's start-up options) only the process-wide
    // level is there to set.
    if (blessed) {
        // Written even when a machine exists, so a later query made without one sees the same
        // level.
        gProcessLevel.store(level);
    }
}

svJavaSupportLevel svJavaGetSupport() {
    if (!services::common::hasMachine()) {
        return static_cast<svJavaSupportLevel>(gProcessLevel.load());
    }
    // A machine for which no level was ever stored counts as None; the process-wide default of
    // Desktop is not consulted for it.
    const svJavaSupportLevel* stored = services::common::findPerMachine<svJavaSupportLevel>();
    return stored ? *stored : JOI_None;
}

const char* svJavaSupportLevelToString(svJavaSupportLevel level) {
    // Checked as an integer before it becomes an index, since an enumeration variable can hold a
    // number outside its named values.
    const std::int32_t value = level;
    if (value < JOI_Unspecified || value > JOI_Desktop) {
        return "Invalid JOI_ level";
    }
    return kLevelNames[value];
}

// Levels are cumulative, so one comparison answers for all of them. With Swing in force, JVM, AWT
// and Swing are usable, while KQT and Desktop are not.
bool svJavaUseLevel(int level) {
    return static_cast<int>(svJavaGetSupport()) >= level;
}
bool svJavaUseJVM() {
    return svJavaUseLevel(JOI_JVM);
}
bool svJavaUseAWT() {
    return svJavaUseLevel(JOI_AWT);
}
bool svJavaUseSwing() {
    return svJavaUseLevel(JOI_Swing);
}
bool svJavaUseKQT() {
    return svJavaUseLevel(JOI_KQT);
}
bool svJavaUseDesktop() {
    return svJavaUseLevel(JOI_Desktop);
}

bool svJavaUse(const char* name) {
    // A null name becomes an empty text, which matches no level and so gives false.
    const char* text = name != nullptr ? name : "";
    // Starts at JVM because "None" and "Unspecified" are not features that can be used; asking for
    // them gives false.
    for (int level = JOI_JVM; level <= JOI_Desktop; ++level) {
        if (equalsIgnoringAsciiCase(text, kLevelNames[level])) {
            return svJavaUseLevel(level);
        }
    }
    return false;
}

bool useJava(std::u16string_view name) {
    return svJavaUse(fl::i18n::ustring_to_utf8(name).c_str());
}

void useJava(int, std::unique_ptr<oxArray, matrix::detail::oxDestroy_deleter>*, int,
             const oxArray* const*) {}

// Both conditions are needed: the flag from svSetJavaEnabled and a level of at least JVM. Lowering
// the level turns the answer false without touching the flag.
bool svIsJavaEnabled() {
    return gJavaEnabled.load() && svJavaUseJVM();
}

void svSetJavaEnabled(bool enabled) {
    gJavaEnabled.store(enabled);
}

void svIsJavaFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 1, 1);
    if (const auto framework = foundation::cppmicroservices::getFramework()) {
        const cppmicroservices::BundleContext context = framework->GetBundleContext();
        const auto reference = context.GetServiceReference<services::config::OvrJoiLoader>();
        if (reference) {
            // A service can be unregistered between finding its reference and fetching it, so the
            // fetched pointer is tested as well.
            if (const auto loader = context.GetService(reference)) {
                loader->isJavaFcn(nlhs, plhs, nrhs, prhs);
                return;
            }
        }
    }
    // Reached when the framework, the reference or the service itself is absent. The answer is
    // then a plain false, not an error.
    plhs[0] = matrix::detail::noninlined::ox_array_api::oxCreateLogicalScalar(false);
}

void svNoJava() {
    // At None or below there is nothing to turn off, so no message is given.
    if (svJavaGetSupport() > JOI_None) {
        report(JavaMessage("Disabling"), "ORVANE:SERVICES_STATE_DISABLING_JAVA");
        svJavaSetSupport(JOI_None);
    }
}

void svJavaNoDisplay() {
    // Read before the change, so that the message below names the level being given up.
    const svJavaSupportLevel level = svJavaGetSupport();
    // The JVM alone needs no display, so None and JVM stay as they are; AWT and everything above
    // it drop to JVM.
    if (level <= JOI_JVM) {
        return;
    }
    // Standalone programs are downgraded without a message.
    if (!svIsStandaloneMode()) {
        report(JavaMessage("NoWindowSystem", {std::string(svJavaSupportLevelToString(level))}),
               "ORVANE:SERVICES_STATE_NO_WINDOW_SYSTEM");
    }
    svJavaSetSupport(JOI_JVM);
}

// The version goes to two places because svGetJreSignature reads one or the other, depending on
// whether a crash handler is registered at that time.
void svSetJreSignature(const std::string& signature) {
    foundation::crash_handling::CrashHandlingConfig::getCanonicalInstance().updateAnnotations(
        {{kJavaVersionAnnotation, signature}});
    services::machine_config::instance().addProperty(kJavaVersionProperty, signature);
}

std::string svGetJreSignature() {
    std::string recorded;
    // Only the flag is tested, not the support level, so a recorded version is still reported
    // after a downgrade.
    if (gJavaEnabled.load()) {
        auto& crashConfig = foundation::crash_handling::CrashHandlingConfig::getCanonicalInstance();
        if (crashConfig.isHandlerRegistered()) {
            recorded = crashConfig.getAnnotationValueForKey(kJavaVersionAnnotation).value_or("");
        } else {
            recorded = services::machine_config::instance().getProperty(kJavaVersionProperty);
        }
    }
    // An enabled Java with no version recorded gives the same text as a disabled one.
    return recorded.empty() ? std::string("Java is not enabled") : recorded;
}
