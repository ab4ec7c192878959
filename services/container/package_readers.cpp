/*
 * Reads code text out of package files. The rich reader leaves the unpacking to
 * LiveCodeFileReader, while the TFX reader opens the zip package itself, finds the one part
 * related by a given type and converts it from UTF-8. A missing package is reported as ioNotFound
 * with an empty text; other failures to open or read it become a cantOpenFile error. The IRI
 * methods pass the IRI's text to the path methods, which open it through the storage system.
 */
#include <memory>
#include <sstream>

#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/stream.hpp>

#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <livecode/LiveCodeFileReader.hpp>
#include <opc/opc.hpp>
#include <services/container/qfile_reader.hpp>

#include "services/container/rich_reader.hpp"
#include "services/filesystem/file_errors_internal.hpp"

namespace services::container {

namespace {

[[noreturn]] void throwCantOpen(const std::u16string& path) {
    services::filesystem::throwFileError(ORVANE::services::cantOpenFile(path),
                                         "ORVANE:fileio:cantOpenFile");
}

// Lets callers pass a null error: the code then goes to the caller's local variable, and the rest
// of the method needs no null tests.
ioErrorMessage* orLocal(ioErrorMessage* error, ioErrorMessage& local) {
    return error ? error : &local;
}

}  // namespace

std::u16string generatedCodeRelationshipType() {
    return std::u16string(opc::kRelationshipNamespace) +
           u"/package/2006/relationships/code/generatedcode";
}

// read_tfx_file_part recognises this type by the text "debugInfo" in it, so the two must be
// changed together.
std::u16string debugInfoRelationshipType() {
    return std::u16string(opc::kRelationshipNamespace) +
           u"/package/2006/relationships/code/debugInfo1";
}

RichOrvaneFileReader::RichOrvaneFileReader() = default;
RichOrvaneFileReader::~RichOrvaneFileReader() = default;

std::u16string RichOrvaneFileReader::read_codefile_impl(const std::u16string& path,
                                                        ioErrorMessage* error) {
    ioErrorMessage local;
    error = orLocal(error, local);
    *error = ioNotRead;
    try {
        const livecode::LiveCodeFileReader reader(
            path, Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference());
        std::u16string text = reader.getORVANECode();
        *error = ioNoError;
        // The code is set after the text was obtained, so an exception from the reader leaves it
        // at ioNotRead.
        return text;
    } catch (const livecode::LiveCodeFileReaderPackageNotFound&) {
        *error = ioNotFound;
        return {};
    } catch (const foundation::core::except::IInternalException&) {
        throwCantOpen(path);
    } catch (const std::exception&) {
        throwCantOpen(path);
    }
}

std::u16string RichOrvaneFileReader::read_codefile_vfs_impl(
    const foundation::storage::vfs::AbsoluteIRI& iri, ioErrorMessage* error) {
    return read_codefile_impl(iri.toString(), error);
}

TFXFileReader::TFXFileReader() = default;
TFXFileReader::~TFXFileReader() = default;

std::u16string TFXFileReader::read_codefile_impl(const std::u16string& path,
                                                 ioErrorMessage* error) {
    return read_tfx_file_part(path, error, generatedCodeRelationshipType());
}

std::u16string TFXFileReader::read_codefile_vfs_impl(
    const foundation::storage::vfs::AbsoluteIRI& iri, ioErrorMessage* error) {
    return read_codefile_impl(iri.toString(), error);
}

// A file without debug information and one whose debug part is empty look the same to the caller:
// empty text with ioNoError.
std::u16string TFXFileReader::read_tfx_debug_info(const std::u16string& path,
                                                  ioErrorMessage* error) {
    return read_tfx_file_part(path, error, debugInfoRelationshipType());
}

std::u16string TFXFileReader::read_tfx_file_part(const std::u16string& path, ioErrorMessage* error,
                                                 const std::u16string& type) {
    ioErrorMessage local;
    error = orLocal(error, local);
    *error = ioNotRead;
    try {
        const opc::FileSystemOpsSelector selector(
            Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference());
        auto physical = std::make_shared<opc::zippackage::ZipPhysicalPackage>(path, selector, true);
        opc::model::Package package(physical);
        package.open(opc::interfaces::read);
        const auto relationships = package.getRelationshipsByType(type);
        // Several relationships of the type are treated like none, since there is no rule to
        // choose among them. For generated code the result is then an empty text with ioNotRead.
        if (relationships.size() != 1) {
            // Debug information is optional: its absence is no failure.
            if (type.find(u"debugInfo") != std::u16string::npos) {
                *error = ioNoError;
            }
            return {};
        }
        const opc::model::Part part =
            package.getPart(opc::model::PartName(relationships.front().getTargetURI()));
        boost::iostreams::stream<opc::InputStreamSource> in(
            opc::InputStreamSource(part.getInputStream()));
        std::ostringstream bytes;
        boost::iostreams::copy(in, bytes);
        // The conversion waits until the whole part is in memory, so a multi-byte character such
        // as C3 A9 cannot be split between two reads. An exception from it ends as cantOpenFile
        // below.
        std::u16string text = fl::i18n::utf8_to_ustring(bytes.str());
        *error = ioNoError;
        return text;
    } catch (const opc::model::PackageNotFound&) {
        *error = ioNotFound;
        return {};
    } catch (const std::exception&) {
        throwCantOpen(path);
    }
}

}  // namespace services::container
