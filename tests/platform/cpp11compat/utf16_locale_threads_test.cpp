// The first numbers written into UTF-16 streams, and new streams taking the
// shared UTF-16 locale, on two threads at once.

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>

namespace {

// The threads share no data from the test itself, so only state inside the stream library can make
// them interfere. Every pass builds a new stream, which repeats the stream setup as well as the
// formatting.
TEST(Utf16LocaleThreads, FirstNumbersOnTwoThreads) {
    const auto write = [](std::uint64_t value, std::u16string expected) {
        for (int i = 0; i < 100; ++i) {
            foundation::core::io::uostringstream stream;
            stream << value << u'|' << -7;
            // A failed assertion returns from the lambda only, so that thread stops early and the
            // joins below still run.
            ASSERT_EQ(stream.str(), expected);
        }
    };
    std::thread a(write, 12, u"12|-7");
    std::thread b(write, 345, u"345|-7");
    a.join();
    b.join();
}

TEST(Utf16LocaleThreads, NewStreamsOnTwoThreads) {
    const auto write = [](int value, std::u16string expected) {
        for (int i = 0; i < 200; ++i) {
            std::basic_stringbuf<char16_t> text;
            {
                // The inner scope destroys the stream before the buffer it writes to is read and
                // goes away.
                foundation::core::io::uostream stream(&text);
                // The width applies to the next number only: 12 becomes two spaces and "12", while
                // the bar and 0.5 stay unpadded.
                stream << std::setw(4) << value << u'|' << 0.5;
            }
            ASSERT_EQ(text.str(), expected);
        }
    };
    std::thread a(write, 12, u"  12|0.5");
    std::thread b(write, -3, u"  -3|0.5");
    a.join();
    b.join();
}

}  // namespace
