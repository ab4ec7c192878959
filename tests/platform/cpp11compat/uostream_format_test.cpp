// Numbers written to a UTF-16 stream must read exactly as the same numbers
// written with the same formatting state to a narrow stream of the classic
// locale: every arithmetic type, under many combinations of base, float
// field, precision, width, fill, adjustment and the flags.

#include <foundation/core/io/uostream.hpp>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using foundation::core::io::uostringstream;
using foundation::core::io::ustring;

// The formatting state for one write. The fill is a plain char so that the same value suits the
// narrow stream and, widened, the UTF-16 one.
struct Spec {
    std::ios_base::fmtflags flags;
    std::streamsize width;
    std::streamsize precision;  // < 0: the stream's default
    char fill;
};

// Formats into a stream of its own, so the switch to hex for the flags cannot disturb the streams
// being compared; std::dec then restores decimal for the width and precision.
std::string describe(const Spec& s) {
    std::ostringstream o;
    o << "flags=0x" << std::hex << static_cast<unsigned>(s.flags) << std::dec
      << " width=" << s.width << " precision=" << s.precision << " fill='" << s.fill << "'";
    return o.str();
}

// The signed comparison rejects both NUL and bytes from 0x80 up. A rejected byte is reported but
// still appended, so the result keeps the length of the input.
ustring widen_ascii(const std::string& s) {
    ustring r;
    for (char c : s) {
        EXPECT_GT(static_cast<signed char>(c), 0) << "non-ASCII narrow output: " << s;
        r.push_back(static_cast<char16_t>(c));
    }
    return r;
}

