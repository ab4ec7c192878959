// Text measured in display columns and wrapped or cut to a width.

#include "services/io/text/wrap_internal.hpp"

#include <array>
#include <climits>
#include <cmath>
#include <mutex>
#include <vector>

#include <boost/regex.hpp>
#include <unicode/uchar.h>
#include <unicode/locid.h>

#include <fl/i18n/locale.hpp>
#include <ut/chartype.hpp>
#include <ut/hotlinks.hpp>

#include "services/io/text/window_metrics.hpp"

namespace services::io::detail {

namespace {

// The largest 32-bit int, used as a width that ordinary texts do not reach, so that a state only
// measures.
constexpr double kNoLimit = 2147483647.0;

icu::Locale globalIcuLocale() {
    // Without a global locale the ICU default is used.
    const auto locale = fl::i18n::KqLocale::global();
    return locale ? icu::Locale(locale->get_lc_name(0).c_str()) : icu::Locale::getDefault();
}

// Line-break iterators for the global locale. Making one from the rules is
// costly, so one is made per process and the others are cloned from it; each
// serves one state at a time and comes back here afterwards. A plain locked
// free list: it is touched once per wrap, and its hand-over between threads is
// one the race checker can see (a lock-free queue's recycled pages are not).
class BreakIteratorPool {
  public:
    BreakIteratorPool(const BreakIteratorPool&) = delete;
    BreakIteratorPool& operator=(const BreakIteratorPool&) = delete;
    // Deletes the iterators waiting in the list. One that a state still holds is not in it and
    // belongs to that state.
    virtual ~BreakIteratorPool() {
        for (icu::BreakIterator* iterator : fFree) {
            delete iterator;
        }
    }

    static BreakIteratorPool& instance() {
        // Built at the first use, and the prototype with it: a global locale set later does not
        // change the iterators handed out.
        static BreakIteratorPool pool;
        return pool;
    }

    icu::BreakIterator* take() {
        {
            std::lock_guard guard(fMutex);
            if (!fFree.empty()) {
                icu::BreakIterator* iterator = fFree.back();
                fFree.pop_back();
                return iterator;
            }
        }
        // Cloned outside the lock, which has to cover the list only. Null when the prototype could
        // not be made; callers must then do without boundaries.
        return fPrototype ? fPrototype->clone() : nullptr;
    }

    // Takes ownership back. The caller must have detached its text first, as the destructor of
    // LineWrapState does, because the iterator may wait here long after that text is gone.
    void giveBack(icu::BreakIterator* iterator) noexcept {
        if (iterator == nullptr) {
            return;
        }
        std::lock_guard guard(fMutex);
        try {
            fFree.push_back(iterator);
        } catch (...) {
            // No room to keep it: let it go rather than leak it.
            delete iterator;
        }
    }

  private:
    BreakIteratorPool() : fPrototype(createBreakIterator()) {}

