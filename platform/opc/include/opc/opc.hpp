#pragma once

// Open Packaging Conventions (ECMA-376 Part 2) packages in zip files, read
// only. The zip reader takes stored and deflated entries (no encryption, no
// zip64). Relationship targets resolve only to parts inside the package:
// external targets and targets that climb out of the package ("..") are
// refused, and no part inflates to more than kMaxPartSize bytes.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/iostreams/categories.hpp>

#include <foundation/storage/vfs.hpp>
#include <platform/api.hpp>

namespace opc {

// The namespace of the package relationship types.
inline constexpr char16_t kRelationshipNamespace[] = u"http://schemas.openxmlformats.org";

// The largest part a package may inflate to.
inline constexpr std::size_t kMaxPartSize = std::size_t{64} << 20;

// Reads whole files through the storage system: a text with "scheme://" is
// an identifier, any other an absolute local path.
class KQ_PLATFORM_API FileSystemOpsSelector {
  public:
    explicit FileSystemOpsSelector(foundation::storage::vfs::StorageSystemReference storage);
    // False when nothing (or a folder) is at the path.
    bool exists(const std::u16string& path) const;
    // The bytes; vfs::Exception on failure.
    std::string read(const std::u16string& path) const;

  private:
    foundation::storage::vfs::AbsoluteIRI identifierOf(const std::u16string& path) const;
    foundation::storage::vfs::StorageSystemReference fStorage;
};

namespace interfaces {
enum OpenMode { read = 0 };
}

namespace model {

// No package (no file) at the path.
class KQ_PLATFORM_API PackageNotFound : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ~PackageNotFound() override;
};

// A package that is damaged, not a package, or breaks a rule of the reader.
class KQ_PLATFORM_API InvalidPackage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ~InvalidPackage() override;
};

}  // namespace model

namespace zippackage {

// The entries of one zip file, read into memory when constructed.
class KQ_PLATFORM_API ZipPhysicalPackage {
  public:
    // PackageNotFound when there is no file; InvalidPackage when it is no
    // zip file this reader takes. Only reading is supported.
    ZipPhysicalPackage(const std::u16string& path, const FileSystemOpsSelector& selector,
                       bool readOnly);
    // Whether an entry of that name ("a/b.xml", ASCII letter case ignored).
    bool hasEntry(const std::string& name) const;
    // The entry's bytes, inflated and checked (size, CRC-32); InvalidPackage
    // when damaged or larger than kMaxPartSize.
    std::string readEntry(const std::string& name) const;

  private:
    struct Entry {
        std::string name;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t size = 0;
        std::uint32_t localOffset = 0;
    };
    const Entry* find(const std::string& name) const;
    std::string fBytes;
    std::vector<Entry> fEntries;
};

}  // namespace zippackage

namespace model {

// A part name: "/" followed by segments, none empty, "." or "..".
// InvalidPackage for any other text (a relative, escaping or external one).
class KQ_PLATFORM_API PartName {
  public:
    explicit PartName(const std::u16string& uri);
    const std::string& str() const { return fName; }  // "/a/b.xml", decoded

  private:
    std::string fName;
};

class KQ_PLATFORM_API Relationship {
  public:
    Relationship(std::u16string id, std::u16string type, std::u16string target, bool external);
    const std::u16string& getId() const { return fId; }
    const std::u16string& getType() const { return fType; }
    bool isExternal() const { return fExternal; }
    // The target resolved against the package root ("/code/a.q");
    // InvalidPackage for an external target or one that leaves the package.
    std::u16string getTargetURI() const;

  private:
    std::u16string fId, fType, fTarget;
    bool fExternal;
};

class KQ_PLATFORM_API RelationshipSource {
  public:
    virtual ~RelationshipSource();
    // The relationships of that type (exact text), in document order.
    std::vector<Relationship> getRelationshipsByType(const std::u16string& type) const;

  protected:
    std::vector<Relationship> fRelationships;
};

class KQ_PLATFORM_API Part {
  public:
    Part(PartName name, std::shared_ptr<const std::string> bytes);
    const PartName& getName() const { return fName; }
    std::shared_ptr<std::istream> getInputStream() const;

  private:
    PartName fName;
    std::shared_ptr<const std::string> fBytes;
};

class KQ_PLATFORM_API Package : public RelationshipSource {
  public:
    explicit Package(std::shared_ptr<zippackage::ZipPhysicalPackage> physical);
    // Reads the content types and the package relationships; InvalidPackage
    // when "[Content_Types].xml" is missing or a relationship is malformed.
    void open(interfaces::OpenMode mode);
    // InvalidPackage when there is no such part.
    Part getPart(const PartName& name) const;

  private:
    std::shared_ptr<zippackage::ZipPhysicalPackage> fPhysical;
    bool fOpen = false;
};

// The attributes of every element named `element` in the XML text (entities
// decoded). InvalidPackage for a malformed tag.
KQ_PLATFORM_API std::vector<std::map<std::string, std::u16string>> elementAttributes(
    const std::string& xml, const std::string& element);

}  // namespace model

// A Boost.IOStreams source over a part's stream.
class KQ_PLATFORM_API InputStreamSource {
  public:
    using char_type = char;
    using category = boost::iostreams::source_tag;
    explicit InputStreamSource(std::shared_ptr<std::istream> stream);
    std::streamsize read(char* s, std::streamsize n);

  private:
    std::shared_ptr<std::istream> fStream;
};

}  // namespace opc
