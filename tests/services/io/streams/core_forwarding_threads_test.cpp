// The standard streams' forwarding made on two threads at once. Forwarding is
// installed once per process: every case needs a process of its own.

#include <services/io/streams/OVStream.hpp>

#include <atomic>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "services/io/streams/core_support.hpp"
#include "services/io/streams/forwarding_support.hpp"

using namespace core_test;
using services::io::OVStream;

TEST(CoreForwarding, FirstStreamsMadeOnTwoThreadsAtOnceInstallOneForwardingBuffer) {
    REQUIRE_FRESH_PROCESS();
    StandardBuffers standard;
    std::atomic<int> ready{0};
    auto makeStreams = [&] {
        testsupport::ActiveVm vm;
        ++ready;
        while (ready.load() < 2) {
        }
        OVStream::OVErr();
        OVStream::OVOut();
    };
    std::thread a(makeStreams), b(makeStreams);
    a.join();
    b.join();
    EXPECT_EQ(OVStream::getDefaultCoutStreamBuf(), standard.out);
    EXPECT_EQ(OVStream::getDefaultCerrStreamBuf(), standard.err);
    EXPECT_NE(std::cout.rdbuf(), standard.out);
    EXPECT_NE(std::cerr.rdbuf(), standard.err);
    // The installed buffers are alive and forward.
    onInterpreter([&] {
        auto out = SpySink::make("out");
        auto err = SpySink::make("err");
        setActiveSinks(out, err);
        std::cout << "forwarded";
        std::cerr << "forwarded err";
        EXPECT_EQ(out->text(), u"forwarded");
        EXPECT_EQ(err->text(), u"forwarded err");
    });
    std::cout << "main";
    EXPECT_EQ(standard.out->str(), "main");
}
