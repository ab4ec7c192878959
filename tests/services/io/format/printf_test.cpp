/*
 * Formats values through ostreamPrintf and compares the text and the returned count with literals.
 * Most cases go through one helper, which sends the same arguments to a narrow and a UTF-16
 * stream, checks that both agree and hands the narrow text back for the comparison. The other
 * cases use a stream directly to look at its width and fill, its flushing, the Boost.Format
 * exceptions for formats that do not match their values, and UTF-8 text on a UTF-16 stream.
 */
#include <cstdint>
#include <sstream>
#include <string>

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>

#include "services/io/format/ostream_printf.hpp"

namespace {

using foundation::core::io::uostringstream;
using services::io::ostreamPrintf;

// Each byte becomes one UTF-16 unit with no decoding, so the result is right for ASCII text only.
std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Both stream kinds receive the same characters and the same count.
template <class... V>
std::string both(const std::string& format, const V&... values) {
    std::ostringstream narrow;
    uostringstream wide;
    const int n = ostreamPrintf(format, narrow, values...);
    const int w = ostreamPrintf(format, wide, values...);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(n, w);
    EXPECT_EQ(static_cast<std::size_t>(n), narrow.str().size());
    EXPECT_EQ(wide.str(), widen(narrow.str()));
    return narrow.str();
}

TEST(OstreamPrintf, EveryArgumentList) {
    EXPECT_EQ(both("%10.4f", 3.14159265), "    3.1416");
    EXPECT_EQ(both("%10.4f", 2.5f), "    2.5000");
    // The "e+" is literal text between two conversions: 1.2345 fills eight places, then 3 is
    // padded with zeros to "003".
    EXPECT_EQ(both("%8.4fe+%03d", 1.2345, 3u), "  1.2345e+003");
    EXPECT_EQ(both("%8.4fe-%03d", 1.5f, 6u), "  1.5000e-006");
    EXPECT_EQ(both("%8.0f/%-6.0f", 355.0, 113.0), "     355/113   ");
    EXPECT_EQ(both("%6ld", 42L), "    42");
    EXPECT_EQ(both("%6lu", 42UL), "    42");
    EXPECT_EQ(both("%6hd", static_cast<short>(-5)), "    -5");
    EXPECT_EQ(both("%6hu", static_cast<unsigned short>(65535)), " 65535");
    EXPECT_EQ(both("%4d", static_cast<signed char>(-8)), "  -8");
    EXPECT_EQ(both("%4d", static_cast<unsigned char>(200)), " 200");
    EXPECT_EQ(both("%d", 7), "7");
    EXPECT_EQ(both("%u", 7u), "7");
    // The cast picks long long whatever type the platform gives INT64_MIN, so that the value
    // matches %lld.
    EXPECT_EQ(both("%lld", static_cast<long long>(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(both("%llu", static_cast<unsigned long long>(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(both("%d", true), "1");
    const char* text = "true";
    EXPECT_EQ(both("%8s", text), "    true");
    // "1.0e+03" has 7 characters and is padded to 9; with the literal blank before it, the line
    // starts with three blanks.
    EXPECT_EQ(both(" %9.1e *\n%s", 1000.0, text), "   1.0e+03 *\ntrue");
}

TEST(OstreamPrintf, StdStringValue) {
    std::ostringstream narrow;
    EXPECT_EQ(ostreamPrintf("[%s]", narrow, std::string("abc")), 5);
    EXPECT_EQ(narrow.str(), "[abc]");
}

TEST(OstreamPrintf, ExactlyAtTheBufferEdge) {
    // 1022 blanks and the digit make 1023 characters, which fill 1024 bytes with a terminating
    // null; the next width needs one byte more.
    EXPECT_EQ(both("%1023d", 5), std::string(1022, ' ') + "5");
    EXPECT_EQ(both("%1024d", 5), std::string(1023, ' ') + "5");
}

TEST(OstreamPrintf, EmptyFormatWritesNothing) {
    EXPECT_EQ(both("", 5.0), "");
}

TEST(OstreamPrintf, StreamStateIsLeftAlone) {
    std::ostringstream narrow;
    narrow.width(20);
    narrow.fill('*');
    // An ordinary insertion would pad to 20 with '*' and reset the width to 0, so both the text
    // and the width show whether the stream's own formatting was used.
    ostreamPrintf("%4ld", narrow, 7L);
    EXPECT_EQ(narrow.str(), "   7");
    EXPECT_EQ(narrow.width(), 20);
    EXPECT_EQ(narrow.fill(), '*');
}

TEST(OstreamPrintf, SecondPathErrorsReachTheCaller) {
    std::ostringstream narrow;
    // One conversion, two values: ignored on the first path...
    EXPECT_EQ(ostreamPrintf("%d", narrow, 1, 2), 1);
    // ...and an error on the second, with nothing written.
    narrow.str("");
    EXPECT_THROW(ostreamPrintf("%1100d", narrow, 1, 2), boost::io::too_many_args);
    EXPECT_EQ(narrow.str(), "");
    // The reverse mismatch: two conversions but a single value.
    EXPECT_THROW(ostreamPrintf("%1100d %d", narrow, 1.0), boost::io::too_few_args);
    EXPECT_EQ(narrow.str(), "");
    try {
        ostreamPrintf("%1100d %", narrow, 1);
        ADD_FAILURE() << "no error";
    } catch (const boost::io::bad_format_string& e) {
        EXPECT_STREQ(e.what(),
                     "attempting to use a printf-style format string not supported by "
                     "boost::format: \"%1100d %\"");
    }
    EXPECT_EQ(narrow.str(), "");
    std::basic_ostringstream<char16_t> wide;
    const char* text = "x";
    EXPECT_THROW(ostreamPrintf("%1100s %", wide, text), boost::io::format_error);
    EXPECT_EQ(wide.str(), u"");
}

TEST(OstreamPrintf, NotFlushed) {
    // This buffer has no put area and does not override overflow, so it accepts text through
    // xsputn only; a flush of the stream would arrive in sync.
    struct Counting : std::streambuf {
        int syncs = 0;
        std::string text;
        int sync() override {
            ++syncs;
            return 0;
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            text.append(s, n);
            return n;
        }
    } buffer;
    std::ostream out(&buffer);
    ostreamPrintf("%5.1f", out, 2.25);
    // 2.25 is exact in binary, so one decimal is a true tie, which goes to the even digit: 2.2.
    EXPECT_EQ(buffer.text, "  2.2");
    EXPECT_EQ(buffer.syncs, 0);
}

}  // namespace

namespace {

// Text values reach a UTF-16 stream as the same characters (UTF-8 decoded).
TEST(OstreamPrintf, TextValuesAreConvertedIntoUtf16) {
    foundation::core::io::uostringstream wide;
    const char* text = "d\xC3\xA9j\xC3\xA0 \xF0\x9F\x98\x80";
    // The count is in UTF-8 bytes: 1+2+1+2+1+4 for the text and 2 for the brackets make 13, while
    // the wide stream holds only 9 units.
    EXPECT_EQ(services::io::ostreamPrintf("[%s]", wide, text), 13);
    EXPECT_EQ(wide.str(), u"[d\u00e9j\u00e0 \U0001F600]");
}

}  // namespace
