#pragma once

// The rows of a displayed array. Each row is formatted into a line buffer
// of narrow characters (element texts are ASCII) and handed to the
// command-window stream as one UTF-16 line: a stream write per element
// would cost more than formatting the element. Before each row the user's
// interrupt and the stop-printing request are polled.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cxxabi.h>
#include <ios>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <type_traits>
#include <vector>

#include <fl/i18n/utf.hpp>
#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/text/host_hooks.hpp>
#include <services/io/text/paging.hpp>
#include <ut/interrupt.hpp>

#include "services/io/format/engineering_field.hpp"
#include "services/io/format/fixed15_field.hpp"
#include "services/io/format/general_field.hpp"
#include "services/io/format/printf_fast.hpp"
#include "services/io/format/scientific_field.hpp"
#include "services/io/format/value_writers.hpp"

namespace services::io {

namespace rows_detail {

// out.write(s, n) without the sentry's cost per line where the sentry has
// nothing to do (a good stream without a tied stream, unit buffering or an
// exception mask): the units go to the buffer, a short or failed put sets
// badbit, as write does.
inline void writeUnits(std::basic_ostream<char16_t>& out, const char16_t* s, std::streamsize n) {
    std::basic_streambuf<char16_t>* const buffer = out.rdbuf();
    if (buffer == nullptr || !out.good() || out.tie() != nullptr ||
        (out.flags() & std::ios_base::unitbuf) != 0 ||
        out.exceptions() != std::ios_base::goodbit) {
        out.write(s, n);
        return;
    }
    try {
        if (buffer->sputn(s, n) != n) {
            out.setstate(std::ios_base::badbit);
        }
    } catch (abi::__forced_unwind&) {
        // A cancelled thread unwinds on.
        out.setstate(std::ios_base::badbit);
        throw;
    } catch (...) {
        out.setstate(std::ios_base::badbit);
    }
}

// A growing narrow put area that holds one line. One character past the
// put area is kept free for the line end, and the wide copy is as large as
// the area: ending and handing over a line checks no size. The first size
// holds the room a row of the usual widths asks for, so that a column
// group's lines do not grow it.
class LineBuffer : public std::streambuf {
  public:
    LineBuffer() : fArea(kFirstSize), fWide(kFirstSize) { reset(); }

    // Hands the line to `out` as UTF-16 (one unit per character) and starts
    // a new one.
    void writeTo(std::basic_ostream<char16_t>& out) {
        writeUnits(out, fWide.data(), static_cast<std::streamsize>(widened(0)));
        reset();
    }

    // The same with "\n" at the end of the line.
    void endLineTo(std::basic_ostream<char16_t>& out) {
        *pptr() = '\n';
        writeUnits(out, fWide.data(), static_cast<std::streamsize>(widened(1)));
        reset();
    }

    // Room for n more characters at the end of the line, written there and
    // then made part of it with commit.
    char* room(std::size_t n) {
        if (static_cast<std::size_t>(epptr() - pptr()) < n) {
            grow(n);
        }
        return pptr();
    }
    void commit(int n) { pbump(n); }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        grow(1);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (epptr() - pptr() < n) {
            grow(static_cast<std::size_t>(n));
        }
        std::memcpy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }

  private:
    static constexpr std::size_t kFirstSize = 4096;

    void reset() { setp(fArea.data(), fArea.data() + fArea.size() - 1); }
    void grow(std::size_t more) {
        const std::size_t used = static_cast<std::size_t>(pptr() - pbase());
        std::size_t size = fArea.size();
        while (size - 1 - used < more) {
            size *= 2;
        }
        fArea.resize(size);
        fWide.resize(size);
        reset();
        pbump(static_cast<int>(used));
    }

    // The line and `extra` characters after it widened into fWide; their
    // count.
    std::size_t widened(std::size_t extra) {
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase()) + extra;
        const char* s = pbase();
        char16_t* w = fWide.data();
        // Each byte becomes the unit of its value, as it always has: element
        // texts are ASCII, so no byte needs a test.
        fl::i18n::widen_latin1(s, n, w);
        return n;
    }

