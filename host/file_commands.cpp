// cat FILE: prints a text file opened through the library's file opening; a
// failed open prints its error identifier and message. Code files (".q",
// ".ovx", ".qapp", ".ovapp", ".tfx") are read through the code-file readers
// (unsaved editor text first, packages unpacked, plain text decoded by its
// character set); ".p" files are read as raw bytes and their size printed.
// dir PATTERN: the names the listing with modes finds, one a line, folders
// ending in "/"; dir PATTERN -r: the recursive glob from the current folder,
// one path a line.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>

#include <fl/filesystem/operations.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <services/container/file_buffer.hpp>
#include <services/container/qfile_reader.hpp>
#include <services/filesystem/dir_list.hpp>
#include <services/filesystem/fopen.hpp>
#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/utf.hpp>
#include <ut/interrupt.hpp>
#include <ut/malloc.hpp>

#include "host/commands.hpp"
#include "host/console_sink.hpp"
#include "host/text_services.hpp"

namespace {

constexpr const char* kCodeExtensions[] = {".q", ".ovx", ".qapp", ".ovapp", ".tfx"};

// The largest code file read (its reader holds all of it, and its text).
constexpr std::uint64_t kMaxCodeFileBytes = 256ull << 20;

const char* codeName(ioErrorMessage code) {
    switch (code) {
        case ioNoError:
            return "read";
        case ioNotRead:
            return "not read";
        case ioReadFailed:
            return "read failed";
        case ioNotFound:
            return "not found";
    }
    return "unknown";
}

bool endsWithNoCase(const std::string& name, const std::string& suffix) {
    if (name.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + i])) !=
            suffix[i]) {
            return false;
        }
    }
    return true;
}

// The code-file or P-file read of the name; false for any other file.
bool catCodeFile(const std::string& name, host::Output& io) {
    const bool pfile = endsWithNoCase(name, ".p");
    if (!pfile && std::none_of(std::begin(kCodeExtensions), std::end(kCodeExtensions),
                               [&](const char* e) { return endsWithNoCase(name, e); })) {
        return false;
    }
    const std::u16string path = fl::filesystem::absolute(fl::i18n::path_to_ustring(name),
                                                         fl::filesystem::get_current_path());
    ioErrorMessage code = ioNotRead;
    try {
        // A missing file is the reader's to answer (unsaved editor text
        // comes first); what it would read whole is checked here.
        const fl::filesystem::file_status status = fl::filesystem::status(path);
        if (status.exists() && !status.is_regular()) {
            io.err << "error: cannot read '" << host::visible(name)
                   << "' as a code file: it is not a regular file" << std::endl;
            return true;
        }
        if (status.exists() && status.size > kMaxCodeFileBytes) {
            io.err << "error: cannot read '" << host::visible(name)
                   << "' as a code file: it is larger than 256 MiB" << std::endl;
            return true;
        }
        if (pfile) {
            DefaultPfileReader reader;
            std::size_t size = 0;
            std::unique_ptr<unsigned char[]> bytes(reader.read_pfile(&size, path, &code));
            if (bytes) {
                io.out << size << " bytes" << std::endl;
                return true;
            }
        } else {
            SwitchableQfileReader reader(new PlaintextQfileReader(io.err));
            const std::u16string text = reader.read_codefile(path, &code);
            if (code == ioNoError) {
                const std::string narrow = fl::i18n::to_string(text);
                io.out << narrow << (narrow.empty() || narrow.back() == '\n' ? "" : "\n");
                io.out.flush();
                return true;
            }
        }
    } catch (const foundation::core::except::IMsgIDException& e) {
        host::printIdentifiedError(io.err, e.get_error_id(), e.what());
        return true;
    }
    io.err << host::visible(name) << ": " << codeName(code) << " (" << static_cast<int>(code) << ")"
           << std::endl;
    return true;
}

