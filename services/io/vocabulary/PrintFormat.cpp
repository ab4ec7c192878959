/*
 * Translates PrintFormat values to names and back, and writes formats and spacings to narrow and
 * UTF-16 streams. One table, filled on first use and constant from then on, serves both
 * directions: it holds pointers to static records under two unique hash indexes, one on the value
 * and one on the name without regard to case. The lookups getFormat and getPrintFormatName throw
 * when nothing matches, while the stream operators for a format write "unknown" instead.
 */
#include <services/io/vocabulary/PrintFormat.hpp>

#include <cstddef>
#include <stdexcept>

#include <boost/functional/hash.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index_container.hpp>

#include <fl/i18n/convert.hpp>
#include <fl/i18n/lcctype.hpp>
#include <foundation/core/io/uostream.hpp>
#include <foundation/ustring/ctype.hpp>

namespace services::io {

namespace {

struct FormatRecord {
    PrintFormat value;
    std::u16string name;
};

// The name folded to ASCII lower case, at most its first 1024 units.
std::size_t foldedNameHash(const std::u16string& name) {
    std::size_t seed = 0;
    // The cap bounds the work on a very long input. Names that differ only after unit 1024 hash
    // alike and are told apart by NameEqual.
    const std::size_t n = name.size() < 1024 ? name.size() : 1024;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = name[i];
        // A non-ASCII unit within the hashed part makes getFormat fail with this exception, not
        // with the invalid_argument it throws for an unknown name.
        if (c > 0x7F) {
            throw foundation::ustring::CtypeInvalidCharacter();
        }
        // Folding keeps the hash in step with the case-blind NameEqual: "shortE" and "SHORTe" must
        // land in the same bucket or the lookup would miss.
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        boost::hash_combine(seed, c);
    }
    return seed;
}

struct NameHash {
    std::size_t operator()(const std::u16string& name) const { return foldedNameHash(name); }
};
struct NameEqual {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return a.size() == b.size() && fl::i18n::lcctype::strcasecmp(a, b) == 0;
    }
};
struct ValueHash {
    std::size_t operator()(PrintFormat value) const {
        return boost::hash<std::int32_t>()(static_cast<std::int32_t>(value));
    }
};

// Empty tags that pick an index in get<>().
struct ByValue {};
struct ByName {};

namespace mi = boost::multi_index;
using FormatNameTable = mi::multi_index_container<
    const FormatRecord*,
    mi::indexed_by<
        mi::hashed_unique<mi::tag<ByValue>,
                          mi::member<FormatRecord, const PrintFormat, &FormatRecord::value>,
                          ValueHash>,
        mi::hashed_unique<mi::tag<ByName>,
                          mi::member<FormatRecord, const std::u16string, &FormatRecord::name>,
                          NameHash, NameEqual>>>;

const FormatNameTable& getPrintFormatNameTable() {
    // Static because the table stores only pointers to these records, which must outlive it.
    static const FormatRecord records[] = {
        {PrintFormatShort, u"short"},     {PrintFormatLong, u"long"},
        {PrintFormatShortE, u"shortE"},   {PrintFormatLongE, u"longE"},
        {PrintFormatShortG, u"shortG"},   {PrintFormatLongG, u"longG"},
        {PrintFormatHex, u"hex"},         {PrintFormatBank, u"bank"},
        {PrintFormatPlus, u"+"},          {PrintFormatRational, u"rational"},
        {PrintFormatDebug, u"debug"},     {PrintFormatShortEng, u"shortEng"},
        {PrintFormatLongEng, u"longEng"},
    };
    static const FormatNameTable table = [] {
        FormatNameTable t;
        for (const FormatRecord& r : records) {
            // A record whose value or case-folded name is already present is refused without an
            // error, and is then missing from both indexes.
            t.insert(&r);
        }
        return t;
    }();
    return table;
}

// Null for a value that has no record; otherwise a pointer into the static records, valid for the
// rest of the run.
const std::u16string* findName(PrintFormat format) {
    const auto& byValue = getPrintFormatNameTable().get<ByValue>();
    auto it = byValue.find(format);
    return it == byValue.end() ? nullptr : &(*it)->name;
}

const char* spacingText(FormatSpacing spacing) {
    switch (spacing) {
        case FormatSpacingCompact:
            return "";
        case FormatSpacingLoose:
            return "\n";
    }
    // Reached for a value outside the two cases, such as an integer cast to the enumeration.
    throw std::invalid_argument("services::io::FormatSpacing");
}

}  // namespace

PrintFormat getFormat(const std::u16string& name) {
    const std::u16string copy(name);
    const auto& byName = getPrintFormatNameTable().get<ByName>();
    auto it = byName.find(copy);
    if (it == byName.end()) {
        throw std::invalid_argument("unknown services::io::PrintFormat name specified.");
    }
    return (*it)->value;
}

const std::u16string& getPrintFormatName(const PrintFormat& format) {
    if (const std::u16string* name = findName(format)) {
        return *name;
    }
    throw std::invalid_argument("unknown services::io::PrintFormat value specified.");
}

std::ostream& operator<<(std::ostream& stream, const PrintFormat& format) {
    const std::u16string* name = findName(format);
    return stream << (name ? fl::i18n::to_string(*name) : std::string("unknown"));
}

std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& stream,
                                         const PrintFormat& format) {
    const std::u16string* name = findName(format);
    return stream << (name ? *name : std::u16string(u"unknown"));
}

std::ostream& operator<<(std::ostream& stream, const FormatSpacing& spacing) {
    return stream << spacingText(spacing);
}

std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& stream,
                                         const FormatSpacing& spacing) {
    // The narrow text serves only as an empty or non-empty test. Calling spacingText first also
    // makes an invalid spacing throw before anything is written.
    const char* text = spacingText(spacing);
    return stream << (*text ? u"\n" : u"");
}

}  // namespace services::io