    std::vector<char> fArea;
    std::vector<char16_t> fWide;
};

// The narrow stream of a display's lines.
struct LineStream {
    LineBuffer buffer;
    std::ostream stream{&buffer};
};

// The polls before each row: a pending interrupt leaves as its exception, a
// stop request ends the rows. Each flag is read first and taken by its
// locked exchange only when it is set: two locked writes a row would hold
// back every row behind the stores of the one before. A load that reads
// false means no request happens-before the poll (the acquire and
// sequentially consistent loads pair with the setters' stores), which is
// all the exchange could tell; a request made at the same time is seen by
// the next row's poll, as it could be by the exchange. A set flag is taken
// as before, and one another thread took first answers as before.
class RowPolls {
  public:
    explicit RowPolls(const std::shared_ptr<InterruptStateData>& interruptState)
        : fState(interruptState),
          fPending(interruptState ? interruptState->pending : utGetInterruptState()->pending) {}

    // Whether the row may be written.
    bool mayWriteRow() const {
        if (fPending.load(std::memory_order_acquire)) {
            utInterruptState::ThrowIfInterruptPending(fState);
        }
        return !getStopPrintingFlag() || ioStopPrinting() == 0;
    }

  private:
    const std::shared_ptr<InterruptStateData>& fState;
    const std::atomic<bool>& fPending;
};

// The lines of the rows of a column group, written in turn to one stream,
// each after the polls and ended by "\n"; the rows end at a stop request
// (nothing of that row is written).
class GroupLines {
  public:
    GroupLines(std::basic_ostream<char16_t>& out,
               const std::shared_ptr<InterruptStateData>& interruptState, std::uint64_t rows)
        : fOut(out), fPolls(interruptState), fRows(rows) {}

    // row(line, first + r) makes the line of row r, for each row in turn:
    // the element loop a writer chose runs inside, chosen once a group.
    template <class T, class Row>
    void each(const T* first, Row row) {
        for (std::uint64_t r = 0; r < fRows; ++r) {
            if (!fPolls.mayWriteRow()) {
                fWhole = false;
                return;
            }
            row(fLine, first + r);
            fLine.buffer.endLineTo(fOut);
        }
    }

    // False when a stop request ended the rows.
    bool whole() const { return fWhole; }

    std::uint64_t rows() const { return fRows; }

  private:
    std::basic_ostream<char16_t>& fOut;
    const RowPolls fPolls;
    const std::uint64_t fRows;
    LineStream fLine;
    bool fWhole = true;
};

