// The compact displays, the contained-data run, the numeric display objects
// and the text wrappers used from two threads at once, from the first use of
// the process-wide ellipsis on.

#include <string>
#include <thread>
#include <vector>

#include <foundation/core/io/uostream.hpp>
#include <gtest/gtest.h>

#include <ox/matrix.hpp>
#include <services/io/display/compact_display.hpp>
#include <services/io/display/contained_numeric_data.hpp>
#include <services/io/display/numeric_display.hpp>
#include <services/io/display/unicode_string_wrapper.hpp>
#include <services/state/java.hpp>
#include <ut/interrupt.hpp>

#include "support/arrays.hpp"

namespace {

TEST(DisplayThreads, CompactTextsOnTwoThreads) {
    // The Java state is set before the second thread exists. The ellipsis itself is not requested
    // here, so its first use falls inside run, where both threads may reach it together.
    svJavaSetSupport(JOI_None);
    const matrix::array_ptr sevens = testsupport::dense<double>(std::vector<double>(100, 7.0));
    const matrix::array_ptr sparseRow = testsupport::sparse<double>(1, 1000, {{0, 1, 2.5}});
    // The two arrays are shared and only read. Contract, buffer, stream, display object and
    // wrapper are made anew inside run, so the threads share no writable object of the test's own.
    const auto run = [&](std::vector<std::u16string>& seen) {
        services::io::ContainerDisplayContract contract;
        contract.elementSeparatorWidth = 1.0;
        const io::DisplayContract cut{false, u"", u"", false, true};
        for (int i = 0; i < 200; ++i) {
            const auto a = services::io::impl::ioTryToWriteVectorHelper(sevens.get(), 30, contract);
            const auto s =
                services::io::impl::ioTryToWriteVectorHelper(sparseRow.get(), 30, contract);
            std::basic_stringbuf<char16_t> buffer;
            foundation::core::io::uostream stream(&buffer);
            services::io::display::sparseTypeDispatchUsingPrintContainedNumericData(
                stream, sevens.get(), 1000, services::io::PrintFormatShort, true);
            const auto display = services::io::display::ioGetNumericDisplayInterface(
                sevens.get(), services::io::PrintFormatShort, utGetInterruptState());
            io::UnicodeStringWrapperWithoutDesktop text(u"ab\ncd", cut, false);
            // All five results are joined into one string, so a single comparison per round
            // catches a disturbance in any of them. Of the long run of sevens only the first three
            // characters are kept.
            seen.push_back(a.displayText + a.sizeText + u"|" + s.displayText + u"|" +
                           buffer.str().substr(0, 3) + u"|" +
                           display->getDisplay(sevens.get(), 99) + u"|" +
                           text.writeStringInStruct(80).first);
        }
    };
    std::vector<std::u16string> first, second;
    // Each thread appends to its own vector, and second is read only after the join.
    std::thread other([&] { run(second); });
    run(first);
    other.join();
    // The sparse part keeps "0 2.5000", which takes 8; the ellipsis, the size text and its
    // separator add 21, so it fits 30 at 29. The last part shows the text cut at its line break.
    const std::u16string expected = u"7 7 7 7 7 ... 1x100 double|0 2.5000 ... |7,7|7|ab...";
    for (const auto* seen : {&first, &second}) {
        // The count is asserted first, because the loop below would pass on an empty vector.
        ASSERT_EQ(seen->size(), 200u);
        for (const std::u16string& s : *seen) {
            EXPECT_EQ(s, expected);
        }
    }
}

}  // namespace
