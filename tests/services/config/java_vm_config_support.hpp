#pragma once

// Shared by the tests of the Java virtual-machine configuration slot: a
// configuration that tells whether it is still alive.

#include <services/config/JavaVMConfig.hpp>

namespace java_test {

struct Config : services::config::JavaVMConfig {
    explicit Config(int n = 0) : n(n) {}
    ~Config() override { alive = 0; }
    void operation1() override {}
    void operation2() override {}
    void operation3() override {}
    void operation4() override {}
    int n;
    volatile int alive = 1;
};

}  // namespace java_test