// The element writer of a column: WriteValue, or for the two commonest
// cases the same text made straight into the line (the per-element choice
// of writer, table lookups and format copies of WriteValue cost several
// times the formatting itself):
// - integer and logical kinds outside "+" and hex: the value right-aligned
//   in the integer field of digit count + 3 characters;
// - single and double data with fractions (type 1) in short, long, their E
//   and G forms, and any single and double data in bank: zero, NaN and the infinities as the special-value writer
//   writes them, every other value divided by the scale divisor through the
//   decision's format;
// - single and double data in the engineering forms: WriteValue's own
//   text, without its per-element dispatch, by a loop of the column's form;
// - single and double data in hex: the bits' digits, the platform's
//   floating-point format read once per column;
// - single and double data in rational, in columns: the ratio's text, its
//   whole numbers written without printf where they allow it.
// A value the fast conversion declines goes to WriteValue whole.
template <class T>
class ElementWriter {
  public:
    explicit ElementWriter(const WriteValue& writer) : fWriter(writer) {
        const PrintFormat f = writer.printFormat;
        if constexpr (!isComplexKind<T> && !isFloatingKind<T>) {
            const std::int32_t width = writer.formatTypeAndScale.digits + 3;
            fFast = f != PrintFormatPlus && f != PrintFormatHex && f != PrintFormatDebug &&
                    width >= 0 && width < 100;
            fWidth = width;
        } else if constexpr (!isComplexKind<T>) {
            if (f == PrintFormatHex) {
                fHex = true;
                fFast = true;
                fFormatType = std::is_same_v<T, double> ? utGetFormatType() : 0;
                return;
            }
            if (f == PrintFormatRational && writer.destinationType != inlineText) {
                fRational = true;
                fFast = true;
                return;
            }
            const FormatTypeAndScale& d = writer.formatTypeAndScale;
            // Bank has no whole-number form: any decision.
            const bool fractionForm =
                d.formatType == 1 && f >= PrintFormatShort && f <= PrintFormatLongG;
            if ((fractionForm || f == PrintFormatBank) && writer.destinationType != inlineText &&
                printf_detail::parseFastConversion(d.realFormat(f), fSpec, true) &&
                fSpec.width < 100) {
                fWidth = d.realWidth(f);
                fFast = fWidth >= 0 && fWidth < 100;
                fUnscaled = writer.scaleDivisor == 1.0;
                // The E and G conversions straight to their writer.
                fExponent = fSpec.lead == 0 && fSpec.modifier == 0 && fSpec.precision >= 0 &&
                            (fSpec.conversion == 'e' || fSpec.conversion == 'g');
                if (fSpec.conversion == 'f' && fSpec.modifier == 0) {
                    fPre = printf_detail::fixedFieldPre(fSpec.lead, fSpec.width, fSpec.precision);
                }
                if (fExponent && fSpec.conversion == 'e') {
                    fScientificPre = printf_detail::scientificFieldPre(fSpec.width, fSpec.precision);
                }
            }
            // Engineering texts need neither the decision nor the divisor.
            fEngineering = f == PrintFormatShortEng || f == PrintFormatLongEng;
            fFast = fFast || fEngineering;
        }
    }

    void operator()(LineStream& line, const T& x) const {
        if (fFast) {
            const int n = makeFast(line.buffer.room(kElementRoom), x);
            if (n >= 0) {
                line.buffer.commit(n);
                return;
            }
        }
        fWriter(line.stream, x);
    }

