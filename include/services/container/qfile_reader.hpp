#pragma once

// Readers of the environment's code files (".q", ".ovx", ".qapp", ".ovapp",
// ".tfx"; letter case of the extension ignored). Every read first returns
// the editor's unsaved text for the file when there is any
// (unsaved_contents.hpp), then reads the file its own way. Outcomes come
// back as ioErrorMessage; only unexpected failures of the platform's
// package libraries raise "ORVANE:fileio:cantOpenFile".

#include <ostream>
#include <string>

#include <boost/function.hpp>

#include <foundation/storage/vfs.hpp>
#include <services/container/file_buffer.hpp>
#include <services/export.hpp>

class SERVICES_API QfileReader {
  public:
    QfileReader() = default;
    virtual ~QfileReader();
    QfileReader(const QfileReader&) = delete;
    QfileReader& operator=(const QfileReader&) = delete;

    // The text; another extension gives empty text with 1.
    std::u16string read_codefile(const std::u16string& path, ioErrorMessage* error);
    std::u16string read_codefile(const foundation::storage::vfs::AbsoluteIRI& iri,
                                 ioErrorMessage* error);

  private:
    virtual std::u16string read_codefile_impl(const std::u16string& path,
                                              ioErrorMessage* error) = 0;
    virtual std::u16string read_codefile_vfs_impl(const foundation::storage::vfs::AbsoluteIRI& iri,
                                                  ioErrorMessage* error) = 0;
};

// The reader the host holds: a test reader for the names its predicate
// accepts, the rich reader for ".ovx"/".ovapp", the packaged reader for
// ".tfx" (extensions compared on the lower-cased name), else the default
// reader. Owns every reader it holds.
class SERVICES_API SwitchableQfileReader : public QfileReader {
  public:
    // With a rich and a packaged reader of its own.
    explicit SwitchableQfileReader(QfileReader* defaultReader);
    // With the test reader and its predicate; no rich or packaged reader.
    SwitchableQfileReader(QfileReader* testReader, QfileReader* defaultReader,
                          const boost::function<bool(const std::u16string&)>& useTest);
    ~SwitchableQfileReader() override;

  private:
    QfileReader* get_reader(const std::u16string& name) const;
    std::u16string read_codefile_impl(const std::u16string& path, ioErrorMessage* error) override;
    std::u16string read_codefile_vfs_impl(const foundation::storage::vfs::AbsoluteIRI& iri,
                                          ioErrorMessage* error) override;

    QfileReader* fTest;
    QfileReader* fDefault;
    QfileReader* fRich;
    QfileReader* fPackaged;
    boost::function<bool(const std::u16string&)> fUseTest;
};

// Plain-text code files: the bytes' character set is detected, the text
// converted to UTF-16, a leading byte-order mark removed, and in Shift_JIS
// text U+001C becomes U+001A. With KQ_WARN_IF_NOT_UTF8 set (read once per
// process) a file not in UTF-8 is warned about once per name and process.
class SERVICES_API PlaintextQfileReader : public QfileReader {
  public:
    // Diagnostics of the detection go to the machine's narrow output.
    PlaintextQfileReader();
    // ... or to `diagnostics`, which must outlive the reader.
    explicit PlaintextQfileReader(std::ostream& diagnostics);
    ~PlaintextQfileReader() override;

  private:
    std::ostream& getDiagnosticLogStream() const;
    std::u16string read_codefile_impl(const std::u16string& path, ioErrorMessage* error) override;
    std::u16string read_codefile_vfs_impl(const foundation::storage::vfs::AbsoluteIRI& iri,
                                          ioErrorMessage* error) override;

    std::ostream* fDiagnostics;
};

namespace services::container {

// Packaged code files (".tfx"): packages whose generated code (and, when
// present, debug information) are parts named by package relationships.
class SERVICES_API TFXFileReader : public QfileReader {
  public:
    TFXFileReader();
    ~TFXFileReader() override;

  private:
    // The debug-information part's text; absent debug information gives
    // empty text with 0.
    std::u16string read_tfx_debug_info(const std::u16string& path, ioErrorMessage* error);
    std::u16string read_tfx_file_part(const std::u16string& path, ioErrorMessage* error,
                                      const std::u16string& type);
    std::u16string read_codefile_impl(const std::u16string& path, ioErrorMessage* error) override;
    std::u16string read_codefile_vfs_impl(const foundation::storage::vfs::AbsoluteIRI& iri,
                                          ioErrorMessage* error) override;
    friend struct TFXFileReaderAccess;
};

// The relationship types of a packaged code file.
SERVICES_API std::u16string generatedCodeRelationshipType();
SERVICES_API std::u16string debugInfoRelationshipType();

}  // namespace services::container
