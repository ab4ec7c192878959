// Writes through the proxy on two threads while a third keeps replacing the
// active sink: every write reaches one sink whole, and the sink it reaches
// stays alive until the write is done.

#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>
#include <ovutil/io/OVSink.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <foundation/usm/Detail.hpp>

#include "support/sink_proxy_peer.hpp"

namespace {

using ovutil::io::OVSink;
using Peer = ovutil::io::ActiveCmdWinSinkProxyTestPeer;

// Every write that reached any sink, in the order it arrived.
struct Arrivals {
    std::mutex mutex;
    std::vector<std::u16string> writes;
};

// A sink's buffer that notes whether its sink ended while a write was on it.
class CheckingBuffer : public std::basic_streambuf<char16_t> {
  public:
    explicit CheckingBuffer(Arrivals& arrivals) : fArrivals(arrivals) {}
    std::atomic<bool> sinkGone{false};
    std::atomic<bool> goneDuringWrite{false};

  protected:
    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        const bool goneBefore = sinkGone.load();
        {
            std::lock_guard lock(fArrivals.mutex);
            fArrivals.writes.emplace_back(s, static_cast<std::size_t>(n));
        }
        if (!goneBefore && sinkGone.load()) {
            goneDuringWrite = true;
        }
        return n;
    }

  private:
    Arrivals& fArrivals;
};

class CheckedSink : public OVSink {
  public:
    explicit CheckedSink(const boost::shared_ptr<CheckingBuffer>& buffer)
        : OVSink(buffer), fBuffer(buffer) {}
    ~CheckedSink() override { fBuffer->sinkGone = true; }
    bool needsFormattingForDisplay() const override { return false; }

  private:
    boost::shared_ptr<CheckingBuffer> fBuffer;
};

// Two threads write through the proxy while a third keeps replacing the
// active sink of `machine` (none: the process's pair, which threads without
// a machine share), which every thread makes active.
void writeWhileTheSinkIsReplaced(const std::shared_ptr<foundation::usm::VmContext>& machine) {
    constexpr int kWrites = 20000;
    foundation::usm::ScopedContext active(machine);
    Arrivals arrivals;
    std::vector<boost::shared_ptr<CheckingBuffer>> buffers;
    const auto fresh = [&] {
        buffers.push_back(boost::make_shared<CheckingBuffer>(arrivals));
        return boost::make_shared<CheckedSink>(buffers.back());
    };
    Peer::set(ovutil::io::OUTPUT_STREAM, fresh());
    const auto proxy = ovutil::io::ActiveCmdWinSinkProxy::getInstance(ovutil::io::OUTPUT_STREAM, {});
    std::atomic<int> writing{2};
    const auto writer = [&](char16_t mark) {
        foundation::usm::ScopedContext sameMachine(machine);
        for (int i = 0; i < kWrites; ++i) {
            const std::u16string line = std::u16string(1 + i % 7, mark) + u'\n';
            proxy->getUnicodeOutStreamBuffer()->sputn(line.data(),
                                                      static_cast<std::streamsize>(line.size()));
        }
        --writing;
    };
    std::thread replacer([&] {
        foundation::usm::ScopedContext sameMachine(machine);
        while (writing.load() > 0) {
            Peer::set(ovutil::io::OUTPUT_STREAM, fresh());  // the old one may end now
        }
    });
    std::thread a(writer, u'a');
    std::thread b(writer, u'b');
    a.join();
    b.join();
    replacer.join();
    Peer::set(ovutil::io::OUTPUT_STREAM, {});

    int seen[2] = {0, 0};
    for (const std::u16string& write : arrivals.writes) {
        ASSERT_FALSE(write.empty());
        const int who = write[0] == u'a' ? 0 : 1;
        EXPECT_EQ(write, std::u16string(1 + seen[who] % 7, write[0]) + u'\n');
        ++seen[who];
    }
    EXPECT_EQ(seen[0], kWrites);
    EXPECT_EQ(seen[1], kWrites);
    for (const auto& buffer : buffers) {
        EXPECT_FALSE(buffer->goneDuringWrite);
    }
}

}  // namespace

// Threads without a machine share the process's pair of active sinks.
TEST(SinkProxyThreads, WritesStayWholeWhileTheSinkIsReplaced) {
    writeWhileTheSinkIsReplaced(nullptr);
}

// Threads of one machine share its pair.
TEST(SinkProxyThreads, WritesOfOneMachineStayWholeWhileItsSinkIsReplaced) {
    writeWhileTheSinkIsReplaced(foundation::usm::VmContext::create());
}