// Meant for readable failure messages. It loses information, since units outside ASCII all become
// '?', so an exact comparison on the UTF-16 side is needed besides it.
std::string narrow_ascii(const ustring& s) {
    std::string r;
    for (char16_t c : s) {
        r.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return r;
}

// flags() replaces the whole set, including the default skipws and dec, while a negative precision
// leaves the stream's own value of 6. The fill arrives as char16_t for both kinds of stream and
// converts back to char for the narrow one, which keeps ASCII unchanged. The width lasts for one
// formatted write only, so call this right before each value.
template <class Stream>
void apply(Stream& s, const Spec& spec, char16_t wideFill) {
    s.flags(spec.flags);
    if (spec.precision >= 0) {
        s.precision(spec.precision);
    }
    s.fill(wideFill);
    s.width(spec.width);
}

// Writes `value` under `spec` to both streams and compares the texts; one
// stream of each kind per call so that no state leaks between cases.
template <class T>
void expect_same(const T& value, const Spec& spec, const std::string& what) {
    // Imbued explicitly because a new standard stream takes the global locale. The UTF-16 stream
    // is not imbued: it has to be ready as constructed.
    std::ostringstream narrow;
    narrow.imbue(std::locale::classic());
    apply(narrow, spec, spec.fill);
    narrow << value;

    uostringstream wide;
    apply(wide, spec, static_cast<char16_t>(spec.fill));
    wide << value;

    // A failed ASSERT leaves only this helper; the calling loops go on with the next case.
    ASSERT_FALSE(wide.fail()) << what << " " << describe(spec);
    EXPECT_EQ(narrow_ascii(wide.str()), narrow.str()) << what << " " << describe(spec);
    EXPECT_EQ(wide.str(), widen_ascii(narrow.str())) << what << " " << describe(spec);
    EXPECT_EQ(wide.width(), 0) << "width is reset after a number";
}

// The empty entry sets no adjustment bit, which pads on the left as right does. With internal the
// fill goes between the sign or 0x prefix and the digits.
const std::ios_base::fmtflags kAdjust[] = {std::ios_base::fmtflags{}, std::ios_base::left,
                                           std::ios_base::right, std::ios_base::internal};

std::vector<Spec> integer_specs() {
    std::vector<Spec> specs;
    // The empty entry sets no base at all, which must print as decimal. Together the loops give 4
    // bases * 8 flag sets * 4 adjustments * 3 widths = 384 specs.
    const std::ios_base::fmtflags bases[] = {std::ios_base::dec, std::ios_base::hex,
                                             std::ios_base::oct, std::ios_base::fmtflags{}};
    for (auto base : bases) {
        // Each bit of the counter switches one flag, so 0 to 7 covers all combinations: 5 is
        // showbase with uppercase.
        for (int bits = 0; bits < 8; ++bits) {
            std::ios_base::fmtflags f = base;
            if (bits & 1) {
                f |= std::ios_base::showbase;
            }
            if (bits & 2) {
                f |= std::ios_base::showpos;
            }
            if (bits & 4) {
                f |= std::ios_base::uppercase;
            }
            for (auto adjust : kAdjust) {
                // Width 1 never pads, as a number has at least one character; 14 pads the short
                // values and is exceeded by the longest.
                for (std::streamsize width : {0, 1, 14}) {
                    specs.push_back({f | adjust, width, -1, '*'});
                }
            }
        }
    }
    return specs;
}

// `full` false: fewer flag combinations, for the slow long double.
std::vector<Spec> float_specs(bool full = true) {
    std::vector<Spec> specs;
    const std::ios_base::fmtflags fields[] = {
        std::ios_base::fmtflags{}, std::ios_base::fixed, std::ios_base::scientific,
        std::ios_base::fixed | std::ios_base::scientific /* hexfloat */};
    for (auto field : fields) {
        // -1 keeps the default precision, and 40 asks for more digits than a double can
        // distinguish, which makes long texts. Hexfloat output ignores the precision, so there the
        // texts must not vary with it.
        for (std::streamsize precision : {-1, 0, 1, 3, 17, 40}) {
            // The step of 7 visits only 0 and 7, that is, all three flags off or all on. With
            // internal as the sole adjustment this leaves 4 * 6 * 2 * 2 = 96 specs, against 1536
            // in the full set.
            for (int bits = 0; bits < 8; bits += full ? 1 : 7) {
                std::ios_base::fmtflags f = field;
                if (bits & 1) {
                    f |= std::ios_base::showpoint;
                }
                if (bits & 2) {
                    f |= std::ios_base::showpos;
                }
                if (bits & 4) {
                    f |= std::ios_base::uppercase;
                }
                for (auto adjust : kAdjust) {
                    if (!full && adjust != std::ios_base::internal) {
                        continue;
                    }
                    for (std::streamsize width : {0, 30}) {
                        specs.push_back({f | adjust, width, precision, '_'});
                    }
                }
            }
        }
    }
    return specs;
}

template <class T>
void check_integers(const char* type) {
    // The modulus keeps 1000000 within a narrow type: for short it is 1000000 % 16384 = 576, while
    // int keeps the full value. For unsigned types -1 wraps to the maximum, so that value occurs
    // twice.
    const T values[] = {T(0),
                        T(1),
                        T(42),
                        T(255),
                        static_cast<T>(1000000 % (std::numeric_limits<T>::max() / 2 + 1)),
                        std::numeric_limits<T>::min(),
                        std::numeric_limits<T>::max(),
                        static_cast<T>(std::numeric_limits<T>::max() - 1),
                        static_cast<T>(-1),
                        static_cast<T>(-42)};
    for (const Spec& spec : integer_specs()) {
        for (T v : values) {
            expect_same(v, spec, std::string(type) + " " + std::to_string(v));
        }
    }
}

TEST(UostreamFormat, IntegersOfEveryWidthMatchNarrowOutput) {
    // The character types are left out because streams write them as characters, not as numbers.
    check_integers<short>("short");
    check_integers<unsigned short>("unsigned short");
    check_integers<int>("int");
    check_integers<unsigned int>("unsigned int");
    check_integers<long>("long");
    check_integers<unsigned long>("unsigned long");
    check_integers<long long>("long long");
    check_integers<unsigned long long>("unsigned long long");
}

template <class T>
std::vector<T> float_values() {
    using L = std::numeric_limits<T>;
    // Chosen for edge cases: negative zero must keep its sign, 9.9999995 rounds up to 10 at six
    // digits and so gains a digit before the point, and infinities and NaNs print as words.
    return {T(0),         -T(0),         T(1),           T(-1.5),         T(0.1),
            T(2.5),       T(0.125),      T(1) / T(3),    T(123456.789),   T(9.9999995),
            T(1e-5),      T(1e15),       T(1e16),        T(1e21),         T(-1e30),
            L::max(),     L::lowest(),   L::min(),       L::denorm_min(), -L::denorm_min(),
            L::epsilon(), L::infinity(), -L::infinity(), L::quiet_NaN(),  -L::quiet_NaN()};
}

template <class T>
void check_floats(const char* type, std::vector<T> values, bool allSpecs = true) {
    for (const Spec& spec : float_specs(allSpecs)) {
        for (T v : values) {
            std::ostringstream name;
            // Enough digits to tell neighbouring values of T apart in the label, whatever
            // precision the spec under test asks for.
            name.precision(std::numeric_limits<T>::max_digits10);
            name << type << " " << v;
            expect_same(v, spec, name.str());
        }
    }
}

TEST(UostreamFormat, FloatMatchesNarrowOutput) {
    check_floats<float>("float", float_values<float>());
}

TEST(UostreamFormat, DoubleMatchesNarrowOutput) {
    std::vector<double> values = float_values<double>();
    values.push_back(1e300);
    values.push_back(-1e-300);
    values.push_back(0.5e-320);  // subnormal
    // Just above 2^52, where doubles lie 1 apart, so the literal is stored as the whole number
    // 4503599627370498.
    values.push_back(4503599627370497.5);
    check_floats<double>("double", values);
}

TEST(UostreamFormat, LongDoubleMatchesNarrowOutput) {
    std::vector<long double> values = float_values<long double>();
    // Beyond the range of double, so a detour through double would print inf here, and zero for
    // the next value. The literals need a long double with a wider exponent.
    values.push_back(1e4000L);
    values.push_back(-3.5e-4000L);
    check_floats<long double>("long double", values, false);
}

TEST(UostreamFormat, BoolMatchesNarrowOutputWithAndWithoutBoolalpha) {
    for (auto alpha : {std::ios_base::fmtflags{}, std::ios_base::boolalpha}) {
        for (auto adjust : kAdjust) {
            // Without boolalpha a bool prints as an integer, so showpos turns true into +1; with
            // it the words ignore these flags. Width 3 pads the digit but not the word.
            for (auto extra : {std::ios_base::fmtflags{}, std::ios_base::showpos,
                               std::ios_base::uppercase | std::ios_base::hex}) {
                for (std::streamsize width : {0, 3, 9}) {
                    const Spec spec{alpha | adjust | extra, width, -1, '.'};
                    expect_same(true, spec, "true");
                    expect_same(false, spec, "false");
                }
            }
        }
    }
}

TEST(UostreamFormat, PointersMatchNarrowOutput) {
    int object = 0;
    // The pointers are only printed, never followed. The address of object differs between runs,
    // but both streams get the same one.
    const void* values[] = {nullptr, &object,
                            reinterpret_cast<const void*>(std::uintptr_t{0xABCDEF}),
                            reinterpret_cast<const void*>(~std::uintptr_t{0})};
    for (const Spec& spec : integer_specs()) {
        for (const void* v : values) {
            expect_same(v, spec, "pointer");
        }
    }
}

TEST(UostreamFormat, SeveralValuesInOneStreamKeepTheirState) {
    std::ostringstream narrow;
    uostringstream wide;
    // A generic lambda, so that both streams run through the identical sequence of manipulators.
    auto write = [](auto& s) {
        s << std::hex << std::showbase << std::uppercase << 255 << ' ' << std::dec
          << std::noshowbase << std::nouppercase << std::setprecision(3) << std::fixed << 2.0 / 3
          << ' ' << std::scientific << 12345.678 << ' ' << std::hexfloat << 0.5 << ' '
          << std::defaultfloat << 1e100 << ' ' << std::setw(6) << std::left << -7 << '|'
          << std::internal << std::setw(8) << std::showpos << 42 << '|';
    };
    write(narrow);
    write(wide);
    EXPECT_EQ(wide.str(), widen_ascii(narrow.str()));
    // The literal guards against both streams being wrong alike. It also shows what persists: the
    // precision of 3 gives 0.667 and 1.235e+04, whereas each width pads only the next value, so
    // the bars stand unpadded.
    EXPECT_EQ(wide.str(), u"0XFF 0.667 1.235e+04 0x1p-1 1e+100 -7    |+     42|");
}

// A fill character outside ASCII pads exactly where the narrow fill does.
TEST(UostreamFormat, NonAsciiFillPadsLikeAnAsciiFill) {
    for (auto adjust : kAdjust) {
        for (auto flags : {std::ios_base::fmtflags{}, std::ios_base::hex | std::ios_base::showbase,
                           std::ios_base::showpos | std::ios_base::scientific}) {
            std::ostringstream narrow;
            narrow.flags(flags | adjust);
            // '#' appears in no number, so each one in the narrow text is padding and can be
            // swapped for the wide fill to obtain the expected text.
            narrow.fill('#');
            // The width is set again for the second number because the first one consumes it; fill
            // and flags carry over.
            narrow << std::setw(16) << -12.5 << std::setw(10) << 300;

            uostringstream wide;
            wide.flags(flags | adjust);
            wide.fill(u'\u00e9');
            wide << std::setw(16) << -12.5 << std::setw(10) << 300;

            ustring expected = widen_ascii(narrow.str());
            for (char16_t& c : expected) {
                if (c == u'#') {
                    c = u'\u00e9';
                }
            }
            EXPECT_EQ(wide.str(), expected) << narrow.str();
        }
    }
}

}  // namespace
