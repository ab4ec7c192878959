// The header message ids and their English texts.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fl/i18n/MessageCatalog.hpp>

#include "services/io/printutil/print_header_errors.hpp"

namespace {

namespace msg = ORVANE::services::printmat;

TEST(PrintutilMessages, IdsCarryComponentKeyAndArgumentsInOrder) {
    const msg::Array id(u"2x3", u"int8");
    EXPECT_EQ(id.component(), "ORVANE:services:printmat");
    EXPECT_EQ(id.key(), "Array");
    // The size comes first and the class second; the message texts refer to arguments by place, so
    // swapping them would still format but read wrongly.
    EXPECT_EQ(id.args(), (std::vector<resource_core::MsgArg>{std::u16string(u"2x3"),
                                                             std::u16string(u"int8")}));
    // A scalar message carries the class alone, as its size is known; the vector message below
    // takes the size as well.
    EXPECT_EQ(msg::SparseNumericScalar(u"double").args().size(), 1u);
    EXPECT_EQ(msg::SparseNumericScalarNoHyperlink(u"double").args().size(), 1u);
    EXPECT_EQ(msg::SparseNumericRowVector(u"1x4", u"double").args().size(), 2u);
    // With both arguments empty, the two blanks that separate them from the last word remain.
    EXPECT_EQ(msg::getHeaderMessage<msg::Array>(std::u16string(), std::u16string()), u"  array");
    EXPECT_EQ(
        msg::getHeaderMessage<msg::RowVector>(std::u16string(u"1x5"), std::u16string(u"int8")),
        u"1x5 int8 row vector");
}

// Every key has an English text that formats with its arguments, and each
// twin reads as its key without the markup.
TEST(PrintutilMessages, EveryKeyHasAnEnglishText) {
    // Each key is paired with the number of arguments its text takes.
    const std::vector<std::pair<std::string, int>> keys = {
        {"OneNonzero", 1},     {"PluralNonzeros", 1}, {"Array", 2},      {"ColumnVector", 2},
        {"RowVector", 2},      {"Matrix", 2},         {"EmptyArray", 2}, {"EmptyColumnVector", 2},
        {"EmptyRowVector", 2}, {"EmptyMatrix", 2},
    };
    // Each name here stands for two keys, itself and the same name with NoHyperlink appended.
    const std::vector<std::pair<std::string, int>> twins = {
        {"EmptyComplexArray", 2},
        {"EmptyComplexColumnVector", 2},
        {"EmptyComplexRowVector", 2},
        {"EmptyComplexMatrix", 2},
        {"EmptySparseArray", 2},
        {"EmptySparseColumnVector", 2},
        {"EmptySparseRowVector", 2},
        {"EmptySparseMatrix", 2},
        {"EmptySparseComplexColumnVector", 2},
        {"EmptySparseComplexRowVector", 2},
        {"EmptySparseComplexMatrix", 2},
        {"SparseNumericScalar", 1},
        {"SparseNumericColumnVector", 2},
        {"SparseNumericRowVector", 2},
        {"SparseNumericMatrix", 2},
        {"SparseComplexScalar", 1},
        {"SparseComplexColumnVector", 2},
        {"SparseComplexRowVector", 2},
        {"SparseComplexMatrix", 2},
        {"SparseLogicalScalar", 1},
        {"SparseLogicalVector", 2},
    };
    const auto text = [](const std::string& key, int arity) {
        // Visible markers stand in for the arguments, so a text that drops one can be noticed.
        std::vector<resource_core::MsgArg> args{std::u16string(u"<S>")};
        if (arity == 2) {
            args.emplace_back(std::u16string(u"<C>"));
        }
        return fl::i18n::MessageCatalog::get_message(
            resource_core::BaseMsgID("ORVANE:services:printmat", key, args));
    };
    // Replaces each link around the two words by the bare word. The markup has to match exactly,
    // link target and style included; a link of another form would stay and fail the comparison
    // with the twin.
    const auto stripped = [](std::u16string t) {
        for (const char16_t* word : {u"sparse", u"complex"}) {
            const std::u16string w(word);
            const std::u16string a = u"<a href=\"orvane:helpPopup('" + w +
                                     u"')\" style=\"font-weight:bold\">" + w + u"</a>";
            // Ends because the word put in does not contain the markup searched for, so each pass
            // removes one link.
            for (std::size_t at; (at = t.find(a)) != std::u16string::npos;) {
                t.replace(at, a.size(), w);
            }
        }
        return t;
    };
    int count = 0;
    for (const auto& [key, arity] : keys) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(fl::i18n::MessageCatalog::has_message("ORVANE:services:printmat", key));
        const std::u16string t = text(key, arity);
        EXPECT_NE(t.find(u"<S>"), std::u16string::npos);
        // Checks both directions: the second marker must appear with two arguments and must not
        // with one.
        EXPECT_EQ(t.find(u"<C>") != std::u16string::npos, arity == 2);
        ++count;
    }
    for (const auto& [key, arity] : twins) {
        SCOPED_TRACE(key);
        const std::u16string linked = text(key, arity);
        const std::u16string plain = text(key + "NoHyperlink", arity);
        EXPECT_NE(linked.find(u"<a href="), std::u16string::npos);
        EXPECT_EQ(plain.find(u"<a href="), std::u16string::npos);
        // The twin may differ from the linked text in nothing but the markup, so a change of
        // wording has to be made in both.
        EXPECT_EQ(stripped(linked), plain);
        EXPECT_NE(plain.find(u"<S>"), std::u16string::npos);
        count += 2;
    }
    // Ten plain keys and 21 twins counted twice: 10 + 42 = 52. A key added to either list has to
    // be added to this number too.
    EXPECT_EQ(count, 52);
    // This message belongs to another component, ORVANE:format, and puts its argument between
    // quotation marks.
    EXPECT_EQ(fl::i18n::MessageCatalog::get_message(resource_core::BaseMsgID(
                  "ORVANE:format", "UnknownOption", {std::u16string(u"big")})),
              u"Unknown display format \"big\".");
}

}  // namespace
