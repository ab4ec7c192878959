#pragma once

// The lowest layer of the code-file readers: the result code every reader
// reports, whole files as byte buffers, and the readers of ".p" files, which
// hand the bytes over undecoded.

#include <cstddef>
#include <string>

#include <boost/function.hpp>

#include <foundation/storage/vfs.hpp>
#include <services/export.hpp>
#include <ut/memory_context.hpp>

// Result codes of the code-file readers (their numbers are compared by
// callers).
enum ioErrorMessage {
    ioNoError = 0,     // read (or, for debug information, found absent)
    ioNotRead = 1,     // nothing read: rejected extension, missing disk file, ...
    ioReadFailed = 2,  // opened, but reading failed
    ioNotFound = 9     // the file or the package behind it does not exist
};

namespace services {

// The whole disk file as a new[] buffer of size + 1 bytes, NUL after the
// content; null when it cannot be read. `size` receives the count of bytes
// read (the whole file). Null `size`/`error` are allowed; the memory context
// is ignored. The caller releases the buffer with delete[].
SERVICES_API unsigned char* getFileBuffer(std::size_t* size, _memory_context* context,
                                          const std::u16string& path, ioErrorMessage* error);

// The whole file of the virtual file system as bytes: 0 when read, 9 when
// missing, 2 when opening or reading fails (with an empty string).
SERVICES_API std::string read_q_or_p(const foundation::storage::vfs::AbsoluteIRI& iri,
                                     ioErrorMessage* error);

}  // namespace services

// Reader of ".p" files (letter case of the extension ignored).
class SERVICES_API PfileReader {
  public:
    PfileReader() = default;
    virtual ~PfileReader();
    PfileReader(const PfileReader&) = delete;
    PfileReader& operator=(const PfileReader&) = delete;

    // The bytes (new[], NUL after them), or null; another extension gives
    // null with 1.
    unsigned char* read_pfile(std::size_t* size, const std::u16string& path, ioErrorMessage* error);
    unsigned char* read_pfile(std::size_t* size, const foundation::storage::vfs::AbsoluteIRI& iri,
                              ioErrorMessage* error);

  private:
    virtual unsigned char* read_pfile_impl(std::size_t* size, const std::u16string& path,
                                           ioErrorMessage* error) = 0;
    virtual unsigned char* read_pfile_vfs_impl(std::size_t* size,
                                               const foundation::storage::vfs::AbsoluteIRI& iri,
                                               ioErrorMessage* error) = 0;
};

// Disk files through getFileBuffer, identifiers through read_q_or_p.
class SERVICES_API DefaultPfileReader : public PfileReader {
  public:
    DefaultPfileReader() = default;
    ~DefaultPfileReader() override;

  private:
    unsigned char* read_pfile_impl(std::size_t* size, const std::u16string& path,
                                   ioErrorMessage* error) override;
    unsigned char* read_pfile_vfs_impl(std::size_t* size,
                                       const foundation::storage::vfs::AbsoluteIRI& iri,
                                       ioErrorMessage* error) override;
};

// The first reader for the names the predicate accepts, the second for the
// others; owns both.
class SERVICES_API SwitchablePfileReader : public PfileReader {
  public:
    SwitchablePfileReader(PfileReader* whenTrue, PfileReader* otherwise,
                          const boost::function<bool(const std::u16string&)>& predicate);
    ~SwitchablePfileReader() override;

  private:
    unsigned char* read_pfile_impl(std::size_t* size, const std::u16string& path,
                                   ioErrorMessage* error) override;
    unsigned char* read_pfile_vfs_impl(std::size_t* size,
                                       const foundation::storage::vfs::AbsoluteIRI& iri,
                                       ioErrorMessage* error) override;

    PfileReader* fWhenTrue;
    PfileReader* fOtherwise;
    boost::function<bool(const std::u16string&)> fPredicate;
};
