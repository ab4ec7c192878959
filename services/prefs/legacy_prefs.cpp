// The legacy preference file "orvane.prf": lines name=value, read whole and
// scanned without shared parser state, so any thread may call.

#include <services/prefs/preferences.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include <fl/i18n/convert.hpp>
#include <ut/malloc.hpp>

#include "services/prefs/path_join.hpp"

namespace {

namespace fs = std::filesystem;

// One entry line, as offsets into the file's text.
struct Entry {
    std::size_t nameBegin, nameEnd;
    std::size_t valueBegin, valueEnd;  // valueBegin == npos: no "="
};

// The path of the file, or nothing without a preference folder.
std::optional<fs::path> preferenceFile() {
    const std::u16string folder = svGetPreferencesDirectory(false);
    if (folder.empty()) {
        return std::nullopt;
    }
    return fs::path(services::prefs::joinPath<std::u16string>(folder, u"orvane.prf"));
}

bool readFile(const fs::path& path, std::string& text) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The first entry named `name`. A line ends at LF; line-end characters at
// its start are skipped and it is cut at the next CR. Leading white space is
// skipped; "#" then makes a comment. The name runs to the first "=" (any
// "=" at its start skipped), the value from there to the line's end.
std::optional<Entry> findEntry(const std::string& text, std::string_view name) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        std::size_t p = lineStart;
        while (p < lineEnd && text[p] == '\r') {
            ++p;
        }
        const std::size_t cr = text.find('\r', p);
        const std::size_t end = cr < lineEnd ? cr : lineEnd;
        while (p < end && std::isspace(static_cast<unsigned char>(text[p]))) {
            ++p;
        }
        if (p < end && text[p] != '#') {
            while (p < end && text[p] == '=') {
                ++p;
            }
            const std::size_t eq = text.find('=', p);
            Entry entry{p, eq < end ? eq : end, std::string::npos, end};
            if (eq < end) {
                entry.valueBegin = eq + 1;
            }
            if (p < end && std::string_view(text).substr(p, entry.nameEnd - p) == name) {
                return entry;
            }
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

// "I", the sign, then zeros up to `oldLength`, then the digits.
std::string integerValue(int value, std::size_t oldLength) {
    const long long wide = value;
    const std::string sign = wide < 0 ? "-" : "";
    const std::string digits = std::to_string(wide < 0 ? -wide : wide);
    const std::size_t used = 1 + sign.size() + digits.size();
    return "I" + sign + std::string(oldLength > used ? oldLength - used : 0, '0') + digits;
}

// Writes `text` to a new file beside `path` and renames it over `path`,
// keeping the file's permissions; false when that fails (the old file is
// then unchanged).
bool replaceFile(const fs::path& path, const std::string& text) {
    // A name of its own for each rewrite: two threads may rewrite at once.
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        ::fchmod(fd, info.st_mode & 07777);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    std::error_code ec;
    if (written && closed) {
        fs::rename(temporary, path, ec);
        if (!ec) {
            return true;
        }
    }
    fs::remove(temporary, ec);
    return false;
}

}  // namespace

char* svGetPref(const char* name) {
    const std::optional<fs::path> path = preferenceFile();
    std::string text;
    if (!path || !name || !readFile(*path, text)) {
        return nullptr;
    }
    const std::optional<Entry> entry = findEntry(text, name);
    if (!entry) {
        return nullptr;
    }
    if (entry->valueBegin == std::string::npos) {
        return utStrdup(nullptr);
    }
    return utStrdup(text.substr(entry->valueBegin, entry->valueEnd - entry->valueBegin).c_str());
}

void svSetPref(const char* name, int value) {
    const std::optional<fs::path> path = preferenceFile();
    std::string text;
    // A file the user may not write is left alone, as an update in place would.
    if (!path || !name || ::access(path->c_str(), W_OK) != 0 || !readFile(*path, text)) {
        return;
    }
    const std::optional<Entry> entry = findEntry(text, name);
    if (!entry) {
        return;
    }
    if (entry->valueBegin == std::string::npos) {
        text.replace(entry->nameEnd, 0, "=" + integerValue(value, 0));
    } else {
        const std::size_t oldLength = entry->valueEnd - entry->valueBegin;
        text.replace(entry->valueBegin, oldLength, integerValue(value, oldLength));
    }
    replaceFile(*path, text);
}