    // The elements first[0], first[stride], ... (count of them), in place
    // in the line through a pointer of its own: stores through a char
    // pointer into the buffer's area would make the buffer's own pointers
    // be read again after every character. `line` is one LineStream, or the
    // GroupLines of a column group whose row r starts at first + r: the
    // form is then chosen once for all its rows.
    template <class Lines>
    void writeRow(Lines& line, const T* first, std::uint64_t stride, std::uint64_t count) const {
        if (!fFast) {
            return writeEach(line, first, stride, count);
        }
        if constexpr (isFloatingKind<T> && !isComplexKind<T>) {
            // The row's own forms chosen here, once: their element loops ask
            // nothing more.
            if (fRational) {
                writeRatioRow(line, first, stride, count);
                return;
            }
            if (fHex) {
                return writeStretches(line, first, stride, count, [this](char* p, const T& x) {
                    return writer_detail::hexText(p, x, fFormatType);
                });
            }
            if (fEngineering) {
                if (fWriter.printFormat == PrintFormatLongEng) {
                    const auto make = [this](char* p, const T& x) {
                        return makeEngineering<true>(p, x);
                    };
                    if constexpr (std::is_same_v<T, double>) {
                        return writeStretches(
                            line, first, stride, count, make,
                            [this](char* p, const T* x, std::uint64_t step) {
                                // Engineering texts take no divisor.
                                double v[kGroup];
                                scaledGroup<true>(v, x, step);
                                return writeLongEngineeringFields<kGroup>(p, v);
                            });
                    }
                    return writeStretches(line, first, stride, count, make);
                }
                return writeStretches(
                    line, first, stride, count,
                    [this](char* p, const T& x) { return makeEngineering<false>(p, x); });
            }
            // The fixed conversions of the formats, each made by its own
            // loop with the precision known.
            if (fPre >= 0) {
                switch (fSpec.precision) {
                    case 2:
                        return writeStretches(
                            line, first, stride, count,
                            [this](char* p, const T& x) { return makeFixed<2>(p, x); });
                    case 4:
                        return writeStretches(
                            line, first, stride, count,
                            [this](char* p, const T& x) { return makeFixed<4>(p, x); });
                    case 7:
                        return writeStretches(
                            line, first, stride, count,
                            [this](char* p, const T& x) { return makeFixed<7>(p, x); });
                    case 15:
                        return writeStretches(
                            line, first, stride, count,
                            [this](char* p, const T& x) { return makeFixed<15>(p, x); },
                            [this](char* p, const T* x, std::uint64_t step) {
                                double v[kGroup];
                                scaledGroup(v, x, step);
                                return printf_detail::writeFixed15Fields<kGroup>(p, v, fPre);
                            });
                    default:
                        break;
                }
            }
            // The same for the exponent conversions.
            if (fScientificPre >= 0) {
                switch (fSpec.precision) {
                    case 4:
                        return writeStretches(
                            line, first, stride, count,
                            [this](char* p, const T& x) { return makeScientific<4>(p, x); });
                    case 7:
                        return writeStretches(
                            line, first, stride, count,
                            [this](char* p, const T& x) { return makeScientific<7>(p, x); });
                    case 15:
                        return writeStretches(
                            line, first, stride, count,
                            [this](char* p, const T& x) { return makeScientific<15>(p, x); },
                            [this](char* p, const T* x, std::uint64_t step) {
                                double v[kGroup];
                                scaledGroup(v, x, step);
                                return printf_detail::writeScientificFields<15, kGroup>(
                                    p, v, fScientificPre);
                            });
                    default:
                        break;
                }
            }
            // The general conversions of the G forms likewise; doubles of 15
            // digits in groups where their fields take them, unscaled ones by
            // loops of their own.
            if constexpr (std::is_same_v<T, double>) {
                if (fExponent && fSpec.conversion == 'g' && fSpec.precision == 15) {
                    const bool grouped = printf_detail::fitsGeneral15Fields(fSpec.width);
                    if (fUnscaled) {
                        return writeGeneral15Row<true>(line, first, stride, count, grouped);
                    }
                    if (grouped) {
                        return writeGeneral15Row<false>(line, first, stride, count, true);
                    }
                }
            }
            if (fExponent && fSpec.conversion == 'g' &&
                printf_detail::withGeneralFieldPrecision(fSpec.precision, [&](auto precision) {
                    constexpr int kP = decltype(precision)::value;
                    writeStretches(line, first, stride, count, [this](char* p, const T& x) {
                        return makeGeneral<kP>(p, x);
                    });
                })) {
                return;
            }
        }
        writeStretches(line, first, stride, count,
                       [this](char* p, const T& x) { return makeFast<false>(p, x); });
    }

  private:
    static constexpr std::size_t kElementRoom = 400;
    static constexpr std::uint64_t kBatch = 64;
    // The elements a group maker takes at once: a line of the long forms
    // holds three.
    static constexpr int kGroup = 3;
    struct NoGroup {};
    // The most ratios expanded at once.
    static constexpr std::uint64_t kAheadValues = 256;

    // Each element by WriteValue.
    void writeEach(LineStream& line, const T* first, std::uint64_t stride,
                   std::uint64_t count) const {
        for (std::uint64_t i = 0; i < count; ++i) {
            fWriter(line.stream, first[i * stride]);
        }
    }

    // The row functions below for every row of a group.
    void writeEach(GroupLines& lines, const T* first, std::uint64_t stride,
                   std::uint64_t count) const {
        lines.each(first, [&](LineStream& line, const T* row) {
            writeEach(line, row, stride, count);
        });
    }
    template <class Make, class MakeGroup = NoGroup>
    void writeStretches(GroupLines& lines, const T* first, std::uint64_t stride,
                        std::uint64_t count, Make make, MakeGroup makeGroup = {}) const {
        lines.each(first, [&](LineStream& line, const T* row) {
            writeStretches(line, row, stride, count, make, makeGroup);
        });
    }
    // A group's ratios are expanded many rows at a time, ahead of the row
    // being written (work no one sees before that row's own text).
    void writeRatioRow(GroupLines& lines, const T* first, std::uint64_t stride,
                       std::uint64_t count) const {
        if (count == 0 || count > kAheadValues) {
            return lines.each(first, [&](LineStream& line, const T* row) {
                writeRatioRow(line, row, stride, count);
            });
        }
        RatiosAhead ahead(first, stride, lines.rows(), count);
        lines.each(first, [&](LineStream& line, const T* row) {
            writeRatioTexts(line, row, stride, count, ahead.row(row - first));
        });
    }

