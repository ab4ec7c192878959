// Help hyperlinks, hyperlink markup and the command-window traits.

#include "services/io/text/hotlinks_detail.hpp"

#include <stdexcept>

#include <boost/regex.hpp>

#include <cppmicroservices/Framework.hpp>
#include <desktop/Desktop.hpp>
#include <foundation/cppmicroservices/framework.hpp>
#include <foundation/feature/Feature.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/trace.hpp>
#include <ovm/OVM.hpp>
#include <ox/errors.hpp>
#include <services/state/java.hpp>
#include <ut/hotlinks.hpp>

#include "services/common/per_machine.hpp"
#include "services/common/argument_counts.hpp"

namespace {

// Anchor with a double-quoted href, its text and its closing tag; or a strong
// tag around bold text.
#define KQ_HOTLINK_PATTERN(P) \
    P##"(<a\\s\\s*href\\s*=\\s*\"[^\"]*\"[^>]*>)(.*?)(</a>)|(<strong>)(.*?)(</strong>)"

// Compiled once, at the first call. Groups 1 to 3 hold an anchor's opening tag, text and closing
// tag, groups 4 to 6 the same for a strong tag; regexHotlinkSegments depends on this numbering.
const boost::wregex& widePattern() {
    static const boost::wregex pattern(KQ_HOTLINK_PATTERN(L), boost::regex::perl);
    return pattern;
}

// The same expression and group numbers for byte strings; the "$2$5" replacement in
// ioStripHotLinks depends on them.
const boost::regex& narrowPattern() {
    static const boost::regex pattern(KQ_HOTLINK_PATTERN(), boost::regex::perl);
    return pattern;
}

template <class Char>
bool holdsAny(const std::basic_string<Char>& text, const char* units) {
    // The inner loop ends at the terminator of units, so a null inside the text never counts as a
    // hit.
    for (Char c : text) {
        for (const char* u = units; *u; ++u) {
            if (c == static_cast<Char>(*u)) {
                return true;
            }
        }
    }
    return false;
}

// A closing anchor tag anywhere in the text, in any case: it would end the
// link before its text does.
template <class Char>
bool holdsClosingAnchor(const std::basic_string<Char>& text) {
    // Writing the bound as i + 2 keeps texts of fewer than three units out of the loop without an
    // unsigned subtraction that could wrap. Only three units are compared, so a tag such as
    // </abbr> counts as well.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == Char('<') && text[i + 1] == Char('/') &&
            (text[i + 2] == Char('a') || text[i + 2] == Char('A'))) {
            return true;
        }
    }
    return false;
}

template <class Char>
void append(std::basic_string<Char>& out, const char* ascii) {
    // Widens unit by unit, which is right for ASCII literals only.
    for (; *ascii; ++ascii) {
        out.push_back(static_cast<Char>(*ascii));
    }
}

// The link runs helpPopup with the topic as its one quoted argument: a quote
// inside the topic is doubled, and a topic that could leave the href or the
// tag gets no link at all.
template <class Char>
std::basic_string<Char> makeHelpHotlink(const std::basic_string<Char>& text,
                                        const std::basic_string<Char>& topic, bool bold) {
    // The machine is checked first, so utPrintfIsHot is not asked without one. In each of these
    // cases the caller gets the plain text back and can print it as it is.
    if (!services::common::hasMachine() || !utPrintfIsHot() || holdsAny(topic, "\"<>\n\r") ||
        holdsClosingAnchor(text)) {
        return text;
    }
    std::basic_string<Char> out;
    // The fixed parts come to 60 units with the bold style (27 + 3 + 25 + 1 + 4), so 64 covers
    // them and up to four doubled quotes before the string has to grow.
    out.reserve(text.size() + topic.size() + 64);
    append(out, "<a href=\"orvane:helpPopup('");
    for (Char c : topic) {
        // The topic it's is written as it''s, which stays one quoted argument.
        out.push_back(c);
        if (c == Char('\'')) {
            out.push_back(c);
        }
    }
    append(out, "')\"");
    if (bold) {
        append(out, " style=\"font-weight:bold\"");
    }
    append(out, ">");
    out += text;
    append(out, "</a>");
    return out;
}

