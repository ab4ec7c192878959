// The Java support level: start-up options, the level per machine and per
// process, queries, downgrades, the runtime signature and the loader
// service. The conflict report is once per process, so each case runs alone.

#include <gtest/gtest.h>

#include <exception>
#include <iostream>
#include <sstream>
#include <thread>

#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <foundation/crash_handling/CrashHandlingConfig.hpp>
#include <foundation/cppmicroservices/framework.hpp>
#include <ovutil/contextmgr/ContextRegistry.hpp>
#include <ox/matrix.hpp>
#include <ox/warnings.hpp>
#include <services/config/loaders.hpp>
#include <services/io/streams/TextCapture.hpp>
#include <services/state/crash_report.hpp>
#include <services/state/java.hpp>
#include <services/state/modes.hpp>
#include <ut/ut.hpp>

#include "support/interpreter.hpp"
#include "support/vm.hpp"

using services::io::CapturedText;
using testsupport::ActiveVm;
using testsupport::onInterpreter;

namespace {

// What reaches std::cerr while it lives.
class CerrCapture {
  public:
    // The text stream is declared before the saved pointer, so its buffer exists when this
    // initializer installs it. The call returns the old buffer, which the destructor must put
    // back, or std::cerr would write into a destroyed stream.
    CerrCapture() : fSaved(std::cerr.rdbuf(fText.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(fSaved); }
    std::string text() const { return fText.str(); }

  private:
    std::ostringstream fText;
    std::streambuf* fSaved;
};

std::vector<std::string> warningIds() {
    std::vector<std::string> ids;
    for (const auto& w : matrix::detail::warning_records()) {
        ids.push_back(w.id);
    }
    return ids;
}

// The level named is the one that the first option produced: "noswing" gives AWT.
const std::string kConflicting =
    "Conflicting Java options were given; the first one, for the Java support level \"AWT\", "
    "is used.";

}  // namespace

TEST(JavaOptions, WordsAndLevels) {
    struct Case {
        const char* word;
        svJavaSupportLevel level;
    };
    // A word with "no" gives the level just below the thing it rules out, so "noswing" gives AWT.
    // A word without it gives the full Desktop level, even "jvm".
    const Case cases[] = {{"nojvm", JOI_None},     {"noawt", JOI_JVM},     {"noswing", JOI_AWT},
                          {"nokqt", JOI_Swing},    {"nodesktop", JOI_KQT}, {"jvm", JOI_Desktop},
                          {"awt", JOI_Desktop},    {"swing", JOI_Desktop}, {"kqt", JOI_Desktop},
                          {"desktop", JOI_Desktop}};
    for (const Case& c : cases) {
        svJavaSupportLevel v = JOI_Unspecified;
        EXPECT_TRUE(svJavaProcessCmdlineArg(c.word, &v)) << c.word;
        EXPECT_EQ(v, c.level) << c.word;
    }
    // Words are matched exactly: another case, a trailing blank or a bare "no" is refused. A
    // refused word leaves the level as it was, which the preset AWT makes visible.
    for (const char* word : {"NoSwing", "noSwing", "Desktop", "no", "", "nojvm "}) {
        svJavaSupportLevel v = JOI_AWT;
        EXPECT_FALSE(svJavaProcessCmdlineArg(word, &v)) << word;
        EXPECT_EQ(v, JOI_AWT);
    }
    svJavaSupportLevel v = JOI_AWT;
    EXPECT_FALSE(svJavaProcessCmdlineArg(nullptr, &v));
    EXPECT_FALSE(svJavaProcessCmdlineArg("jvm", nullptr));
    // Each word above began with an unspecified level, so none of them could conflict with an
    // earlier choice.
    EXPECT_TRUE(matrix::detail::warning_records().empty());
}

TEST(JavaOptions, FirstConflictIsReportedOnceAndTheFirstOptionWins) {
    CerrCapture cerr;
    svJavaSupportLevel v = JOI_Unspecified;
    EXPECT_TRUE(svJavaProcessCmdlineArg("noswing", &v));
    EXPECT_TRUE(svJavaProcessCmdlineArg("noswing", &v));  // the same level: no conflict
    EXPECT_EQ(cerr.text(), "");
    // The result is true because the word is known, although its level is dropped. True therefore
    // does not mean that the option took effect.
    EXPECT_TRUE(svJavaProcessCmdlineArg("nojvm", &v));
    EXPECT_EQ(v, JOI_AWT);
    EXPECT_EQ(cerr.text(), kConflicting + "\n");
    const auto warnings = matrix::detail::warning_records();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].id, "ORVANE:SERVICES_STATE_CONFLICTING_JAVA_OPTS");
    EXPECT_EQ(warnings[0].message, kConflicting);
    // This option does move the level, from AWT to Desktop. The stream and the warning list stay
    // as they were, because the one report has been made.
    EXPECT_TRUE(svJavaProcessCmdlineArg("desktop", &v));
    EXPECT_EQ(v, JOI_Desktop);
    EXPECT_EQ(cerr.text(), kConflicting + "\n");
    EXPECT_EQ(matrix::detail::warning_records().size(), 1u);
}

