/*
 * Builds packages in memory and serves them to the storage layer without touching the disk.
 * relsXml turns Rel entries into XML, package puts that and the content types ahead of the
 * caller's parts, and zipFile lays all of it out as the bytes of an archive. A test can put those
 * bytes into a MemoryProvider under a path and register the provider for a scheme with
 * ScopedProvider, which holds the registration for its own lifetime.
 */
#pragma once

// Shared by the code-file tests: an in-memory provider of the virtual file
// system and packages written as zip files.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include <foundation/storage/vfs.hpp>

namespace containertest {

// Files by path; a file without content exists but cannot be read.
class MemoryProvider : public foundation::storage::provider::Provider {
  public:
    // An absent path is missing, a path with nullopt exists but throws on read, and a path with a
    // string, even an empty one, reads as that string.
    std::map<std::u16string, std::optional<std::string>> files;

    foundation::storage::provider::ExistenceType exists(const std::u16string& path) override {
        return files.count(path) ? foundation::storage::provider::file
                                 : foundation::storage::provider::missing;
    }
    foundation::storage::provider::FileAttributes fileAttributes(const std::u16string&) override {
        return {};
    }
    foundation::storage::provider::FolderAttributes folderAttributes(
        const std::u16string&) override {
        return {};
    }
    // Folders always look empty, so a file is reached only by its exact path.
    std::vector<foundation::storage::provider::RawEntry> list(const std::u16string&) override {
        return {};
    }
    std::string read(const std::u16string& path) override {
        const auto it = files.find(path);
        if (it == files.end() || !it->second) {
            throw foundation::storage::vfs::Exception(foundation::storage::vfs::kErrorAccess, path);
        }
        return *it->second;
    }
};

// The destructor sets the scheme's provider to null and does not bring back an earlier one, so two
// of these for one scheme should not overlap.
struct ScopedProvider {
    ScopedProvider(std::u16string scheme,
                   std::shared_ptr<foundation::storage::provider::Provider> p)
        : fScheme(std::move(scheme)) {
        // Uses fScheme because the parameter has already been moved from.
        Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference().setProvider(fScheme,
                                                                                std::move(p));
    }
    ~ScopedProvider() {
        Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference().setProvider(fScheme, nullptr);
    }
    std::u16string fScheme;
};

// One zip entry; `deflate` compresses it (raw deflate).
struct ZipEntry {
    std::string name;
    std::string content;
    bool deflate = true;
};

// Low byte first, as zip wants it: 0x1234 becomes 34 12. Higher bits are dropped.
inline void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
// Low half first, so 0x04034b50 comes out as 50 4b 03 04, the "PK" mark of a local header.
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

inline std::string deflateRaw(const std::string& in) {
    z_stream z{};
    // The negative window size asks for raw deflate, without the zlib header and checksum that a
    // zip entry must not carry.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets the single Z_FINISH call below take all the input; the string
    // is then cut to the bytes written.
    std::string out(deflateBound(&z, in.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zip file of the entries. `declaredSize` overrides every entry's
// uncompressed size field (a lying header) when set.
inline std::string zipFile(const std::vector<ZipEntry>& entries,
                           std::optional<std::uint32_t> declaredSize = std::nullopt) {
    std::string out, directory;
    for (const ZipEntry& e : entries) {
        const std::string data = e.deflate ? deflateRaw(e.content) : e.content;
        // Zip takes the checksum over the uncompressed content, even for a deflated entry.
        const auto crc =
            static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(e.content.data()),
                                             static_cast<uInt>(e.content.size())));
        const std::uint32_t size =
            declaredSize.value_or(static_cast<std::uint32_t>(e.content.size()));
        // Taken before the header is written, because the directory entry must point at the
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // The fields the local header and the directory entry share.
        auto common = [&](std::string& to) {
            put16(to, 20);
            put16(to, 0);
            // Method 8 is deflate and 0 is stored.
            put16(to, e.deflate ? 8 : 0);
            put32(to, 0);
            put32(to, crc);
            // The compressed size stays true even when declaredSize is set, so a reader still
            // finds the data's end and only the uncompressed size is false.
            put32(to, static_cast<std::uint32_t>(data.size()));
            put32(to, size);
            put16(to, static_cast<std::uint32_t>(e.name.size()));
            put16(to, 0);
        };
        put32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += data;
        put32(directory, 0x02014b50);
        // A directory entry has one more version field ahead of the shared ones.
        put16(directory, 20);
        common(directory);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += e.name;
    }
    // Must be read before the directory is appended, since the end record gives the place where
    // the directory starts.
    const auto dirOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count goes in twice: entries on this disk and entries in total.
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, dirOffset);
    put16(out, 0);
    return out;
}

inline const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"q\" ContentType=\"text/plain\"/></Types>";

// One relationship line of "_rels/.rels".
struct Rel {
    std::string type;  // the path after the namespace, "/package/..."
    std::string target;
    bool external = false;
};

// Ids run rId1, rId2 and so on in the order given. Type and target go in without XML escaping, so
// they must not contain quotes, ampersands or angle brackets.
inline std::string relsXml(const std::vector<Rel>& rels) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 1;
    for (const Rel& r : rels) {
        out += "<Relationship Id=\"rId" + std::to_string(id++) +
               "\" Type=\"http://schemas.openxmlformats.org" + r.type + "\" Target=\"" + r.target +
               "\"" + (r.external ? " TargetMode=\"External\"" : "") + "/>";
    }
    return out + "</Relationships>";
}

// Values for Rel::type, which relsXml completes with the part in front.
inline const std::string kGeneratedCode = "/package/2006/relationships/code/generatedcode";
inline const std::string kDebugInfo = "/package/2006/relationships/code/debugInfo1";
inline const std::string kLiveCode = "/package/2006/relationships/code/livecode";

// A package: content types, the relationships and the parts.
inline std::string package(const std::vector<Rel>& rels, std::vector<ZipEntry> parts) {
    // The parts were taken by value, so the caller's vector stays as it was.
    parts.insert(parts.begin(),
                 {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", relsXml(rels)}});
    return zipFile(parts);
}

}  // namespace containertest
