#pragma once

// The text of one element decided from that element alone, as the compact
// displays show it: no common scale, no leading blanks.

#include <algorithm>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include <foundation/core/io/uostream.hpp>

#include "services/io/display/element_chars.hpp"
#include "services/io/format/number_text.hpp"

namespace services::io::display_detail {

// A scaled value that is not whole is written in the exponent form of short
// and long; every other format stays.
inline PrintFormat exponentFormFor(PrintFormat format, const FormatTypeAndScale& decision) {
    if (decision.formatType != 0 && decision.scaleExponent != 0) {
        if (format == PrintFormatShort) {
            return PrintFormatShortE;
        }
        if (format == PrintFormatLong) {
            return PrintFormatLongE;
        }
    }
    return format;
}

// A text made by stores straight into a buffer (appending to a string
// would cost more than an element's digits): on the stack while short, as
// the loop's texts are, then on the heap. Not copied.
class LineUnits {
  public:
    LineUnits() = default;
    LineUnits(const LineUnits&) = delete;
    LineUnits& operator=(const LineUnits&) = delete;

    std::size_t size() const { return fSize; }

    // Room for n more units at the end, made part of the text by commit.
    char16_t* room(std::size_t n) {
        if (fCapacity - fSize < n) {
            grow(n);
        }
        return fData + fSize;
    }
    void commit(std::size_t n) { fSize += n; }

    void append(char16_t c) {
        if (fSize == fCapacity) {
            grow(1);
        }
        fData[fSize++] = c;
    }
    void append(std::u16string_view text) {
        std::copy(text.begin(), text.end(), room(text.size()));
        fSize += text.size();
    }

    // Keeps the first n units (n at most the size).
    void truncate(std::size_t n) { fSize = n; }

    std::u16string text() const { return std::u16string(fData, fSize); }

  private:
    static constexpr std::size_t kInline = 256;

    [[gnu::noinline]] void grow(std::size_t n) {
        const std::size_t capacity = std::max(2 * fCapacity, fSize + n);
        auto bigger = std::make_unique_for_overwrite<char16_t[]>(capacity);
        std::copy(fData, fData + fSize, bigger.get());
        fHeap = std::move(bigger);
        fData = fHeap.get();
        fCapacity = capacity;
    }

    char16_t fInline[kInline];
    std::unique_ptr<char16_t[]> fHeap;
    char16_t* fData = fInline;
    std::size_t fCapacity = kInline;
    std::size_t fSize = 0;
};

// The texts of elements written one after another into one buffer under one
// stream, both made once per thread: an element's text builds no stream of
// its own. What `text` returns stays valid until its next call. `append`
// makes the same text straight as characters where elementChars can.
class ElementTexts {
  public:
    // The thread's writer (not to be used by two compact displays at once
    // on one thread: nothing in an element's writing comes back here).
    static ElementTexts& ofThisThread() {
        thread_local ElementTexts texts;
        return texts;
    }

    // Unscaled, "true"/"false" allowed for logical values, without leading
    // blanks; may be empty (a zero under "+").
    template <class T>
    std::u16string_view text(const T& value, PrintFormat format) {
        const FormatTypeAndScale decision = DetermineFormatTypeAndScale().computeForRange(
            &value, &value + 1, static_cast<const void*>(nullptr), format);
        const WriteValue writer{exponentFormFor(format, decision), inlineText, decision, 1.0, true};
        fBuffer.text.clear();
        fStream.clear();
        writer(fStream, value);
        const std::u16string_view written = fBuffer.text;
        const std::size_t blanks = written.find_first_not_of(u' ');
        return blanks == std::u16string_view::npos ? std::u16string_view() : written.substr(blanks);
    }

    // The same text appended to `line`; its length.
    template <class T>
    std::size_t append(LineUnits& line, const T& value, PrintFormat format) {
        if constexpr (hasElementChars<T>) {
            char room[kElementCharsRoom];
            const ElementChars chars = elementChars(room, value, format);
            if (chars.length >= 0) {
                const std::size_t n = static_cast<std::size_t>(chars.length);
                // Digits, signs, points and letters of ASCII, each its own
                // unit: a loop in place, cheaper than a call for so few.
                char16_t* units = line.room(n);
                for (std::size_t i = 0; i < n; ++i) {
                    units[i] = static_cast<char16_t>(static_cast<unsigned char>(chars.text[i]));
                }
                line.commit(n);
                return n;
            }
        }
        const std::u16string_view written = text(value, format);
        line.append(written);
        return written.size();
    }

  private:
    ElementTexts() : fStream(&fBuffer) {}

    // Appends everything written to `text`.
    struct Buffer : std::basic_streambuf<char16_t> {
        std::u16string text;

      protected:
        int_type overflow(int_type c) override {
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                text += traits_type::to_char_type(c);
            }
            return traits_type::not_eof(c);
        }
        std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
            text.append(s, static_cast<std::size_t>(n));
            return n;
        }
    };

    Buffer fBuffer;
    foundation::core::io::uostream fStream;
};

}  // namespace services::io::display_detail
