/*
 * Saves an environment variable before changing it and puts it back on destruction, keeping "was
 * unset" apart from "was empty".
 */
#include "support/vm.hpp"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const char* value) : fName(name) {
    const char* old = std::getenv(name);
    fHad = old != nullptr;
    if (old) {
        // Copied because setenv may invalidate the pointer from getenv.
        fOld = old;
    }
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (fHad) {
        setenv(fName.c_str(), fOld.c_str(), 1);
    } else {
        unsetenv(fName.c_str());
    }
}

}  // namespace testsupport
