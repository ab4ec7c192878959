// Arrays at the console: a small expression reader and the display of
// arrays through the library's matrix printer.
//   NAME = EXPR    stores and displays the value (a trailing ";" only stores)
//   NAME           displays a stored value
//   EXPR           displays the value as "ans" (and stores it so)
//   width N        sets the command window's width
// EXPR: numbers (1.5, -2e3, NaN, Inf, -Inf, pi), imaginary numbers (2i),
// a real plus or minus an imaginary number (1+2i), true, false, ranges a:b
// and a:b:c, matrices [1 2; 3,4] (elements may be ranges; [] is 0-by-0),
// the conversions int8(...) to uint64(...), single, double, logical and
// sparse of an EXPR, and zeros(m,n), ones(m,n).

#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <ox/matrix.hpp>
#include <services/io/printmat/print_matrix.hpp>
#include <services/io/settings/display_settings.hpp>
#include <services/io/streams/uout.hpp>
#include <ut/interrupt.hpp>

#include "host/array_commands.hpp"
#include "host/commands.hpp"

namespace {

using Complex = std::complex<double>;

// The most elements an expression may make (a console is no place for more).
constexpr std::size_t kMaxElements = 10000000;
// The deepest nesting of brackets and calls read (the reader recurses).
constexpr std::size_t kMaxDepth = 200;

// A value while it is read: class, shape and elements (column-major).
struct Value {
    // The defaults describe a real 1-by-1 double, so scalar() has only to set the class and add
    // one element.
    oxClassID classID = oxDOUBLE_CLASS;
    bool sparse = false;
    std::size_t m = 1, n = 1;
    // Holds m * n elements, the one at row r and column c at r + c * m: in a 2-by-3 value, row 1
    // of column 2 is at 5. Every class is kept as doubles, and a sparse value is kept in full,
    // until toArray makes the real array.
    std::vector<Complex> elements;

