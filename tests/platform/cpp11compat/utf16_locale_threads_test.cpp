// The first numbers written into UTF-16 streams, on two threads at once.

#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>

namespace {

TEST(Utf16LocaleThreads, FirstNumbersOnTwoThreads) {
    const auto write = [](std::uint64_t value, std::u16string expected) {
        for (int i = 0; i < 100; ++i) {
            foundation::core::io::uostringstream stream;
            stream << value << u'|' << -7;
            ASSERT_EQ(stream.str(), expected);
        }
    };
    std::thread a(write, 12, u"12|-7");
    std::thread b(write, 345, u"345|-7");
    a.join();
    b.join();
}

}  // namespace
