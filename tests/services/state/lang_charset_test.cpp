// The language code, the default character set and the switches
// "DefaultCharacterSet" and "Locale". The language default is chosen from
// the environment, so each case runs in its own process.

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <thread>

#include <boost/variant/get.hpp>

#include <fl/i18n/locale.hpp>
#include <ox/matrix.hpp>
#include <services/feature_control.hpp>
#include <services/io/streams/TextCapture.hpp>
#include <services/state/language.hpp>
#include <ut/message_context.hpp>
#include <ut/ut.hpp>

#include "support/errors.hpp"
#include "support/interpreter.hpp"
#include "support/vm.hpp"

using services::io::CapturedText;
using testsupport::onInterpreter;
using testsupport::ScopedEnv;

namespace {

// LC_ALL and LC_MESSAGES take precedence over LANG for messages, so both are given null here.
// Otherwise a value from the surrounding environment could decide the language.
struct LanguageEnv {
    explicit LanguageEnv(const char* lang)
        : all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", lang) {}
    ScopedEnv all, messages, lang;
};

// Gives null for a name that is not registered, so a test can check for the entry before calling
// it.
svFeatureBuiltin handler(const char* name) {
    svFeature* entry = svFindFeatureEntry(name);
    return entry ? entry->builtin : nullptr;
}

// Output 1 of a switch handler called with the given inputs.
struct Call {
    // Owns the output of the call and frees it with the object. The error identifier is empty when
    // the handler raised nothing.
    matrix::array_ptr output;
    std::string errorId;
};
// Takes over the input arrays and destroys them after the call, so callers pass fresh arrays and
// must not use them again. Two output slots exist so that a count of 2 can be tried.
Call callHandler(const char* name, int nlhs, std::vector<oxArray*> inputs) {
    Call call;
    oxArray* plhs[2] = {nullptr, nullptr};
    // The handler runs inside errorIdOf, which turns an error into text. The clean-up below is
    // therefore reached after a failed call as well.
    call.errorId = testsupport::errorIdOf(
        [&] { handler(name)(nlhs, plhs, static_cast<int>(inputs.size()), inputs.data()); });
    call.output.reset(plhs[0]);
    for (oxArray* input : inputs) {
        oxDestroyArray(input);
    }
    return call;
}

std::u16string text(const matrix::array_ptr& array) {
    // A missing output becomes a readable marker, so a comparison fails with a message instead of
    // reading through null.
    return array ? matrix::get_ustring(array.get()) : u"<none>";
}

}  // namespace

TEST(Language, JapaneseSystemGivesJaUntilSet) {
    LanguageEnv env("ja_JP.UTF-8");
    EXPECT_STREQ(svGetLanguage(), "ja");
    svSetLanguage("en");
    EXPECT_STREQ(svGetLanguage(), "en");
}

TEST(Language, OtherSystemsGiveEnAndEmptyChoosesAgain) {
    LanguageEnv english("de_DE.UTF-8");
    // A German system gives "en" and not "de": the language part of LANG is not simply copied.
    EXPECT_STREQ(svGetLanguage(), "en");
    svSetLanguage("fr");
    EXPECT_STREQ(svGetLanguage(), "fr");
    LanguageEnv japanese("ja_JP");
    EXPECT_STREQ(svGetLanguage(), "fr");  // kept until set again
    // Empty text drops the stored language, so the next query looks at the environment again and
    // finds ja_JP.
    svSetLanguage("");
    EXPECT_STREQ(svGetLanguage(), "ja");
    // Null drops the language too. LANG is changed only after this call and the query still
    // answers "en", so the choice is made when the language is asked for and not when it is reset.
    svSetLanguage(nullptr);
    LanguageEnv none(nullptr);
    EXPECT_STREQ(svGetLanguage(), "en");
}

TEST(Language, LongTextIsCutTo31Characters) {
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    svSetLanguage(forty.c_str());
    // The first 31 of the 40 characters are the 26 letters and the digits 0 to 4.
    EXPECT_EQ(std::string(svGetLanguage()), forty.substr(0, 31));
    // The source is the pointer the query returned, so it may be the very text being replaced. The
    // copy must cope with that and leave it unchanged.
    svSetLanguage(svGetLanguage());  // its own text
    EXPECT_EQ(std::string(svGetLanguage()), forty.substr(0, 31));
}

