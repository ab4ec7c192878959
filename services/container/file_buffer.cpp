/*
 * Reads whole files into memory, from a path through C streams or from an IRI through the virtual
 * file system, and builds the P-file readers on top. The public read_pfile methods check the
 * extension and then call a virtual implementation. The default implementation reads the bytes,
 * and the switchable one passes the request to one of two readers picked by a predicate. Results
 * are new[] buffers with a zero byte after the data, owned by the caller, and failures are told
 * through the error code or, for some file errors, by an exception.
 */
#include <services/container/file_buffer.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>

#include <fl/filesystem/operations.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <services/filesystem/fopen.hpp>

#include "services/container/extension_test.hpp"

namespace services::container {

bool hasExtension(const std::u16string& path, std::span<const std::string_view> extensions) {
    if (path.empty()) {
        return false;
    }
    // The path alone is lowered, which is why the extensions must be given in lower case: "RUN.P"
    // becomes "run.p" and matches ".p".
    const std::u16string lower = fl::i18n::transform(path, fl::i18n::to_lower);
    for (std::string_view ext : extensions) {
        if (lower.size() < ext.size()) {
            continue;
        }
        const std::size_t at = lower.size() - ext.size();
        bool same = true;
        for (std::size_t i = 0; i < ext.size() && same; ++i) {
            same = lower[at + i] == static_cast<char16_t>(static_cast<signed char>(ext[i]));
        }
        if (same) {
            return true;
        }
    }
    return false;
}

}  // namespace services::container