TEST(JavaOptions, ConflictInAMachineGoesToItsErrorStream) {
    onInterpreter([] {
        // Starting at AWT stands for an earlier "noswing", so the message is the same as in the
        // case without a machine.
        svJavaSupportLevel v = JOI_AWT;
        const CapturedText shown =
            services::io::captureTextOf([&] { svJavaProcessCmdlineArg("nojvm", &v); });
        EXPECT_EQ(v, JOI_AWT);
        EXPECT_EQ(shown, (CapturedText{{ovutil::io::ERROR_STREAM,
                                        fl::i18n::utf8_to_utf16(kConflicting + "\n")}}));
    });
}

TEST(JavaOptions, RepeatingTheFullLevelIsNoConflict) {
    svJavaSupportLevel v = JOI_Desktop;
    EXPECT_TRUE(svJavaProcessCmdlineArg("desktop", &v));
    EXPECT_EQ(v, JOI_Desktop);
    EXPECT_TRUE(matrix::detail::warning_records().empty());
}

TEST(JavaLevel, ProcessLevelWithoutMachineAndNoneInAMachine) {
    EXPECT_EQ(svJavaGetSupport(), JOI_Desktop);
    {
        ActiveVm vm;
        // A new machine begins at None and does not inherit the Desktop level of the process.
        EXPECT_EQ(svJavaGetSupport(), JOI_None);
        svJavaSetSupport(JOI_Unspecified);  // ignored
        EXPECT_EQ(svJavaGetSupport(), JOI_None);
        svJavaSetSupport(JOI_Swing);
        EXPECT_EQ(svJavaGetSupport(), JOI_Swing);
    }
    // Setting Swing inside the machine also changed the process level, so the value is still there
    // after the machine is gone.
    EXPECT_EQ(svJavaGetSupport(), JOI_Swing);  // the blessed runtime set it
    svJavaSetSupport(JOI_JVM);                 // the host, before any machine
    EXPECT_EQ(svJavaGetSupport(), JOI_JVM);
}

TEST(JavaLevel, DeployedRuntimeOnlyCreatesItsMachineLevel) {
    ActiveVm vm;
    // From here on a set call creates the machine's level once and leaves the process level alone.
    ovutil::contextmgr::ContextRegistry::setOvrID(ovutil::contextmgr::OvrID{3});
    svJavaSetSupport(JOI_AWT);
    EXPECT_EQ(svJavaGetSupport(), JOI_AWT);
    // The level of this machine exists since the AWT call, so KQT is ignored without an error.
    svJavaSetSupport(JOI_KQT);
    EXPECT_EQ(svJavaGetSupport(), JOI_AWT);
    {
        ActiveVm other;
        EXPECT_EQ(svJavaGetSupport(), JOI_None);
    }
    // The new thread has no active machine and therefore reads the process level. It is still
    // Desktop, which shows that the AWT call did not reach it.
    std::thread([] { EXPECT_EQ(svJavaGetSupport(), JOI_Desktop); }).join();
}