TEST(Language, SwitcherAlsoSwitchesTheUtilityMessages) {
    // The switch must work before the message context exists, and then it sets just the language
    // code.
    ioLanguageSwitcher("de");  // no message context yet
    EXPECT_STREQ(svGetLanguage(), "de");
    utMessageContext* context = utInitMessageContext();
    ioLanguageSwitcher("ja");
    EXPECT_STREQ(svGetLanguage(), "ja");
    EXPECT_EQ(utGetMessageLanguage(context), "ja");
}

TEST(DefaultCharacterSet, PlainSetterAndQueryArePerThread) {
    EXPECT_STREQ(svGetDefaultCharacterSet(), "UTF-8");
    // The alias is accepted, but the query gives the canonical name, ISO-8859-1.
    EXPECT_TRUE(svSetDefaultCharacterSetPlain("latin1"));
    EXPECT_STREQ(svGetDefaultCharacterSet(), "ISO-8859-1");
    EXPECT_FALSE(svSetDefaultCharacterSetPlain("no-such-set"));
    EXPECT_FALSE(svSetDefaultCharacterSetPlain(nullptr));
    EXPECT_STREQ(svGetDefaultCharacterSet(), "ISO-8859-1");
    std::string other;
    // The new thread starts from UTF-8 although this thread has changed its own set. Joining
    // before the comparison makes the string written there ready to read.
    std::thread([&] { other = svGetDefaultCharacterSet(); }).join();
    EXPECT_EQ(other, "UTF-8");
}

TEST(DefaultCharacterSet, SwitchReadsAndChanges) {
    onInterpreter([] {
        ASSERT_NE(handler("DefaultCharacterSet"), nullptr);
        // With zero outputs requested the name is still returned.
        EXPECT_EQ(text(callHandler("DefaultCharacterSet", 0, {}).output), u"UTF-8");
        CapturedText shown;
        Call changed;
        shown = services::io::captureTextOf(
            [&] { changed = callHandler("DefaultCharacterSet", 1, {oxCreateString("cp1252")}); });
        // The output is the old name, so a caller can keep it and restore it later. The new set
        // appears in the next query as windows-1252, the canonical form of cp1252.
        EXPECT_EQ(text(changed.output), u"UTF-8");  // the name before the change
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(text(callHandler("DefaultCharacterSet", 1, {}).output), u"windows-1252");
    });
}

TEST(DefaultCharacterSet, UnknownNameIsReportedAndChangesNothing) {
    onInterpreter([] {
        Call refused;
        const CapturedText shown = services::io::captureTextOf([&] {
            refused = callHandler("DefaultCharacterSet", 1, {oxCreateString("no-such-set")});
        });
        // An unknown name is not an error for the caller. It produces a line on the normal output
        // stream, and the old name is returned as usual.
        EXPECT_EQ(refused.errorId, "");
        EXPECT_EQ(text(refused.output), u"UTF-8");
        EXPECT_EQ(shown, (CapturedText{{ovutil::io::OUTPUT_STREAM,
                                        u"\"no-such-set\" is not a known character set; the "
                                        u"default character set is unchanged.\n"}}));
        // A name with a NUL in it is no character-set name either.
        const char16_t withNul[] = u"UTF-8\0x";
        // The length of 7 counts the five characters of UTF-8, the NUL and the x. Without it the
        // text would end at the NUL and turn into a valid name.
        matrix::array_ptr odd = matrix::create(std::u16string_view(withNul, 7));
        services::io::captureTextOf(
            [&] { refused = callHandler("DefaultCharacterSet", 1, {odd.release()}); });
        EXPECT_EQ(text(refused.output), u"UTF-8");
        EXPECT_STREQ(svGetDefaultCharacterSet(), "UTF-8");
    });
}

TEST(DefaultCharacterSet, NumberIsIgnoredAndCountsAreChecked) {
    const Call number = callHandler("DefaultCharacterSet", 1, {oxCreateDoubleScalar(1252)});
    // A numeric input is not read as a code page: the call answers like a plain query and the set
    // stays UTF-8.
    EXPECT_EQ(text(number.output), u"UTF-8");
    EXPECT_STREQ(svGetDefaultCharacterSet(), "UTF-8");
    EXPECT_EQ(callHandler("DefaultCharacterSet", 2, {}).errorId, "ORVANE:maxlhs");
    EXPECT_EQ(
        callHandler("DefaultCharacterSet", 1, {oxCreateString("a"), oxCreateString("b")}).errorId,
        "ORVANE:maxrhs");
    EXPECT_EQ(svIsFeatureEnabled("DefaultCharacterSet"), 0);
}

