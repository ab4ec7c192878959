// The numeric display interface: one format decision per array, element
// texts and printed data under it, the scale factor and the format name.

#include <foundation/core/io/uostream.hpp>
#include <services/io/display/numeric_display.hpp>

#include <complex>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <fl/i18n/MessageCatalog.hpp>
#include <foundation/core/except/Exception.hpp>
#include <services/io/settings/display_settings.hpp>
#include <settings/in_orvane/Settings.hpp>
#include <ut/interrupt.hpp>

#include "support/arrays.hpp"
#include "support/errors.hpp"
#include "support/vm.hpp"

namespace {

using matrix::array_ptr;
using services::io::PrintFormat;
using services::io::display::ioGetNumericDisplayFormat;
using services::io::display::ioGetNumericDisplayInterface;
using services::io::display::NumericDisplayInterface;
using testsupport::dense;
using testsupport::sparse;
using cd = std::complex<double>;

// Picks the overload that takes a format name; the interrupt test calls the one that takes a
// PrintFormat.
std::unique_ptr<NumericDisplayInterface> made(const oxArray* array, std::u16string name) {
    return ioGetNumericDisplayInterface(array, name);
}

// Each call uses a new buffer, so the result is the output of this print alone. The buffer is
// declared before the stream because the stream keeps a pointer to it and must be destroyed first.
std::u16string printed(NumericDisplayInterface& display, const oxArray* array) {
    std::basic_stringbuf<char16_t> buffer;
    foundation::core::io::uostream stream(&buffer);
    display.print(array, stream);
    return buffer.str();
}

TEST(DisplayNumeric, FormatNames) {
    // Small whole numbers leave the requested format in place, so the name that comes back shows
    // only how the name was read: case is ignored, "debug" means short, and the usual spelling is
    // returned.
    const array_ptr a = dense<double>({1, 2});
    EXPECT_EQ(made(a.get(), u"DeBuG")->getFormatName(), u"short");
    EXPECT_EQ(made(a.get(), u"LONGg")->getFormatName(), u"longG");
    EXPECT_EQ(ioGetNumericDisplayFormat(u"shorteng"), services::io::PrintFormatShortEng);
}

TEST(DisplayNumeric, EmptyNameTakesTheMachinesFormat) {
    auto root = settings::core::Settings::createRoot();
    settings::core::addFactoryTree(*root);
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, root);
    testsupport::ActiveVm vm;
    // Set while the machine is active and its settings root is installed. longE differs from the
    // short format the other tests ask for, so a fixed default of short would be noticed.
    SetPrtfmt(services::io::PrintFormatLongE);
    EXPECT_EQ(made(dense<double>({1, 2}).get(), u"")->getFormatName(), u"longE");
}

TEST(DisplayNumeric, UnknownNameIsAUserError) {
    const array_ptr a = dense<double>({1});
    EXPECT_EQ(testsupport::errorIdOf([&] { made(a.get(), u"big"); }),
              "ORVANE:format:UnknownOption");
    try {
        ioGetNumericDisplayFormat(u"big");
        // Reached only if the name was accepted; FAIL leaves the test at once, while ADD_FAILURE
        // in the loop below lets the remaining names be tried.
        FAIL();
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(fl::i18n::MessageCatalog::get_message(e.get_msg_id()),
                  u"Unknown display format \"big\".");
    }
    // Names beyond ASCII name no format either: the same user error.
    for (const std::u16string& name : {std::u16string(u"caf\u00E9"), std::u16string(u"\uFFFD"),
                                       std::u16string(u"short\u00A0"), std::u16string(1, 0xDCFF)}) {
        // The no-break space is not trimmed away, and the last name is a lone low surrogate, which
        // is not valid UTF-16. The message must still carry each name unit for unit, which a lossy
        // conversion on the way would break.
        try {
            ioGetNumericDisplayFormat(name);
            ADD_FAILURE() << "accepted";
        } catch (const foundation::core::except::IMsgIDException& e) {
            EXPECT_EQ(e.get_error_id(), "ORVANE:format:UnknownOption");
            EXPECT_EQ(fl::i18n::MessageCatalog::get_message(e.get_msg_id()),
                      u"Unknown display format \"" + name + u"\".");
        }
    }
}

TEST(DisplayNumeric, OneScaledElementSwitchesToTheExponentForm) {
    // With one element a common factor would gain nothing: 12345.678 carries its own exponent as
    // 1.2346e+04, and the scale factor stays 1.
    const array_ptr one = dense<double>({12345.678});
    const auto shortForm = made(one.get(), u"short");
    EXPECT_EQ(shortForm->getFormatName(), u"shortE");
    EXPECT_EQ(shortForm->getScaleFactor(), 1.0);
    EXPECT_EQ(shortForm->getDisplay(one.get(), 0), u"1.2346e+04");
    const auto longForm = made(one.get(), u"long");
    EXPECT_EQ(longForm->getFormatName(), u"longE");
    EXPECT_EQ(longForm->getScaleFactor(), 1.0);
}

