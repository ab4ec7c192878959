/*
 * Checks the text that MessageCatalog gives for a message id and its arguments, from fixed texts
 * up to a comparison with ICU's own formatting. Cases that look at one text go through message(),
 * which packs component, key and arguments into a BaseMsgID. One case walks the message files in
 * the source tree and uses them as the list of ids the catalog must know. The last case registers
 * a resource of its own and only then reads it back by id. The catalog is reached through static
 * functions, so cases run in one process share its contents.
 */
#include <fl/i18n/MessageCatalog.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>

#include <fl/i18n/convert.hpp>

namespace {

using fl::i18n::MessageCatalog;
using resource_core::BaseMsgID;
using resource_core::MsgArg;

// Without arguments the placeholders of a pattern stay unfilled, which MissingAndExtraArguments
// relies on. The arguments are taken by value and moved on into the id.
std::u16string message(const std::string& component, const std::string& key,
                       std::vector<MsgArg> args = {}) {
    return MessageCatalog::get_message(BaseMsgID(component, key, std::move(args)));
}

TEST(MessageCatalog, FixedTexts) {
    EXPECT_EQ(message("ORVANE:string", "MustBeStringScalarOrCharacterVector"),
              u"Argument must be a string scalar or a character vector.");
    EXPECT_EQ(message("ORVANE", "maxlhs"), u"Too many output arguments.");
    EXPECT_EQ(message("ORVANE", "maxrhs"), u"Too many input arguments.");
    EXPECT_EQ(message("ORVANE", "minrhs"), u"Not enough input arguments.");
}

TEST(MessageCatalog, FormatsNarrowAndUtf16Arguments) {
    // U+1F600 lies outside the basic plane and takes two UTF-16 units, so this also shows that a
    // surrogate pair comes through whole.
    EXPECT_EQ(
        message("ORVANE:feature", "unknownFeature", {std::u16string(u"na\u00efve\U0001F600")}),
        u"Unknown switch \"na\u00efve\U0001F600\".");
    EXPECT_EQ(message("ORVANE:feature", "duplicateFeature", {std::string("na\xC3\xAFve")}),
              u"A switch named \"na\u00efve\" is already registered.");
    // Ill-formed narrow text still gives a message.
    EXPECT_EQ(message("ORVANE:feature", "unknownFeature", {std::string("x\xFF")}),
              u"Unknown switch \"x\uFFFD\".");
    // Pattern syntax inside an argument is text, not pattern.
    EXPECT_EQ(message("ORVANE:feature", "unknownFeature", {std::string("{1}'q'")}),
              u"Unknown switch \"{1}'q'\".");
}

// ICU's usual English number format would put separators in, as in -1,234,567. Numbers in messages
// must come out as plain digits.
TEST(MessageCatalog, FormatsNumbersWithoutGrouping) {
    const std::string c = "ORVANE:feature";
    const std::string k = "unknownFeature";
    EXPECT_EQ(message(c, k, {std::int64_t{-1234567}}), u"Unknown switch \"-1234567\".");
    // The greatest 64-bit unsigned value, 2^64 - 1. It does not fit a signed 64-bit integer, where
    // the same bits read as -1, so it needs a path of its own.
    EXPECT_EQ(message(c, k, {std::uint64_t{18446744073709551615ULL}}),
              u"Unknown switch \"18446744073709551615\".");
    // The greatest value that still fits a signed 64-bit integer. Passing it through a double
    // would round it to 9223372036854775808.
    EXPECT_EQ(message(c, k, {std::uint64_t{9223372036854775807ULL}}),
              u"Unknown switch \"9223372036854775807\".");
    EXPECT_EQ(message(c, k, {2.5}), u"Unknown switch \"2.5\".");
}

TEST(MessageCatalog, MissingAndExtraArguments) {
    // A missing argument leaves its placeholder; extra ones are ignored.
    EXPECT_EQ(message("ORVANE:feature", "unknownFeature"), u"Unknown switch \"{0}\".");
    EXPECT_EQ(message("ORVANE", "maxrhs", {std::string("unused")}), u"Too many input arguments.");
}

// A lookup that fails does not throw: the result is the component, a colon and the key, with the
// arguments left out. Two empty parts therefore give just ":". Keys are case-sensitive, so
// "unknownfeature" counts as unknown.
TEST(MessageCatalog, UnknownIdGivesTheIdItself) {
    EXPECT_EQ(message("ORVANE:nowhere", "noSuchKey", {std::string("arg")}),
              u"ORVANE:nowhere:noSuchKey");
    EXPECT_EQ(message("ORVANE:feature", "unknownfeature"), u"ORVANE:feature:unknownfeature");
    // The same full id split elsewhere is not the catalog's entry.
    EXPECT_EQ(message("ORVANE", "feature:unknownFeature"), u"ORVANE:feature:unknownFeature");
    EXPECT_EQ(message("", ""), u":");
}

// The lookup needs both parts to match exactly, including case and the place where the id is
// split. An empty component or key finds nothing, even when the other part exists.
TEST(MessageCatalog, HasMessage) {
    EXPECT_TRUE(MessageCatalog::has_message("ORVANE:feature", "duplicateFeature"));
    EXPECT_TRUE(MessageCatalog::has_message("ORVANE", "minrhs"));
    EXPECT_FALSE(MessageCatalog::has_message("ORVANE:feature", "DuplicateFeature"));
    EXPECT_FALSE(MessageCatalog::has_message("ORVANE", "feature:duplicateFeature"));
    EXPECT_FALSE(MessageCatalog::has_message("ORVANE:feature", ""));
    EXPECT_FALSE(MessageCatalog::has_message("", "minrhs"));
}

TEST(MessageCatalog, FirstUseFromManyThreads) {
    // Sized before the threads start, so that no element moves while they run. Each thread writes
    // only its own element, and the results are read after all the joins, so no lock is needed.
    std::vector<std::u16string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] { results[i] = message("ORVANE", "minrhs"); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::u16string& r : results) {
        EXPECT_EQ(r, u"Not enough input arguments.");
    }
}

