// Fresh UTF-16 streams made and written on two threads at once, each thread
// with its own machine and sink.

#include <services/io/streams/uout.hpp>

#include <atomic>
#include <iomanip>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <services/io/streams/OVStream.hpp>

#include "services/io/streams/core_support.hpp"
#include "support/vm.hpp"

using namespace core_test;
using services::io::OVStream;
using services::io::uerr;
using services::io::uout;

TEST(CoreUoutThreads, FreshStreamsOnTwoThreadsReachTheirOwnSinks) {
    constexpr int kWrites = 500;
    std::atomic<int> ready{0};
    // Each thread writes only the element at its own index, and the main thread reads them after
    // both joins, so no lock is needed.
    std::u16string outText[2];
    std::u16string errText[2];
    auto work = [&](int n) {
        testsupport::ActiveVm vm;
        auto out = SpySink::make("out");
        auto err = SpySink::make("err");
        OVStream::OVOut().push(out);
        OVStream::OVErr().push(err);
        ++ready;
        // Spins until both threads have installed their sinks, so that the two write loops start
        // together.
        while (ready.load() < 2) {
        }
        for (int i = 0; i < kWrites; ++i) {
            // The width applies to the number alone: thread 0 writes "  0;" with the semicolon
            // unpadded.
            uout() << std::setw(3) << n << u';';
            uerr s;
            // The sum is formed before the insertion, so thread 1 prints 256 as "100". The stream
            // is new in each pass and needs its own std::hex.
            s << std::hex << 255 + n << u';';
        }
        outText[n] = out->text();
        errText[n] = err->text();
        OVStream::OVErr().pop();
        OVStream::OVOut().pop();
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    for (int n = 0; n < 2; ++n) {
        std::u16string expectedOut, expectedErr;
        for (int i = 0; i < kWrites; ++i) {
            expectedOut += n == 0 ? u"  0;" : u"  1;";
            expectedErr += n == 0 ? u"ff;" : u"100;";
        }
        EXPECT_EQ(outText[n], expectedOut) << n;
        EXPECT_EQ(errText[n], expectedErr) << n;
    }
}