    // Decided by the values, not by how they were written: 1+0i counts as real. A NaN imaginary
    // part differs from 0 and so counts as complex.
    bool isComplex() const {
        for (const Complex& z : elements) {
            if (z.imag() != 0) {
                return true;
            }
        }
        return false;
    }
};

Value scalar(Complex z, oxClassID id = oxDOUBLE_CLASS) {
    Value v;
    v.classID = id;
    v.elements.push_back(z);
    return v;
}

// Where reading failed, and why.
struct ParseError {
    std::size_t column;
    std::string what;
};

// Relies on the class numbers of the integer types lying together, from int8 to uint64.
bool isIntegerClass(oxClassID id) {
    return id >= oxINT8_CLASS && id <= oxUINT64_CLASS;
}

// The limits of an integer class.
void integerLimits(oxClassID id, double& low, double& high) {
    // The upper limits of int64 and uint64 have no double and round up to 2^63 and 2^64. A value
    // clamped to them is one past the class, which saturated() settles when the array is filled.
    // The default case is uint64.
    switch (id) {
        case oxINT8_CLASS:
            low = -128.0;
            high = 127.0;
            break;
        case oxUINT8_CLASS:
            low = 0;
            high = 255.0;
            break;
        case oxINT16_CLASS:
            low = -32768.0;
            high = 32767.0;
            break;
        case oxUINT16_CLASS:
            low = 0;
            high = 65535.0;
            break;
        case oxINT32_CLASS:
            low = -2147483648.0;
            high = 2147483647.0;
            break;
        case oxUINT32_CLASS:
            low = 0;
            high = 4294967295.0;
            break;
        case oxINT64_CLASS:
            low = -9223372036854775808.0;
            high = 9223372036854775807.0;
            break;
        default:
            low = 0;
            high = 18446744073709551615.0;
            break;
    }
}

// A part converted to an integer class: rounded half away from zero,
// saturated, NaN as 0.
double toIntegerPart(double x, oxClassID id) {
    // Tested first, because both comparisons below are false for NaN and would let it through.
    if (std::isnan(x)) {
        return 0;
    }
    double low, high;
    integerLimits(id, low, high);
    const double r = std::round(x);
    // For int8, 200.5 rounds to 201 and is clamped to 127, while -2.5 rounds to -3.
    return r < low ? low : (r > high ? high : r);
}

// A double as a single: beyond the single range it rounds to an infinity,
// as the conversion would if it were defined there.
double toSinglePart(double x) {
    // Half a unit in the last place above the largest single: from there on
    // the nearest single is infinite.
    constexpr double kOverflow = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
    // The comparison is strict because a value exactly at the bound is a tie, which rounds to
    // infinity. Below it the cast to float is defined, and the result, widened again, is exactly
    // the single's value.
    if (std::isnan(x) || std::fabs(x) < kOverflow) {
        return std::isnan(x) ? x : static_cast<float>(x);
    }
    return std::copysign(std::numeric_limits<double>::infinity(), x);
}

// An integral double saturated into T (NaN as 0). The largest 64-bit
// integers have no double: 2^63 and 2^64 stand for them and must not be cast.
template <class T>
T saturated(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    // For a 64-bit T the largest value converts to 2^63 or 2^64, so this test catches those
    // doubles before the cast. For int8 the limit is exact, and 127 simply gives 127.
    if (x >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    if (x <= static_cast<double>(std::numeric_limits<T>::lowest())) {
        return std::numeric_limits<T>::lowest();
    }
    return static_cast<T>(x);
}

// A size computed as a double, or more than kMaxElements when it is beyond
// that (never cast out of range).
std::size_t boundedCount(double x) {
    // NaN and negative numbers fail the tests as well and give kMaxElements + 1, so a caller needs
    // just one comparison with kMaxElements.
    return x >= 0 && x <= static_cast<double>(kMaxElements) ? static_cast<std::size_t>(x)
                                                            : kMaxElements + 1;
}

// Works on its own copy and keeps shape and sparseness. `column` is where an error is reported.
// Converting to double changes only the class: double(single(0.1)) keeps the rounding that single
// gave it.
Value convert(Value v, oxClassID to, std::size_t column) {
    if (v.sparse && to != oxDOUBLE_CLASS && to != oxLOGICAL_CLASS) {
        throw ParseError{column, "a sparse value converts only to double or logical"};
    }
    for (Complex& z : v.elements) {
        if (isIntegerClass(to)) {
            z = Complex(toIntegerPart(z.real(), to), toIntegerPart(z.imag(), to));
        } else if (to == oxSINGLE_CLASS) {
            z = Complex(toSinglePart(z.real()), toSinglePart(z.imag()));
        } else if (to == oxLOGICAL_CLASS) {
            // Checked before the real part is reduced to 0 or 1, since the assignment below drops
            // the imaginary part.
            if (z.imag() != 0) {
                throw ParseError{column, "a complex value cannot be logical"};
            }
            if (std::isnan(z.real())) {
                throw ParseError{column, "NaN cannot be logical"};
            }
            z = z.real() != 0 ? 1.0 : 0.0;
        }
    }
    v.classID = to;
    return v;
}

// A recursive reader with one cursor, fAt. expression() reads a term; a term is a matrix, a call
// whose argument is again an expression, or a number or range. Where it must look ahead, it notes
// fAt and puts it back. Failures leave as ParseError with columns counted from 1. It keeps a
// reference to the text, which must outlive it.
class Reader {
  public:
    explicit Reader(const std::string& text) : fText(text) {}

    // Stops after one term and does not judge what follows: a call expects its ")" next, and
    // parsed() checks for the end of the text.
    Value expression() {
        skipBlanks();
        Value v = term(false);
        skipBlanks();
        return v;
    }
    bool atEnd() {
        skipBlanks();
        return fAt >= fText.size();
    }
    std::size_t column() const { return fAt + 1; }

  private:
    // Answers '\0' past the end, so the scanning loops stop there without bounds checks. A real
    // '\0' in the text looks the same here, but atEnd() goes by length and does not take it for
    // the end.
    char peek(std::size_t ahead = 0) const {
        return fAt + ahead < fText.size() ? fText[fAt + ahead] : '\0';
    }
    void skipBlanks() {
        while (peek() == ' ' || peek() == '\t') {
            ++fAt;
        }
    }
    [[noreturn]] void fail(const std::string& what) const { throw ParseError{fAt + 1, what}; }
    void expect(char c) {
        skipBlanks();
        if (peek() != c) {
            fail(std::string("expected '") + c + "'");
        }
        ++fAt;
    }

    std::string identifier() {
        const std::size_t start = fAt;
        // The cast is needed because isalnum is undefined for negative values, which bytes outside
        // ASCII have where char is signed.
        while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_') {
            ++fAt;
        }
        return fText.substr(start, fAt - start);
    }

    // A term: a function or conversion call, a matrix, or a number or range.
    // Inside brackets blanks separate elements, so a term reads none.
    Value term(bool inBrackets) {
        // Brackets and call arguments come back through here, so this one test bounds the
        // recursion: 200 levels are read and the 201st fails.
        if (fDepth == kMaxDepth) {
            fail("expressions nest deeper than " + std::to_string(kMaxDepth) + " levels");
        }
        ++fDepth;
        // Lowers the depth on each way out, the many returns and the exceptions alike.
        struct Leave {
            std::size_t& depth;
            ~Leave() { --depth; }
        } leave{fDepth};
        if (peek() == '[') {
            return matrixValue();
        }
        if (std::isalpha(static_cast<unsigned char>(peek()))) {
            const std::size_t start = fAt;
            const std::string name = identifier();
            static const std::map<std::string, oxClassID> conversions = {
                {"int8", oxINT8_CLASS},     {"uint8", oxUINT8_CLASS},    {"int16", oxINT16_CLASS},
                {"uint16", oxUINT16_CLASS}, {"int32", oxINT32_CLASS},    {"uint32", oxUINT32_CLASS},
                {"int64", oxINT64_CLASS},   {"uint64", oxUINT64_CLASS},  {"single", oxSINGLE_CLASS},
                {"double", oxDOUBLE_CLASS}, {"logical", oxLOGICAL_CLASS}};
            if (auto it = conversions.find(name); it != conversions.end()) {
                expect('(');
                Value inner = expression();
                expect(')');
                // The error column is that of the conversion's name, not of the closing
                // parenthesis where the cursor now stands.
                return convert(std::move(inner), it->second, start + 1);
            }
            if (name == "sparse") {
                expect('(');
                Value inner = expression();
                expect(')');
                if (inner.classID != oxDOUBLE_CLASS && inner.classID != oxLOGICAL_CLASS) {
                    throw ParseError{start + 1, "sparse takes a double or logical value"};
                }
                // A sparse array holds its stored values and an index of
                // every column and one more.
                std::size_t stored = 0;
                for (const Complex& z : inner.elements) {
                    stored += z != Complex(0) ? 1 : 0;
                }
                // The index takes n + 1 entries. Testing n first keeps the subtraction from
                // wrapping: with n = 9999999 it leaves 0, so only an array with no stored values
                // passes.
                if (inner.n >= kMaxElements || stored > kMaxElements - inner.n - 1) {
                    throw ParseError{start + 1, "the array is too large"};
                }
                inner.sparse = true;
                return inner;
            }
            if (name == "zeros" || name == "ones") {
                expect('(');
                const std::size_t m = count();
                expect(',');
                const std::size_t n = count();
                expect(')');
                // Dividing avoids a product that could overflow: with n = 2500 the limit is m =
                // 4000. An n of 0 must not be divided by and is fine with any m, as there are no
                // elements.
                if (n != 0 && m > kMaxElements / n) {
                    throw ParseError{start + 1, "the array is too large"};
                }
                Value v;
                v.m = m;
                v.n = n;
                v.elements.assign(m * n, name == "ones" ? 1.0 : 0.0);
                return v;
            }
            if (name == "true" || name == "false") {
                return scalar(name == "true" ? 1.0 : 0.0, oxLOGICAL_CLASS);
            }
            // Puts the cursor back so that real() can match these words itself. An unknown name
            // comes this way too and fails there with "expected a number" at its first letter.
            fAt = start;  // pi, NaN, Inf: numbers
        }
        return rangeOrNumber(inBrackets);
    }

    std::size_t count() {
        skipBlanks();
        const std::size_t at = fAt;
        const double x = real();
        // Written as !(x >= 0) so that NaN is refused too. Infinity equals its own floor and is
        // caught by the upper bound, which also keeps the cast in range.
        if (!(x >= 0) || x != std::floor(x) || x > 1e9) {
            throw ParseError{at + 1, "expected a count"};
        }
        return static_cast<std::size_t>(x);
    }

    // a, a:b or a:b:c.
    Value rangeOrNumber(bool inBrackets) {
        const std::size_t at = fAt;
        const Complex first = number();
        const std::size_t after = fAt;
        // Inside brackets a blank ends the element, so the colon must follow the number directly;
        // outside, "1 : 3" is read as a range.
        if (!inBrackets) {
            skipBlanks();
        }
        if (peek() != ':') {
            // Gives back blanks skipped in the search for a colon, so the cursor stands right
            // after the number.
            fAt = after;
            return scalar(first);
        }
        ++fAt;
        if (!inBrackets) {
            skipBlanks();
        }
        double step = 1;
        double last = real();
        if (!inBrackets) {
            skipBlanks();
        }
        if (peek() == ':') {
            ++fAt;
            if (!inBrackets) {
                skipBlanks();
            }
            // With a second colon the number read as the end was the step: 10:-2:1 first reads -2
            // as the end, then makes it the step and reads 1.
            step = last;
            last = real();
        }
        // Only the start needs this test, because step and end are read by real(), which takes no
        // imaginary part.
        if (first.imag() != 0) {
            throw ParseError{at + 1, "a range takes real numbers"};
        }
        Value v;
        v.m = 1;
        const double a = first.real();
        // The number of steps from start to end. It is negative when the step leads away from the
        // end, as in 5:1, and no branch below then adds elements, so the result is 1-by-0.
        const double span = (last - a) / step;
        if (step != 0 && std::isinf(span) && span > 0) {
            // No end in sight (1:Inf, or a step too small to count).
            throw ParseError{at + 1, "the range is too long"};
        }
        if (step != 0 && std::isfinite(span) && span >= 0) {
            // The small allowance makes up for rounding in the division: for 0:0.1:0.3 the span
            // comes out just under 3, and without it the range would lose its last element. With
            // it there are four.
            const std::size_t k = boundedCount(std::floor(span + 1e-10) + 1);
            if (k > kMaxElements) {
                throw ParseError{at + 1, "the range is too long"};
            }
            // Each element is computed from the start and not from its neighbour, so rounding
            // errors do not add up along the range.
            for (std::size_t i = 0; i < k; ++i) {
                // The first is the start itself, even for an infinite step.
                v.elements.push_back(i == 0 ? a : a + static_cast<double>(i) * step);
            }
        } else if (std::isnan(span)) {
            throw ParseError{at + 1, "a range needs finite bounds"};
        }
        v.n = v.elements.size();
        return v;
    }

    // A real number, an imaginary one, or a real plus or minus an imaginary
    // one (no blanks inside).
    Complex number() {
        const double x = real();
        if (peek() == 'i') {
            ++fAt;
            return Complex(0, x);
        }
        // The letters and digits are looked at before real() is called, because real() throws when
        // it finds no number and "1-" would then be reported by it.
        if ((peek() == '+' || peek() == '-') && startsNumber(1)) {
            const std::size_t at = fAt;
            // The cursor is still on the sign, which real() reads with the number: in 1-2i, y is
            // -2.
            const double y = real();
            if (peek() == 'i') {
                ++fAt;
                return Complex(x, y);
            }
            // Not an imaginary part after all: the sign and number are given back and the first
            // number stands alone. In [1-2] this leaves "-2" behind the 1, which matrixValue
            // refuses.
            fAt = at;
        }
        return Complex(x, 0);
    }

    // Looks at one character only: a digit, a point, or the first letter of a word that real()
    // knows. real() still decides whether a number is there.
    bool startsNumber(std::size_t ahead) const {
        const char c = peek(ahead);
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'p' || c == 'N' ||
               c == 'I';
    }

    double real() {
        // Kept apart from the digits so that it applies to the words as well: -Inf and -pi go the
        // same way as -2.
        double sign = 1;
        if (peek() == '+' || peek() == '-') {
            sign = peek() == '-' ? -1 : 1;
            ++fAt;
        }
        for (const auto& [word, value] : {std::pair<const char*, double>{"pi", M_PI},
                                          {"NaN", std::numeric_limits<double>::quiet_NaN()},
                                          {"Inf", std::numeric_limits<double>::infinity()}}) {
            // The word must end where the match does, so "pix" is not read as pi with an x left
            // over.
            const std::size_t k = std::char_traits<char>::length(word);
            if (fText.compare(fAt, k, word) == 0 &&
                !std::isalnum(static_cast<unsigned char>(peek(k)))) {
                fAt += k;
                return sign * value;
            }
        }
        const std::size_t start = fAt;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            ++fAt;
        }
        if (peek() == '.') {
            ++fAt;
            while (std::isdigit(static_cast<unsigned char>(peek()))) {
                ++fAt;
            }
        }
        // No digits, or a lone point. "5." and ".5" both pass. The cursor goes back so that the
        // error points at the start, after any sign.
        if (fAt == start || (fAt == start + 1 && fText[start] == '.')) {
            fAt = start;
            fail("expected a number");
        }
        // The exponent is taken only when a digit follows, directly or after a sign. In "2e" the e
        // stays unread and is reported as unexpected text.
        if ((peek() == 'e' || peek() == 'E') &&
            (std::isdigit(static_cast<unsigned char>(peek(1))) ||
             ((peek(1) == '+' || peek(1) == '-') &&
              std::isdigit(static_cast<unsigned char>(peek(2)))))) {
            // Steps over the e and the sign or first digit after it; the loop takes the remaining
            // digits.
            fAt += 2;
            while (std::isdigit(static_cast<unsigned char>(peek()))) {
                ++fAt;
            }
        }
        // Only the characters matched above are copied out, so strtod cannot read on into forms
        // not accepted here: of "0x10" it sees just "0". A number too large, such as 1e999,
        // becomes infinity.
        return sign * std::strtod(fText.substr(start, fAt - start).c_str(), nullptr);
    }

