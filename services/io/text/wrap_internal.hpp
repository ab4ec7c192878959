#pragma once

// The measurer and wrapper of one UTF-16 text in display columns.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <services/io/text/wrap.hpp>

#include "services/io/text/hotlinks_detail.hpp"

namespace services::io::detail {

// Hands a pooled line-break iterator back to the pool instead of deleting it.
struct BreakIteratorReturn {
    void operator()(icu::BreakIterator* iterator) const noexcept;
};
using PooledBreakIterator = std::unique_ptr<icu::BreakIterator, BreakIteratorReturn>;

// A line-break iterator from the process's pool (made when the pool is empty).
PooledBreakIterator takeBreakIterator();
// A new line-break iterator made the costly way, for comparison.
std::unique_ptr<icu::BreakIterator> createBreakIterator();

// The display width of one UTF-16 unit: 0, 1 or the golden ratio.
double displayWidth(char16_t unit);
// The width codes of every UTF-16 unit: 0 none, 1 one column, 2 the golden
// ratio.
const std::uint8_t* widthCodes();

inline constexpr double kGoldenRatio = 1.6180339887498949;

class LineWrapState {
  public:
    // maxWidth -1.0 stands for the command window's width.
    LineWrapState(const char16_t* text, std::size_t length, double maxWidth, bool singleLine,
                  bool desktop, bool hotlinks);
    // Prepares `text` for display in place (backspaces removed, control
    // characters drawn when asked) and leaves a single-line state over it with
    // no column limit.
    LineWrapState(std::u16string& text, bool showControlChars, bool desktop);
    ~LineWrapState();
    LineWrapState(const LineWrapState&) = delete;
    LineWrapState& operator=(const LineWrapState&) = delete;

    // The output for at most `count` units from `start` on (moved out: the
    // next pass restarts first).
    std::u16string wrapRange(std::size_t start, std::size_t count);
    // The output for the whole (prepared) text.
    std::u16string wrapAll() { return wrapRange(0, fText.size()); }
    // Back to the beginning of the text.
    void restart();

    bool truncated() const { return fTruncated; }
    double breakWidth() const { return fBreakWidth; }
    double ellipsisWidth() const { return fEllipsisWidth; }
    double maxWidth() const { return fMaxWidth; }
    void setMaxWidth(double width) { fMaxWidth = width; }

  private:
    // The text being processed: the caller's, or fOwned once preparing it
    // (backspaces, control characters) changed it.
    std::u16string_view fText;
    std::u16string fOwned;
    double fMaxWidth;
    bool fSingleLine;
    bool fDesktop;
    bool fShowControlChars;
    bool fTruncated = false;
    std::optional<std::uint64_t> fTabSize;
    bool fHotlinks;
    std::size_t fPos = 0;
    std::size_t fLineStart = 0;
    std::u16string fEllipsis;
    double fEllipsisWidth = 0;
    double fLineWidth = 0;
    bool fBreakPending = false;
    std::size_t fBreakStart = 0;
    std::size_t fBreakEnd = 0;
    double fBreakWidth = 0;
    bool fAtLineStart = true;
    UText* fTextView = nullptr;
    PooledBreakIterator fBreakIterator;
    std::optional<HotlinkTriple> fHotlink;
    std::unique_ptr<HotlinkFinder> fFinder;
    std::uint32_t fHotlinkPhase = 0;
    std::size_t fMarkupAt = std::u16string::npos;  // where that tag begins
    std::int32_t fNextBreak = -1;
    bool fNextBreakIsLetters = false;
    const std::uint8_t* fWidths = widthCodes();
    std::u16string fOutput;
    double fIndentWidth = 0;
    double fContinuationIndent = 0;

    bool prepareText();  // true when the text was changed
    void attachIterator(bool overText);
    char16_t at(std::size_t i) const { return i < fText.size() ? fText[i] : u'\0'; }
    bool isBlank(std::size_t i) const;
    bool isLineEnd(std::size_t i) const;
    bool isLetter(std::size_t i) const;
    void measureCharacter();
    void advanceBreakIterator();
    // pos stands where the next tag to meet begins.
    bool atHotlinkMarkup() const { return fPos == fMarkupAt; }
    void setHotlinkPhase(std::uint32_t phase);
    void skipHotlinkMarkup();
    void findNextHotlink();
    void processBreakCharacter();
    void markBreakCandidate();
    void skipBlanksToBreakEnd();
    void breakBeforeLine();
    void scanToBreak();
    void breakLine();
    void flushSegment(std::size_t end);
    bool atNextBreak() const;
};

// ioWrapString with a fractional width; also answers the measured width of
// the last pass. U+0000 stays in the result.
std::pair<std::u16string, double> ioWrapStringToWidth(const char16_t* text, std::size_t length,
                                                      double width, bool singleLine, bool desktop);

// Backspace removal, then the control-character display, in place.
void ioPrepareTextForDisplay(std::u16string& text, bool showControlChars, bool desktop);

}  // namespace services::io::detail