    // The row by `make` (makeFast or one of its forms), in stretches of
    // kBatch elements; a value it declines goes to WriteValue. With
    // `makeGroup`, kGroup elements at a time where it makes them all (the
    // same texts, their steps side by side).
    template <class Make, class MakeGroup = NoGroup>
    void writeStretches(LineStream& line, const T* first, std::uint64_t stride, std::uint64_t count,
                        Make make, MakeGroup makeGroup = {}) const {
        std::uint64_t i = 0;
        while (i < count) {
            const std::uint64_t batch = count - i < kBatch ? count - i : kBatch;
            char* const start = line.buffer.room(batch * kElementRoom);
            char* p = start;
            const std::uint64_t end = i + batch;
            bool declined = false;
            for (; i < end; ++i) {
                if constexpr (!std::is_same_v<MakeGroup, NoGroup>) {
                    if (end - i >= kGroup) {
                        const int n = makeGroup(p, first + i * stride, stride);
                        if (n >= 0) {
                            p += n;
                            i += kGroup - 1;
                            continue;
                        }
                    }
                }
                const int n = make(p, first[i * stride]);
                if (n < 0) {
                    declined = true;
                    break;
                }
                p += n;
            }
            line.buffer.commit(static_cast<int>(p - start));
            if (declined) {
                fWriter(line.stream, first[i * stride]);
                ++i;
            }
        }
    }

    // The ratio's text of one approximation; -1 where printf must make it.
    int ratioChars(char* text, const RationalParts& r) const {
        return writer_detail::ratioChars(text,
                                         writer_detail::realRatioText(fWriter.destinationType, r));
    }

    // The approximations of the rows of a column group (row r's count
    // values at first + r, stride apart), held for a stretch of rows of at
    // most kAheadValues values.
    class RatiosAhead {
      public:
        RatiosAhead(const T* first, std::uint64_t stride, std::uint64_t rows,
                    std::uint64_t count)
            : fFirst(first), fStride(stride), fRows(rows), fCount(count) {}

        // The approximations of row r.
        const RationalParts* row(std::uint64_t r) {
            if (r < fBegin || r >= fEnd) {
                fBegin = r;
                fEnd = r + std::min(fRows - r, kAheadValues / fCount);
                // Read down each column (its values are next to each other),
                // held row by row.
                const std::uint64_t held = fEnd - fBegin;
                for (std::uint64_t j = 0; j < fCount; ++j) {
                    const T* column = fFirst + fBegin + j * fStride;
                    for (std::uint64_t i = 0; i < held; ++i) {
                        fValues[i * fCount + j] = static_cast<double>(column[i]);
                    }
                }
                rationalApproximations(fValues, static_cast<int>(held * fCount), kRatioTolerance,
                                       fParts);
            }
            return fParts + (r - fBegin) * fCount;
        }

      private:
        const T* fFirst;
        std::uint64_t fStride;
        std::uint64_t fRows;
        std::uint64_t fCount;
        std::uint64_t fBegin = 0;
        std::uint64_t fEnd = 0;  // the rows held: [fBegin, fEnd)
        double fValues[kAheadValues];
        RationalParts fParts[kAheadValues];
    };

    // A row of ratios, expanded in stretches of kAheadValues.
    void writeRatioRow(LineStream& line, const T* first, std::uint64_t stride,
                       std::uint64_t count) const {
        for (std::uint64_t i = 0; i < count; i += kAheadValues) {
            const std::uint64_t n = std::min(count - i, kAheadValues);
            double x[kAheadValues];
            for (std::uint64_t j = 0; j < n; ++j) {
                x[j] = static_cast<double>(first[(i + j) * stride]);
            }
            RationalParts r[kAheadValues];
            rationalApproximations(x, static_cast<int>(n), kRatioTolerance, r);
            writeRatioTexts(line, first + i * stride, stride, n, r);
        }
    }

