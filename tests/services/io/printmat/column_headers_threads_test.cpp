/*
 * Exercises column headers from two threads at once, first through the functions that build their
 * text and then through whole matrix displays. Each thread writes to its own slot or stream, so
 * the threads meet only in the input matrix and in state inside the library. Results are compared
 * after the joins, on the main thread.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/printmat/print_matrix.hpp>
#include <ut/interrupt.hpp>

#include "services/io/printmat/column_headers.hpp"

namespace {

using namespace services::io;

// The first headers are built on two threads at once; every text is whole.
TEST(ColumnHeadersThreads, FirstUseOnTwoThreads) {
    std::vector<std::thread> threads;
    // Sized before the threads start: each then assigns only its own element, and nothing
    // reallocates.
    std::vector<std::u16string> one(2), several(2);
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([t, &one, &several] {
            for (int i = 0; i < 200; ++i) {
                // Each round overwrites the last, so the checks see the text of i = 199, which is
                // column 200.
                one[t] = formatColumnHeader(i + 1);
                several[t] = formatColumnsHeader(1, i + 1);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(one[t], u"Column 200");
        EXPECT_EQ(several[t], u"Columns 1 through 200");
    }
}

// Two threads display wide matrices (blocks with headers) at once, each
// into its own stream, in the short, the long and the rational format.
TEST(ColumnHeadersThreads, DisplaysOnTwoThreads) {
    matrix::array_ptr a(oxCreateNumericMatrix(3, 20, oxDOUBLE_CLASS, oxREAL));
    double* data = static_cast<double*>(oxGetData(a.get()));
    for (std::size_t i = 0; i < 60; ++i) {
        // Odd elements gain a third, so the data are not all whole numbers: element 1 is 0.25 +
        // 0.333, about 0.583.
        data[i] = 0.25 * static_cast<double>(i) + (i % 2 == 0 ? 0 : 1.0 / 3);
    }
    struct Case {
        PrintFormat format;
        std::u16string firstLines;
    };
    // The first block holds three, one or two columns depending on the format, so each case has
    // its own header, singular for a lone column.
    const Case cases[] = {{PrintFormatShort, u"  Columns 1 through 3\n"},
                          {PrintFormatLong, u"  Column 1\n"},
                          {PrintFormatRational, u"  Columns 1 through 2\n"}};
    for (const Case& c : cases) {
        std::vector<std::u16string> texts(2);
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            // The captured references stay valid because the threads are joined within the same
            // pass of the loop.
            threads.emplace_back([t, &texts, &a, &c] {
                for (int i = 0; i < 20; ++i) {
                    // A new buffer each round, so the text kept is that of one display.
                    std::basic_stringbuf<char16_t> buffer;
                    foundation::core::io::uostream out(&buffer);
                    impl::ioPrintMatrix(out, nullptr, a.get(), c.format, FormatSpacingCompact,
                                        utGetInterruptState(), 40);
                    texts[t] = buffer.str();
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        // Equal texts could still be wrong in the same way, so the next check also pins how they
        // begin.
        EXPECT_EQ(texts[0], texts[1]);
        EXPECT_EQ(texts[0].substr(0, c.firstLines.size()), c.firstLines) << c.format;
    }
}

}  // namespace
