#pragma once

// Text values shown as an element of a cell array or as a structure field:
// a wrapper holds the text and its element contract, and answers how wide
// the text is and what to show within a width (a text and its width; the
// caller places it). The desktop variant keeps line ends for the layout to
// draw; the terminal variant cuts a one-line text at its first line end.

#include <memory>
#include <string>
#include <utility>

#include <services/export.hpp>
#include <services/io/printutil/printutil.hpp>

namespace io {

class SERVICES_API UnicodeStringWrapper {
  public:
    // `measureWrapped`: the width is the display width of the laid-out text
    // rather than its length, and a text shown whole is fitted to the width.
    UnicodeStringWrapper(const std::u16string& text, const DisplayContract& contract,
                         bool measureWrapped);
    UnicodeStringWrapper(std::u16string&& text, const DisplayContract& contract,
                         bool measureWrapped);
    UnicodeStringWrapper(const UnicodeStringWrapper& other) = default;
    UnicodeStringWrapper(UnicodeStringWrapper&& other) = default;
    virtual ~UnicodeStringWrapper();

    // Neither a line feed nor a carriage return in the text.
    bool canDisplayInCell() const;
    // A text with a line end gives the empty text and width 0 in a cell.
    std::pair<std::u16string, double> writeStringInCellArray(double availableWidth);
    std::pair<std::u16string, double> writeStringInStruct(double availableWidth);

    // The text as shown (delimiters and ellipsis included) and its width,
    // after the line-end treatment.
    virtual std::pair<std::u16string, double> writeString(double availableWidth);
    // The width of the text, delimiters not counted, after the line-end
    // treatment.
    virtual double getDisplayWidth();
    // The line-end treatment of the text; done once, later calls change nothing.
    virtual void preprocessNewLine() = 0;

  protected:
    std::pair<std::u16string, double> processText(double availableWidth);
    std::pair<std::u16string, double> processTextBasedOnDisplayContract(double availableWidth,
                                                                        bool singleLine,
                                                                        bool desktop);
    std::pair<std::u16string, double> processTextWhichCanScroll(double availableWidth);
    double getTextWidthOrLength() const;
    void truncateAtNewLineOrCarriageReturn();
    void findAndReplace(const std::u16string& find, const std::u16string& replacement);
    // CR LF to LF, then five blanks after every line feed and carriage return.
    void indentLineEnds();
    // True the first time only: line ends are treated once per wrapper.
    bool beginLineEndTreatment();
    const DisplayContract& getDisplayContract() const { return fDisplayContract; }
    const std::u16string& getString() const { return fText; }

    static const std::u16string& getNewlineCharacter();
    static const std::u16string& getCarriageReturnCharacter();
    static const std::u16string& getNewlineAndCarriageReturn();
    static const std::u16string& getNewlineReplacement();
    static const std::u16string& getCarriageReturnReplacement();
    static const std::u16string& getTabCharacter();

  private:
    void preprocessStr();
    void truncateTextIfNecessary();
    bool stringHasNewLine() const;
    std::size_t findOccurrencesOfSubString(const std::u16string& find) const;

    std::u16string fText;
    // A copy: the delimiters it points to are static texts.
    DisplayContract fDisplayContract;
    bool fTruncated = false;
    bool fMeasureWrapped;
    std::u16string fEllipsis;
    double fEllipsisWidth = 0.0;
    bool fLineEndsTreated = false;
};

// For the desktop command window: with `truncate` the line ends stay (the
// layout draws them); otherwise they are indented.
class SERVICES_API UnicodeStringWrapperWithDesktop : public UnicodeStringWrapper {
  public:
    using UnicodeStringWrapper::UnicodeStringWrapper;
    UnicodeStringWrapperWithDesktop(const UnicodeStringWrapperWithDesktop& other) = default;
    UnicodeStringWrapperWithDesktop(UnicodeStringWrapperWithDesktop&& other) = default;

    static std::unique_ptr<UnicodeStringWrapper> create(const std::u16string& text,
                                                        const DisplayContract& contract,
                                                        bool measureWrapped);
    static std::unique_ptr<UnicodeStringWrapper> create(std::u16string&& text,
                                                        const DisplayContract& contract,
                                                        bool measureWrapped);

    void preprocessNewLine() override;
};

// For a terminal: with `truncate` the text is cut before its first line end
// and ends in the ellipsis; otherwise line ends are indented.
class SERVICES_API UnicodeStringWrapperWithoutDesktop : public UnicodeStringWrapper {
  public:
    using UnicodeStringWrapper::UnicodeStringWrapper;
    UnicodeStringWrapperWithoutDesktop(const UnicodeStringWrapperWithoutDesktop& other) = default;
    UnicodeStringWrapperWithoutDesktop(UnicodeStringWrapperWithoutDesktop&& other) = default;

    static std::unique_ptr<UnicodeStringWrapper> create(const std::u16string& text,
                                                        const DisplayContract& contract,
                                                        bool measureWrapped);
    static std::unique_ptr<UnicodeStringWrapper> create(std::u16string&& text,
                                                        const DisplayContract& contract,
                                                        bool measureWrapped);

    void preprocessNewLine() override;
};

class SERVICES_API UnicodeStringUtilFactory {
  public:
    // The wrapper for the front end in use: the desktop variant when the
    // desktop command window is in use, the terminal variant otherwise.
    static std::unique_ptr<UnicodeStringWrapper> createWrapper(const std::u16string& text,
                                                               const DisplayContract& contract,
                                                               bool measureWrapped);

  private:
    static std::unique_ptr<UnicodeStringWrapper> createWrapperForDesktop(
        const std::u16string& text, const DisplayContract& contract, bool measureWrapped);
    static std::unique_ptr<UnicodeStringWrapper> createWrapperForNoDesktop(
        const std::u16string& text, const DisplayContract& contract, bool measureWrapped);
};

}  // namespace io