// Every line of the resource file is well-formed, its id unique and known to
// the catalog, and its text a pattern ICU accepts.
// Every resource file: the platform's and each area's of the library. Ids
// are unique across all of them, and every one is in the catalog.
TEST(MessageCatalog, ResourceFileIsConsistent) {
    const std::filesystem::path root = KQ_SOURCE_ROOT;
    std::vector<std::filesystem::path> files = {root / "platform/i18n/resources/messages_en.txt"};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "services")) {
        // Only files with this name lying directly in a directory called "resources" count; a
        // messages_en.txt elsewhere under services is passed over.
        if (entry.path().filename() == "messages_en.txt" &&
            entry.path().parent_path().filename() == "resources") {
            files.push_back(entry.path());
        }
    }
    // Ids that must turn up in the files themselves. They are checked after the walk, so a scan
    // that finds too little fails instead of passing with nothing to check.
    const std::string seeded[] = {
        "ORVANE:feature:duplicateFeature",
        "ORVANE:feature:failedToAddFeature",
        "ORVANE:feature:unknownFeature",
        "ORVANE:feature:FeatureCallCount",
        "ORVANE:legacy_two_part:p64bitsize",
        "ORVANE:string:MustBeStringScalarOrCharacterVector",
        "ORVANE:string:MissingNotSupported",
        "ORVANE:maxlhs",
        "ORVANE:maxrhs",
        "ORVANE:minrhs",
    };
    // Declared outside the file loop, so an id repeated in another file is caught as well as one
    // repeated in the same file.
    std::set<std::string> ids;
    // Text for plain and "select" arguments, numbers for typed numeric ones.
    const std::vector<MsgArg> texts(10, MsgArg(std::string("x")));
    const std::vector<MsgArg> numbers(10, MsgArg(1.0));
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            // Counts blank and comment lines too, so that the number in a failure message is the
            // real line in the file.
            ++number;
            // The carriage return is in the set so that an empty line with a Windows line ending
            // is still taken as blank.
            const std::size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos || line[first] == '#') {
                continue;
            }
            // The first equals sign ends the id, so the text after it may contain more of them.
            const std::size_t eq = line.find('=');
            ASSERT_NE(eq, std::string::npos) << "line " << number << ": " << line;
            std::string id = line.substr(first, eq - first);
            // Cuts the blanks between the id and the equals sign: "ORVANE:maxlhs " becomes
            // "ORVANE:maxlhs". If nothing stands before the sign, the search gives npos, npos + 1
            // wraps to 0 and the id becomes empty, which the colon check below then refuses.
            id.erase(id.find_last_not_of(" \t") + 1);
            // The last colon divides component from key, so "ORVANE:feature:unknownFeature" gives
            // "ORVANE:feature" and "unknownFeature". The catalog does not find an id split
            // anywhere else. The check also demands that neither part is empty.
            const std::size_t colon = id.rfind(':');
            ASSERT_TRUE(colon != std::string::npos && colon > 0 && colon + 1 < id.size())
                << "line " << number << ": " << line;
            EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
            const std::string component = id.substr(0, colon);
            const std::string key = id.substr(colon + 1);
            EXPECT_TRUE(MessageCatalog::has_message(component, key)) << id;
            std::u16string text;
            // Ten text arguments are tried first. A pattern with a typed numeric placeholder
            // refuses text, so the same id gets a second try with numbers, and only a second
            // exception is a failure. In that case the text stays empty and the check below fails
            // too.
            try {
                text = MessageCatalog::get_message(BaseMsgID(component, key, texts));
            } catch (const MessageCatalog::MessageFormatIncorrect&) {
                EXPECT_NO_THROW(text =
                                    MessageCatalog::get_message(BaseMsgID(component, key, numbers)))
                    << id;
            }
            EXPECT_FALSE(text.empty()) << id;
        }
    }
    for (const std::string& id : seeded) {
        EXPECT_EQ(ids.count(id), 1U) << id;
    }
}