TEST(JavaLevel, NamesAndQueries) {
    const char* names[] = {"Unspecified", "None", "JVM", "AWT", "Swing", "KQT", "Desktop"};
    // The names are tied to the numbers 0 to 6, so reordering the enumeration would break this
    // loop.
    for (int i = 0; i <= 6; ++i) {
        EXPECT_STREQ(svJavaSupportLevelToString(static_cast<svJavaSupportLevel>(i)), names[i]);
    }
    EXPECT_STREQ(svJavaSupportLevelToString(static_cast<svJavaSupportLevel>(7)),
                 "Invalid JOI_ level");
    EXPECT_STREQ(svJavaSupportLevelToString(static_cast<svJavaSupportLevel>(-1)),
                 "Invalid JOI_ level");

    // There is no machine in this test, so this sets the process level, and the queries below read
    // it.
    svJavaSetSupport(JOI_Swing);
    EXPECT_TRUE(svJavaUseJVM());
    EXPECT_TRUE(svJavaUseAWT());
    EXPECT_TRUE(svJavaUseSwing());
    EXPECT_FALSE(svJavaUseKQT());
    EXPECT_FALSE(svJavaUseDesktop());
    // The level is compared as a number: Swing is 4, so 4 is met and 5 is not. Negative numbers
    // are not refused, and -3 counts as met.
    EXPECT_TRUE(svJavaUseLevel(4));
    EXPECT_FALSE(svJavaUseLevel(5));
    EXPECT_TRUE(svJavaUseLevel(-3));
    EXPECT_TRUE(svJavaUse("swing"));
    // Unlike the start-up options, level names are matched without regard to case.
    EXPECT_TRUE(svJavaUse("SWING"));
    EXPECT_TRUE(svJavaUse("jvm"));
    EXPECT_FALSE(svJavaUse("Desktop"));
    // None and Unspecified are numerically below Swing, but as names they are not something that
    // can be used, so the answer is false. It stays false at the Desktop level.
    EXPECT_FALSE(svJavaUse("None"));
    EXPECT_FALSE(svJavaUse("Unspecified"));
    EXPECT_FALSE(svJavaUse(""));
    EXPECT_FALSE(svJavaUse(nullptr));
    EXPECT_FALSE(svJavaUse("swingx"));
    EXPECT_TRUE(useJava(u"Awt"));
    EXPECT_FALSE(useJava(u"kqt"));
    svJavaSetSupport(JOI_Desktop);
    EXPECT_TRUE(svJavaUse("Desktop"));
    EXPECT_FALSE(svJavaUse("None"));

    matrix::array_ptr out[1];
    useJava(1, out, 0, nullptr);  // the builtin form does nothing
    EXPECT_EQ(out[0], nullptr);
}

TEST(JavaLevel, EnabledNeedsTheFlagAndAJvm) {
    EXPECT_FALSE(svIsJavaEnabled());
    svSetJavaEnabled(true);
    EXPECT_TRUE(svIsJavaEnabled());
    // The flag is still on, but a level of None overrides it.
    svJavaSetSupport(JOI_None);
    EXPECT_FALSE(svIsJavaEnabled());
}

TEST(JavaDowngrades, NoDisplayInStandaloneModeIsSilent) {
    // Mode 3 is the standalone mode in this test. The level drops from Desktop to JVM as
    // elsewhere, but no text and no warning are produced.
    svSetOVMode(3);
    CerrCapture cerr;
    svJavaNoDisplay();
    EXPECT_EQ(svJavaGetSupport(), JOI_JVM);
    svJavaNoDisplay();
    EXPECT_EQ(svJavaGetSupport(), JOI_JVM);
    EXPECT_EQ(cerr.text(), "");
    EXPECT_TRUE(warningIds().empty());
}

TEST(JavaDowngrades, NoDisplayReportsOutsideStandaloneMode) {
    svSetOVMode(1);
    onInterpreter([] {
        // A machine begins at None, so the level has to be raised first, or there would be nothing
        // to lower.
        svJavaSetSupport(JOI_Desktop);
        const CapturedText shown = services::io::captureTextOf([] { svJavaNoDisplay(); });
        EXPECT_EQ(shown, (CapturedText{{ovutil::io::ERROR_STREAM,
                                        u"No window system is available: Java support is "
                                        u"lowered from \"Desktop\" to \"JVM\".\n"}}));
        EXPECT_EQ(svJavaGetSupport(), JOI_JVM);
        // The level is already JVM, so a second call changes nothing and stays quiet.
        EXPECT_TRUE(services::io::captureTextOf([] { svJavaNoDisplay(); }).empty());
    });
    EXPECT_EQ(warningIds(), std::vector<std::string>{"ORVANE:SERVICES_STATE_NO_WINDOW_SYSTEM"});
}

TEST(JavaDowngrades, NoJava) {
    onInterpreter([] {
        svJavaSetSupport(JOI_None);
        // With Java already off there is nothing to switch off and no message. The single warning
        // at the end comes from the later call at the JVM level.
        EXPECT_TRUE(services::io::captureTextOf([] { svNoJava(); }).empty());
        svJavaSetSupport(JOI_JVM);
        const CapturedText shown = services::io::captureTextOf([] { svNoJava(); });
        EXPECT_EQ(
            shown,
            (CapturedText{{ovutil::io::ERROR_STREAM, u"Java support is being switched off.\n"}}));
        EXPECT_EQ(svJavaGetSupport(), JOI_None);
    });
    EXPECT_EQ(warningIds(), std::vector<std::string>{"ORVANE:SERVICES_STATE_DISABLING_JAVA"});
}

