/*
 * Loads the code text of a package entirely in the constructor: it opens the package read-only,
 * follows the single code relationship to its part and converts that part's bytes to UTF-16.
 */
#include <livecode/LiveCodeFileReader.hpp>

#include <memory>
#include <sstream>

#include <fl/i18n/convert.hpp>
#include <opc/opc.hpp>

namespace livecode {

LiveCodeFileReaderPackageNotFound::~LiveCodeFileReaderPackageNotFound() = default;

LiveCodeFileReader::LiveCodeFileReader(
    const std::u16string& path, const foundation::storage::vfs::StorageSystemReference& storage) {
    std::shared_ptr<opc::zippackage::ZipPhysicalPackage> physical;
    // Only a missing package is translated; other exceptions pass through unchanged.
    try {
        physical = std::make_shared<opc::zippackage::ZipPhysicalPackage>(
            path, opc::FileSystemOpsSelector(storage), true);
    } catch (const opc::model::PackageNotFound& e) {
        throw LiveCodeFileReaderPackageNotFound(e.what());
    }
    opc::model::Package package(physical);
    package.open(opc::interfaces::read);
    const auto relationships = package.getRelationshipsByType(kLiveCodeRelationshipType);
    // This also guarantees that front() below has an element.
    if (relationships.size() != 1) {
        throw opc::model::InvalidPackage("rich code file without exactly one code part");
    }
    const opc::model::Part part =
        package.getPart(opc::model::PartName(relationships.front().getTargetURI()));
    std::ostringstream bytes;
    // An empty part only sets the failbit of bytes, so the code text is then empty.
    bytes << part.getInputStream()->rdbuf();
    fCode = fl::i18n::utf8_to_ustring(bytes.str());
}

}  // namespace livecode
