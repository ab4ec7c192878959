#include <fl/i18n/MessageCatalog.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fl/i18n/convert.hpp>

namespace {

using fl::i18n::MessageCatalog;
using resource_core::BaseMsgID;
using resource_core::MsgArg;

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

TEST(MessageCatalog, FormatsNumbersWithoutGrouping) {
    const std::string c = "ORVANE:feature";
    const std::string k = "unknownFeature";
    EXPECT_EQ(message(c, k, {std::int64_t{-1234567}}), u"Unknown switch \"-1234567\".");
    EXPECT_EQ(message(c, k, {std::uint64_t{18446744073709551615ULL}}),
              u"Unknown switch \"18446744073709551615\".");
    EXPECT_EQ(message(c, k, {std::uint64_t{9223372036854775807ULL}}),
              u"Unknown switch \"9223372036854775807\".");
    EXPECT_EQ(message(c, k, {2.5}), u"Unknown switch \"2.5\".");
}

TEST(MessageCatalog, MissingAndExtraArguments) {
    // A missing argument leaves its placeholder; extra ones are ignored.
    EXPECT_EQ(message("ORVANE:feature", "unknownFeature"), u"Unknown switch \"{0}\".");
    EXPECT_EQ(message("ORVANE", "maxrhs", {std::string("unused")}), u"Too many input arguments.");
}

TEST(MessageCatalog, UnknownIdGivesTheIdItself) {
    EXPECT_EQ(message("ORVANE:nowhere", "noSuchKey", {std::string("arg")}),
              u"ORVANE:nowhere:noSuchKey");
    EXPECT_EQ(message("ORVANE:feature", "unknownfeature"), u"ORVANE:feature:unknownfeature");
    // The same full id split elsewhere is not the catalog's entry.
    EXPECT_EQ(message("ORVANE", "feature:unknownFeature"), u"ORVANE:feature:unknownFeature");
    EXPECT_EQ(message("", ""), u":");
}

TEST(MessageCatalog, HasMessage) {
    EXPECT_TRUE(MessageCatalog::has_message("ORVANE:feature", "duplicateFeature"));
    EXPECT_TRUE(MessageCatalog::has_message("ORVANE", "minrhs"));
    EXPECT_FALSE(MessageCatalog::has_message("ORVANE:feature", "DuplicateFeature"));
    EXPECT_FALSE(MessageCatalog::has_message("ORVANE", "feature:duplicateFeature"));
    EXPECT_FALSE(MessageCatalog::has_message("ORVANE:feature", ""));
    EXPECT_FALSE(MessageCatalog::has_message("", "minrhs"));
}

TEST(MessageCatalog, FirstUseFromManyThreads) {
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
        if (entry.path().filename() == "messages_en.txt" &&
            entry.path().parent_path().filename() == "resources") {
            files.push_back(entry.path());
        }
    }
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
            ++number;
            const std::size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos || line[first] == '#') {
                continue;
            }
            const std::size_t eq = line.find('=');
            ASSERT_NE(eq, std::string::npos) << "line " << number << ": " << line;
            std::string id = line.substr(first, eq - first);
            id.erase(id.find_last_not_of(" \t") + 1);
            const std::size_t colon = id.rfind(':');
            ASSERT_TRUE(colon != std::string::npos && colon > 0 && colon + 1 < id.size())
                << "line " << number << ": " << line;
            EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
            const std::string component = id.substr(0, colon);
            const std::string key = id.substr(colon + 1);
            EXPECT_TRUE(MessageCatalog::has_message(component, key)) << id;
            std::u16string text;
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

}  // namespace