// Patterns of literal text and plain arguments are placed without ICU; every
// pattern gives ICU's own text all the same, whatever its arguments.
TEST(MessageCatalog, TextsAreIcusForEveryPatternAndArgument) {
    // Besides plain placeholders these cover repeated and two-digit indexes, a doubled apostrophe,
    // a quoted placeholder, blanks inside the braces, a typed argument, text outside ASCII and an
    // empty pattern. The index in this table becomes the key, so "no arguments" is p3.
    const char16_t* patterns[] = {
        u"{0} {1} matrix",        u"({0} nonzeros)",    u"{1} before {0}",
        u"no arguments",          u"{0}{0}{10}",        u"it''s {0}",
        u"'{0}' quoted",          u"{ 0 } spaced",
        u"{0,number} typed",      u"# {0} # and }",     u"{0} of {1} of {2}",
        u"{0} caf\u00e9 \u00d7 {1}", u"",
    };
    // The lists are shorter than some patterns need and longer than others, and one holds pattern
    // syntax as text. The conversion to ICU values below knows UTF-16 text, narrow text and
    // std::int64_t; any other kind added here would make std::get throw.
    const std::vector<std::vector<MsgArg>> argumentLists = {
        {},
        {MsgArg(std::u16string(u"2x3")), MsgArg(std::u16string(u"int32"))},
        {MsgArg(std::u16string(u"{1}")), MsgArg(std::u16string(u"it's"))},
        {MsgArg(std::string("narrow")), MsgArg(std::u16string(u"\u00e9"))},
        {MsgArg(std::int64_t{12345}), MsgArg(std::u16string(u"x"))},
        {MsgArg(std::u16string(u"a")), MsgArg(std::u16string(u"b")),
         MsgArg(std::u16string(u"c"))},
    };
    // Builds one resource in the same form as the message files, one line per pattern, such as
    // "test:plain:p3 = no arguments".
    std::string file;
    for (std::size_t i = 0; i < std::size(patterns); ++i) {
        file += "test:plain:p" + std::to_string(i) + " = " +
                fl::i18n::to_string(std::u16string(patterns[i])) + "\n";
    }
    ASSERT_TRUE(MessageCatalog::add_resource(
        "test/plain", reinterpret_cast<const unsigned char*>(file.data()), file.size()));
    for (std::size_t i = 0; i < std::size(patterns); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        // The locale matters for the number argument: 12345 has to come out as 12345, while en_US
        // would give 12,345.
        const icu::MessageFormat icu(icu::UnicodeString(patterns[i]), icu::Locale("en_US_POSIX"),
                                     status);
        ASSERT_FALSE(U_FAILURE(status)) << i;
        for (const std::vector<MsgArg>& args : argumentLists) {
            std::vector<icu::Formattable> values;
            for (const MsgArg& a : args) {
                if (const auto* t = std::get_if<std::u16string>(&a)) {
                    values.emplace_back(icu::UnicodeString(t->data(), int32_t(t->size())));
                } else if (const auto* n = std::get_if<std::string>(&a)) {
                    values.emplace_back(icu::UnicodeString::fromUTF8(*n));
                } else {
                    values.emplace_back(static_cast<int64_t>(std::get<std::int64_t>(a)));
                }
            }
            icu::UnicodeString expected;
            icu::FieldPosition position;
            // ICU functions do nothing when they are handed a status that already holds a failure,
            // so an error from the previous argument list must not carry over.
            status = U_ZERO_ERROR;
            icu.format(values.data(), int32_t(values.size()), expected, position, status);
            // Where ICU refuses the arguments, the catalog must refuse them too. This happens when
            // "{0,number} typed" (p8) gets text for its number.
            if (U_FAILURE(status)) {
                EXPECT_THROW(message("test:plain", "p" + std::to_string(i), args),
                             MessageCatalog::MessageFormatIncorrect)
                    << i;
                continue;
            }
            const std::u16string text = message("test:plain", "p" + std::to_string(i), args);
            // The length is passed because the buffer of a UnicodeString need not end in a null
            // character.
            EXPECT_EQ(text, std::u16string(expected.getBuffer(), std::size_t(expected.length())))
                << "pattern " << i << ", " << args.size() << " arguments";
        }
    }
}

}  // namespace
