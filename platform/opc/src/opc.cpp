/*
 * Turns a zip file held in memory into a package whose parts can be looked up and read.
 * ZipPhysicalPackage indexes the zip directory at construction but checks and inflates an entry
 * only on request. Package works on top of it: open must succeed before getPart, and it fills the
 * list that getRelationshipsByType searches. From there a relationship gives a target URI,
 * PartName validates it, and getPart returns the bytes, readable as a stream. Storage failures
 * pass through as they are.
 */
#include <opc/opc.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>

#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/filter/zlib.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <zlib.h>

#include <fl/i18n/convert.hpp>

namespace opc {

using foundation::storage::vfs::AbsoluteIRI;

FileSystemOpsSelector::FileSystemOpsSelector(
    foundation::storage::vfs::StorageSystemReference storage)
    : fStorage(std::move(storage)) {}

AbsoluteIRI FileSystemOpsSelector::identifierOf(const std::u16string& path) const {
    if (foundation::storage::vfs::hasIRIPrefix(path)) {
        return AbsoluteIRI(path);
    }
    return Dunmarrow::PathManagement::GetIRIFromString(path);
}

bool FileSystemOpsSelector::exists(const std::u16string& path) const {
    // The empty path is tested first because front() needs a character. A relative path such as
    // "a/b.zip" counts as absent.
    if (path.empty() || (!foundation::storage::vfs::hasIRIPrefix(path) && path.front() != u'/')) {
        return false;
    }
    return foundation::storage::vfs::File(identifierOf(path), fStorage).fileExists();
}

std::string FileSystemOpsSelector::read(const std::u16string& path) const {
    return foundation::storage::vfs::File(identifierOf(path), fStorage).readAll();
}

namespace model {
PackageNotFound::~PackageNotFound() = default;
InvalidPackage::~InvalidPackage() = default;
}  // namespace model

namespace {

using model::InvalidPackage;

// Zip numbers are little-endian: bytes 50 4b (hex) give 0x4b50. The casts keep bytes from 0x80 up
// from turning negative and filling the high bits. There is no bounds check, so callers must
// ensure that at + 1 is inside the string.
std::uint16_t u16at(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}
// Low half first: bytes 50 4b 05 06 give 0x4b50 and 0x0605, joined to 0x06054b50. The caller must
// guarantee four readable bytes.
std::uint32_t u32at(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(u16at(b, at)) | static_cast<std::uint32_t>(u16at(b, at + 2))
                                                          << 16;
}

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;

// Raw deflate through Boost.IOStreams' zlib filter, stopping once the output
// passes `limit` (a bomb or a lying header).
std::string inflateRaw(const char* data, std::size_t size, std::size_t limit) {
    boost::iostreams::zlib_params params;
    // Zip entries hold bare deflate data without the zlib header and trailer, so the filter must
    // not expect them.
    params.noheader = true;
    boost::iostreams::filtering_istream in;
    in.push(boost::iostreams::zlib_decompressor(params));
    in.push(boost::iostreams::array_source(data, size));
    std::string out;
    char chunk[16384];
    try {
        while (in) {
            in.read(chunk, sizeof chunk);
            // The last read is normally short and sets the fail bit; gcount still gives its bytes,
            // which are appended before the loop ends.
            const std::streamsize n = in.gcount();
            if (n <= 0) {
                break;
            }
            // Checked before appending, so out never exceeds limit. With a limit of 20000, a full
            // chunk of 16384 is kept and a second would make 32768, so it throws.
            if (out.size() + static_cast<std::size_t>(n) > limit) {
                throw InvalidPackage("package part inflates beyond its size limit");
            }
            out.append(chunk, static_cast<std::size_t>(n));
        }
    } catch (const boost::iostreams::zlib_error& e) {
        throw InvalidPackage(std::string("package part is damaged: ") + e.what());
    }
    // Stream reads turn an exception from the filter into the bad bit, so corrupt data can show up
    // here and not in the catch above.
    if (in.bad()) {
        throw InvalidPackage("package part is damaged");
    }
    return out;
}

}  // namespace

namespace zippackage {

ZipPhysicalPackage::ZipPhysicalPackage(const std::u16string& path,
                                       const FileSystemOpsSelector& selector, bool /*readOnly*/) {
    if (!selector.exists(path)) {
        throw model::PackageNotFound("no package at " + fl::i18n::to_string(path));
    }
    fBytes = selector.read(path);
    const std::string& b = fBytes;
    // An end record without a comment takes 22 bytes. The check also keeps the subtraction of 22
    // below from wrapping.
    if (b.size() < 22) {
        throw InvalidPackage("not a zip file");
    }
    // The end record sits in the last 22 + 65535 bytes (its comment).
    std::size_t end = std::string::npos;
    const std::size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
    // Searches backwards, and accepts a signature only if the record and its comment end exactly
    // where the file does. In a 100-byte file without a comment, at starts at 78 and 78 + 22 + 0 =
    // 100 matches. The test against lowest must precede the decrement, since at is unsigned and
    // would wrap below 0.
    for (std::size_t at = b.size() - 22;; --at) {
        if (u32at(b, at) == kEndOfDirectory && at + 22 + u16at(b, at + 20) == b.size()) {
            end = at;
            break;
        }
        if (at == lowest) {
            break;
        }
    }
    if (end == std::string::npos) {
        throw InvalidPackage("not a zip file");
    }
    const std::size_t count = u16at(b, end + 10);
    const std::size_t dirSize = u32at(b, end + 12);
    const std::size_t dirOffset = u32at(b, end + 16);
    // Comparing by subtraction, once dirOffset is known not to exceed end, avoids a sum that could
    // overflow. The directory must lie wholly before the end record.
    if (dirOffset > end || dirSize > end - dirOffset || u16at(b, end + 4) != 0 ||
        u16at(b, end + 6) != 0) {
        throw InvalidPackage("zip directory out of bounds (or a multi-part or zip64 file)");
    }
    std::size_t at = dirOffset;
    const std::size_t dirEnd = dirOffset + dirSize;
    for (std::size_t i = 0; i < count; ++i) {
        // The difference cannot wrap, because each record is checked to fit before at moves past
        // it. The fixed part of a record is 46 bytes; with an 8-byte name and nothing else, at
        // advances by 54.
        if (dirEnd - at < 46 || u32at(b, at) != kDirectoryEntry) {
            throw InvalidPackage("zip directory damaged");
        }
        Entry e;
        const std::uint16_t flags = u16at(b, at + 8);
        e.method = u16at(b, at + 10);
        e.crc = u32at(b, at + 16);
        e.compressedSize = u32at(b, at + 20);
        e.size = u32at(b, at + 24);
        const std::size_t nameLength = u16at(b, at + 28);
        const std::size_t extra = u16at(b, at + 30) + std::size_t{u16at(b, at + 32)};
        e.localOffset = u32at(b, at + 42);
        if (dirEnd - at - 46 < nameLength + extra) {
            throw InvalidPackage("zip directory damaged");
        }
        e.name = b.substr(at + 46, nameLength);
        if ((flags & 1) != 0) {
            throw InvalidPackage("encrypted zip entry: " + e.name);
        }
        fEntries.push_back(std::move(e));
        at += 46 + nameLength + extra;
    }
}

// Returns the first match in directory order, so a later entry differing only in letter case is
// not reached. The pointer goes into fEntries, which is filled only by the constructor.
const ZipPhysicalPackage::Entry* ZipPhysicalPackage::find(const std::string& name) const {
    const std::string wanted = lowerAscii(name);
    for (const Entry& e : fEntries) {
        if (lowerAscii(e.name) == wanted) {
            return &e;
        }
    }
    return nullptr;
}

bool ZipPhysicalPackage::hasEntry(const std::string& name) const {
    return find(name) != nullptr;
}

std::string ZipPhysicalPackage::readEntry(const std::string& name) const {
    const Entry* e = find(name);
    if (!e) {
        throw InvalidPackage("no zip entry " + name);
    }
    const std::string& b = fBytes;
    const std::size_t at = e->localOffset;
    // The constructor stores the offset unchecked, so it is tested here, before the subtraction.
    // The fixed local header of 30 bytes must fit before its signature is read.
    if (at > b.size() || b.size() - at < 30 || u32at(b, at) != kLocalHeader) {
        throw InvalidPackage("zip entry damaged: " + name);
    }
    // The name and extra field lengths are read again because the local header's may differ from
    // the directory's. Sizes and checksum come from the directory, as a zip written as a stream
    // may leave them zero here.
    const std::size_t header = 30 + std::size_t{u16at(b, at + 26)} + u16at(b, at + 28);
    if (b.size() - at < header || b.size() - at - header < e->compressedSize) {
        throw InvalidPackage("zip entry out of bounds: " + name);
    }
    const char* data = b.data() + at + header;
    if (e->size > kMaxPartSize) {
        throw InvalidPackage("package part larger than the size limit: " + name);
    }
    std::string out;
    if (e->method == 0) {
        if (e->compressedSize != e->size) {
            throw InvalidPackage("zip entry damaged: " + name);
        }
        out.assign(data, e->size);
    } else if (e->method == 8) {
        // The declared size serves as the limit: longer output throws inside inflateRaw, shorter
        // output fails the comparison below.
        out = inflateRaw(data, e->compressedSize, e->size);
        if (out.size() != e->size) {
            throw InvalidPackage("zip entry damaged: " + name);
        }
    } else {
        throw InvalidPackage("unsupported zip compression method in " + name);
    }
    // The checksum covers the uncompressed bytes. The cast to uInt loses nothing, as the size is
    // at most kMaxPartSize.
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
    if (crc != e->crc) {
        throw InvalidPackage("zip entry damaged (checksum): " + name);
    }
    return out;
}

}  // namespace zippackage

namespace model {

namespace {

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Percent escapes decoded, as UTF-8.
std::string decodePercent(const std::u16string& uri) {
    const std::string text = fl::i18n::to_string(uri);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must exist: in "a%4" i + 2 is past the end, so hi is -1, lo is not read
            // and the escape is refused. "%41" gives 4 * 16 + 1 = 65, the letter A.
            const int hi =
                i + 2 < text.size() ? hexValue(static_cast<unsigned char>(text[i + 1])) : -1;
            const int lo = hi >= 0 ? hexValue(static_cast<unsigned char>(text[i + 2])) : -1;
            if (lo < 0) {
                throw InvalidPackage("malformed escape in part name " + text);
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool hasScheme(const std::u16string& uri) {
    const std::size_t colon = uri.find(u':');
    return colon != std::u16string::npos && uri.find_first_of(u"/?#") > colon;
}

}  // namespace

PartName::PartName(const std::u16string& uri) {
    // Decoded before the checks so that escapes are judged by their meaning: "/a/%2e%2e/b" is
    // refused for its "..", and "%2F" separates segments like a plain slash.
    const std::string text = decodePercent(uri);
    if (hasScheme(uri) || text.empty() || text.front() != '/' || text.back() == '/' ||
        text.find('\\') != std::string::npos || text.find('\0') != std::string::npos) {
        throw InvalidPackage("not a part name: " + text);
    }
    std::size_t start = 1;
    for (;;) {
        // "/a/b.xml" yields "a", then "b.xml"; at the last segment slash is npos and substr stops
        // at the end of the text. Segments that end in a dot, such as "b.", are refused as well.
        const std::size_t slash = text.find('/', start);
        const std::string segment = text.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == ".." || segment.back() == '.') {
            throw InvalidPackage("not a part name: " + text);
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    fName = text;
}

Relationship::Relationship(std::u16string id, std::u16string type, std::u16string target,
                           bool external)
    : fId(std::move(id)), fType(std::move(type)), fTarget(std::move(target)), fExternal(external) {}

std::u16string Relationship::getTargetURI() const {
    if (fExternal || hasScheme(fTarget) || fTarget.starts_with(u"//")) {
        throw InvalidPackage("external relationship target: " + fl::i18n::to_string(fTarget));
    }
    // Relative to the package root; dot segments resolved, but none may
    // climb above the root.
    std::vector<std::u16string> parts;
    std::size_t start = fTarget.starts_with(u"/") ? 1 : 0;
    const std::u16string text = fTarget.substr(0, fTarget.find_first_of(u"?#"));
    // Uses parts as a stack. "/code/../a.q?x" pushes "code", pops it and pushes "a.q", giving
    // "/a.q"; "../a.q" finds the stack empty and throws. Percent escapes stay undecoded here; an
    // escaped ".." is refused once PartName decodes it.
    for (;;) {
        const std::size_t slash = text.find(u'/', start);
        const std::u16string segment = text.substr(start, slash - start);
        if (segment == u"..") {
            if (parts.empty()) {
                throw InvalidPackage("relationship target leaves the package: " +
                                     fl::i18n::to_string(fTarget));
            }
            parts.pop_back();
        } else if (segment != u"." && !segment.empty()) {
            parts.push_back(segment);
        }
        if (slash == std::u16string::npos) {
            break;
        }
        start = slash + 1;
    }
    std::u16string out;
    for (const auto& p : parts) {
        out += u'/';
        out += p;
    }
    return out;
}

RelationshipSource::~RelationshipSource() = default;

std::vector<Relationship> RelationshipSource::getRelationshipsByType(
    const std::u16string& type) const {
    std::vector<Relationship> out;
    for (const Relationship& r : fRelationships) {
        if (r.getType() == type) {
            out.push_back(r);
        }
    }
    return out;
}

Part::Part(PartName name, std::shared_ptr<const std::string> bytes)
    : fName(std::move(name)), fBytes(std::move(bytes)) {}

// Each call copies the bytes into a new stream with its own read position, so the stream may
// outlive the Part.
std::shared_ptr<std::istream> Part::getInputStream() const {
    return std::make_shared<std::istringstream>(*fBytes, std::ios::in | std::ios::binary);
}

Package::Package(std::shared_ptr<zippackage::ZipPhysicalPackage> physical)
    : fPhysical(std::move(physical)) {}

void Package::open(interfaces::OpenMode mode) {
    if (mode != interfaces::read) {
        throw InvalidPackage("packages open for reading only");
    }
    if (!fPhysical->hasEntry("[Content_Types].xml")) {
        throw InvalidPackage("not a package: no [Content_Types].xml");
    }
    // One map comes back per element, even one without attributes, so an empty vector means that
    // no Types tag was found.
    if (elementAttributes(fPhysical->readEntry("[Content_Types].xml"), "Types").empty()) {
        throw InvalidPackage("not a package: [Content_Types].xml holds no content types");
    }
    fRelationships.clear();
    if (fPhysical->hasEntry("_rels/.rels")) {
        for (auto& a : elementAttributes(fPhysical->readEntry("_rels/.rels"), "Relationship")) {
            if (!a.count("Type") || !a.count("Target") || !a.count("Id")) {
                throw InvalidPackage("relationship without Id, Type or Target");
            }
            // Without TargetMode the target counts as internal. An external one is only recorded
            // here and refused by getTargetURI, so a package that has one still opens.
            const bool external = a.count("TargetMode") && a["TargetMode"] == u"External";
            fRelationships.emplace_back(a["Id"], a["Type"], a["Target"], external);
        }
    }
    // Set last, so a first open that throws leaves getPart refusing.
    fOpen = true;
}

Part Package::getPart(const PartName& name) const {
    if (!fOpen) {
        throw InvalidPackage("package not open");
    }
    // Zip entry names have no leading slash: "/code/a.q" is looked up as "code/a.q".
    const std::string entry = name.str().substr(1);
    if (!fPhysical->hasEntry(entry)) {
        throw InvalidPackage("no part " + name.str());
    }
    return Part(name, std::make_shared<const std::string>(fPhysical->readEntry(entry)));
}

namespace {

// Knows the five named entities; any other, including numeric ones such as "&#65;", throws.
// Decoded text is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
std::u16string decodeEntities(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t semi = raw.find(';', i);
        if (semi == std::string::npos) {
            throw InvalidPackage("malformed entity in XML");
        }
        const std::string name = raw.substr(i + 1, semi - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else
            throw InvalidPackage("unknown entity &" + name + ";");
        i = semi;
    }
    return fl::i18n::to_ustring(out);
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' ||
           c == '.';
}

}  // namespace

std::vector<std::map<std::string, std::u16string>> elementAttributes(const std::string& xml,
                                                                     const std::string& element) {
    std::vector<std::map<std::string, std::u16string>> out;
    const std::string open = "<" + element;
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        std::size_t i = at + open.size();
        if (i < xml.size() && isNameChar(xml[i])) {
            continue;  // a longer element name ("<Relationships")
        }
        std::map<std::string, std::u16string> attributes;
        // Each turn reads a name, an equals sign and a quoted value, with white space allowed
        // between them, until the tag closes. Every access to xml[i] needs its own end test, as
        // the text may stop anywhere.
        for (;;) {
            while (i < xml.size() && std::isspace(static_cast<unsigned char>(xml[i]))) {
                ++i;
            }
            if (i >= xml.size()) {
                throw InvalidPackage("unterminated <" + element + "> in XML");
            }
            if (xml[i] == '>' || xml.compare(i, 2, "/>") == 0) {
                break;
            }
            const std::size_t nameStart = i;
            while (i < xml.size() && isNameChar(xml[i])) {
                ++i;
            }
            const std::string name = xml.substr(nameStart, i - nameStart);
            while (i < xml.size() && std::isspace(static_cast<unsigned char>(xml[i]))) {
                ++i;
            }
            if (name.empty() || i >= xml.size() || xml[i] != '=') {
                throw InvalidPackage("malformed attribute in <" + element + ">");
            }
            ++i;
            while (i < xml.size() && std::isspace(static_cast<unsigned char>(xml[i]))) {
                ++i;
            }
            if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\'')) {
                throw InvalidPackage("malformed attribute in <" + element + ">");
            }
            const char quote = xml[i];
            // The value runs to the same kind of quote that opened it, so an apostrophe inside
            // double quotes does not end it.
            const std::size_t close = xml.find(quote, i + 1);
            if (close == std::string::npos) {
                throw InvalidPackage("unterminated attribute in <" + element + ">");
            }
            attributes[name] = decodeEntities(xml.substr(i + 1, close - i - 1));
            i = close + 1;
        }
        out.push_back(std::move(attributes));
    }
    return out;
}

}  // namespace model

InputStreamSource::InputStreamSource(std::shared_ptr<std::istream> stream)
    : fStream(std::move(stream)) {}

std::streamsize InputStreamSource::read(char* s, std::streamsize n) {
    fStream->read(s, n);
    const std::streamsize got = fStream->gcount();
    // Boost.IOStreams expects -1 at the end of a source. A short last read still returns its
    // count; the call after it returns -1.
    return got > 0 ? got : -1;
}

}  // namespace opc