    // [row; row; ...], elements of a row separated by blanks or commas.
    Value matrixValue() {
        // The opening bracket's position, used for errors that concern the matrix as a whole, such
        // as sizes that do not match.
        const std::size_t open = fAt;
        ++fAt;
        std::vector<Value> rows;
        std::vector<Value> row;
        // The elements the parts hold so far: every part that joins adds all
        // of its elements to the result, so past the limit the join is
        // refused before more parts are made.
        std::size_t held = 0;
        // Joins the elements gathered so far into one row. Empty rows are passed over, so [1;;2]
        // has two rows and joinRow is never called without parts.
        const auto endRow = [&]() {
            if (!row.empty()) {
                rows.push_back(joinRow(row, open));
                row.clear();
            }
        };
        for (;;) {
            skipBlanks();
            const char c = peek();
            if (c == ']') {
                ++fAt;
                endRow();
                break;
            }
            if (c == '\0') {
                fail("expected ']'");
            }
            if (c == ';') {
                ++fAt;
                endRow();
                continue;
            }
            // A comma needs an element before it in its row, so [,1] fails. After an element it
            // only separates, and [1,] reads as [1].
            if (c == ',') {
                if (row.empty()) {
                    fail("expected an element");
                }
                ++fAt;
                continue;
            }
            row.push_back(term(true));
            // `held` never exceeds kMaxElements, so the subtraction cannot wrap. Nested matrices
            // count with all their elements.
            if (row.back().elements.size() > kMaxElements - held) {
                throw ParseError{open + 1, "the array is too large"};
            }
            held += row.back().elements.size();
            const char next = peek();
            // Elements must be kept apart, so [1(2)] fails here. The end of the text is let
            // through, and the next turn of the loop reports the missing "]".
            if (next != ' ' && next != '\t' && next != ',' && next != ';' && next != ']' &&
                next != '\0') {
                fail("expected a blank, ',', ';' or ']'");
            }
        }
        // Nothing but blanks and semicolons between the brackets: a 0-by-0 double.
        if (rows.empty()) {
            Value empty;
            empty.m = 0;
            empty.n = 0;
            return empty;
        }
        return joinColumn(rows, open);
    }

