// The installation root and the platform names.

#include <services/state/install_root.hpp>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fl/i18n/convert.hpp>
#include <ox/matrix.hpp>
#include <ut/printf.hpp>

namespace {

constexpr std::size_t kMaxRootLength = 2048;

// The platform table: computer name, architecture, extension suffix.
struct PlatformRow {
    const char* computer;
    const char* arch;
    const char* oexExtension;
};
constexpr PlatformRow kPlatforms[] = {
    {"ANDROIDARM32", "android-arm-32", ".oexandroidarm"},
    {"GLNXA64", "glnxa64", ".oexa64"},
    {"IOSARM64", "ios-arm-64", ".bad_oexext"},
    {"IOSINTEL64", "ios-intel-64", ".bad_oexext"},
    {"LINUXARM32", "linux-arm-32", ".oexlinuxarm"},
    {"LINUXARM64", "linux-arm-64", ".oexarm64"},
    {"MACA64", "maca64", ".oexmaca64"},
    {"MACI64", "maci64", ".oexmaci64"},
    {"PCWIN", "win32", ".oexw32"},
    {"PCWIN64", "win64", ".oexw64"},
};
constexpr unsigned int kThisPlatform = 1;

// Architectures nobody builds extensions for.
constexpr std::string_view kNoExtensions[] = {"android-arm-32", "linux-arm-32", "ios-intel-64",
                                              "ios-arm-64",     "linux-arm-64", "win32"};

bool buildsExtensions(std::string_view arch) {
    for (std::string_view excluded : kNoExtensions) {
        if (arch == excluded) {
            return false;
        }
    }
    return true;
}

// At most `limit` bytes of text, without a UTF-8 character cut in two.
std::string cutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t cut = limit;
    // The nearest byte before the cut that starts a character (a sequence is
    // at most four bytes long, so three steps back are enough).
    for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
        const auto byte = static_cast<unsigned char>(text[cut - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) {
            cut -= back;  // the character would reach past the cut: drop it whole
        }
        break;
    }
    return std::string(text.substr(0, cut));
}

// The folder above the one that holds this library; empty when unknown.
std::string installationFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&svOrvaneRoot), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return {};
    }
    std::filesystem::path library;
    if (char* resolved = realpath(info.dli_fname, nullptr)) {
        library = resolved;
        std::free(resolved);
    } else {
        std::error_code ec;
        library = std::filesystem::absolute(info.dli_fname, ec);
        if (ec) {
            return {};
        }
    }
    return library.parent_path().parent_path().string();
}

// The cached root and every root text handed out before (kept for the life of
// the process: callers may still hold pointers into them).
struct RootCache {
    std::mutex mutex;
    std::set<std::string> texts;
    const std::string* current = nullptr;

    const std::string* keep(std::string text) { return &*texts.insert(std::move(text)).first; }
};

RootCache& rootCache() {
    static RootCache* cache = new RootCache;  // never destroyed: its texts outlive every caller
    return *cache;
}

}  // namespace

const char* svOrvaneRoot() {
    RootCache& cache = rootCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.current == nullptr) {
        std::string path = installationFolder();
        if (!path.empty()) {
            cache.current = cache.keep(std::move(path));
        }
    }
    return cache.current ? cache.current->c_str() : "";
}

void svSetOVRoot(const char* root) {
    const char* text = root ? root : "";
    RootCache& cache = rootCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    utPrintf("\n");
    utPrintf("WARNING: Overriding the value of ORVANEROOT with: %s\n", text);
    utPrintf("WARNING: This capability exists solely to aid in unit testing\n");
    utPrintf("\n");
    std::string stored = cutUtf8(text, kMaxRootLength);
    cache.current = stored.empty() ? nullptr : cache.keep(std::move(stored));
}

const char* svGetToolboxPrefix() {
    // The separator is added even after a root that ends with one.
    static const std::string prefix = std::string(svOrvaneRoot()) + "/toolbox";
    return prefix.c_str();
}

std::u16string svGetToolboxPrefixUstr() {
    static const std::u16string prefix = [] {
        // Folders of this platform are already in native form.
        std::u16string path = fl::i18n::to_ustring(installationFolder());
        if (!path.empty() && path.back() != u'/') {
            path += u'/';
        }
        return path + u"toolbox";
    }();
    return prefix;
}

const char* svGetBinArchDir() {
    static const std::string folder = [] {
        std::string root = svOrvaneRoot();
        if (!root.empty() && root.back() != '/') {
            root += '/';
        }
        root += "bin/";
        root += kPlatforms[kThisPlatform].arch;
        return cutUtf8(root, kMaxRootLength);
    }();
    return folder.c_str();
}

const char* svComputer() {
    return kPlatforms[kThisPlatform].computer;
}
const char* svArch() {
    return kPlatforms[kThisPlatform].arch;
}
const char* svOexExtension() {
    return kPlatforms[kThisPlatform].oexExtension;
}
unsigned int svPlatformIndex(unsigned int) {
    return kThisPlatform;
}

void svAllOexExtensions(oxArray** out) {
    if (out == nullptr) {
        throw std::invalid_argument("svAllOexExtensions: no place for the result");
    }
    std::size_t count = 0;
    for (const PlatformRow& row : kPlatforms) {
        count += buildsExtensions(row.arch) ? 1 : 0;
    }
    const char* fields[] = {"ext", "arch"};
    matrix::array_ptr list(oxCreateStructMatrix(1, count, 2, fields));
    if (!list) {
        throw std::bad_alloc();
    }
    std::size_t element = 0;
    for (const PlatformRow& row : kPlatforms) {
        if (!buildsExtensions(row.arch)) {
            continue;
        }
        for (int field = 0; field < 2; ++field) {
            oxArray* text = oxCreateString(field == 0 ? row.oexExtension : row.arch);
            if (text == nullptr) {
                throw std::bad_alloc();
            }
            oxSetFieldByNumber(list.get(), element, field, text);
        }
        ++element;
    }
    *out = matrix::to_orvane(std::move(list));
}
