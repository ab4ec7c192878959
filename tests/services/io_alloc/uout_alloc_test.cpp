// Writers make a uout (uerr) for every write, so making one must not touch
// the heap. This program counts the calling thread's allocations through a
// replaced global operator new (and so stays a program of its own).

#include <services/io/streams/uout.hpp>

#include <cstdlib>
#include <new>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <ovm/ProcessSession.hpp>
#include <ovutil/io/OVSink.hpp>
#include <services/io/streams/OVStream.hpp>

#include "support/counting_new.hpp"
#include "support/vm.hpp"

using testsupport::tAllocations;

namespace {

using services::io::OVStream;
using services::io::uerr;
using services::io::uout;

// A UTF-16 buffer that only counts what it is given: writing to it allocates
// nothing.
class CountingBuffer : public std::basic_streambuf<char16_t> {
  public:
    long long units = 0;

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            ++units;
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char16_t*, std::streamsize n) override {
        units += n;
        return n;
    }
};

class CountingSink : public ovutil::io::OVSink {
  public:
    explicit CountingSink(const boost::shared_ptr<CountingBuffer>& buffer) : OVSink(buffer) {}
    bool needsFormattingForDisplay() const override { return false; }
};

// Allocations on this thread while `body` runs.
template <class Body>
long long allocationsOf(Body&& body) {
    const long long before = tAllocations;
    body();
    return tAllocations - before;
}

void makeAndMoveStreams() {
    uout a;
    uerr e;
    uout b(std::move(a));
    a = std::move(b);
    uerr f(std::move(e));
    e = std::move(f);
}

}  // namespace

TEST(UoutAllocations, MakingAndMovingStreamsAllocatesNothing) {
    testsupport::ActiveVm vm;
    makeAndMoveStreams();  // first use makes the machine's streams
    EXPECT_EQ(allocationsOf(makeAndMoveStreams), 0);
}

TEST(UoutAllocations, WritingThroughAFreshStreamAllocatesNothing) {
    testsupport::ActiveVm vm;
    auto buffer = boost::make_shared<CountingBuffer>();
    auto sink = boost::make_shared<CountingSink>(buffer);
    OVStream::OVOut().push(sink);
    OVStream::OVErr().push(sink);
    const std::string line = std::string(79, 'x') + '\n';
    const std::u16string uline = std::u16string(79, u'x') + u'\n';
    auto writes = [&] {
        uout() << uline;
        uout().put(u'x');
        uout() << 42 << u' ' << 2.5;
        uerr() << uline;
        OVStream::OVOut() << line;
        OVStream::OVOut().put('x');
        OVStream::OVErr() << line;
    };
    writes();  // first use fills the locale's caches
    EXPECT_EQ(allocationsOf(writes), 0);
    EXPECT_EQ(buffer->units, 2 * (4 * 80 + 2 + 6));
    OVStream::OVErr().pop();
    OVStream::OVOut().pop();
}

TEST(UoutAllocations, StreamsToTheStandardStreamsAreMadeWithoutAllocating) {
    ASSERT_FALSE(ovm::ProcessSession::session());
    auto make = [] {
        uout a;
        uerr e;
        uout b(std::move(a));
    };
    make();
    EXPECT_EQ(allocationsOf(make), 0);
}