    // The leftmost integer class wins over everything else; otherwise single wins over double and
    // double over logical. [true 2] is double, [2 single(1)] is single and [int8(1) int16(2)] is
    // int8. Empty parts count too, even those the join skips.
    static oxClassID joinedClass(const std::vector<Value>& parts) {
        oxClassID id = oxLOGICAL_CLASS;
        for (const Value& p : parts) {
            if (isIntegerClass(p.classID)) {
                return p.classID;
            }
            if (p.classID == oxSINGLE_CLASS ||
                (p.classID == oxDOUBLE_CLASS && id != oxSINGLE_CLASS)) {
                id = p.classID;
            }
        }
        return id;
    }

    // The size across the join that the parts must share: that of the first
    // part with elements (an empty part of another size joins as nothing).
    template <class Across>
    static std::size_t sharedSize(const std::vector<Value>& parts, Across across) {
        // `parts` must not be empty, as front() is used below; endRow and matrixValue both see to
        // that.
        for (const Value& p : parts) {
            if (!p.elements.empty()) {
                return across(p);
            }
        }
        return across(parts.front());
    }

    // Whether a part takes part in a join whose parts share `size` across it.
    // (No join outgrows the element limit: matrixValue bounds the elements
    // of all parts together.)
    template <class Across>
    static bool joins(const Value& p, std::size_t size, Across across, const char* mismatch,
                      std::size_t open) {
        // In [zeros(0,3); 1 2] the shared width is 2, so the 0-by-3 part is skipped without an
        // error. An empty part that does match still takes part: [zeros(0,2) zeros(0,3)] is
        // 0-by-5.
        if (p.elements.empty() && across(p) != size) {
            return false;
        }
        if (across(p) != size) {
            throw ParseError{open + 1, mismatch};
        }
        return true;
    }

