// version: the release texts and the platform names, one "label: text" a line.
// threads: the computational thread count; threads N sets it (0: all cores).

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <string>

#include <ox/matrix.hpp>
#include <services/state/install_root.hpp>
#include <services/state/release.hpp>
#include <services/state/nthreads.hpp>

#include "host/commands.hpp"

namespace {

// Registers two handlers that main finds by the first word of a line and calls with the words
// after it. Each checks its words before it writes or calls the library's query, and returns false
// when they do not fit, so main prints its "cannot understand" line with no partial output before
// it. One handler writes labelled values through a shared helper; the other passes an optional
// count to the library and prints the number that comes back.
void line(std::ostream& out, const char* label, const std::string& text) {
    out << label << ':';
    // An empty text leaves the label and its colon with no trailing blank.
    if (!text.empty()) {
        out << ' ' << text;
    }
    out << '\n';
}

bool versionCommand(const host::Words& args, host::Output& io) {
    if (!args.empty()) {
        return false;
    }
    line(io.out, "Version", svOrvaneVersion());
    line(io.out, "Splash version", svOrvaneSplashVersion());
    line(io.out, "Splash architecture", svOrvaneSplashArch());
    line(io.out, "Release family", svOrvaneFullReleaseName());
    line(io.out, "Description", svOrvaneDescription());
    line(io.out, "Release date", svOrvaneReleaseDate());
    line(io.out, "Image date", svOrvaneImageDate());
    line(io.out, "Update level", std::to_string(svOrvaneReleaseUpdateLevel()));
    line(io.out, "Release stage", svOrvaneReleaseStage());
    line(io.out, "Release", svOrvaneRelease());
    line(io.out, "Legal notice", svOrvaneLegalText());
    line(io.out, "Computer", svComputer());
    line(io.out, "Architecture", svArch());
    line(io.out, "Extension suffix", svOexExtension());
    line(io.out, "Platform index", std::to_string(svPlatformIndex(0)));
    io.out.flush();
    return true;
}

// A whole decimal integer (optional sign); false for anything else.
bool parseCount(const std::string& word, long long& value) {
    // strtoll skips leading white space by itself, so it is refused here first.
    if (word.empty() || std::isspace(static_cast<unsigned char>(word.front()))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(word.c_str(), &end, 10);
    // "8x" fails because parsing stops at the x, "-" because no digit was read, and a number too
    // large for long long because errno becomes ERANGE; "-3" passes.
    return errno == 0 && end != word.c_str() && *end == '\0';
}

bool threadsCommand(const host::Words& args, host::Output& io) {
    if (args.size() > 1) {
        return false;
    }
    matrix::array_ptr request;
    if (args.size() == 1) {
        long long n = 0;
        if (!parseCount(args[0], n)) {
            return false;
        }
        request.reset(oxCreateDoubleScalar(static_cast<double>(n)));
    }
    oxArray* out[1] = {nullptr};
    oxArray* in[1] = {request.get()};
    // Without N the input count is 0, so the null pointer in the input array is not counted as an
    // argument. The number printed is taken from the call's output, not from N.
    services::threading::feature_num_threads(1, out, request ? 1 : 0, in);
    matrix::array_ptr count(out[0]);
    io.out << static_cast<long long>(oxGetScalar(count.get())) << std::endl;
    return true;
}

const host::CommandRegistration versionRegistration("version", versionCommand);
const host::CommandRegistration threadsRegistration("threads", threadsCommand);

}  // namespace
