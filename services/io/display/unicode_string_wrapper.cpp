#include <services/io/display/unicode_string_wrapper.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include <services/io/text/hotlinks.hpp>
#include <services/io/text/wrap.hpp>

#include "services/io/text/hotlinks_internal.hpp"
#include "services/io/text/wrap_internal.hpp"

namespace io {

namespace {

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
    : text(text), displayContract(contract), measureWrapped(measureWrapped) {
    preprocessStr();
}

UnicodeStringWrapper::UnicodeStringWrapper(std::u16string&& text, const DisplayContract& contract,
                                           bool measureWrapped)
    : text(text), displayContract(contract), measureWrapped(measureWrapped) {
    preprocessStr();
}

UnicodeStringWrapper::~UnicodeStringWrapper() = default;

void UnicodeStringWrapper::preprocessStr() {
    std::replace(text.begin(), text.end(), u'\0', u' ');
    truncateTextIfNecessary();
    std::tie(ellipsis, ellipsisWidth) = GetEllipsisCharacterInUse();
}

void UnicodeStringWrapper::truncateTextIfNecessary() {
    if (!text.empty() && displayContract.fitToWidth) {
        return;
    }
    if (!displayContract.truncate) {
        return;
    }
    const double limit = services::io::detail::GetDisplayTextLengthLimit();
    truncated = static_cast<double>(text.size()) > limit;
    std::size_t cut = std::min(text.size(), static_cast<std::size_t>(limit));
    // Never leave half of a surrogate pair at the end.
    if (cut > 0 && cut < text.size() && isHighSurrogate(text[cut - 1]) &&
        isLowSurrogate(text[cut])) {
        --cut;
    }
    text.resize(cut);
}

bool UnicodeStringWrapper::canDisplayInCell() const {
    return !stringHasNewLine();
}

bool UnicodeStringWrapper::stringHasNewLine() const {
    return text.find_first_of(u"\n\r") != std::u16string::npos;
}

std::pair<std::u16string, double> UnicodeStringWrapper::writeStringInCellArray(
    double availableWidth) {
    if (stringHasNewLine()) {
        return {std::u16string(), 0.0};
    }
    return writeString(availableWidth);
}

std::pair<std::u16string, double> UnicodeStringWrapper::writeStringInStruct(double availableWidth) {
    return writeString(availableWidth);
}

double UnicodeStringWrapper::getTextWidthOrLength() const {
    const double width =
        measureWrapped ? ioWrappedLength(text, services::io::doesCommandWindowSupportHotlinks())
                       : static_cast<double>(text.size());
    return width + (truncated ? std::ceil(ellipsisWidth) : 0.0);
}

std::pair<std::u16string, double> UnicodeStringWrapper::processText(double availableWidth) {
    if (!text.empty() && displayContract.fitToWidth) {
        return processTextBasedOnDisplayContract(availableWidth, true, doesORVANEUseDesktop());
    }
    return processTextWhichCanScroll(availableWidth);
}

std::pair<std::u16string, double> UnicodeStringWrapper::processTextBasedOnDisplayContract(
    double availableWidth, bool singleLine, bool desktop) {
    const std::size_t delimiters = delimiterLength(displayContract);
    const double layoutWidth = displayContract.delimitersInWidth
                                   ? availableWidth - static_cast<double>(delimiters)
                                   : availableWidth;
    auto [laidOut, width] = services::io::detail::ioWrapStringToWidth(
        text.data(), text.size(), layoutWidth, singleLine, desktop);
    std::u16string shown;
    shown.reserve(laidOut.size() + delimiters + ellipsis.size());
    shown += displayContract.openingDelimiter;
    shown += laidOut;
    if (truncated) {
        shown += ellipsis;
        width += std::ceil(ellipsisWidth);
    }
    shown += displayContract.closingDelimiter;
    if (displayContract.delimitersInWidth) {
        width += static_cast<double>(delimiters);
    }
    return {std::move(shown), width};
}

std::pair<std::u16string, double> UnicodeStringWrapper::processTextWhichCanScroll(
    double availableWidth) {
    if (measureWrapped) {
        return processTextBasedOnDisplayContract(availableWidth, true, doesORVANEUseDesktop());
    }
    services::io::detail::ioPrepareTextForDisplay(text, displayContract.truncate,
                                                  doesORVANEUseDesktop());
    const std::size_t delimiters = delimiterLength(displayContract);
    std::u16string shown;
    shown.reserve(text.size() + delimiters + ellipsis.size());
    shown += displayContract.openingDelimiter;
    shown += text;
    double width = static_cast<double>(text.size());
    if (truncated) {
        shown += ellipsis;
        width += std::ceil(ellipsisWidth);
    }
    shown += displayContract.closingDelimiter;
    if (displayContract.delimitersInWidth) {
        width += static_cast<double>(delimiters);
    }
    return {std::move(shown), width};
}

void UnicodeStringWrapper::truncateAtNewLineOrCarriageReturn() {
    const std::size_t at = text.find_first_of(u"\n\r");
    if (at == std::u16string::npos) {
        return;
    }
    text.resize(at);
    text += ellipsis;
}

std::size_t UnicodeStringWrapper::findOccurrencesOfSubString(const std::u16string& find) const {
    std::size_t count = 0;
    for (std::size_t at = text.find(find); at != std::u16string::npos;
         at = text.find(find, at + 1)) {
        ++count;
    }
    return count;
}

void UnicodeStringWrapper::findAndReplace(const std::u16string& find,
                                          const std::u16string& replacement) {
    const std::size_t count = findOccurrencesOfSubString(find);
    if (count == 0) {
        return;
    }
    std::u16string replaced;
    replaced.reserve(text.size() + count * replacement.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(find); at != std::u16string::npos; at = text.find(find, from)) {
        replaced.append(text, from, at - from);
        replaced += replacement;
        from = at + find.size();
    }
    replaced.append(text, from, std::u16string::npos);
    text = std::move(replaced);
}

void UnicodeStringWrapper::indentLineEnds() {
    findAndReplace(getNewlineAndCarriageReturn(), getNewlineCharacter());
    findAndReplace(getNewlineCharacter(), getNewlineReplacement());
    findAndReplace(getCarriageReturnCharacter(), getCarriageReturnReplacement());
}

bool UnicodeStringWrapper::beginLineEndTreatment() {
    if (lineEndsTreated) {
        return false;
    }
    lineEndsTreated = true;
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

std::pair<std::u16string, double> UnicodeStringWrapper::writeString(double availableWidth) {
    preprocessNewLine();
    return processText(availableWidth);
}

double UnicodeStringWrapper::getDisplayWidth() {
    preprocessNewLine();
    return getTextWidthOrLength();
}

// ---- desktop ----

std::unique_ptr<UnicodeStringWrapper> UnicodeStringWrapperWithDesktop::create(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    return std::make_unique<UnicodeStringWrapperWithDesktop>(text, contract, measureWrapped);
}
std::unique_ptr<UnicodeStringWrapper> UnicodeStringWrapperWithDesktop::create(
    std::u16string&& text, const DisplayContract& contract, bool measureWrapped) {
    return std::make_unique<UnicodeStringWrapperWithDesktop>(std::move(text), contract,
                                                             measureWrapped);
}

void UnicodeStringWrapperWithDesktop::preprocessNewLine() {
    if (!beginLineEndTreatment() || getDisplayContract().truncate) {
        return;
    }
    indentLineEnds();
}

// ---- terminal ----

std::unique_ptr<UnicodeStringWrapper> UnicodeStringWrapperWithoutDesktop::create(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    return std::make_unique<UnicodeStringWrapperWithoutDesktop>(text, contract, measureWrapped);
}
std::unique_ptr<UnicodeStringWrapper> UnicodeStringWrapperWithoutDesktop::create(
    std::u16string&& text, const DisplayContract& contract, bool measureWrapped) {
    return std::make_unique<UnicodeStringWrapperWithoutDesktop>(std::move(text), contract,
                                                                measureWrapped);
}

void UnicodeStringWrapperWithoutDesktop::preprocessNewLine() {
    if (!beginLineEndTreatment()) {
        return;
    }
    if (getDisplayContract().truncate) {
        truncateAtNewLineOrCarriageReturn();
    } else {
        indentLineEnds();
    }
}

// ---- factory ----

std::unique_ptr<UnicodeStringWrapper> UnicodeStringUtilFactory::createWrapper(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    return doesORVANEUseDesktop() ? createWrapperForDesktop(text, contract, measureWrapped)
                                  : createWrapperForNoDesktop(text, contract, measureWrapped);
}

std::unique_ptr<UnicodeStringWrapper> UnicodeStringUtilFactory::createWrapperForDesktop(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    return UnicodeStringWrapperWithDesktop::create(text, contract, measureWrapped);
}

std::unique_ptr<UnicodeStringWrapper> UnicodeStringUtilFactory::createWrapperForNoDesktop(
    const std::u16string& text, const DisplayContract& contract, bool measureWrapped) {
    return UnicodeStringWrapperWithoutDesktop::create(text, contract, measureWrapped);
}

}  // namespace io
