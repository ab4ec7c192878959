// Framed and wrapped printing of warnings and errors.

#include <foundation/core/io/uostream.hpp>
#include <services/io/text/wrapped_printing.hpp>

#include <sstream>
#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <services/feature_control.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <ut/interrupt.hpp>

#include "services/io/text/wrapped_printing_detail.hpp"
#include "support/errors.hpp"
#include "support/vm.hpp"

namespace {

using services::io::OVStream;
using services::io::OVStringSink;
using services::io::detail::wrapWarningsAndErrorsHandler;

// A machine whose output goes into a string sink.
class Captured {
  public:
    // The flag is set before the push, so nothing reaches the sink with the wrong setting. Push
    // and pop pair up, so captures must end in the reverse order of their start.
    explicit Captured(bool formatting) : fSink(boost::make_shared<OVStringSink>()) {
        fSink->setNeedsFormattingForDisplay(formatting);
        OVStream::OVOut().push(fSink);
    }
    ~Captured() { OVStream::OVOut().pop(); }
    std::u16string text() const { return fSink->getUnicodeString(); }

  private:
    // Members are built before the constructor body and destroyed after the destructor body, so
    // the machine is active for both the push and the pop.
    testsupport::ActiveVm fVm;
    boost::shared_ptr<OVStringSink> fSink;
};

void setWrapSwitch(double value) {
    matrix::array_ptr in(oxCreateDoubleScalar(value));
    oxArray* inputs[1] = {in.get()};
    wrapWarningsAndErrorsHandler(0, nullptr, 1, inputs);
}

// Chosen for a width of 20: "one two three four" has 18 units and " five" would make 23, while
// "five six seven eight" has exactly 20 and still fits.
const std::u16string kWords =
    u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen";

TEST(TextWrappedPrinting, PlainSinkGetsTextAndALineFeedWithoutMarkers) {
    Captured out(false);
    // The length of 8 is given because a plain literal would end at the NUL; the sink receives a
    // space in its place.
    ioPrintWrapped(std::u16string(u"warn\0ing", 8), ioPrintWrappedBraces, 10);
    // Ten units against a width of 4, yet the text stays on one line: a sink that needs no
    // formatting gets no wrapping either.
    ioPrintWrapped(u"error text", ioPrintWrappedBrackets, 4);
    EXPECT_EQ(out.text(), u"warn ing\nerror text\n");
}

TEST(TextWrappedPrinting, FramesAndWrapsWhileTheSwitchIsOn) {
    Captured out(true);
    ioPrintWrapped(kWords, ioPrintWrappedBrackets, 20);
    // A value that is neither braces nor brackets gets the line feed but no frame, even on a
    // formatting sink.
    ioPrintWrapped(u"other kind", static_cast<ioPrintWrappedType>(7), 20);
    EXPECT_EQ(out.text(),
              u"[\b"
              u"one two three four\nfive six seven eight\nnine ten eleven\ntwelve thirteen\n"
              u"fourteen"
              u"]\b \n"
              u"other kind\n");
}

TEST(TextWrappedPrinting, SwitchOffOrDisablorPrintsTheRawTextFramed) {
    Captured out(true);
    setWrapSwitch(0);
    ioPrintWrapped(kWords, ioPrintWrappedBraces, 20);
    EXPECT_EQ(out.text(), u"{\b" + kWords + u"}\b \n");
    setWrapSwitch(1);
    {
        // The disablor acts for its scope while the switch stays on, so the same call wraps again
        // after the block: at width 3 "a b c d" becomes "a b" and "c d".
        ioWarningWrappingDisablor off;
        ioPrintWrapped(u"a b c d", ioPrintWrappedBraces, 3);
    }
    ioPrintWrapped(u"a b c d", ioPrintWrappedBraces, 3);
    EXPECT_EQ(out.text(), u"{\b" + kWords + u"}\b \n{\ba b c d}\b \n{\ba b\nc d}\b \n");
}

TEST(TextWrappedPrinting, LongMessagesOfTheSecondKindGoOutInFrames) {
    Captured out(true);
    // 200 lines of 99 units and a line feed: 20000 units.
    std::u16string text;
    for (int i = 0; i < 200; ++i) {
        text += std::u16string(99, u'x') + u"\n";
    }
    text.pop_back();
    ioPrintWrapped(text, ioPrintWrappedBrackets, 200);
    const std::u16string printed = out.text();
    const std::u16string close = u"]\b \n";
    const std::u16string open = u"[\b";
    ASSERT_EQ(printed.substr(0, 2), open);
    std::size_t frames = 0;
    std::size_t from = 2;
    std::u16string joined;
    // Walks the output frame by frame: `from` stands just behind an opening marker, and the loop
    // ends when a closing marker is the last thing printed.
    for (;;) {
        const std::size_t end = printed.find(close, from);
        ASSERT_NE(end, std::u16string::npos);
        EXPECT_LE(end - from, 8192u);
        joined += printed.substr(from, end - from);
        ++frames;
        from = end + close.size();
        if (from == printed.size()) {
            break;
        }
        ASSERT_EQ(printed.substr(from, 2), open);
        from += 2;
        // The line feed at a cut is left out of both frames, so it is put back here before
        // comparing with the original text.
        joined += u"\n";
    }
    // 81 lines take 81 * 99 + 80 = 8099 units and an 82nd would make 8199, over 8192; 200 lines
    // therefore need three frames.
    EXPECT_EQ(frames, 3u);
    EXPECT_EQ(joined, text);
}

TEST(TextWrappedPrinting, ALongMessageWithoutLineEndsIsOneFrame) {
    Captured out(true);
    // Longer than 8192 units but without a line feed to cut at; the width of 100000 keeps wrapping
    // from adding one.
    const std::u16string text(9000, u'y');
    ioPrintWrapped(text, ioPrintWrappedBrackets, 100000);
    EXPECT_EQ(out.text(), u"[\b" + text + u"]\b \n");
}

TEST(TextWrappedPrinting, FirstKindIsNeverSplit) {
    Captured out(true);
    std::u16string text;
    for (int i = 0; i < 100; ++i) {
        text += std::u16string(99, u'z') + u"\n";
    }
    // 10000 units, over the 8192 at which bracketed text is split; the final line feed also stays
    // inside the braces.
    ioPrintWrapped(text, ioPrintWrappedBraces, 200);
    EXPECT_EQ(out.text(), u"{\b" + text + u"}\b \n");
}

TEST(TextWrappedPrinting, SwitchHandlerValues) {
    struct Case {
        oxArray* input;
        double after;
    };
    auto int8 = [](std::int8_t v) {
        oxArray* a = oxCreateNumericMatrix(1, 1, oxINT8_CLASS, oxREAL);
        static_cast<std::int8_t*>(oxGetData(a))[0] = v;
        return a;
    };
    // Nonzero switches on, for int8 as for double, and NaN counts as nonzero. The arrays are raw
    // pointers until the loop hands each to an array_ptr.
    const Case cases[] = {
        {oxCreateDoubleScalar(0), 0.0},
        {int8(5), 1.0},
        {oxCreateLogicalScalar(false), 0.0},
        {oxCreateDoubleScalar(std::numeric_limits<double>::quiet_NaN()), 1.0},
    };
    for (const Case& c : cases) {
        matrix::array_ptr in(c.input);
        oxArray* inputs[1] = {in.get()};
        oxArray* outputs[1] = {nullptr};
        wrapWarningsAndErrorsHandler(1, outputs, 1, inputs);
        matrix::array_ptr result(outputs[0]);
        EXPECT_EQ(oxGetScalar(result.get()), c.after);
    }
    oxArray* outputs[1] = {nullptr};
    // Without an input the handler just reports the state, here the 1 left by the NaN case.
    wrapWarningsAndErrorsHandler(1, outputs, 0, nullptr);
    matrix::array_ptr result(outputs[0]);
    EXPECT_EQ(oxGetScalar(result.get()), 1.0);
}

TEST(TextWrappedPrinting, SwitchHandlerRejections) {
    matrix::array_ptr column(oxCreateNumericMatrix(2, 1, oxDOUBLE_CLASS, oxREAL));
    matrix::array_ptr character(oxCreateString("a"));
    matrix::array_ptr complex(oxCreateNumericMatrix(1, 1, oxDOUBLE_CLASS, oxCOMPLEX));
    for (oxArray* bad : {column.get(), character.get(), complex.get()}) {
        oxArray* inputs[1] = {bad};
        EXPECT_THROW(wrapWarningsAndErrorsHandler(0, nullptr, 1, inputs), std::invalid_argument);
    }
    EXPECT_TRUE(services::io::detail::isWrapWarningsAndErrorsOn());
    oxArray* two[2] = {column.get(), column.get()};
    EXPECT_EQ(testsupport::errorIdOf([&] { wrapWarningsAndErrorsHandler(0, nullptr, 2, two); }),
              "ORVANE:maxrhs");
    // Two outputs are announced with a null array, so the count has to be checked before anything
    // is written through it.
    EXPECT_EQ(testsupport::errorIdOf([&] { wrapWarningsAndErrorsHandler(2, nullptr, 0, two); }),
              "ORVANE:maxlhs");
}

TEST(TextWrappedPrinting, SwitchIsRegisteredAtLoad) {
    ASSERT_TRUE(svIsFeatureRegistered("WrapWarningsAndErrors"));
    ASSERT_TRUE(svIsFeatureRegistered("warningEventsOnly"));
}

// Records the size of every write.
class SliceBuffer : public std::basic_streambuf<char16_t> {
  public:
    std::vector<std::streamsize> slices;

  protected:
    std::streamsize xsputn(const char16_t*, std::streamsize n) override {
        slices.push_back(n);
        return n;
    }
};

TEST(TextWrappedPrinting, ChunksOf8192UnitsWithAnInterruptCheckAfterEach) {
    SliceBuffer buffer;
    foundation::core::io::uostream out(&buffer);
    const std::u16string text(20000, u'q');
    auto interrupt = std::make_shared<InterruptStateData>();
    ioWriteTextInChunks(out, text, interrupt);
    EXPECT_EQ(buffer.slices, (std::vector<std::streamsize>{8192, 8192, 3616}));
    buffer.slices.clear();
    ioWriteTextInChunks(out, u"", interrupt);
    EXPECT_TRUE(buffer.slices.empty());
    // The check follows the write, so a pending interrupt still lets the first 8192 units out
    // before the exception.
    interrupt->pending = true;
    EXPECT_THROW(ioWriteTextInChunks(out, text, interrupt), utInterruptException);
    EXPECT_EQ(buffer.slices, (std::vector<std::streamsize>{8192}));
}

}  // namespace
