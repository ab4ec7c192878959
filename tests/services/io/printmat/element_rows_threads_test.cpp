// A stop request or an interrupt made on another thread while a display
// writes its rows: the display ends on a whole line, the one it was
// writing, and the request is taken.

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/printmat/print_matrix.hpp>
#include <services/io/text/paging.hpp>
#include <ut/interrupt.hpp>

namespace {

using namespace services::io;

constexpr int kLinesBefore = 100;

// A UTF-16 buffer that counts the writes it takes, for another thread to
// watch, and holds the kLinesBefore-th until that thread made its request.
class CountingBuffer : public std::basic_stringbuf<char16_t> {
  public:
    std::atomic<int> writes{0};
    std::atomic<bool> requested{false};

  protected:
    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        const std::streamsize w = std::basic_stringbuf<char16_t>::xsputn(s, n);
        if (writes.fetch_add(1, std::memory_order_release) + 1 == kLinesBefore) {
            while (!requested.load(std::memory_order_acquire)) {
                std::this_thread::yield();
            }
        }
        return w;
    }
};

TEST(ElementRowsThreads, RequestFromAnotherThreadEndsOnAWholeLine) {
    constexpr std::size_t kRows = 200000;
    matrix::array_ptr a(oxCreateNumericMatrix(kRows, 1, oxDOUBLE_CLASS, oxREAL));
    double* data = static_cast<double*>(oxGetData(a.get()));
    for (std::size_t i = 0; i < kRows; ++i) {
        data[i] = 0.5;
    }
    const std::u16string line = u"    0.5000\n";
    struct Case {
        const char* name;
        std::function<void()> request;
        bool throws;
    };
    const Case cases[] = {
        {"stop", [] { setStopPrintingFlag(true); }, false},
        {"interrupt", [] { utSetInterruptPending(true); }, true},
    };
    for (const Case& c : cases) {
        CountingBuffer buffer;
        foundation::core::io::uostream out(&buffer);
        std::thread requester([&buffer, &c] {
            while (buffer.writes.load(std::memory_order_acquire) < kLinesBefore) {
                std::this_thread::yield();
            }
            c.request();
            buffer.requested.store(true, std::memory_order_release);
        });
        bool thrown = false;
        try {
            impl::ioPrintMatrix(out, nullptr, a.get(), PrintFormatShort, FormatSpacingCompact,
                                utGetInterruptState(), 80);
        } catch (const utInterruptException&) {
            thrown = true;
        }
        requester.join();
        EXPECT_EQ(thrown, c.throws) << c.name;
        const std::u16string text = buffer.str();
        // A stop leaves the spacing text (none when compact) after the rows.
        ASSERT_EQ(text.size() % line.size(), 0u) << c.name;
        const std::size_t lines = text.size() / line.size();
        // The request came during the write of that line: no row after it.
        EXPECT_EQ(lines, static_cast<std::size_t>(kLinesBefore)) << c.name;
        for (std::size_t i = 0; i < lines; ++i) {
            ASSERT_EQ(text.compare(i * line.size(), line.size(), line), 0) << c.name << " " << i;
        }
        // The request was taken, not left for the next display.
        EXPECT_FALSE(getStopPrintingFlag()) << c.name;
        EXPECT_FALSE(utIsInterruptPending()) << c.name;
    }
}

}  // namespace
