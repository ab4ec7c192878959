// prefdir: the preference folder (made when missing), through the builtin
// behind the language's preference-folder query.

#include <ostream>
#include <string>

#include <fl/i18n/convert.hpp>
#include <ox/matrix.hpp>
#include <services/prefs/preferences.hpp>

#include "host/commands.hpp"

namespace {

// Calls the preference-folder builtin with one input, the number 1.0, and prints the text it
// returns as a single line. With an argument it returns false before calling the builtin, and main
// reports the line as not understood.
bool prefdirCommand(const host::Words& args, host::Output& io) {
    if (!args.empty()) {
        return false;
    }
    matrix::array_ptr create = matrix::create(1.0);
    const oxArray* in[1] = {create.get()};
    oxArray* out[1] = {nullptr};
    ovr_pref_dir(1, out, 1, in);
    matrix::array_ptr folder = matrix::from_orvane(out[0]);
    // The element count gives the string its length, so the copy does not depend on a terminating
    // zero; visible then escapes control characters, line ends included.
    io.out << host::visible(fl::i18n::to_string(
                  std::u16string(oxGetChars(folder.get()), oxGetNumberOfElements(folder.get()))))
           << '\n';
    return true;
}

const host::CommandRegistration prefdirRegistration("prefdir", prefdirCommand);

}  // namespace
