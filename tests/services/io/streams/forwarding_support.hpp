#pragma once

// Shared by the tests of the standard streams' forwarding: buffers of the
// test's own under std::cout and std::cerr, and the check that a case runs
// in a process of its own.

#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include <services/io/streams/OVStream.hpp>

namespace core_test {

// Gives std::cout and std::cerr buffers of the test's own before any stream
// exists; they are never destroyed, as the forwarding keeps pointing at them.
struct StandardBuffers {
    std::stringbuf* out = new std::stringbuf;
    std::stringbuf* err = new std::stringbuf;
    StandardBuffers() {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
    }
};

inline bool forwardingAlreadyInstalled() {
    return services::io::OVStream::getDefaultCoutStreamBuf() != std::cout.rdbuf() ||
           services::io::OVStream::getDefaultCerrStreamBuf() != std::cerr.rdbuf();
}

#define REQUIRE_FRESH_PROCESS()                                              \
    if (forwardingAlreadyInstalled()) {                                      \
        GTEST_SKIP() << "needs a process of its own (run it through ctest)"; \
    }

}  // namespace core_test
