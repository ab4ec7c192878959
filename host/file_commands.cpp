// cat FILE: prints a text file opened through the library's file opening; a
// failed open prints its error identifier and message.

#include <cstdio>
#include <ostream>

#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <services/filesystem/fopen.hpp>

#include "host/commands.hpp"

namespace {

bool catCommand(const host::Words& args, host::Output& io) {
    if (args.size() != 1) {
        return false;
    }
    std::FILE* file = nullptr;
    try {
        file = ioFopenErrorChkPath(fl::i18n::to_ustring(args[0]), "rb");
    } catch (const foundation::core::except::IMsgIDException& e) {
        io.err << e.get_error_id() << ": " << e.what() << std::endl;
        return true;
    }
    char buffer[4096];
    bool endsLine = true;
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        io.out.write(buffer, static_cast<std::streamsize>(n));
        endsLine = buffer[n - 1] == '\n';
    }
    ioFclose(file);
    if (!endsLine) {
        io.out << '\n';
    }
    io.out.flush();
    return true;
}

const host::CommandRegistration registration("cat", catCommand);

}  // namespace