    // The texts of the first of count ratios at p, up to one that is not
    // fitted; their count. A function of its own: inside the row's, the
    // compiler spilled the digits' values.
    [[gnu::noinline]] static std::uint64_t fittedRatios(char* p, const RationalParts* r,
                                                        std::uint64_t count) {
        std::uint64_t j = 0;
        for (; j < count && writer_detail::fitsRatioColumns(r[j]); ++j, p += 15) {
            writer_detail::fittedRatioChars(p, r[j].numerator, r[j].denominator,
                                            r[j].denominator == 1);
        }
        return j;
    }

    // The texts of count ratios (r, of the values first[0], first[stride],
    // ...): the usual ones in stretches, the others as ratioChars makes them.
    void writeRatioTexts(LineStream& line, const T* first, std::uint64_t stride,
                         std::uint64_t count, const RationalParts* r) const {
        std::uint64_t j = 0;
        while (j < count) {
            const std::uint64_t end = std::min(count, j + kBatch);
            // 15 characters each; the last one's second word reaches 1
            // further.
            char* const start = line.buffer.room((end - j) * 15 + 1);
            const std::uint64_t fitted = fittedRatios(start, r + j, end - j);
            j += fitted;
            line.buffer.commit(static_cast<int>(fitted * 15));
            if (j < end) {
                const int length = ratioChars(line.buffer.room(kElementRoom), r[j]);
                if (length >= 0) {
                    line.buffer.commit(length);
                } else {
                    fWriter(line.stream, first[j * stride]);
                }
                ++j;
            }
        }
    }

    // x divided by the scale divisor (a divisor of 1 leaves every value as
    // it is).
    T scaled(const T& x) const {
        return fUnscaled ? x : static_cast<T>(static_cast<double>(x) / fWriter.scaleDivisor);
    }

    // The kGroup values x[0], x[step], ... divided by the scale divisor
    // (kUnscaled: as they are, as makeGeneral and the engineering texts take
    // them).
    template <bool kUnscaled = false>
    void scaledGroup(double (&v)[kGroup], const T* x, std::uint64_t step) const {
        #pragma GCC unroll 4
        for (int j = 0; j < kGroup; ++j) {
            v[j] = kUnscaled ? static_cast<double>(x[j * step])
                             : static_cast<double>(scaled(x[j * step]));
        }
    }

    // A row of doubles of 15 significant digits in a general conversion,
    // kGroup fields at a time where `grouped` (the field's width takes
    // them); a row of one group, the usual line of these fields, without
    // the stretches' loop.
    template <bool kUnscaled, class Lines>
    void writeGeneral15Row(Lines& lines, const T* first, std::uint64_t stride, std::uint64_t count,
                           bool grouped) const {
        const auto make = [this](char* p, const T& x) { return makeGeneral<15, kUnscaled>(p, x); };
        if (!grouped) {
            return writeStretches(lines, first, stride, count, make);
        }
        const auto makeGroup = [this](char* p, const T* x, std::uint64_t step) {
            double v[kGroup];
            scaledGroup<kUnscaled>(v, x, step);
            return printf_detail::writeGeneral15Fields<kGroup>(p, v, fSpec.width);
        };
        if (count != kGroup) {
            return writeStretches(lines, first, stride, count, make, makeGroup);
        }
        const auto row = [&](LineStream& line, const T* x) {
            const int n = makeGroup(line.buffer.room(kGroup * kElementRoom), x, stride);
            if (n >= 0) {
                line.buffer.commit(n);
                return;
            }
            writeStretches(line, x, stride, count, make);
        };
        if constexpr (std::is_same_v<Lines, GroupLines>) {
            lines.each(first, row);
        } else {
            row(lines, first);
        }
    }