TEST(JreSignature, ReadOnlyWhileJavaIsEnabled) {
    EXPECT_EQ(svGetJreSignature(), "Java is not enabled");
    // The signature is stored even while Java is off. Only reading it is held back, which is why
    // both stores can be checked below before Java is enabled.
    svSetJreSignature("17.0.9+9");
    EXPECT_EQ(svGetJreSignature(), "Java is not enabled");
    auto& crash = foundation::crash_handling::CrashHandlingConfig::getCanonicalInstance();
    EXPECT_EQ(crash.getAnnotationValueForKey("java_version"), "17.0.9+9");
    EXPECT_EQ(services::machine_config::instance().getProperty("Java Version"), "17.0.9+9");
    svSetJavaEnabled(true);
    EXPECT_EQ(svGetJreSignature(), "17.0.9+9");  // from the machine configuration
    svSetJreSignature("21");                     // the property keeps its first value
    EXPECT_EQ(svGetJreSignature(), "17.0.9+9");
    // A registered crash handler changes the source of the answer. The annotation was overwritten
    // by the second call, so it holds "21" while the property still holds "17.0.9+9".
    crash.setHandlerRegistered(true);
    EXPECT_EQ(svGetJreSignature(), "21");  // from the crash annotation
    // An empty annotation does not fall back to the property, which is still filled. The answer is
    // the same text as for Java switched off.
    crash.updateAnnotations({{"java_version", ""}});
    EXPECT_EQ(svGetJreSignature(), "Java is not enabled");
}

namespace {

struct Loader : services::config::OvrJoiLoader {
    void operation1() override {}
    void operation2() override {}
    void operation3() override {}
    void operation4() override {}
    void operation5() override {}
    void operation6() override {}
    void operation7() override {}
    void isJavaFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) override {
        // The first input is read without looking at nrhs, so the caller has to check the counts
        // beforehand.
        seen = {nlhs, nrhs, prhs[0]};
        plhs[0] = oxCreateDoubleScalar(42);
    }
    void operation9() override {}
    void operation10() override {}
    struct Seen {
        int nlhs = -1;
        int nrhs = -1;
        const oxArray* input = nullptr;
    } seen;
};

// Returns the identifier of the error raised for these counts, or an empty string when the call
// succeeds. Both arrays have two slots because the tests pass counts of up to 2.
std::string errorOf(int nlhs, int nrhs) {
    oxArray* plhs[2] = {nullptr, nullptr};
    oxArray* prhs[2] = {nullptr, nullptr};
    try {
        svIsJavaFcn(nlhs, plhs, nrhs, prhs);
    } catch (const foundation::core::except::IMsgIDException& e) {
        return e.get_error_id();
    }
    oxDestroyArray(plhs[0]);
    return "";
}

}  // namespace

TEST(IsJavaFcn, FalseWithoutTheLoaderService) {
    matrix::array_ptr input(oxCreateString("java.lang.String"));
    oxArray* prhs[1] = {input.get()};
    oxArray* plhs[1] = {nullptr};
    // One answer is written even when zero outputs are requested, so the caller must take
    // ownership of slot 0 here too.
    svIsJavaFcn(0, plhs, 1, prhs);
    matrix::array_ptr answer(plhs[0]);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(oxIsLogical(answer.get()));
    EXPECT_TRUE(oxIsScalar(answer.get()));
    EXPECT_FALSE(*oxGetLogicals(answer.get()));

    foundation::cppmicroservices::startFramework();  // a framework without the service
    // Cleared so that the check below cannot pass on the pointer left by the first call.
    plhs[0] = nullptr;
    svIsJavaFcn(1, plhs, 1, prhs);
    answer.reset(plhs[0]);
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(*oxGetLogicals(answer.get()));

    // Both counts are too high here, and the output count is the one reported, so it is checked
    // first.
    EXPECT_EQ(errorOf(2, 2), "ORVANE:maxlhs");
    EXPECT_EQ(errorOf(1, 2), "ORVANE:maxrhs");
    EXPECT_EQ(errorOf(1, 0), "ORVANE:minrhs");
}

TEST(IsJavaFcn, HandsTheArgumentsToTheLoader) {
    auto framework = foundation::cppmicroservices::startFramework();
    auto loader = std::make_shared<Loader>();
    // Registered under the interface type, since the lookup goes by the interface and not by the
    // test's class.
    framework->GetBundleContext().RegisterService<services::config::OvrJoiLoader>(loader);
    matrix::array_ptr input(oxCreateString("x"));
    oxArray* prhs[1] = {input.get()};
    oxArray* plhs[1] = {nullptr};
    svIsJavaFcn(1, plhs, 1, prhs);
    matrix::array_ptr answer(plhs[0]);
    EXPECT_EQ(loader->seen.nlhs, 1);
    EXPECT_EQ(loader->seen.nrhs, 1);
    // The addresses are equal, so the loader receives the caller's array itself and not a copy.
    EXPECT_EQ(loader->seen.input, input.get());
    ASSERT_NE(answer, nullptr);
    // The loader's answer is handed on as it is, without being turned into a logical value.
    EXPECT_EQ(oxGetScalar(answer.get()), 42);
}