    // Elements are stored by columns, so placing parts side by side is just appending: [1;2] and
    // [3;4] give 1, 2, 3, 4 as a 2-by-2 value.
    Value joinRow(const std::vector<Value>& parts, std::size_t open) const {
        const auto rowsOf = [](const Value& p) { return p.m; };
        Value v;
        v.m = sharedSize(parts, rowsOf);
        v.n = 0;
        for (const Value& p : parts) {
            // Even a single sparse value in brackets is refused. joinColumn needs no such test,
            // because its rows come from here.
            if (p.sparse) {
                throw ParseError{open + 1, "sparse values cannot be joined"};
            }
            if (!joins(p, v.m, rowsOf, "the elements of a row must have as many rows", open)) {
                continue;
            }
            v.elements.insert(v.elements.end(), p.elements.begin(), p.elements.end());
            v.n += p.n;
        }
        // The parts' elements take the joined class here: [int8(1) 2.7] becomes 1 and 3. The class
        // is logical only when every part is, so the errors of a logical conversion cannot arise.
        return convert(v, joinedClass(parts), open + 1);
    }

    Value joinColumn(const std::vector<Value>& rows, std::size_t open) const {
        const auto columnsOf = [](const Value& p) { return p.n; };
        Value v;
        v.n = sharedSize(rows, columnsOf);
        v.m = 0;
        // Pointers into `rows`, which stays unchanged during the join. The total height must be
        // known before copying, since each element's place depends on it, hence the two passes.
        std::vector<const Value*> joined;
        for (const Value& r : rows) {
            if (joins(r, v.n, columnsOf, "the rows must have as many columns", open)) {
                joined.push_back(&r);
                v.m += r.m;
            }
        }
        v.elements.resize(v.m * v.n);
        std::size_t top = 0;
        for (const Value* r : joined) {
            for (std::size_t c = 0; c < r->n; ++c) {
                for (std::size_t i = 0; i < r->m; ++i) {
                    // `top` is the number of rows already placed. Joining the rows 1 2 and 3 4,
                    // the 3 goes to 1 + 0 + 0 * 2 = 1 and the 4 to 1 + 0 + 1 * 2 = 3, so the
                    // result is stored as 1, 3, 2, 4.
                    v.elements[top + i + c * v.m] = r->elements[i + c * r->m];
                }
            }
            top += r->m;
        }
        return convert(v, joinedClass(rows), open + 1);
    }