TEST(LocaleSwitch, ReportsTheGlobalLocale) {
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv ctype("LC_CTYPE", nullptr);
    // LC_NUMERIC differs from LANG on purpose. The report still gives C.UTF-8 for it, so the
    // categories all show the one locale taken from LANG.
    ScopedEnv numeric("LC_NUMERIC", "C");
    ScopedEnv time("LC_TIME", nullptr);
    ScopedEnv collate("LC_COLLATE", nullptr);
    ScopedEnv monetary("LC_MONETARY", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", "C.UTF-8");
    const Call report = callHandler("Locale", 1, {});
    ASSERT_EQ(report.errorId, "");
    ASSERT_NE(report.output, nullptr);
    const oxArray* s = report.output.get();
    ASSERT_TRUE(oxIsStruct(s));
    EXPECT_EQ(oxGetM(s), 1u);
    EXPECT_EQ(oxGetN(s), 1u);
    // Names and positions are both fixed: six categories, three encodings, then status and
    // warning. The loop below compares them by index.
    ASSERT_EQ(oxGetNumberOfFields(s), 11);
    const char* names[] = {"LC_CTYPE",    "LC_NUMERIC",  "LC_TIME",  "LC_COLLATE",
                           "LC_MONETARY", "LC_MESSAGES", "encoding", "terminalEncoding",
                           "jvmEncoding", "status",      "warning"};
    const std::u16string values[] = {
        u"C.UTF-8", u"C.UTF-8", u"C.UTF-8", u"C.UTF-8", u"C.UTF-8",
        u"C.UTF-8", u"UTF-8",   u"UTF-8",   u"UTF-8",   u"The locale is \"C.UTF-8\", from LANG.",
        u""};
    for (int f = 0; f < 11; ++f) {
        EXPECT_STREQ(oxGetFieldNameByNumber(s, f), names[f]);
        const oxArray* value = oxGetFieldByNumber(s, 0, f);
        ASSERT_NE(value, nullptr) << names[f];
        // The empty warning must also be a character array and not a missing field.
        EXPECT_TRUE(oxIsChar(value));
        EXPECT_EQ(matrix::get_ustring(value), values[f]) << names[f];
    }
}

TEST(LocaleSwitch, CountErrors) {
    EXPECT_EQ(callHandler("Locale", 1, {oxCreateDoubleScalar(1)}).errorId, "ORVANE:maxrhs");
    EXPECT_EQ(callHandler("Locale", 2, {}).errorId, "ORVANE:maxlhs");
    EXPECT_EQ(callHandler("Locale", 0, {}).errorId, "");
}

namespace {
// A locale whose encodings for a purpose are no text.
struct NumericEncodings : fl::i18n::KqLocale {
    using KqLocale::KqLocale;
    // The value is a number where text is expected, and the flag is ignored, so the lookup fails
    // for either purpose.
    property_value get_encoding(bool) const override { return std::int64_t{65001}; }
};
}  // namespace

TEST(LocaleSwitch, EncodingValueWithoutTextFailsAndLeavesTheRestUnfilled) {
    const std::string names[6] = {"a", "b", "c", "d", "e", "f"};
    fl::i18n::KqLocale::set_global(std::make_shared<NumericEncodings>(names, "UTF-8"));
    oxArray* plhs[1] = {nullptr};
    // The structure is placed in the output slot before its fields are filled, so it is still
    // there after the throw. The test must then free it, which the owning pointer below does.
    EXPECT_THROW(handler("Locale")(1, plhs, 0, nullptr), boost::bad_get);
    matrix::array_ptr partial(plhs[0]);
    ASSERT_NE(partial, nullptr);
    // Field 6, the general encoding, was filled before the failure, and so was field 0, where "a"
    // and UTF-8 were joined to "a.UTF-8". Field 7 is the first to need an encoding for a purpose
    // and stays null.
    EXPECT_EQ(matrix::get_ustring(oxGetFieldByNumber(partial.get(), 0, 6)), u"UTF-8");
    EXPECT_EQ(matrix::get_ustring(oxGetFieldByNumber(partial.get(), 0, 0)), u"a.UTF-8");
    EXPECT_EQ(oxGetFieldByNumber(partial.get(), 0, 7), nullptr);
    // Takes the test locale out of its global place, so that code running later in this process
    // does not meet its numeric encodings.
    fl::i18n::KqLocale::set_global(nullptr);
}
