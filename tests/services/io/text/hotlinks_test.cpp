// Help hyperlinks, markup found and stripped, and the display traits.

#include <services/io/text/hotlinks.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <services/io/text/wrap.hpp>

#include <string>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <foundation/feature/IFeature.hpp>
#include <services/state/java.hpp>
#include <ut/hotlinks.hpp>

#include "services/io/text/hotlinks_detail.hpp"
#include "support/errors.hpp"
#include "support/sink_proxy_peer.hpp"
#include "support/vm.hpp"

namespace {

using services::io::detail::HotlinkSegments;

// Checks the building of help links, the finding and stripping of link and strong markup, and the
// choice of desktop, hyperlink and ellipsis traits. The results hang on state outside the calls:
// the hyperlink switch, an active machine with its output sink, the Java support level and the
// webui feature. A test therefore sets up what it needs before it asks, with HotLinksOn and
// ActiveVm holding their part for a scope. The link tests read a built link back through hrefOf
// and helpPopupArgument, and the last test compares two finders on generated text.
std::u16string spanText(const services::io::detail::TextSpan& span) {
    return std::u16string(span.data, span.length);
}

// Holds the hyperlink switch on for a scope. The destructor sets it to false, not to its earlier
// value, so a nested instance would switch links off for the outer one too.
class HotLinksOn {
  public:
    HotLinksOn() { utSetHotLinks(true); }
    ~HotLinksOn() { utSetHotLinks(false); }
};

TEST(TextHotlinks, HelpLinkWhilePrintedAndAMachineIsActive) {
    testsupport::ActiveVm vm;
    HotLinksOn on;
    // The narrow overload is checked with the bold form, which adds the style attribute, and the
    // wide overload with the plain form.
    EXPECT_EQ(ioCreateBoldHelpHotlink(std::string("double"), std::string("double")),
              "<a href=\"orvane:helpPopup('double')\" style=\"font-weight:bold\">double</a>");
    EXPECT_EQ(ioCreateHelpHotlink(std::u16string(u"plot"), std::u16string(u"plot")),
              u"<a href=\"orvane:helpPopup('plot')\">plot</a>");
}

// Takes away one condition at a time. The inner block has the switch but no machine, and its end
// turns the switch off before the machine starts, so the second call has a machine but no switch.
TEST(TextHotlinks, PlainTextWithoutPrintingOrWithoutAMachine) {
    {
        HotLinksOn on;
        EXPECT_EQ(ioCreateBoldHelpHotlink(std::string("double"), std::string("double")), "double");
    }
    testsupport::ActiveVm vm;
    EXPECT_EQ(ioCreateBoldHelpHotlink(std::string("double"), std::string("double")), "double");
}

// The command inside the href, as the front end would run it.
std::string hrefOf(const std::string& link) {
    const std::string open = "<a href=\"";
    const std::size_t at = link.find(open);
    // The link must start the string. Both a later match and npos differ from 0 and give an empty
    // command, which helpPopupArgument then turns into nullopt.
    if (at != 0) {
        return "";
    }
    // The search starts behind the opening, so the first quote met ends the attribute. A raw
    // double quote inside the topic would cut the command short here and show up as a mismatch.
    const std::size_t end = link.find('"', open.size());
    return link.substr(open.size(), end - open.size());
}

// The single argument of helpPopup('...'), quotes undoubled; empty optional
// when the command is anything else.
std::optional<std::string> helpPopupArgument(const std::string& command) {
    const std::string head = "orvane:helpPopup('";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (command.rfind(head, 0) != 0) {
        return std::nullopt;
    }
    std::string argument;
    std::size_t i = head.size();
    for (; i < command.size(); ++i) {
        if (command[i] == '\'') {
            // A doubled quote stands for one quote in the argument, and a lone one ends it. In
            // it''s') the pair gives it's, and the quote before the parenthesis stops the loop.
            if (i + 1 < command.size() && command[i + 1] == '\'') {
                argument += '\'';
                // Steps onto the second quote of the pair; the loop's own increment then passes
                // it.
                ++i;
                continue;
            }
            break;
        }
        argument += command[i];
    }
    // Exactly the closing quote and parenthesis may remain, so a second command behind the call is
    // rejected. If no lone quote was found, i equals the size, substr gives an empty string and
    // the result is nullopt as well.
    if (command.substr(i) != "')") {
        return std::nullopt;
    }
    return argument;
}

TEST(TextHotlinks, AHostileTopicOnlyEverOpensHelpOfThatTopic) {
    testsupport::ActiveVm vm;
    HotLinksOn on;
    // The first topic would close the call right after x if its quotes stayed single. Doubled,
    // they are part of the argument, and the whole topic comes back as one string.
    const std::string quoted[] = {"x'); system('rm -rf /'); ('", "it's", "a)b", "''", "ok"};
    for (const std::string& topic : quoted) {
        SCOPED_TRACE(topic);
        const std::string link = ioCreateHelpHotlink(std::string("text"), topic);
        // An empty optional compares unequal to every string, so a command that fails to parse
        // fails this check too.
        EXPECT_EQ(helpPopupArgument(hrefOf(link)), topic);
        EXPECT_EQ(ioStripHotLinks(link), "text");
    }
    // Topics that could leave the href or the tag, and texts that would end
    // the link early, get no link at all.
    const std::string refused[] = {"a\"b", "a>b", "a<b", "a\nb", "a\rb"};
    for (const std::string& topic : refused) {
        SCOPED_TRACE(topic);
        EXPECT_EQ(ioCreateHelpHotlink(std::string("text"), topic), "text");
    }
    // A closing tag inside the visible text would end the link early, so the text comes back
    // unchanged. The next check shows that the tag is recognised in upper case as well.
    EXPECT_EQ(ioCreateHelpHotlink(std::string("x</a><a href=\"orvane:evil\">y"), "topic"),
              "x</a><a href=\"orvane:evil\">y");
    EXPECT_EQ(ioCreateHelpHotlink(std::string("x</A>"), "topic"), "x</A>");
    EXPECT_EQ(ioCreateHelpHotlink(std::u16string(u"t"), std::u16string(u"it's")),
              u"<a href=\"orvane:helpPopup('it''s')\">t</a>");
}

TEST(TextHotlinks, StripKeepsTheVisibleText) {
    struct Case {
        const char* text;
        const char* stripped;
    };
    // An opening tag without its closing tag is left in place. The last case has extra blanks
    // around the attribute, a second attribute and two kinds of markup, all removed in one call.
    const Case cases[] = {
        {"<a href=\"orvane:doc plot\">plot</a> here", "plot here"},
        {"<strong>Note</strong>", "Note"},
        {"no markup at all", "no markup at all"},
        {"<a href=\"orvane:x\">open only", "<a href=\"orvane:x\">open only"},
        {"a <a  href = \"x\" class=\"c\">b</a> <strong>c</strong> d", "a b c d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ioStripHotLinks(c.text), c.stripped);
    }
}

TEST(TextHotlinks, SegmentsFindTheNextMarkup) {
    // The strong tag starts at index 2 and the link at index 23. A search from 3 has passed the
    // first opening bracket and so finds the link, and one from 24 finds nothing.
    const std::u16string text = u"x <strong>B</strong> y <a href=\"orvane:t\">link</a>";
    const auto first = HotlinkSegments(text, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(spanText(first->open), u"<strong>");
    EXPECT_EQ(spanText(first->text), u"B");
    EXPECT_EQ(spanText(first->close), u"</strong>");
    // The spans point into the searched string and own no text, so that string has to outlive
    // them.
    EXPECT_EQ(first->open.data, text.data() + 2);
    const auto second = HotlinkSegments(text, 3);
    ASSERT_TRUE(second);
    EXPECT_EQ(spanText(second->open), u"<a href=\"orvane:t\">");
    EXPECT_EQ(spanText(second->text), u"link");
    EXPECT_EQ(spanText(second->close), u"</a>");
    EXPECT_EQ(second->open.data, text.data() + 23);
    EXPECT_FALSE(HotlinkSegments(text, 24));
    EXPECT_FALSE(HotlinkSegments(u"plain", 0));
}

TEST(TextHotlinks, NoHyperlinksWithoutAMachine) {
    EXPECT_FALSE(services::io::doesCommandWindowSupportHotlinks());
    matrix::array_ptr out[1];
    // With no inputs the input array may be null. The answer is still a logical array holding
    // false, not an empty output.
    isHotlinksSupportedBuiltin(1, out, 0, nullptr);
    ASSERT_TRUE(out[0]);
    ASSERT_TRUE(oxIsLogical(out[0].get()));
    EXPECT_FALSE(oxGetLogicals(out[0].get())[0]);
}

// A command-window sink that shows hyperlinks.
class LinkSink : public services::io::OVStringSink {
  public:
    bool supportsHotlinks() const override { return true; }
};

TEST(TextHotlinks, TheMachinesOutputSinkDecides) {
    testsupport::ActiveVm vm;
    EXPECT_FALSE(services::io::doesCommandWindowSupportHotlinks());
    // Replaces the sink behind the machine's output stream; the two checks after it give the
    // opposite answer with nothing else changed.
    ovutil::io::ActiveCmdWinSinkProxyTestPeer::set(ovutil::io::OUTPUT_STREAM,
                                                   boost::make_shared<LinkSink>());
    EXPECT_TRUE(services::io::doesCommandWindowSupportHotlinks());
    EXPECT_TRUE(isHotlinksSupportedBuiltin());
    // Markup then takes no columns in wrapped text.
    EXPECT_EQ(ioWrapString(u"<strong>bold</strong> words", 10, false, false),
              u"<strong>bold</strong> words");
    EXPECT_EQ(ioWrapString(u"<strong>bold</strong> words", 9, false, false),
              u"<strong>bold</strong>\nwords");
}

TEST(TextHotlinks, BuiltinsRefuseInputsAndSecondOutputs) {
    matrix::array_ptr out[2];
    const oxArray* in[1] = {nullptr};
    // The one input passed is null, so the error has to come from the input count.
    EXPECT_EQ(testsupport::errorIdOf([&] { isHotlinksSupportedBuiltin(1, out, 1, in); }),
              "ORVANE:maxrhs");
    EXPECT_EQ(testsupport::errorIdOf([&] { isDesktopInUseBuiltin(2, out, 0, in); }),
              "ORVANE:maxlhs");
    svJavaSetSupport(JOI_JVM);
    // Even with zero outputs requested the builtin fills out[0]. The level set just before is
    // below the desktop, hence false.
    isDesktopInUseBuiltin(0, out, 0, in);
    ASSERT_TRUE(out[0]);
    EXPECT_FALSE(oxGetLogicals(out[0].get())[0]);
}

TEST(TextHotlinks, WithoutWebuiTheJavaLevelDecides) {
    // Only the desktop level counts as using the desktop; the Swing level set next is not enough.
    svJavaSetSupport(JOI_Desktop);
    EXPECT_TRUE(doesORVANEUseDesktop());
    svJavaSetSupport(JOI_Swing);
    EXPECT_FALSE(doesORVANEUseDesktop());
    EXPECT_FALSE(ioORVANEDesktopInUse());
}

TEST(TextHotlinks, WebuiAndUnicodeDisplayMeanTheDesktop) {
    foundation::feature::management::getFeature("webui")->setImpl(1, "test");
    // DisplayUsesUnicode is not defined here, so the probe decides: with
    // webui on and no framework running it answers false.
    EXPECT_FALSE(doesORVANEUseDesktop());
    EXPECT_FALSE(isDesktopInUseBuiltin());
}

TEST(TextHotlinks, EllipsisInUseIsTheFirstChoice) {
    svJavaSetSupport(JOI_None);
    // The pair holds the ellipsis and its width in columns. Three dots take 3 columns at both Java
    // levels, while the single character chosen by selectEllipsis(true) takes 1.
    EXPECT_EQ(GetEllipsisCharacterInUse(), std::make_tuple(std::u16string(u"..."), 3.0));
    svJavaSetSupport(JOI_Desktop);
    EXPECT_EQ(GetEllipsisCharacterInUse(), std::make_tuple(std::u16string(u"..."), 3.0));
    EXPECT_EQ(services::io::detail::selectEllipsis(true),
              std::make_pair(std::u16string(u"\u2026"), 1.0));
    EXPECT_EQ(services::io::detail::GetDisplayTextLengthLimit(), 10000.0);
}

}  // namespace

namespace {

// The finder the wrap engine uses gives what the markup expression gives, on
// texts made of markup fragments, blanks and letters.
TEST(TextHotlinks, FinderAgreesWithTheExpression) {
    // Joined at random, the pieces give whole, broken and interleaved tags. The different blanks
    // test what counts as space inside a tag. The null character is built by count, because a
    // literal would end at it and give an empty string.
    const std::u16string pieces[] = {
        u"<a",
        u" ",
        u"\t",
        u"\n",
        u"\u3000",
        u"href",
        u"=",
        u"\"",
        u">",
        u"</a>",
        u"<strong>",
        u"</strong>",
        u"x",
        u"<",
        u"<a href=\"t\">",
        u"</",
        u"\u00a0",
        u"\r",
        std::u16string(1, u'\0'),
    };
    // A fixed seed makes each run produce the same texts, so a failing round can be repeated. The
    // unsigned arithmetic wraps around by definition.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Drops the low 8 bits, which repeat with short periods in a generator of this kind.
        return (seed >> 8) & 0xffff;
    };
    for (int round = 0; round < 4000; ++round) {
        std::u16string text;
        const int n = 1 + next() % 14;
        for (int i = 0; i < n; ++i) {
            text += pieces[next() % std::size(pieces)];
        }
        // Starts from each index, including the one past the last character, where both finders
        // must still agree.
        for (std::size_t from = 0; from <= text.size(); ++from) {
            const auto expected = services::io::detail::regexHotlinkSegments(text, from);
            const auto found =
                services::io::detail::HotlinkFinder(text.data(), text.size()).find(from);
            // Stops the test on a disagreement, since the checks below dereference both results.
            // The round and start index identify the failing text.
            ASSERT_EQ(found.has_value(), expected.has_value()) << round << " " << from;
            if (found) {
                // Both results point into the same string, so comparing addresses also compares
                // positions.
                EXPECT_EQ(found->open.data, expected->open.data);
                EXPECT_EQ(found->open.length, expected->open.length);
                EXPECT_EQ(found->text.length, expected->text.length);
                EXPECT_EQ(found->close.data, expected->close.data);
                EXPECT_EQ(found->close.length, expected->close.length);
            }
        }
    }
}

}  // namespace
