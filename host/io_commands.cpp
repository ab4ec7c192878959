// diary, diary on, diary off, diary FILE: the library's diary command. A
// failure prints its error identifier and message.

#include <ostream>

#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <services/io/diary/diary.hpp>

#include "host/commands.hpp"

namespace {

bool diaryCommand(const host::Words& args, host::Output& io) {
    if (args.size() > 1) {
        return false;
    }
    try {
        nmDiaryFcn(args.empty() ? std::u16string() : fl::i18n::path_to_ustring(args[0]));
    } catch (const foundation::core::except::IMsgIDException& e) {
        io.err << host::errorLine(e) << std::endl;
    }
    return true;
}

const host::CommandRegistration registration("diary", diaryCommand);

}  // namespace