    // Only cloned, never used itself, so no two threads share it.
    const std::unique_ptr<icu::BreakIterator> fPrototype;
    std::mutex fMutex;
    // Owned raw pointers, touched only under fMutex except in the destructor.
    std::vector<icu::BreakIterator*> fFree;
};

// Widths by unit, coded 0 (none), 1 (one column), 2 (the golden ratio).
std::uint8_t classifyWidth(char16_t unit) {
    // Each UTF-16 unit is judged by itself, so the halves of a surrogate pair are measured
    // separately.
    const UChar32 c = unit;
    const int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (eaw == U_EA_HALFWIDTH || eaw == U_EA_NARROW) {
        return 1;
    }
    if (eaw == U_EA_FULLWIDTH || eaw == U_EA_WIDE) {
        return 2;
    }
    // Combining marks such as U+0301 take no column. Backspace and null are boundary neutral too
    // but count as one: a backspace can remain at the start of a text, and ioWrapString turns
    // nulls into blanks.
    if (u_charType(c) == U_NON_SPACING_MARK || u_charDirection(c) == U_BOUNDARY_NEUTRAL) {
        return (unit == u'\b' || unit == u'\0') ? 1 : 0;
    }
    // Reached by units whose East Asian width is ambiguous or neutral. In these blocks they count
    // as wide: U+2460, a circled digit, gets code 2.
    switch (ublock_getCode(c)) {
        case UBLOCK_ENCLOSED_ALPHANUMERICS:
        case UBLOCK_CJK_COMPATIBILITY:
        case UBLOCK_CJK_UNIFIED_IDEOGRAPHS_EXTENSION_A:
        case UBLOCK_CJK_UNIFIED_IDEOGRAPHS:
        case UBLOCK_YIJING_HEXAGRAM_SYMBOLS:
            return 2;
        default:
            return 1;
    }
}

const std::array<std::uint8_t, 65536>& widthTable() {
    // Filled once at the first use. It has an entry for every value of char16_t, so looking up a
    // unit needs no range check.
    static const std::array<std::uint8_t, 65536> table = [] {
        std::array<std::uint8_t, 65536> t{};
        for (std::size_t u = 0; u < t.size(); ++u) {
            t[u] = classifyWidth(static_cast<char16_t>(u));
        }
        return t;
    }();
    return table;
}

constexpr double kWidthOfCode[3] = {0.0, 1.0, kGoldenRatio};

// A unit other than a backspace followed by a backspace.
const boost::wregex& backspacePattern() {
    static const boost::wregex pattern(L"[^\b]\b", boost::regex::perl);
    return pattern;
}

bool holdsBackspace(std::u16string_view text) {
    const std::size_t quick = std::min<std::size_t>(text.size(), INT_MAX);
    return utf16_strnchr(text.data(), quick, u'\b');
}

bool holdsShownControl(std::u16string_view text, bool desktop) {
    // Must name the same characters that showControlCharacters replaces. prepareText copies the
    // text only when this or holdsBackspace says so, and a character left out here would stay
    // unreplaced.
    return desktop ? text.find_first_of(u"\t\n\r") != std::u16string_view::npos
                   : text.find(u'\t') != std::u16string_view::npos;
}

void removeBackspaces(std::u16string& text) {
    if (!holdsBackspace(text)) {
        return;
    }
    // Unit for unit, so that indices stay those of the UTF-16 text.
    std::wstring wide(text.begin(), text.end());
    // Repeated because removing one pair can form another: "ab" with two backspaces becomes "a"
    // with one, then nothing. A backspace with no unit before it stays, so the loop ends.
    while (boost::regex_search(wide, backspacePattern())) {
        wide = boost::regex_replace(wide, backspacePattern(), L"");
    }
    text.assign(wide.begin(), wide.end());
}

void showControlCharacters(std::u16string& text, bool desktop) {
    if (desktop) {
        // One unit for one unit, so this is done in place and indices do not move.
        for (char16_t& c : text) {
            if (c == u'\n') {
                c = u'\u21B5';
            } else if (c == u'\r') {
                c = u'\u2190';
            } else if (c == u'\t') {
                c = u'\u2192';
            }
        }
        return;
    }
    if (text.find(u'\t') == std::u16string::npos) {
        return;
    }
    // Here a tab becomes two units, so the text is built anew and indices after a tab shift by
    // one.
    std::u16string shown;
    shown.reserve(text.size() + 16);
    for (char16_t c : text) {
        if (c == u'\t') {
            shown += u"->";
        } else {
            shown.push_back(c);
        }
    }
    text.swap(shown);
}

// Static, so an iterator parked on this text can outlive any state.
const char16_t kEmpty[1] = {u'\0'};

}  // namespace

void BreakIteratorReturn::operator()(icu::BreakIterator* iterator) const noexcept {
    // Letting go of the smart pointer returns the iterator to the pool instead of deleting it.
    BreakIteratorPool::instance().giveBack(iterator);
}

PooledBreakIterator takeBreakIterator() {
    // The pointer can be empty, and users test it before each use.
    return PooledBreakIterator(BreakIteratorPool::instance().take());
}

std::unique_ptr<icu::BreakIterator> createBreakIterator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createLineInstance(globalIcuLocale(), status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return iterator;
}

// Looks up one unit alone, without tabs, markup or neighbours; those are handled by LineWrapState.
double displayWidth(char16_t unit) {
    return kWidthOfCode[widthTable()[unit]];
}

const std::uint8_t* widthCodes() {
    return widthTable().data();
}

LineWrapState::LineWrapState(const char16_t* text, std::size_t length, double maxWidth,
                             bool singleLine, bool desktop, bool hotlinks)
    : fText(text, length),
      fMaxWidth(maxWidth),
      fSingleLine(singleLine),
      fDesktop(desktop),
      fShowControlChars(singleLine),
      fHotlinks(hotlinks) {
    // The order matters: preparing may move fText to the state's own copy, the iterator must be
    // attached to that final text, and restart needs both. A single-line state can break anywhere,
    // so its iterator gets an empty text.
    prepareText();
    attachIterator(!fSingleLine);
    // A width of -1 asks for the window's. With 120 columns this gives 80 under the 80-column
    // option and 119 otherwise; with exactly 80 columns it is 79 either way. It is never below 1.
    if (fMaxWidth == -1.0) {
        const double columns = textWindowColumns();
        if (textUse80Columns() && columns > 80) {
            fMaxWidth = 80.0;
        } else {
            fMaxWidth = std::max(columns - 1.0, 1.0);
        }
    }
    restart();
}

LineWrapState::LineWrapState(std::u16string& text, bool showControlChars, bool desktop)
    : fText(text),
      fMaxWidth(kNoLimit),
      fSingleLine(true),
      fDesktop(desktop),
      fShowControlChars(showControlChars),
      fHotlinks(services::io::doesCommandWindowSupportHotlinks()) {
    // The caller's string is replaced only when preparing changed something. Otherwise the state
    // keeps viewing that string, which must then outlive it.
    if (prepareText()) {
        text = fOwned;
    }
    attachIterator(false);
    restart();
}

LineWrapState::~LineWrapState() {
    if (fBreakIterator) {
        // Detach the view before it closes, so the pooled iterator keeps
        // no pointer into this text.
        UErrorCode status = U_ZERO_ERROR;
        UText* empty = utext_openUChars(nullptr, kEmpty, 0, &status);
        if (U_SUCCESS(status)) {
            fBreakIterator->setText(empty, status);
        }
        // The iterator holds its own shallow clone of the view, so this one can be closed at once;
        // the units it refers to are static.
        utext_close(empty);
    }
    // Null after a failed attachIterator, which utext_close accepts.
    utext_close(fTextView);
}

bool LineWrapState::prepareText() {
    const auto [ellipsis, width] = selectEllipsis(fDesktop);
    fEllipsis = ellipsis;
    fEllipsisWidth = width;
    // The caller's text is only read; a copy is made when preparing changes it.
    if (!holdsBackspace(fText) && !(fShowControlChars && holdsShownControl(fText, fDesktop))) {
        return false;
    }
    fOwned.assign(fText);
    // Before the tabs are replaced: a tab followed by a backspace must vanish as a pair. As "->"
    // first, only the '>' would be removed and a '-' would stay.
    removeBackspaces(fOwned);
    if (fShowControlChars) {
        showControlCharacters(fOwned, fDesktop);
    }
    // From here on the view refers to fOwned, which must not be changed again.
    fText = fOwned;
    return true;
}

void LineWrapState::attachIterator(bool overText) {
    fBreakIterator = takeBreakIterator();
    UErrorCode status = U_ZERO_ERROR;
    if (overText) {
        fTextView =
            utext_openUChars(nullptr, fText.data(), static_cast<int64_t>(fText.size()), &status);
    } else {
        fTextView = utext_openUChars(nullptr, kEmpty, 0, &status);
    }
    if (U_FAILURE(status)) {
        // Treated as a text without boundaries.
        utext_close(fTextView);
        fTextView = nullptr;
        fBreakIterator.reset();
        return;
    }
    if (fBreakIterator) {
        // Without an iterator, or when this fails, wrapping goes on and breaks at blanks only.
        fBreakIterator->setText(fTextView, status);
        if (U_FAILURE(status)) {
            fBreakIterator.reset();
        }
    }
}

bool LineWrapState::isBlank(std::size_t i) const {
    return kqu_isbreakablespace(at(i));
}

bool LineWrapState::isLineEnd(std::size_t i) const {
    const char16_t c = at(i);
    return c == u'\n' || c == u'\r';
}

bool LineWrapState::isLetter(std::size_t i) const {
    return kqu_isalpha(at(i));
}

void LineWrapState::restart() {
    fAtLineStart = true;
    // The positions are cleared first, because findNextHotlink and advanceBreakIterator below both
    // start from fPos. Text, width limit and finder are kept, so the same state can run again with
    // another limit.
    fLineStart = fPos = fBreakStart = fBreakEnd = 0;
    fLineWidth = fBreakWidth = 0;
    fBreakPending = fTruncated = false;
    fOutput.clear();
    // Room for the text, one added line end per 32 units and a few more.
    fOutput.reserve(fText.size() + fText.size() / 32 + 16);
    if (utGetHotLinks() || fHotlinks) {
        findNextHotlink();
    } else {
        // With no link found, phase 0 sets the markup position to npos, so tags are measured like
        // other text.
        setHotlinkPhase(0);
    }
    fNextBreakIsLetters = false;
    if (fBreakIterator) {
        fBreakIterator->first();
        // Boundary 0 is not a usable break; the advance below moves on to the first one after it.
        fNextBreak = 0;
    } else {
        fNextBreak = -1;
    }
    advanceBreakIterator();
    fIndentWidth = fContinuationIndent = 0;
}

void LineWrapState::measureCharacter() {
    fLineWidth += kWidthOfCode[fWidths[at(fPos)]];
}

// Only boundaries between two letters are used: blanks supply the others.
void LineWrapState::advanceBreakIterator() {
    while (fNextBreak != -1) {
        const std::size_t b = static_cast<std::size_t>(fNextBreak);
        // The first test also makes b at least 1, so b - 1 is valid. In "foo bar" the boundary at
        // 4 is dropped, as a blank precedes it, and the one at 7, the text's end after a letter,
        // is kept.
        if (b > fPos &&
            (fNextBreakIsLetters || (isLetter(b - 1) && (b == fText.size() || isLetter(b))))) {
            // Known to lie between letters until the scan passes it.
            fNextBreakIsLetters = true;
            return;
        }
        fNextBreak = fBreakIterator->next();
        fNextBreakIsLetters = false;
    }
}

bool LineWrapState::atNextBreak() const {
    return fPos > 0 && fNextBreak != -1 && fPos == static_cast<std::size_t>(fNextBreak);
}

void LineWrapState::setHotlinkPhase(std::uint32_t phase) {
    // Phase 0 waits for the opening tag, phase 2 is inside the link and waits for the closing one.
    // fMarkupAt is where that tag starts, or npos when there is none.
    fHotlinkPhase = phase;
    fMarkupAt = std::u16string::npos;
    if (fHotlink) {
        const TextSpan& tag = phase == 0 ? fHotlink->open : fHotlink->close;
        fMarkupAt = static_cast<std::size_t>(tag.data - fText.data());
    }
}

void LineWrapState::skipHotlinkMarkup() {
    if (fHotlinkPhase == 0) {
        // Stops on the tag's last unit, since the calling loop steps once more: a 12-unit tag at 0
        // leaves fPos at 11. Nothing is added to the width.
        fPos += fHotlink->open.length - 1;
        setHotlinkPhase(2);
    } else {
        fPos += fHotlink->close.length - 1;
        findNextHotlink();
    }
}

void LineWrapState::findNextHotlink() {
    if (!fFinder) {
        // Made on the first search, when fText is final, and used again after a restart.
        fFinder = std::make_unique<HotlinkFinder>(fText.data(), fText.size());
    }
    fHotlink = fFinder->find(fPos);
    setHotlinkPhase(0);
}

void LineWrapState::processBreakCharacter() {
    const char16_t c = at(fPos);
    if (c == u'\t') {
        // Read once per state, so every tab of a text has the same stops.
        if (!fTabSize) {
            // A zero tab size would divide by zero: a tab is then one column.
            fTabSize = std::max<std::uint64_t>(textTabSize(), 1);
        }
        // Moves to the next stop, counting whole columns: with size 4, a width of 5 goes to 8, and
        // so does a width of exactly 4.
        const std::uint64_t n = static_cast<std::uint64_t>(fLineWidth);
        fLineWidth = static_cast<double>(n + *fTabSize - (n % *fTabSize));
        markBreakCandidate();
    } else if (c == u'\n' || c == u'\r') {
        if (fAtLineStart) {
            breakBeforeLine();
        } else {
            // Blanks before a line end already mark a break that starts at the first of them.
            // Keeping that start drops the trailing blanks; otherwise the break starts at the line
            // end itself.
            if (!(!fSingleLine && fBreakPending && fPos > 0 && isBlank(fPos - 1))) {
                fBreakStart = fPos;
            }
            fBreakEnd = fPos;
            fBreakWidth = fLineWidth;
            fBreakPending = true;
            advanceBreakIterator();
        }
        breakLine();
        // The indent belongs to the line that just ended, so the next one begins without it.
        fIndentWidth = 0;
        fContinuationIndent = 0;
        fAtLineStart = true;
    } else {
        measureCharacter();
        markBreakCandidate();
    }
}

void LineWrapState::markBreakCandidate() {
    // Leading blanks are the line's indent and not a place to break.
    if (!fSingleLine && fAtLineStart) {
        return;
    }
    if (!fSingleLine && fBreakPending && fPos > 0 && isBlank(fPos - 1)) {
        // Later blanks of a run move only the end, so the whole run disappears at a break. In "ab
        // cd" the break starts at 2 and ends at 3, and the next line begins at 4.
        fBreakEnd = fPos;
        fBreakWidth = fLineWidth;
        advanceBreakIterator();
        return;
    }
    fBreakStart = fPos;
    fBreakEnd = fPos;
    fBreakWidth = fLineWidth;
    fBreakPending = true;
    advanceBreakIterator();
}

// The line so far holds blanks or nothing: the break takes it whole, from
// its start to here, and the next line starts empty.
void LineWrapState::breakBeforeLine() {
    // Since the break starts where the line starts, flushSegment writes nothing for it and the
    // blanks are dropped.
    fBreakStart = fLineStart;
    fBreakEnd = fPos;
    fAtLineStart = false;
    fBreakPending = true;
    fLineWidth = 0;
    fIndentWidth = 0;
}

void LineWrapState::skipBlanksToBreakEnd() {
    if (!isLineEnd(fPos)) {
        // Leaves fPos on the last blank of the run, or on a line end if one comes first. Blanks
        // past the limit are thus swallowed and not carried to the next line.
        for (;;) {
            if (fPos + 1 >= fText.size() || !isBlank(fPos + 1)) {
                break;
            }
            ++fPos;
            if (isLineEnd(fPos)) {
                break;
            }
        }
    }
    fBreakEnd = fPos;
}

// The word that overflowed stays whole: the break goes after it.
void LineWrapState::scanToBreak() {
    // Nothing is measured here, because the line is already too wide; markup is stepped over so
    // that a break cannot fall inside a tag.
    while (fPos < fText.size()) {
        if (isBlank(fPos) || atNextBreak()) {
            break;
        }
        if (atHotlinkMarkup()) {
            skipHotlinkMarkup();
            continue;
        }
        ++fPos;
    }
    markBreakCandidate();
    if (fPos < fText.size()) {
        skipBlanksToBreakEnd();
    }
    processBreakCharacter();
}

void LineWrapState::breakLine() {
    flushSegment(fBreakStart);
    if (fSingleLine) {
        if (fPos < fText.size()) {
            fOutput += fEllipsis;
            fBreakWidth += fEllipsisWidth;
            fTruncated = true;
        }
        if (fHotlinkPhase == 2 && fHotlink) {
            // The cut fell inside a link's text: keep the markup balanced.
            fOutput.append(fHotlink->close.data, fHotlink->close.length);
        }
        // Zero width and the line-start flag keep the end of wrapRange from writing the rest or
        // removing a unit, and the position at the end stops its loop.
        fLineWidth = 0;
        fPos = fText.size();
        fAtLineStart = true;
        return;
    }
    // A carriage return stays one; every other break becomes a line feed.
    fOutput.push_back(at(fPos) == u'\r' ? u'\r' : u'\n');
    fLineStart = fBreakEnd;
    // A blank at the break is consumed. A break between letters keeps its unit for the next line;
    // the break's width included that unit, so a width is added before the subtraction.
    if (isBlank(fLineStart)) {
        ++fLineStart;
    } else if (at(fLineStart) != u'\0') {
        measureCharacter();
    }
    fLineWidth -= fBreakWidth;
    fBreakPending = false;
    fBreakStart = fBreakEnd = 0;
    fBreakWidth = 0;
}

void LineWrapState::flushSegment(std::size_t end) {
    // An empty segment also gets no indent, so blank lines stay empty.
    if (end == fLineStart) {
        return;
    }
    // Zero until a line has been broken, so the first line keeps only its own blanks and the
    // continuation lines are set under its text.
    const auto indent = static_cast<std::size_t>(fContinuationIndent);
    fOutput.append(indent, u' ');
    const std::size_t stop = std::min(end, fText.size());
    if (stop > fLineStart) {
        fOutput.append(fText.data() + fLineStart, stop - fLineStart);
    }
}

std::u16string LineWrapState::wrapRange(std::size_t start, std::size_t count) {
    fPos = start;
    // A count that would overflow is cut to the largest size, which means up to the end of the
    // text.
    const std::size_t rangeEnd = count > SIZE_MAX - start ? SIZE_MAX : start + count;
    while (fPos < rangeEnd && fPos < fText.size()) {
        if (isBlank(fPos)) {
            processBreakCharacter();
        } else {
            if (fAtLineStart) {
                // The width reached at the first unit that is not blank is the line's indent.
                fIndentWidth = fLineWidth;
                fAtLineStart = false;
            }
            if (atHotlinkMarkup()) {
                skipHotlinkMarkup();
            } else {
                measureCharacter();
                // A single-line state can be cut after any unit, and this also keeps breakWidth
                // equal to the width so far, which ioWrappedLength and ioGetPointerForOffset read.
                if (fSingleLine || atNextBreak()) {
                    markBreakCandidate();
                }
            }
        }
        // The continuation indent is not part of fLineWidth, but it is written before the line and
        // so counts against the limit.
        if (fLineWidth + fContinuationIndent > fMaxWidth) {
            if (fBreakPending) {
                if (isBlank(fPos)) {
                    skipBlanksToBreakEnd();
                }
            } else if (fAtLineStart) {
                // Blanks alone overflowed.
                breakBeforeLine();
                skipBlanksToBreakEnd();
                if (isLineEnd(fPos) || fPos + 1 >= fText.size()) {
                    breakLine();
                } else {
                    ++fPos;
                    scanToBreak();
                }
            } else {
                scanToBreak();
            }
            // When the scan stopped at a line end, processBreakCharacter has already broken the
            // line and cleared the flag; a second break would add an empty line.
            if (fBreakPending) {
                breakLine();
            }
            // Set after the break, so it applies from the next line on.
            fContinuationIndent = fIndentWidth;
        }
        ++fPos;
    }
    if (fLineWidth > 0) {
        flushSegment(fPos);
    } else if (!fAtLineStart && !fOutput.empty()) {
        // The line feed of a break that ended the text.
        fOutput.pop_back();
    }
    // The state's output is not read again before a restart.
    return std::move(fOutput);
}

std::pair<std::u16string, double> ioWrapStringToWidth(const char16_t* text, std::size_t length,
                                                      double width, bool singleLine, bool desktop) {
    LineWrapState state(text, length, width, singleLine, desktop,
                        services::io::doesCommandWindowSupportHotlinks());
    std::u16string result = state.wrapAll();
    // Twelve letters at width 10 with "..." overflow in the first pass. The second runs with limit
    // 7 and gives seven letters and three dots, 10 columns. A text that fits is never shortened.
    if (state.truncated()) {
        // Again, early enough for the ellipsis to fit within the width.
        state.restart();
        state.setMaxWidth(state.maxWidth() - state.ellipsisWidth());
        result = state.wrapAll();
    }
    return {std::move(result), state.breakWidth()};
}

void ioPrepareTextForDisplay(std::u16string& text, bool showControlChars, bool desktop) {
    // The constructor does the work by writing the prepared text back into the caller's string;
    // nothing is wrapped.
    LineWrapState state(text, showControlChars, desktop);
}

}  // namespace services::io::detail

std::u16string ioWrapString(const char16_t* text, std::size_t length, int width, bool singleLine,
                            bool desktop) {
    // Only single-line mode cuts, so the second pass is the same as here.
    std::u16string result = services::io::detail::ioWrapStringToWidth(
                                text, length, static_cast<double>(width), singleLine, desktop)
                                .first;
    // A null was measured as one column, so replacing it with a blank leaves the lines at their
    // width.
    for (char16_t& c : result) {
        if (c == u'\0') {
            c = u' ';
        }
    }
    return result;
}

std::u16string ioWrapString(const std::u16string& text, int width, bool singleLine, bool desktop) {
    return ioWrapString(text.data(), text.size(), width, singleLine, desktop);
}

double ioWrappedLength(const char16_t* text, std::size_t length, bool hotlinks) {
    // Without a limit and in single-line mode, the break width after the last unit is the width of
    // the whole text; an empty text gives 0.
    services::io::detail::LineWrapState state(text, length, 2147483647.0, true,
                                              doesORVANEUseDesktop(), hotlinks);
    state.wrapAll();
    return state.breakWidth();
}

double ioWrappedLength(const std::u16string& text, bool hotlinks) {
    return ioWrappedLength(text.data(), text.size(), hotlinks);
}