    const std::string& fText;
    std::size_t fAt = 0;
    std::size_t fDepth = 0;
};

template <class T>
T element(double x) {
    // The integer types go through saturated() because a clamped 64-bit value may be 2^63 or 2^64.
    // bool is an integral type too, but its elements are already 0 or 1.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        return saturated<T>(x);
    } else {
        return static_cast<T>(x);
    }
}

template <class T>
void fill(oxArray* a, const Value& v, bool complex) {
    // T must be the element type of the array's class, and `complex` must match how the array was
    // made: complex data lies in pairs, real part then imaginary part, and takes twice the room.
    T* data = static_cast<T*>(oxGetData(a));
    for (std::size_t i = 0; i < v.elements.size(); ++i) {
        if (complex) {
            data[2 * i] = element<T>(v.elements[i].real());
            data[2 * i + 1] = element<T>(v.elements[i].imag());
        } else {
            data[i] = element<T>(v.elements[i].real());
        }
    }
}

// The array library's creators answer null when they cannot make an array.
matrix::array_ptr made(oxArray* array) {
    if (array == nullptr) {
        throw std::bad_alloc();
    }
    // From here on the pointer owns the array, so an exception while it is being filled does not
    // leak it.
    return matrix::array_ptr(array);
}

matrix::array_ptr toArray(const Value& v) {
    const bool complex = v.isComplex();
    if (v.sparse) {
        // Counted first because the creators need the number of stored values to set aside room
        // for them.
        std::size_t stored = 0;
        for (const Complex& z : v.elements) {
            stored += z != Complex(0) ? 1 : 0;
        }
        matrix::array_ptr a =
            made(v.classID == oxLOGICAL_CLASS
                     ? oxCreateSparseLogicalMatrix(v.m, v.n, stored)
                     : oxCreateSparseNumericMatrix(v.m, v.n, stored, oxDOUBLE_CLASS,
                                                   complex ? oxCOMPLEX : oxREAL));
        // Compressed columns: ir holds the row of each stored value, and jc[c] the position where
        // column c starts. For [0 5; 6 0] the data is 6, 5, ir is 1, 0 and jc is 0, 1, 2.
        std::size_t* ir = oxGetIr(a.get());
        std::size_t* jc = oxGetJc(a.get());
        std::size_t k = 0;
        for (std::size_t c = 0; c < v.n; ++c) {
            jc[c] = k;
            for (std::size_t r = 0; r < v.m; ++r) {
                const Complex z = v.elements[r + c * v.m];
                // Must be the same test as the count above, or the loop could write past the room
                // made. A negative zero is dropped, while NaN is kept.
                if (z == Complex(0)) {
                    continue;
                }
                ir[k] = r;
                if (v.classID == oxLOGICAL_CLASS) {
                    static_cast<bool*>(oxGetData(a.get()))[k] = true;
                } else if (complex) {
                    static_cast<double*>(oxGetData(a.get()))[2 * k] = z.real();
                    static_cast<double*>(oxGetData(a.get()))[2 * k + 1] = z.imag();
                } else {
                    static_cast<double*>(oxGetData(a.get()))[k] = z.real();
                }
                ++k;
            }
        }
        // The entry after the last column holds the total, so that column c always spans jc[c] to
        // jc[c + 1].
        jc[v.n] = k;
        return a;
    }
    // A logical value is made real in any case, as convert() lets no imaginary part into that
    // class.
    matrix::array_ptr a = made(oxCreateNumericMatrix(
        v.m, v.n, v.classID, complex && v.classID != oxLOGICAL_CLASS ? oxCOMPLEX : oxREAL));
    // Each case picks the element type that belongs to the class given to the creator; the default
    // is double.
    switch (v.classID) {
        case oxLOGICAL_CLASS:
            fill<bool>(a.get(), v, false);
            break;
        case oxSINGLE_CLASS:
            fill<float>(a.get(), v, complex);
            break;
        case oxINT8_CLASS:
            fill<std::int8_t>(a.get(), v, complex);
            break;
        case oxUINT8_CLASS:
            fill<std::uint8_t>(a.get(), v, complex);
            break;
        case oxINT16_CLASS:
            fill<std::int16_t>(a.get(), v, complex);
            break;
        case oxUINT16_CLASS:
            fill<std::uint16_t>(a.get(), v, complex);
            break;
        case oxINT32_CLASS:
            fill<std::int32_t>(a.get(), v, complex);
            break;
        case oxUINT32_CLASS:
            fill<std::uint32_t>(a.get(), v, complex);
            break;
        case oxINT64_CLASS:
            fill<std::int64_t>(a.get(), v, complex);
            break;
        case oxUINT64_CLASS:
            fill<std::uint64_t>(a.get(), v, complex);
            break;
        default:
            fill<double>(a.get(), v, complex);
            break;
    }
    return a;
}

