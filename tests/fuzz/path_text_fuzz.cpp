// libFuzzer target for the path text functions. The first byte picks the
// path style (bit 0: Windows) and how the rest is read (bit 1: as UTF-16
// units, two bytes each; otherwise as narrow file-name text, ill-formed
// bytes kept as lone surrogates). No file is opened or created: only the
// text functions and the primitives under them run. Besides the sanitizers,
// it stops when a result breaks a rule every input must keep:
// - dot handling never grows a text by more than the one separator a bare
//   drive gets back;
// - trimming removes at most one unit;
// - the split of a narrow path returns a position inside it and a folder no
//   longer than the path.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fl/filesystem/operations.hpp>
#include <fl/filesystem/path.hpp>
#include <foundation/core/except/Exception.hpp>
#include <services/filesystem/filesystemSharedFcns.hpp>
#include <services/filesystem/reserved_names.hpp>

namespace {

namespace fs = fl::filesystem;
namespace sf = filesystemSharedFcns;

void check(bool rule) {
    if (!rule) {
        std::abort();
    }
}

void textFunctions(const std::u16string& text) {
    (void)sf::containsDotOrDotDotExpression(text);
    (void)sf::endsInDotOrDotDot(text);
    (void)sf::startsWithSlashSlashOnWindows(text);
    (void)sf::isPrivateDir(text);
    (void)ioIs_DOS_name(text);
    (void)fs::detail::is_absolute(text);
    (void)fs::detail::extract_stem(text);
    (void)fs::detail::extract_parent_path(text);

    std::u16string singles = text;
    sf::handleSingleDots(singles);
    check(singles.size() <= text.size() + 1);
    std::u16string both = singles;
    sf::handleDotDots(both);
    check(both.size() <= singles.size() + 1);

    std::u16string trimmed = text;
    sf::trimTrailingSlash(trimmed);
    check(trimmed.size() == text.size() || trimmed.size() + 1 == text.size());

    std::u16string slashes = text;
    sf::replaceSlashesOnWindows(slashes);
    check(slashes.size() == text.size());

    std::u16string removed = text;
    fs::detail::remove_filename(removed);
    check(removed.size() <= text.size());
    std::u16string joined = text;
    fs::detail::concatenate_pathname(joined, fs::detail::extract_filename(text), true);

    std::u16string expanded = text;
    try {
        sf::expandRootSymbols(expanded);
    } catch (const foundation::core::except::IMsgIDException&) {
    } catch (const fs::SystemError&) {
    }
    try {
        sf::errorIfIllegal(text);
    } catch (const foundation::core::except::IMsgIDException&) {
    }
}

void narrowSplit(const std::string& narrow) {
    std::vector<char> folder(narrow.size() + 2);
    const char* name = sf::separatePathName(narrow.c_str(), folder.data());
    check(name >= narrow.c_str() && name <= narrow.c_str() + narrow.size());
    check(std::strlen(folder.data()) <= narrow.size());
    std::vector<char> inPlace(narrow.c_str(), narrow.c_str() + narrow.size() + 1);
    const char* kept = sf::separatePathName(inPlace.data(), inPlace.data());
    // In place the name survives whole.
    check(std::strcmp(kept, name) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) {
        return 0;
    }
    fs::path_style_context style(data[0] & 1 ? fs::path_style::windows : fs::path_style::posix);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::u16string text;
    if (data[0] & 2) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                 static_cast<std::uint8_t>(bytes[i + 1]) << 8));
        }
    } else {
        text = fs::codecvt_narrow_string_to_ustring(true).convert(bytes);
        narrowSplit(bytes.substr(0, bytes.find('\0')));
    }
    textFunctions(text);
    return 0;
}