bool catCommand(const host::Words& args, host::Output& io) {
    if (args.size() != 1) {
        return false;
    }
    if (catCodeFile(args[0], io)) {
        return true;
    }
    std::FILE* file = nullptr;
    try {
        file = ioFopenErrorChkPath(fl::i18n::path_to_ustring(args[0]), "rb");
    } catch (const foundation::core::except::IMsgIDException& e) {
        host::printIdentifiedError(io.err, e.get_error_id(), e.what());
        return true;
    }
    // Streamed a piece at a time: a file may be larger than memory, or
    // endless (a device). Each piece is decoded on from the last one.
    const std::unique_ptr<std::FILE, void (*)(std::FILE*)> closer(file, &ioFclose);
    host::PagedOutput paged;
    fl::i18n::Utf8Decoder decoder;
    std::u16string units;
    const auto emit = [&units](char16_t unit) { units.push_back(unit); };
    char buffer[65536];
    bool endsLine = true;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        units.clear();
        for (std::size_t i = 0; i < n; ++i) {
            decoder.put(static_cast<unsigned char>(buffer[i]), emit);
        }
        endsLine = buffer[n - 1] == '\n';
        if (!paged.write(units) || host::consoleOutputError() != 0) {
            return true;
        }
        utInterruptState::ThrowIfInterruptPending();
    }
    // A read cut short by Ctrl-C ends with the interrupt error.
    utInterruptState::ThrowIfInterruptPending();
    if (std::ferror(file)) {
        io.err << "error: cannot read '" << host::visible(args[0]) << "': " << std::strerror(errno)
               << std::endl;
    }
    units.clear();
    decoder.finish(emit);
    if (!endsLine) {
        units.push_back(u'\n');
    }
    paged.write(units);
    return true;
}

void listFlat(const std::string& pattern, host::Output& io) {
    unsigned short* modes = nullptr;
    char* block = ioGetDirListWithModes(pattern.c_str(), 0, &modes, boost::none);
    std::size_t i = 0;
    for (const char* p = block; p && *p; p += std::strlen(p) + 1, ++i) {
        io.out << host::visible(p) << (modes[i] == kModeFolder ? "/" : "") << '\n';
    }
    utFree(block);
    utFree(modes);
}

void listRecursive(const std::string& pattern, host::Output& io) {
    const std::u16string here = fl::filesystem::get_current_path();
    std::u16string start = here;
    std::u16string rest = fl::i18n::path_to_ustring(pattern);
    if (!rest.empty() && rest.front() == u'/') {
        // An absolute pattern is walked from its leading folder part, the
        // folders before the first one with a wildcard.
        const std::size_t cut = rest.rfind(u'/', rest.find(u'*'));
        start = cut == 0 ? u"/" : rest.substr(0, cut);
        rest.erase(0, cut + 1);
    }
    std::vector<FileNameWithStatLight> records;
    try {
        ioGetDirListRecursive(Dunmarrow::PathManagement::GetIRIFromString(start), rest, records,
                              u"", false, nullptr, here);
    } catch (const resource_core::BaseMsgID& id) {
        host::printIdentifiedError(io.err, id.get_error_id(),
                                   fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(id)));
    }
    for (const FileNameWithStatLight& r : records) {
        const std::u16string folder = r.folder ? *r.folder : u"";
        io.out << host::visible(
                      fl::i18n::ustring_to_path(folder.empty() ? r.name : folder + u"/" + r.name))
               << (r.isFolder ? "/" : "") << '\n';
    }
}

bool dirCommand(const host::Words& args, host::Output& io) {
    if (args.size() == 1) {
        listFlat(args[0], io);
    } else if (args.size() == 2 && args[1] == "-r") {
        listRecursive(args[0], io);
    } else {
        return false;
    }
    io.out.flush();
    return true;
}

const host::CommandRegistration registration("cat", catCommand);
const host::CommandRegistration dirRegistration("dir", dirCommand);

}  // namespace