// The array of a whole expression (ParseError when it is malformed).
matrix::array_ptr parsed(const std::string& expression) {
    Reader reader(expression);
    Value v = reader.expression();
    // expression() stops at the first thing it cannot use, so "1 2" outside brackets ends up here
    // with the column of the 2.
    if (!reader.atEnd()) {
        throw ParseError{reader.column(), "unexpected text"};
    }
    return toArray(v);
}

// Created on first use and kept until the program ends. The table owns its arrays; display borrows
// a plain pointer.
std::map<std::string, matrix::array_ptr>& variables() {
    static std::map<std::string, matrix::array_ptr> table;
    return table;
}

void display(const std::string& name, const oxArray* array) {
    services::io::uout out;
    // Width, format and spacing are looked up at each display, so a change applies from the next
    // one on.
    const std::size_t width = ioGetNumWindowColumns();
    services::io::impl::ioPrintMatrix(out, name.c_str(), array, GetPrtfmt(), GetFormatSpacing(),
                                      utGetInterruptState(), width);
    out.flush();
}

bool isIdentifier(const std::string& s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) {
        return false;
    }
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    // A character that is not blank exists at this point, so the second search cannot come back
    // empty-handed.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Whether the text starts like an expression (not like a command word).
bool startsExpression(const std::string& text) {
    const char c = text.empty() ? '\0' : text[0];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
        c == '[') {
        return true;
    }
    // Takes the whole leading word before comparing, so "int8(3)" matches int8 while "int8x"
    // matches nothing. Text that starts with another symbol gives an empty word, which is in no
    // entry.
    std::size_t k = 0;
    while (k < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_')) {
        ++k;
    }
    static const char* const kWords[] = {"int8",    "uint8",  "int16",  "uint16", "int32",
                                         "uint32",  "int64",  "uint64", "single", "double",
                                         "logical", "sparse", "zeros",  "ones",   "true",
                                         "false",   "pi",     "NaN",    "Inf"};
    for (const char* w : kWords) {
        if (text.compare(0, k, w) == 0 && std::char_traits<char>::length(w) == k) {
            return true;
        }
    }
    return false;
}

