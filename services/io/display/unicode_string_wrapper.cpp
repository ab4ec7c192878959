/*
 * Prepares a text for display and returns it with its delimiters, a possible ellipsis and the
 * width it takes. The constructor replaces null characters, cuts an overlong text and fetches the
 * ellipsis. The first call that writes or measures then treats the line ends, once per object, and
 * the text is either laid out to the available width or left at full length to scroll. The
 * variants with and without desktop differ only in that line-end step. The methods change fText in
 * place, so later calls see the treated text.
 */
#include <services/io/display/unicode_string_wrapper.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include <services/io/text/hotlinks.hpp>
#include <services/io/text/wrap.hpp>

#include "services/io/text/hotlinks_internal.hpp"
#include "services/io/text/wrap_internal.hpp"

namespace io {

namespace {

// Counts UTF-16 units of both delimiters together, 2 for a pair of single quotes. Both must be
// null-terminated strings.
std::size_t delimiterLength(const DisplayContract& contract) {
    return std::char_traits<char16_t>::length(contract.openingDelimiter) +
           std::char_traits<char16_t>::length(contract.closingDelimiter);
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

UnicodeStringWrapper::UnicodeStringWrapper(const std::u16string& text,
                                           const DisplayContract& contract, bool measureWrapped)
    : fText(text), fDisplayContract(contract), fMeasureWrapped(measureWrapped) {
    preprocessStr();
}

UnicodeStringWrapper::UnicodeStringWrapper(std::u16string&& text, const DisplayContract& contract,
                                           bool measureWrapped)
    : fText(std::move(text)), fDisplayContract(contract), fMeasureWrapped(measureWrapped) {
    preprocessStr();
}

UnicodeStringWrapper::~UnicodeStringWrapper() = default;

// Each null character becomes one space, so the length compared with the limit stays the same.
void UnicodeStringWrapper::preprocessStr() {
    std::replace(fText.begin(), fText.end(), u'\0', u' ');
    truncateTextIfNecessary();
    std::tie(fEllipsis, fEllipsisWidth) = GetEllipsisCharacterInUse();
}

void UnicodeStringWrapper::truncateTextIfNecessary() {
    // A non-empty text that is fitted to the width is not cut by the length limit, because
    // processText sends it through the width layout under this same condition.
    if (!fText.empty() && fDisplayContract.fitToWidth) {
        return;
    }
    if (!fDisplayContract.truncate) {
        return;
    }
    const double limit = services::io::detail::GetDisplayTextLengthLimit();
    // Remembers that text was lost. The ellipsis is not added to fText here but when the text is
    // written, and its width when it is measured.
    fTruncated = static_cast<double>(fText.size()) > limit;
    std::size_t cut = std::min(fText.size(), static_cast<std::size_t>(limit));
    // Never leave half of a surrogate pair at the end.
    if (cut > 0 && cut < fText.size() && isHighSurrogate(fText[cut - 1]) &&
        isLowSurrogate(fText[cut])) {
        --cut;
    }
    fText.resize(cut);
}

bool UnicodeStringWrapper::canDisplayInCell() const {
    return !stringHasNewLine();
}

bool UnicodeStringWrapper::stringHasNewLine() const {
    return fText.find_first_of(u"\n\r") != std::u16string::npos;
}

std::pair<std::u16string, double> UnicodeStringWrapper::writeStringInCellArray(
    double availableWidth) {
    // Tested before writeString, whose line-end treatment may remove the line ends and so hide
    // them from this check. An empty text with width 0 tells the caller that nothing was written.
    if (stringHasNewLine()) {
        return {std::u16string(), 0.0};
    }
    return writeString(availableWidth);
}

std::pair<std::u16string, double> UnicodeStringWrapper::writeStringInStruct(double availableWidth) {
    return writeString(availableWidth);
}

// Leaves the delimiters out. The ellipsis counts only after a cut by the length limit, rounded up
// to whole columns: 10 units and an ellipsis width of 2.5 give 13.
double UnicodeStringWrapper::getTextWidthOrLength() const {
    const double width =
        fMeasureWrapped ? ioWrappedLength(fText, services::io::doesCommandWindowSupportHotlinks())
                       : static_cast<double>(fText.size());
    return width + (fTruncated ? std::ceil(fEllipsisWidth) : 0.0);
}

std::pair<std::u16string, double> UnicodeStringWrapper::processText(double availableWidth) {
    if (!fText.empty() && fDisplayContract.fitToWidth) {
        return processTextBasedOnDisplayContract(availableWidth, true, doesORVANEUseDesktop());
    }
    return processTextWhichCanScroll(availableWidth);
}

std::pair<std::u16string, double> UnicodeStringWrapper::processTextBasedOnDisplayContract(
    double availableWidth, bool singleLine, bool desktop) {
    const std::size_t delimiters = delimiterLength(fDisplayContract);
    // The delimiters' share is taken off before the layout and added back to the result below.
    // With 80 columns and two delimiters the text gets 78, and a laid-out width of 70 is returned
    // as 72. Without delimitersInWidth they are still written but not counted.
    const double layoutWidth = fDisplayContract.delimitersInWidth
                                   ? availableWidth - static_cast<double>(delimiters)
                                   : availableWidth;
    auto [laidOut, width] = services::io::detail::ioWrapStringToWidth(
        fText.data(), fText.size(), layoutWidth, singleLine, desktop);
    std::u16string shown;
    shown.reserve(laidOut.size() + delimiters + fEllipsis.size());
    shown += fDisplayContract.openingDelimiter;
    shown += laidOut;
    if (fTruncated) {
        shown += fEllipsis;
        width += std::ceil(fEllipsisWidth);
    }
    shown += fDisplayContract.closingDelimiter;
    if (fDisplayContract.delimitersInWidth) {
        width += static_cast<double>(delimiters);
    }
    return {std::move(shown), width};
}

// The available width matters only when fMeasureWrapped is set. Otherwise the text is returned at
// full length, however narrow the window is.
std::pair<std::u16string, double> UnicodeStringWrapper::processTextWhichCanScroll(
    double availableWidth) {
    if (fMeasureWrapped) {
        return processTextBasedOnDisplayContract(availableWidth, true, doesORVANEUseDesktop());
    }
    // Works on fText itself, so the text and its size are read only after this call.
    services::io::detail::ioPrepareTextForDisplay(fText, fDisplayContract.truncate,
                                                  doesORVANEUseDesktop());
    const std::size_t delimiters = delimiterLength(fDisplayContract);
    std::u16string shown;
    shown.reserve(fText.size() + delimiters + fEllipsis.size());
    shown += fDisplayContract.openingDelimiter;
    shown += fText;
    double width = static_cast<double>(fText.size());
    if (fTruncated) {
        shown += fEllipsis;
        width += std::ceil(fEllipsisWidth);
    }
    shown += fDisplayContract.closingDelimiter;
    if (fDisplayContract.delimitersInWidth) {
        width += static_cast<double>(delimiters);
    }
    return {std::move(shown), width};
}

// The ellipsis becomes part of fText, so it is counted in the text's length and fTruncated stays
// untouched. "ab\ncd" becomes "ab" followed by the ellipsis. A text without line ends is left
// alone.
void UnicodeStringWrapper::truncateAtNewLineOrCarriageReturn() {
    const std::size_t at = fText.find_first_of(u"\n\r");
    if (at == std::u16string::npos) {
        return;
    }
    fText.resize(at);
    fText += fEllipsis;
}

// Moves on by one unit after each match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t UnicodeStringWrapper::findOccurrencesOfSubString(const std::u16string& find) const {
    std::size_t count = 0;
    for (std::size_t at = fText.find(find); at != std::u16string::npos;
         at = fText.find(find, at + 1)) {
        ++count;
    }
    return count;
}

// Builds the result in one pass from left to right and never searches the inserted text again,
// which matters because the newline replacement itself contains a newline. The search text must
// not be empty, or from would stop advancing and the loop would not end.
void UnicodeStringWrapper::findAndReplace(const std::u16string& find,
                                          const std::u16string& replacement) {
    const std::size_t count = findOccurrencesOfSubString(find);
    if (count == 0) {
        return;
    }
    std::u16string replaced;
    // An upper bound: the count may include overlapping matches, and the units taken out are not
    // subtracted.
    replaced.reserve(fText.size() + count * replacement.size());
    std::size_t from = 0;
    for (std::size_t at = fText.find(find); at != std::u16string::npos; at = fText.find(find, from)) {
        replaced.append(fText, from, at - from);
        replaced += replacement;
        from = at + find.size();
    }
    replaced.append(fText, from, std::u16string::npos);
    fText = std::move(replaced);
}

void UnicodeStringWrapper::indentLineEnds() {
    // Must come first, so that a "\r\n" pair counts as one line end. "a\r\nb" becomes "a\nb" and
    // then gets a single indent; otherwise both halves would be indented separately.
    findAndReplace(getNewlineAndCarriageReturn(), getNewlineCharacter());
    findAndReplace(getNewlineCharacter(), getNewlineReplacement());
    findAndReplace(getCarriageReturnCharacter(), getCarriageReturnReplacement());
}

// True only on the first call. Indenting twice would add another five spaces after each line end,
// since the replacement still contains the line end.
bool UnicodeStringWrapper::beginLineEndTreatment() {
    if (fLineEndsTreated) {
        return false;
    }
    fLineEndsTreated = true;
    return true;
}

const std::u16string& UnicodeStringWrapper::getNewlineCharacter() {
    static const std::u16string s(u"\n");
    return s;
}
const std::u16string& UnicodeStringWrapper::getCarriageReturnCharacter() {
    static const std::u16string s(u"\r");
    return s;
}
const std::u16string& UnicodeStringWrapper::getNewlineAndCarriageReturn() {
    static const std::u16string s(u"\r\n");
    return s;
}
// The line end is kept and five spaces follow it, which indents the continuation line.
const std::u16string& UnicodeStringWrapper::getNewlineReplacement() {
    static const std::u16string s(u"\n     ");
    return s;
}
const std::u16string& UnicodeStringWrapper::getCarriageReturnReplacement() {
    static const std::u16string s(u"\r     ");
    return s;
}
const std::u16string& UnicodeStringWrapper::getTabCharacter() {
    static const std::u16string s(u"\t");
    return s;
}

// preprocessNewLine is resolved by the derived class, so it is called here and in getDisplayWidth
// rather than in the base constructor, where the derived override could not be reached yet. Either
// method may be called first.
std::pair<std::u16string, double> UnicodeStringWrapper::writeString(double availableWidth) {
    preprocessNewLine();
    return processText(availableWidth);
}

double UnicodeStringWrapper::getDisplayWidth() {
    preprocessNewLine();
    return getTextWidthOrLength();
}

// ---- makers ----

namespace {

// The one way a wrapper is made: every create and factory creator forwards
// the text as it was given (a temporary is moved, not copied).
template <class Wrapper, class Text>
std::unique_ptr<UnicodeStringWrapper> make(Text&& text, const DisplayContract& contract,
                                           bool measureWrapped) {
    return std::make_unique<Wrapper>(std::forward<Text>(text), contract, measureWrapped);
}

}  // namespace

std::unique_ptr<UnicodeStringWrapper> UnicodeStringWrapperWithDesktop::create(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    return make<UnicodeStringWrapperWithDesktop>(text, contract, measureWrapped);
}
std::unique_ptr<UnicodeStringWrapper> UnicodeStringWrapperWithDesktop::create(
    std::u16string&& text, const DisplayContract& contract, bool measureWrapped) {
    return make<UnicodeStringWrapperWithDesktop>(std::move(text), contract, measureWrapped);
}
std::unique_ptr<UnicodeStringWrapper> UnicodeStringWrapperWithoutDesktop::create(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    return make<UnicodeStringWrapperWithoutDesktop>(text, contract, measureWrapped);
}
std::unique_ptr<UnicodeStringWrapper> UnicodeStringWrapperWithoutDesktop::create(
    std::u16string&& text, const DisplayContract& contract, bool measureWrapped) {
    return make<UnicodeStringWrapperWithoutDesktop>(std::move(text), contract, measureWrapped);
}

std::unique_ptr<UnicodeStringWrapper> UnicodeStringUtilFactory::createWrapper(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    // The desktop state is read at creation and fixes the line-end treatment for the life of the
    // wrapper.
    return doesORVANEUseDesktop() ? createWrapperForDesktop(text, contract, measureWrapped)
                                  : createWrapperForNoDesktop(text, contract, measureWrapped);
}

std::unique_ptr<UnicodeStringWrapper> UnicodeStringUtilFactory::createWrapperForDesktop(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    return make<UnicodeStringWrapperWithDesktop>(text, contract, measureWrapped);
}

std::unique_ptr<UnicodeStringWrapper> UnicodeStringUtilFactory::createWrapperForNoDesktop(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    return make<UnicodeStringWrapperWithoutDesktop>(text, contract, measureWrapped);
}

// ---- line ends ----

void UnicodeStringWrapperWithDesktop::preprocessNewLine() {
    // beginLineEndTreatment stands first so that the treatment is marked as done even when
    // truncation leaves the line ends as they are.
    if (!beginLineEndTreatment() || getDisplayContract().truncate) {
        return;
    }
    indentLineEnds();
}

void UnicodeStringWrapperWithoutDesktop::preprocessNewLine() {
    if (!beginLineEndTreatment()) {
        return;
    }
    // Without a desktop a truncating contract keeps only the first line. Otherwise all lines stay
    // and the later ones are indented.
    if (getDisplayContract().truncate) {
        truncateAtNewLineOrCarriageReturn();
    } else {
        indentLineEnds();
    }
}

}  // namespace io
