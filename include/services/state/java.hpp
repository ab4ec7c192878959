#pragma once

// How much of the Java platform the environment uses, as one ordered level,
// the start-up options that choose it, the queries the rest of the system
// asks, the two downgrades, and the recorded Java runtime version.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <ox/matrix_fwd.hpp>
#include <services/export.hpp>

// Each level includes the ones below it.
enum svJavaSupportLevel : std::int32_t {
    JOI_Unspecified = 0,
    JOI_None = 1,
    JOI_JVM = 2,
    JOI_AWT = 3,
    JOI_Swing = 4,
    JOI_KQT = 5,
    JOI_Desktop = 6,
};

// A start-up option word: "nojvm" 1, "noawt" 2, "noswing" 3, "nokqt" 4,
// "nodesktop" 5; "jvm", "awt", "swing", "kqt", "desktop" 6 (exact, case
// sensitive). On a match *level is updated and the answer is true: when
// *level already holds another level, the first contradiction of the
// process is reported ("ORVANE:SERVICES_STATE_CONFLICTING_JAVA_OPTS") and
// the earlier option wins; later contradictions simply overwrite. Any other
// word (or a null argument) gives false and changes nothing.
SERVICES_API bool svJavaProcessCmdlineArg(const char* option, svJavaSupportLevel* level);

// 0 is ignored. Creates the current machine's level if it has none; in the
// environment's own runtime also sets it and the process-wide level (the
// one answered while no machine is active).
SERVICES_API void svJavaSetSupport(svJavaSupportLevel level);
// The current machine's level (1 when it has none); the process-wide level
// (6 until set) while no machine is active.
SERVICES_API svJavaSupportLevel svJavaGetSupport();
// "Unspecified", "None", "JVM", "AWT", "Swing", "KQT", "Desktop"; "Invalid
// JOI_ level" for any other value.
SERVICES_API const char* svJavaSupportLevelToString(svJavaSupportLevel level);

SERVICES_API bool svJavaUseJVM();      // level >= 2
SERVICES_API bool svJavaUseAWT();      // level >= 3
SERVICES_API bool svJavaUseSwing();    // level >= 4
SERVICES_API bool svJavaUseKQT();      // level >= 5
SERVICES_API bool svJavaUseDesktop();  // level >= 6
SERVICES_API bool svJavaUseLevel(int level);
// "JVM", "AWT", "Swing", "KQT", "Desktop" in any case; false for any other
// name and for null.
SERVICES_API bool svJavaUse(const char* name);
SERVICES_API bool useJava(std::u16string_view name);
// The builtin form: does nothing.
SERVICES_API void useJava(int nlhs,
                          std::unique_ptr<oxArray, matrix::detail::oxDestroy_deleter>* plhs,
                          int nrhs, const oxArray* const* prhs);

// The Java-enabled flag (false until set) and a level of at least 2.
SERVICES_API bool svIsJavaEnabled();
SERVICES_API void svSetJavaEnabled(bool enabled);

// Builtin (at most 1 output, exactly 1 input): answered by the Java
// interface loader service when the service framework has one, else false.
SERVICES_API void svIsJavaFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);

// Above level 1: reports "ORVANE:SERVICES_STATE_DISABLING_JAVA" and sets 1.
SERVICES_API void svNoJava();
// Above level 2: reports "ORVANE:SERVICES_STATE_NO_WINDOW_SYSTEM" (not in
// standalone mode) and sets 2.
SERVICES_API void svJavaNoDisplay();

// Records the Java runtime's version: the crash annotation "java_version"
// and the machine configuration's "Java Version".
SERVICES_API void svSetJreSignature(const std::string& signature);
// The recorded version while Java is enabled; "Java is not enabled"
// otherwise or when none was recorded.
SERVICES_API std::string svGetJreSignature();