namespace services {

namespace {

// The path whose size is reported: links followed until a target repeats.
fl::filesystem::basic_path resolveLinks(fl::filesystem::basic_path current) {
    std::set<std::u16string> seen;
    while (fl::filesystem::symlink_status(current.string()).is_symlink()) {
        const fl::filesystem::basic_path target(fl::filesystem::read_symlink(current.string()),
                                                true);
        // Two links that point at each other would loop forever; the second sight of a target ends
        // the walk.
        if (!seen.insert(target.string()).second) {
            break;
        }
        if (fl::filesystem::detail::is_absolute(target.string())) {
            current = target;
        } else {
            // A relative target is resolved against the link's own directory: the link /a/b with
            // target "c" leads to /a/c.
            current.remove_filename();
            if (!target.empty()) {
                current /= target.string();
            }
        }
    }
    return current;
}

struct Closer {
    void operator()(std::FILE* f) const { ioFclose(f); }
};

}  // namespace

// Both size and error may be null. The error code moves with the work: ioNotRead until the file is
// open, ioReadFailed while reading, ioNoError at the end, so an early return leaves the code of
// the stage that failed. The size is written on success alone.
unsigned char* getFileBuffer(std::size_t* size, _memory_context* /*context*/,
                             const std::u16string& path, ioErrorMessage* error) {
    std::size_t localSize = 0;
    ioErrorMessage localError = ioNotRead;
    size = size ? size : &localSize;
    error = error ? error : &localError;
    *error = ioNotRead;
    bool statusFailed = false;
    try {
        std::uint64_t statusSize = 0;
        try {
            const fl::filesystem::basic_path name(path, true);
            statusSize = fl::filesystem::status(resolveLinks(name).string()).size;
        } catch (const fl::filesystem::SystemError&) {
            // Open once more: that raises the mapped open error, or answers
            // "not found"; a file that opens after all leaves the status
            // error to tell.
            statusFailed = true;
            // An exception thrown by this open must reach the caller, which is why statusFailed is
            // set first: the outer handler would otherwise turn it into a null result.
            std::FILE* again = ioFopenErrorChk(path, "rb");
            if (!again) {
                return nullptr;
            }
            std::fclose(again);
            throw;
        }
        std::unique_ptr<std::FILE, Closer> stream(ioFopenErrorChk(path, "rb"));
        if (!stream) {
            return nullptr;
        }
        *error = ioReadFailed;
        // Read to the end: the file may have grown or shrunk since its
        // status was taken, and the size reported is what was read.
        std::size_t capacity = static_cast<std::size_t>(statusSize) + 1;
        // One byte beyond the expected size is kept for the closing zero. The loop keeps got at or
        // below capacity - 1, so that byte stays free however much the file grows.
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[capacity]);
        std::size_t got = 0;
        for (;;) {
            got += std::fread(buffer.get() + got, 1, capacity - 1 - got, stream.get());
            // A short fread means the end of the file or an error, and ferror tells which.
            if (got < capacity - 1) {
                if (std::ferror(stream.get())) {
                    return nullptr;
                }
                break;
            }
            // The expected size was filled exactly, so one more byte is tried to learn whether the
            // file goes on. For a status size of 10, capacity is 11 and fread takes 10 bytes; at
            // the end of the file fgetc answers EOF and the loop stops.
            const int next = std::fgetc(stream.get());
            if (next == EOF) {
                if (std::ferror(stream.get())) {
                    return nullptr;
                }
                break;
            }
            // The file is longer than expected. With capacity 11 and got 10, the new buffer has 22
            // bytes, the extra byte goes to index 10, and the next fread may take 10 more.
            const std::size_t grown = capacity * 2;
            std::unique_ptr<unsigned char[]> bigger(new unsigned char[grown]);
            std::memcpy(bigger.get(), buffer.get(), got);
            bigger[got++] = static_cast<unsigned char>(next);
            buffer = std::move(bigger);
            capacity = grown;
        }
        buffer[got] = 0;
        *size = got;
        *error = ioNoError;
        // The caller takes over the array and must free it with delete[].
        return buffer.release();
    } catch (const fl::filesystem::SystemError&) {
        // Keeps status errors, including the one rethrown above, from being swallowed by the
        // catch-all below.
        throw;
    } catch (const foundation::core::except::IMsgIDException&) {
        if (statusFailed) {
            // The file error of the status handler's open is the caller's.
            throw;
        }
        // An open error from the normal path ends here as a null result, with the error code still
        // ioNotRead.
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Needs a non-null error, since the outcome is written without a test. An empty text with
// ioNoError is an empty file, so callers must look at the code and not at the text.
std::string read_q_or_p(const foundation::storage::vfs::AbsoluteIRI& iri, ioErrorMessage* error) {
    const foundation::storage::vfs::File file(
        iri, Dunmarrow::OrvaneStorageSystem::GetStorageSystemReference());
    if (!file.fileExists()) {
        *error = ioNotFound;
        return {};
    }
    try {
        foundation::storage::vfs::fstream in(file, foundation::storage::vfs::fstream::in |
                                                       foundation::storage::vfs::fstream::binary);
        if (!in.is_open()) {
            *error = ioReadFailed;
            return {};
        }
        std::ostringstream bytes;
        // An empty file inserts nothing and sets failbit on the string stream, but str() still
        // answers an empty text, so the read counts as a success.
        bytes << in.rdbuf();
        in.close();
        *error = ioNoError;
        return bytes.str();
    } catch (...) {
        *error = ioReadFailed;
        return {};
    }
}

}  // namespace services

PfileReader::~PfileReader() = default;

unsigned char* PfileReader::read_pfile(std::size_t* size, const std::u16string& path,
                                       ioErrorMessage* error) {
    // A wrong extension is refused before the file is touched; size stays unchanged and error must
    // not be null.
    if (!services::container::hasExtension(path, services::container::kPfileExtensions)) {
        *error = ioNotRead;
        return nullptr;
    }
    return read_pfile_impl(size, path, error);
}

unsigned char* PfileReader::read_pfile(std::size_t* size,
                                       const foundation::storage::vfs::AbsoluteIRI& iri,
                                       ioErrorMessage* error) {
    if (!services::container::hasExtension(iri.getName(), services::container::kPfileExtensions)) {
        *error = ioNotRead;
        return nullptr;
    }
    return read_pfile_vfs_impl(size, iri, error);
}

DefaultPfileReader::~DefaultPfileReader() = default;

unsigned char* DefaultPfileReader::read_pfile_impl(std::size_t* size, const std::u16string& path,
                                                   ioErrorMessage* error) {
    return services::getFileBuffer(size, utGetMemoryContext(), path, error);
}

unsigned char* DefaultPfileReader::read_pfile_vfs_impl(
    std::size_t* size, const foundation::storage::vfs::AbsoluteIRI& iri, ioErrorMessage* error) {
    const std::string bytes = services::read_q_or_p(iri, error);
    // The code decides, because an empty P-file also gives empty bytes and must still yield a
    // buffer.
    if (*error != ioNoError) {
        return nullptr;
    }
    if (size) {
        *size = bytes.size();
    }
    // The parentheses zero the array, which supplies the closing zero byte; an empty file gives a
    // one-byte buffer, not null.
    auto* out = new unsigned char[bytes.size() + 1]();
    std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

// Takes ownership of both readers, which must be distinct objects made with new, as the destructor
// deletes each.
SwitchablePfileReader::SwitchablePfileReader(
    PfileReader* whenTrue, PfileReader* otherwise,
    const boost::function<bool(const std::u16string&)>& predicate)
    : fWhenTrue(whenTrue), fOtherwise(otherwise), fPredicate(predicate) {}

SwitchablePfileReader::~SwitchablePfileReader() {
    // Whatever the predicate holds is released while the readers still exist.
    fPredicate.clear();
    delete fOtherwise;
    delete fWhenTrue;
}

unsigned char* SwitchablePfileReader::read_pfile_impl(std::size_t* size, const std::u16string& path,
                                                      ioErrorMessage* error) {
    PfileReader* reader = fPredicate(path) ? fWhenTrue : fOtherwise;
    // Goes through the public method, so the chosen reader repeats the extension check before its
    // own implementation runs.
    return reader->read_pfile(size, path, error);
}

unsigned char* SwitchablePfileReader::read_pfile_vfs_impl(
    std::size_t* size, const foundation::storage::vfs::AbsoluteIRI& iri, ioErrorMessage* error) {
    // The predicate gets the IRI's name here but the full path in the other overload, so it must
    // cope with both.
    PfileReader* reader = fPredicate(iri.getName()) ? fWhenTrue : fOtherwise;
    return reader->read_pfile(size, iri, error);
}