foundation::feature::Feature<0>& webuiFeature() {
    // The feature object is kept, not its value: doesORVANEUseDesktop converts it anew on each
    // call, while probeDesktopInUse holds on to the first answer.
    static foundation::feature::Feature<0> feature("webui");
    return feature;
}

void checkNoInputsOneOutput(int nlhs, int nrhs) {
    services::common::checkArgumentCounts(nlhs, 1, nrhs, 0, 0);
}

void storeLogical(svBuiltinOutputs* plhs, bool value) {
    // Slot 0 is filled whatever nlhs is, so a call that asks for no output still gets its value
    // there.
    plhs[0].reset(oxCreateLogicalScalar(value));
}

}  // namespace

std::string ioCreateHelpHotlink(const std::string& text, const std::string& topic) {
    return makeHelpHotlink(text, topic, false);
}

std::u16string ioCreateHelpHotlink(const std::u16string& text, const std::u16string& topic) {
    return makeHelpHotlink(text, topic, false);
}

std::string ioCreateBoldHelpHotlink(const std::string& text, const std::string& topic) {
    return makeHelpHotlink(text, topic, true);
}

std::u16string ioCreateBoldHelpHotlink(const std::u16string& text, const std::u16string& topic) {
    return makeHelpHotlink(text, topic, true);
}

std::string ioStripHotLinks(const std::string& text) {
    // The alternative that did not match leaves its group empty, so "$2$5" yields just the visible
    // text. Replaced text is not scanned again: a strong tag inside an anchor's text survives one
    // call.
    return boost::regex_replace(text, narrowPattern(), "$2$5",
                                boost::match_default | boost::format_perl);
}

bool doesORVANEUseDesktop() {
    // Read once per process, unlike the webui feature in the test below. Only when both are on is
    // the answer given without probing.
    static const bool displayUsesUnicode =
        static_cast<bool>(foundation::feature::Feature<0>("DisplayUsesUnicode"));
    if (webuiFeature() && displayUsesUnicode) {
        return true;
    }
    return services::io::detail::probeDesktopInUse();
}

bool ioDoesORVANEUseJavaDesktop() {
    return doesORVANEUseDesktop();
}

bool ioORVANEDesktopInUse() {
    return doesORVANEUseDesktop();
}

void isDesktopInUseBuiltin(int nlhs, svBuiltinOutputs* plhs, int nrhs, const oxArray* /*prhs*/[]) {
    checkNoInputsOneOutput(nlhs, nrhs);
    storeLogical(plhs, doesORVANEUseDesktop());
}

bool isDesktopInUseBuiltin() {
    return doesORVANEUseDesktop();
}

void isHotlinksSupportedBuiltin(int nlhs, svBuiltinOutputs* plhs, int nrhs,
                                const oxArray* /*prhs*/[]) {
    checkNoInputsOneOutput(nlhs, nrhs);
    storeLogical(plhs, services::io::doesCommandWindowSupportHotlinks());
}

bool isHotlinksSupportedBuiltin() {
    return services::io::doesCommandWindowSupportHotlinks();
}

std::tuple<std::u16string, double> GetEllipsisCharacterInUse() {
    // Fixed at the first call: if the desktop's answer changes later, the character and its width
    // stay as first chosen, so the two always belong together.
    static const std::pair<std::u16string, double> chosen =
        services::io::detail::selectEllipsis(doesORVANEUseDesktop());
    return {chosen.first, chosen.second};
}

