#pragma once

// The texts that name the running release. Each points into a process-wide
// buffer filled once, at the first call, from the build's release facts.

#include <services/export.hpp>

// "<version> (<family>)", then " <description>" when there is one.
SERVICES_API const char* svOrvaneVersion();
// "<family>", then " <description>" when there is one, then " (<version>)".
SERVICES_API const char* svOrvaneSplashVersion();
// "64-bit (glnxa64)".
SERVICES_API const char* svOrvaneSplashArch();
// The release family.
SERVICES_API const char* svOrvaneFullReleaseName();
SERVICES_API const char* svOrvaneDescription();
// The release date as "2025-03-09", and as "March 9, 2025". A date that is
// not of the form "Mar 9 2025" is given as it is in both.
SERVICES_API const char* svOrvaneReleaseDate();
SERVICES_API const char* svOrvaneImageDate();
SERVICES_API unsigned int svOrvaneReleaseUpdateLevel();
// "development", "prerelease" or "release"; empty for any other stage.
SERVICES_API const char* svOrvaneReleaseStage();
// Fixed texts; they read no release facts.
SERVICES_API const char* svOrvaneRelease();
SERVICES_API const char* svOrvaneLegalText();
// A test aid of the interface: reads the facts afresh (the texts above stay
// as they are) and prints them to the C standard output; returns true.
SERVICES_API bool _svReadVersionInfoTestHook();