bool widthCommand(const host::Words& args, host::Output&) {
    // Digits only, so signs and points are refused, and at most nine of them, so strtoul cannot
    // overflow.
    if (args.size() != 1 || args[0].empty() || args[0].size() > 9 ||
        args[0].find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const std::size_t width = std::strtoul(args[0].c_str(), nullptr, 10);
    // Catches "0" and "000", which pass the digit test.
    if (width == 0) {
        return false;
    }
    ioSetNumWindowColumns(width);
    return true;
}

const host::CommandRegistration widthRegistration("width", widthCommand);

}  // namespace

namespace host {

// Answers false when the line is not for arrays, such as an empty line or an unknown word, and
// true when it was dealt with, which includes lines that ended in an error message.
bool arrayLine(const std::string& line, Output& io) {
    std::string text = trimmed(line);
    bool show = true;
    if (!text.empty() && text.back() == ';') {
        show = false;
        text = trimmed(text.substr(0, text.size() - 1));
    }
    std::string name = "ans";
    std::string expression = text;
    // Where the expression starts in the line as typed, so that error columns count from there. In
    // "x = ?" the "=" is at 2, making the offset 3; the reader reports column 2 of " ?", and the
    // message says column 5.
    std::size_t offset = line.find_first_not_of(" \t");
    // An assignment only if a plain name stands before the first "="; otherwise the whole text
    // goes on to the tests below.
    const std::size_t eq = text.find('=');
    if (eq != std::string::npos && isIdentifier(trimmed(text.substr(0, eq)))) {
        name = trimmed(text.substr(0, eq));
        expression = text.substr(eq + 1);
        offset += eq + 1;
    } else if (isIdentifier(text) && !startsExpression(text)) {
        const auto it = variables().find(text);
        if (it == variables().end()) {
            // A single word that names no stored value may be a command, so it is left to the
            // caller without a message.
            return false;
        }
        if (show) {
            display(text, it->second.get());
        }
        return true;
    } else if (!startsExpression(text)) {
        return false;
    }
    // Only reading errors are handled here. Others, such as bad_alloc from made(), go on to the
    // caller.
    try {
        matrix::array_ptr array = parsed(expression);
        if (show) {
            display(name, array.get());
        }
        // Stored last, so a malformed expression or a display that throws leaves the old value
        // under this name in place. An expression without a name replaces "ans".
        variables()[name] = std::move(array);
    } catch (const ParseError& e) {
        io.err << "error: " << e.what << " at column " << (offset + e.column) << " of '"
               << visible(line) << "'" << std::endl;
    }
    return true;
}

// Returns the value of a name or an expression, or null after writing an error message. Unlike
// arrayLine it reports an unknown name itself.
matrix::array_ptr arrayValue(const std::string& text, Output& io) {
    const std::string expression = trimmed(text);
    if (isIdentifier(expression) && !startsExpression(expression)) {
        const auto it = variables().find(expression);
        if (it != variables().end()) {
            // The caller gets an array_ptr of its own, and the table keeps its entry.
            return matrix::detail::do_shared_copy(it->second.get());
        }
        io.err << "error: no value named '" << visible(expression) << "'" << std::endl;
        return nullptr;
    }
    try {
        return parsed(expression);
    } catch (const ParseError& e) {
        // No offset is needed: the column counts within the trimmed expression, and that is the
        // text the message quotes.
        io.err << "error: " << e.what << " at column " << e.column << " of '" << visible(expression)
               << "'" << std::endl;
    }
    return nullptr;
}

}  // namespace host