TEST(DisplayNumeric, SeveralElementsShareTheScale) {
    // The largest element sets the factor for all: 12345.678 / 10000 is shown as 1.2346, and 1 /
    // 10000 as 0.0001.
    const array_ptr a = dense<double>({12345.678, 1});
    const auto d = made(a.get(), u"short");
    EXPECT_EQ(d->getFormatName(), u"short");
    EXPECT_EQ(d->getScaleFactor(), 10000.0);
    EXPECT_EQ(d->getDisplay(a.get(), 0), u"1.2346");
    EXPECT_EQ(d->getDisplay(a.get(), 1), u"0.0001");
    // Each element is right-aligned in 10 columns. The factor itself is not printed, so a caller
    // has to fetch it with getScaleFactor to show the true magnitudes.
    EXPECT_EQ(printed(*d, a.get()), u"    1.2346    0.0001\n");
    EXPECT_FALSE(d->isComplex());
}

TEST(DisplayNumeric, IntegerAndLogicalArraysAreNeverScaled) {
    EXPECT_EQ(made(dense<std::int32_t>({100000, 1}).get(), u"short")->getScaleFactor(), 1.0);
    EXPECT_EQ(made(dense<bool>({true, false}).get(), u"short")->getScaleFactor(), 1.0);
    // The same kind of value that is scaled under short keeps a factor of 1 here, because in
    // shortE every element has its own exponent.
    EXPECT_EQ(made(dense<double>({100000.5, 1}).get(), u"shortE")->getScaleFactor(), 1.0);
}

TEST(DisplayNumeric, ComplexElements) {
    const array_ptr a = dense<cd>({cd(1, -2), cd(3, 4)});
    const auto d = made(a.get(), u"short");
    EXPECT_TRUE(d->isComplex());
    // The sign of the imaginary part becomes the operator between the parts, so -2 is written as "
    // - 2.0000i" and not as "+ -2".
    EXPECT_EQ(d->getDisplay(a.get(), 0), u"1.0000 - 2.0000i");
    EXPECT_FALSE(made(dense<double>({1, 2}).get(), u"rational")->isComplex());
}

// For a sparse array the index is not used: even 99, far beyond the 4 elements, gives the whole
// printed text. A dense array raises an error in that case.
TEST(DisplayNumeric, SparseGivesThePrintedDataForEveryIndex) {
    const array_ptr a = sparse<double>(2, 2, {{0, 0, 1.0}, {1, 1, 2.0}});
    const auto d = made(a.get(), u"short");
    const std::u16string all = printed(*d, a.get());
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(d->getDisplay(a.get(), 0), all);
    EXPECT_EQ(d->getDisplay(a.get(), 3), all);
    EXPECT_EQ(d->getDisplay(a.get(), 99), all);
}

TEST(DisplayNumeric, IndexBeyondTheElementsIsAUserError) {
    // Indices count from zero, so with two elements 2 is the first one refused.
    const array_ptr a = dense<double>({1, 2});
    const auto d = made(a.get(), u"short");
    EXPECT_EQ(testsupport::errorIdOf([&] { d->getDisplay(a.get(), 2); }),
              "ORVANE:services:printmat:ElementIndexOutOfRange");
}

TEST(DisplayNumeric, ArraysThatAreNotNumericAreRefused) {
    EXPECT_THROW(made(matrix::create(u"ab").get(), u"short"), std::invalid_argument);
    EXPECT_THROW(made(matrix::from_orvane(oxCreateCellMatrix(1, 1)).get(), u"short"),
                 std::invalid_argument);
    // The refusal names the decision's operation object.
    try {
        // The same call is checked for throwing above; this one only reads the message.
        made(matrix::create(u"ab").get(), u"short");
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(),
                     "services::io::display::ComputeFormatTypeAndScale does not accept arrays of "
                     "class char.");
    }
}

TEST(DisplayNumeric, KeepsItsOwnCopyOfTheInterruptState) {
    const array_ptr a = dense<double>({1, 2});
    // Made from a temporary pointer: the object must not refer to it.
    auto d = ioGetNumericDisplayInterface(a.get(), services::io::PrintFormatShort,
                                          std::make_shared<InterruptStateData>());
    // Whole numbers take no decimals and 6 columns each. Printing works after the caller's only
    // pointer is gone, so the object keeps the state alive itself.
    EXPECT_EQ(printed(*d, a.get()), u"     1     2\n");
    auto state = std::make_shared<InterruptStateData>();
    auto interrupted = ioGetNumericDisplayInterface(a.get(), services::io::PrintFormatShort, state);
    // Set after the object was made, and the print still sees it: what is copied is the pointer,
    // while the state behind it stays shared with the caller.
    state->pending = true;
    EXPECT_THROW(printed(*interrupted, a.get()), Dunmarrow::System::InterruptException);
}

}  // namespace