    // makeFast for a fixed conversion of P decimals (fPre set).
    template <int P>
    int makeFixed(char* text, const T& x) const {
        const double v = static_cast<double>(scaled(x));
        const int n = P == 15 ? printf_detail::writeFixed15Field(text, v, fPre)
                              : printf_detail::writeFixedField<P>(text, v, fPre);
        return n >= 0 ? n : makeFast(text, x);
    }

    // makeFast for an exponent conversion of P decimals (fScientificPre set).
    template <int P>
    int makeScientific(char* text, const T& x) const {
        const int n = printf_detail::writeScientificField<P>(text, static_cast<double>(scaled(x)),
                                                             fScientificPre);
        return n >= 0 ? n : makeFast(text, x);
    }

    // makeFast for a general conversion of P digits, inlined into its loop.
    // kUnscaled (a column without a scale divisor): x as it is, without
    // scaled()'s choice, so that a double's bits reach the field by an
    // integer load, not by a floating-point load and a move, which would
    // lengthen the head of each element's chain of dependent steps.
    template <int P, bool kUnscaled = false>
    [[gnu::always_inline]] int makeGeneral(char* text, const T& x) const {
        const double v = kUnscaled ? static_cast<double>(x) : static_cast<double>(scaled(x));
        const int n = printf_detail::writeGeneralField<P>(text, v, fSpec.width);
        return n >= 0 ? n : makeFast(text, x);
    }

    // makeFast for an engineering column, its form known.
    template <bool kLong>
    int makeEngineering(char* text, const T& x) const {
        const int n = writeEngineeringField<T, kLong>(text, x);
        return n >= 0 ? n : makeFast(text, x);
    }

    // The text made at `text` (kElementRoom characters of room); -1 when
    // the fast conversion declines the value. `kOwnForms`: hex and rational
    // may be asked for.
    template <bool kOwnForms = true>
    int makeFast(char* text, const T& x) const {
        int n = -1;
        if constexpr (!isComplexKind<T> && !isFloatingKind<T>) {
            n = printf_detail::writeIntegerRightAligned(text, fWidth, isNegative(x),
                                                        static_cast<std::uint64_t>(magnitude(x)));
        } else if constexpr (!isComplexKind<T>) {
            if constexpr (kOwnForms) {
                if (fHex) {
                    return writer_detail::hexText(text, x, fFormatType);
                }
                if (fRational) {
                    return ratioChars(
                        text, rationalApproximation(static_cast<double>(x), kRatioTolerance));
                }
            }
            if (fEngineering) {
                return fWriter.engText(text, x, false);
            }
            const char* special = nullptr;
            if (x == T(0)) {
                special = "   0";
            } else if (isNaN(x)) {
                special = " NaN";
            } else if (x > std::numeric_limits<T>::max()) {
                special = " Inf";
            } else if (x < -std::numeric_limits<T>::max()) {
                special = "-Inf";
            }
            if (special != nullptr) {
                n = printf_detail::padded(text, special, 4, fWidth);
            } else {
                const double y = static_cast<double>(scaled(x));
                n = fExponent ? printf_detail::writeScientificOrGeneral(
                                    text, y, fSpec.conversion, fSpec.precision, fSpec.width)
                              : printf_detail::formatWithConversion(text, fSpec, y);
            }
        }
        return n;
    }

    WriteValue fWriter;
    bool fFast = false;
    bool fUnscaled = false;
    bool fHex = false;
    bool fRational = false;
    int fFormatType = 0;
    bool fEngineering = false;
    bool fExponent = false;
    int fWidth = 0;
    // fixedFieldPre of a fixed conversion, -1 for any other.
    int fPre = -1;
    // scientificFieldPre of an exponent conversion, -1 for any other.
    int fScientificPre = -1;
    printf_detail::FastConversion fSpec;
};

}  // namespace rows_detail

