/*
 * Checks printCommonScaleFactor against the exact UTF-16 text and the count it must return, then
 * checks that a rejected spacing raises an error before anything reaches the stream. The last test
 * wraps a MessageFormatIncorrect in an AnonymousInternalException and follows it through catch
 * clauses, text conversion, cloning and rethrowing.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>

#include "services/io/format/common_scale.hpp"

namespace {

using namespace services::io;
using foundation::core::io::uostringstream;

// The number is right-aligned in nine columns after a literal space: 1.0e+03 has seven characters,
// so three spaces lead it, while 1.0e+100 leaves two. The %s takes the spacing's ending, a second
// newline for loose and nothing for compact.
const std::string kFormat = " %9.1e *\n%s";

TEST(CommonScaleFactor, LinesForEachSpacing) {
    const struct {
        double factor;
        FormatSpacing spacing;
        std::u16string line;
    } cases[] = {
        {1000, FormatSpacingLoose, u"   1.0e+03 *\n\n"},
        {1000, FormatSpacingCompact, u"   1.0e+03 *\n"},
        {1e-5, FormatSpacingCompact, u"   1.0e-05 *\n"},
        {1e100, FormatSpacingLoose, u"  1.0e+100 *\n\n"},
    };
    for (const auto& c : cases) {
        uostringstream stream;
        EXPECT_EQ(printCommonScaleFactor(kFormat, stream, c.factor, c.spacing),
                  static_cast<int>(c.line.size()));
        EXPECT_EQ(stream.str(), c.line);
    }
}

TEST(CommonScaleFactor, BadSpacingWritesNothing) {
    uostringstream stream;
    try {
        printCommonScaleFactor(kFormat, stream, 1000, static_cast<FormatSpacing>(1));
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "services::io::FormatSpacing");
    }
    // Read after the catch, so text written before the throw would show here.
    EXPECT_EQ(stream.str(), u"");
}

TEST(MessageFormatError, CaughtAsEachOfItsBases) {
    using Error = foundation::core::except::detail::AnonymousInternalException<
        fl::i18n::MessageCatalog::MessageFormatIncorrect>;
    const fl::i18n::MessageCatalog::MessageFormatIncorrect cause;
    const std::string text = cause.what();
    try {
        throw Error(cause);
    } catch (const foundation::core::except::IInternalException& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
    try {
        throw Error(cause);
    } catch (const fl::i18n::MessageCatalog::MessageFormatIncorrect& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
    try {
        throw Error(cause);
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
    const Error error(cause);
    EXPECT_EQ(error.ToUstring(), std::u16string(text.begin(), text.end()));
    // The caller owns the clone, and rethrow must keep the full Error type through the base
    // pointer.
    std::unique_ptr<foundation::core::except::IException> copy(error.clone());
    EXPECT_THROW(copy->rethrow(), Error);
}

}  // namespace
