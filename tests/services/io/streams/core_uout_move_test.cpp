// Moving uout and uerr: the stream moved to writes where the source wrote,
// through its own buffer, and the source is left without one.

#include <services/io/streams/uout.hpp>

#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include <ovm/ProcessSession.hpp>
#include <services/io/streams/OVStream.hpp>

#include "services/io/streams/core_support.hpp"

using namespace core_test;
using services::io::OVStream;
using services::io::uerr;
using services::io::uout;

namespace {

// Sends std::cout (std::cerr) into a string for the scope.
class CaptureStd {
  public:
    explicit CaptureStd(std::ostream& stream) : fStream(stream), fSaved(stream.rdbuf(&fText)) {}
    ~CaptureStd() { fStream.rdbuf(fSaved); }
    std::string text() const { return fText.str(); }

  private:
    std::ostream& fStream;
    std::stringbuf fText;
    std::streambuf* fSaved;
};

}  // namespace

TEST(CoreUoutMove, MovedStreamKeepsTheStandardStreamTarget) {
    ASSERT_FALSE(ovm::ProcessSession::session());
    CaptureStd out(std::cout);
    CaptureStd err(std::cerr);
    const char16_t smile[] = u"\U0001F600";
    {
        uout a;
        a << u"a ";
        a.put(smile[0]);  // the pending half moves with the stream
        uout b(std::move(a));
        b.put(smile[1]);
        a << u"lost";
        EXPECT_TRUE(a.bad());
        uerr e1;

        // A machine active now does not change where the moved streams write.
        testsupport::ActiveVm vm;
        uout c;
        c = std::move(b);
        c << u" c";
        uerr e2(std::move(e1));
        e2 << u"e2 ";
        uerr e3;
        e3 = std::move(e2);
        e3 << u"e3";
        EXPECT_TRUE(e1.bad());
        EXPECT_TRUE(e2.bad());
        EXPECT_FALSE(c.bad());
        EXPECT_FALSE(e3.bad());
    }
    EXPECT_EQ(out.text(), "a \xF0\x9F\x98\x80 c");
    EXPECT_EQ(err.text(), "e2 e3");
}

TEST(CoreUoutMove, MovedStreamKeepsTheSinkTarget) {
    onInterpreter([] {
        auto out = SpySink::make("out");
        auto err = SpySink::make("err");
        OVStream::OVOut().push(out);
        OVStream::OVErr().push(err);
        {
            uerr a;
            a << u"1";
            uerr b(std::move(a));
            b << u"2";
            uerr c;
            c = std::move(b);
            c << u"3";
            b << u"lost";
            EXPECT_TRUE(b.bad());
            // Moving to itself changes nothing.
            uerr& same = c;
            c = std::move(same);
            c << u"4";
        }
        {
            uout a;
            uout& same = a;
            a = std::move(same);
            a << u"x";
        }
        EXPECT_EQ(err->text(), u"1234");
        EXPECT_EQ(out->text(), u"x");
        OVStream::OVErr().pop();
        OVStream::OVOut().pop();
    });
}

TEST(CoreUoutMove, BufferGivenThroughRdbufFollowsTheMove) {
    onInterpreter([] {
        auto top = SpySink::make("top");
        OVStream::OVOut().push(top);
        RecordingBuffer other;
        uout a;
        a.rdbuf(&other);
        uout b(std::move(a));
        b << u"b";
        uout c;
        c = std::move(b);
        c << u"c";
        EXPECT_EQ(c.rdbuf(), &other);
        EXPECT_EQ(other.text, u"bc");
        EXPECT_EQ(top->text(), u"");
        OVStream::OVOut().pop();
    });
}