// The position text of a stored value: "(row,column)" with the comma on
// character (width - 1) / 2 + 1 while the row part fits in the first half,
// padded with blanks to `width`.
template <class C>
void writeSparseIndex(std::basic_ostream<C>& os, std::uint64_t row, std::uint64_t column,
                      std::uint64_t width) {
    char text[48];
    char* p = text;
    *p++ = '(';
    // 20 digits at most each: "(", row, ",", column, ")" fit in 43.
    p = std::to_chars(p, p + 20, row).ptr;
    const std::uint64_t rowPart = static_cast<std::uint64_t>(p - text);
    *p++ = ',';
    p = std::to_chars(p, p + 20, column).ptr;
    *p++ = ')';
    const std::uint64_t length = static_cast<std::uint64_t>(p - text);
    const std::uint64_t half = (width - 1) / 2;
    const std::uint64_t pad1 = half >= rowPart ? half - rowPart : 0;
    const std::uint64_t pad2 = width > pad1 + length ? width - pad1 - length : 0;
    for (std::uint64_t i = 0; i < pad1; ++i) {
        os.rdbuf()->sputc(C(' '));
    }
    for (const char* q = text; q != p; ++q) {
        os.rdbuf()->sputc(static_cast<C>(*q));
    }
    for (std::uint64_t i = 0; i < pad2; ++i) {
        os.rdbuf()->sputc(C(' '));
    }
}

// The width of the position texts of a sparse matrix, from its own size.
inline std::uint64_t sparseIndexWidth(const oxArray* array) {
    const std::size_t m = oxGetM(array);
    const std::size_t n = oxGetN(array);
    if (m < 10000 && n < 10000) {
        return 11;
    }
    if (m < 100000 && n < 100000) {
        return 23;
    }
    return 41;
}

// Several columns or one, by the columns shown; a sparse matrix (the one with
// column starts), shown as one column of its stored values, counts its own
// columns, so that each value reads as in the same dense array (a rational
// too large for its field is "*").
inline DestinationType destinationOf(const oxArray* array, std::uint64_t columns,
                                     const std::uint64_t* columnStarts) {
    const std::uint64_t n = columnStarts != nullptr ? oxGetN(array) : columns;
    return n >= 2 ? multiColumn : singleColumn;
}

// Sets the C runtime's numeric category to "C" (decimal point "."), as
// every printer does first. setlocale is not safe on two threads at once:
// the printers' own calls are serialised.
inline void useCNumericLocale() {
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    std::setlocale(LC_NUMERIC, "C");
}

// Rows 0 to rows - 1 of the columns [firstColumn, endColumn) of a dense
// array, one line each; false when a stop request ended them (nothing of
// that row is written).
template <class T>
bool writeDenseRows(foundation::core::io::uostream& out,
                    const std::shared_ptr<InterruptStateData>& interruptState,
                    const WriteValue& writer, const T* data, std::uint64_t rows,
                    std::uint64_t firstColumn, std::uint64_t endColumn) {
    rows_detail::GroupLines lines(out, interruptState, rows);
    const rows_detail::ElementWriter<T> write(writer);
    write.writeRow(lines, data + firstColumn * rows, rows, endColumn - firstColumn);
    return lines.whole();
}

// One line per stored value of a sparse matrix: its position, its value.
// The polls come before the position, so a stop always ends on a whole line.
template <class T>
bool writeSparseRows(foundation::core::io::uostream& out,
                     const std::shared_ptr<InterruptStateData>& interruptState,
                     const WriteValue& writer, const oxArray* array, std::uint64_t stored,
                     const std::uint64_t* rowIndices, const std::uint64_t* columnStarts) {
    const std::uint64_t width = sparseIndexWidth(array);
    const T* values = static_cast<const T*>(oxGetData(array));
    rows_detail::LineStream line;
    const rows_detail::ElementWriter<T> write(writer);
    const rows_detail::RowPolls polls(interruptState);
    std::uint64_t j = 0;
    for (std::uint64_t k = 0; k < stored; ++k) {
        while (columnStarts[j + 1] <= k) {
            ++j;
        }
        if (!polls.mayWriteRow()) {
            return false;
        }
        writeSparseIndex(line.stream, rowIndices[k] + 1, j + 1, width);
        write(line, values[k]);
        line.buffer.endLineTo(out);
    }
    return true;
}

}  // namespace services::io