namespace services::io {

CommandWindowTraits::~CommandWindowTraits() = default;

bool CommandWindowTraits::IsHotlinksSupported() noexcept {
    static const foundation::log::basic_diagnostic_logger logger("services::io::iofun");
    // False until a sink says otherwise, so the early returns below all mean no links.
    bool answer = false;
    const foundation::log::ScopedReturnValueTrace<bool> trace(
        logger, "virtual bool services::io::CommandWindowTraits::IsHotlinksSupported()",
        "services/io/iofun", 186, "(supportsHotlinks)", answer);
    try {
        if (!common::hasMachine()) {
            return answer;
        }
        const std::shared_ptr<ovm::OVM> vm = GetCurrentVirtualMachine();
        if (!vm) {
            return answer;
        }
        // A stream without a sink counts as one that cannot show links.
        const auto sink = vm->getSinkForStream(ovutil::io::OUTPUT_STREAM, {});
        answer = sink && sink->supportsHotlinks();
        if (logger.is_enabled(1)) {
            logger.write(
                1, answer ? " outSink->supportsHotlinks()=1" : " outSink->supportsHotlinks()=0");
        }
    } catch (...) {
        // Logging can throw after the answer was set to true, so it is put back to false here.
        answer = false;
    }
    return answer;
}

std::shared_ptr<ovm::OVM> CommandWindowTraits::GetCurrentVirtualMachine() {
    // Only a logic_error is turned into an empty pointer. Other exceptions pass through to the
    // caller; IsHotlinksSupported catches them and answers false.
    try {
        return ovm::Factory::getCurrentLocalOVM();
    } catch (const std::logic_error&) {
        return {};
    }
}

bool doesCommandWindowSupportHotlinks() noexcept {
    // IsHotlinksSupported does not throw, but allocating the traits object can, and this function
    // is noexcept.
    try {
        return std::make_shared<CommandWindowTraits>()->IsHotlinksSupported();
    } catch (...) {
        return false;
    }
}

namespace detail {

// Keeps a view, not a copy: the text must outlive the finder and must not change, since the spans
// that find returns point into it as well.
HotlinkFinder::HotlinkFinder(const char16_t* text, std::size_t length)
    : fText(std::u16string_view(text, length)) {}

namespace {

// White space as the expressions' \s sees it.
bool isRegexSpace(char16_t c) {
    // Tab to carriage return are the five codes 9 to 13; together with the blank they settle ASCII
    // without asking the traits.
    if (c < 0x80) {
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    }
    // Beyond ASCII the expression library's own wide traits decide, so the finder and the wide
    // expression agree on what a space is. The class is looked up once.
    static const boost::regex_traits<wchar_t> traits;
    static const auto space = traits.lookup_classname(L"s", L"s" + 1);
    return traits.isctype(static_cast<wchar_t>(c), space);
}

// The length of an opening anchor tag at `at` (the expression's group 1), or
// 0 when none starts there.
std::size_t openingAnchorAt(std::u16string_view text, std::size_t at) {
    std::size_t j = at + 2;
    // At least one space must follow "<a", which rules out "<a>" and "<abbr". The bound is tested
    // before text[j] is read.
    if (text.compare(at, 2, u"<a") != 0 || j >= text.size() || !isRegexSpace(text[j])) {
        return 0;
    }
    while (j < text.size() && isRegexSpace(text[j])) {
        ++j;
    }
    // The loop above stops at the text's end at the latest, so j is a valid start for compare; a
    // remainder shorter than four units simply compares unequal.
    if (text.compare(j, 4, u"href") != 0) {
        return 0;
    }
    j += 4;
    while (j < text.size() && isRegexSpace(text[j])) {
        ++j;
    }
    if (j >= text.size() || text[j] != u'=') {
        return 0;
    }
    ++j;
    while (j < text.size() && isRegexSpace(text[j])) {
        ++j;
    }
    if (j >= text.size() || text[j] != u'"') {
        return 0;
    }
    const std::size_t valueEnd = text.find(u'"', j + 1);
    if (valueEnd == std::u16string_view::npos) {
        return 0;
    }
    // Searched for only after the closing quote, so a '>' inside the href value does not end the
    // tag.
    const std::size_t tagEnd = text.find(u'>', valueEnd + 1);
    if (tagEnd == std::u16string_view::npos) {
        return 0;
    }
    // For <a href="x"> at index 0 the quotes are at 8 and 10 and the '>' at 11, so the length is
    // 12.
    return tagEnd + 1 - at;
}

}  // namespace

// The wide expression's leftmost match, found directly: at each '<' the
// anchor alternative is tried first, then the strong one; the text between
// the tags is the shortest run up to the first closing tag.
std::optional<HotlinkTriple> HotlinkFinder::find(std::size_t from) const {
    const std::u16string_view text = fText;
    auto span = [&](std::size_t at, std::size_t length) {
        return TextSpan{text.data() + at, length};
    };
    // A start beyond the text finds no '<' and gives nullopt. A '<' that opens no complete markup
    // is passed over and the search goes on at the next one.
    for (std::size_t at = text.find(u'<', from); at != std::u16string_view::npos;
         at = text.find(u'<', at + 1)) {
        if (const std::size_t open = openingAnchorAt(text, at)) {
            // In <a href="x">go</a> the opening tag is 12 units long, the text starts at 12 with
            // length 2 and the closing tag is at 14. Closing tags are matched in lower case only,
            // and an anchor without one is not reported.
            const std::size_t close = text.find(u"</a>", at + open);
            if (close != std::u16string_view::npos) {
                return HotlinkTriple{span(at, open), span(at + open, close - at - open),
                                     span(close, 4)};
            }
        }
        if (text.compare(at, 8, u"<strong>") == 0) {
            const std::size_t close = text.find(u"</strong>", at + 8);
            if (close != std::u16string_view::npos) {
                return HotlinkTriple{span(at, 8), span(at + 8, close - at - 8), span(close, 9)};
            }
        }
    }
    return std::nullopt;
}

std::optional<HotlinkTriple> regexHotlinkSegments(const std::u16string& text, std::size_t from) {
    if (from >= text.size()) {
        return std::nullopt;
    }
    // Unit for unit, so that indices stay those of the UTF-16 text.
    const std::wstring wide(text.begin(), text.end());
    boost::wsmatch match;
    if (!boost::regex_search(wide.cbegin() + static_cast<std::ptrdiff_t>(from), wide.cend(), match,
                             widePattern(), boost::match_default)) {
        return std::nullopt;
    }
    // The group that took part tells which alternative matched: 1 starts the anchor's three
    // groups, 4 those of the strong tag.
    const int first = (match[1].matched && match.length(1) > 0) ? 1 : 4;
    auto span = [&](int group) {
        // Counted from the start of the whole text, not from where the search began. The spans
        // point into the caller's text, because the wide copy is gone after the return.
        const std::size_t at = static_cast<std::size_t>(match[group].first - wide.cbegin());
        return TextSpan{text.data() + at, static_cast<std::size_t>(match.length(group))};
    };
    return HotlinkTriple{span(first), span(first + 1), span(first + 2)};
}

std::optional<HotlinkTriple> HotlinkSegments(const std::u16string& text, std::size_t from) {
    // The finder is temporary but the spans are views of text, so they are valid only as long as
    // the caller's string lives unchanged.
    return HotlinkFinder(text.data(), text.size()).find(from);
}

std::pair<std::u16string, double> selectEllipsis(bool desktop) {
    if (desktop) {
        return {std::u16string(1, u'\u2026'), 1.0};
    }
    return {u"...", 3.0};
}

bool probeDesktopInUse() {
    static const bool webuiAtFirstProbe = static_cast<bool>(webuiFeature());
    if (!webuiAtFirstProbe) {
        return svJavaUseDesktop();
    }
    // Asked afresh on each call. A missing framework, reference or service means no desktop, so a
    // call before the service is registered gives false and a later one can give true.
    const auto framework = foundation::cppmicroservices::getFramework();
    if (!framework) {
        return false;
    }
    const cppmicroservices::BundleContext context = framework->GetBundleContext();
    const auto reference = context.GetServiceReference<desktop::Desktop>();
    if (!reference) {
        return false;
    }
    const std::shared_ptr<desktop::Desktop> service = context.GetService(reference);
    if (!service) {
        return false;
    }
    return service->isDesktopVisible() || service->isCommandWindowShown();
}

double GetDisplayTextLengthLimit() {
    return 10000.0;
}

}  // namespace detail
}  // namespace services::io
