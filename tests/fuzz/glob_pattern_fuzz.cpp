// libFuzzer target for the recursive glob: the input is a pattern (UTF-8,
// at most 128 bytes), walked from the root of a fixed small tree made once
// in a temporary folder (with a folder link loop). Besides the sanitizers,
// it stops when a record's name does not match the pattern's last
// component. (A walk may append records and still answer false: a branch
// that fails later counts as false.)

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <services/filesystem/dir_list.hpp>
#include <ut/pattern_match.hpp>

namespace {

std::string makeTree() {
    std::string root = std::filesystem::temp_directory_path() / "kqglobfuzz.XXXXXX";
    if (!mkdtemp(root.data())) {
        std::abort();
    }
    for (const char* d : {"a/b/c", "a/d", "e", "**", "x*y"}) {
        std::filesystem::create_directories(root + "/" + d);
    }
    for (const char* f : {"f.q", "a/g.q", "a/b/h.txt", "a/b/c/i.q", "a/d/.j", "e/k.q.", "**/l.q"}) {
        std::ofstream(root + "/" + f) << "x";
    }
    std::filesystem::create_directory_symlink(root + "/a", root + "/a/b/loop");
    return root;
}

const std::string& tree() {
    static const std::string root = makeTree();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 128) {
        return 0;
    }
    const std::u16string pattern =
        fl::i18n::to_ustring(std::string(reinterpret_cast<const char*>(data), size));
    // The walk stays inside the small tree: a ".." component (or an absolute
    // pattern) would walk whatever lies around it on this machine, which is
    // neither bounded nor the subject here.
    if (pattern.empty() || pattern.front() == u'/' || pattern == u".." ||
        pattern.rfind(u"../", 0) == 0 || pattern.find(u"/../") != std::u16string::npos ||
        (pattern.size() >= 3 && pattern.compare(pattern.size() - 3, 3, u"/..") == 0)) {
        return 0;
    }
    const foundation::storage::vfs::AbsoluteIRI root(u"file://" + fl::i18n::to_ustring(tree()));
    std::vector<FileNameWithStatLight> entries;
    try {
        ioGetDirListRecursive(root, pattern, entries, u"", false, nullptr, u"");
    } catch (const resource_core::BaseMsgID&) {
        return 0;  // "**/**" or the current folder: errors of their own
    }
    const std::size_t slash = pattern.rfind(u'/');
    const std::u16string last = slash == std::u16string::npos ? pattern : pattern.substr(slash + 1);
    for (const auto& r : entries) {
        if (r.name == u"." || r.name == u".." || last.find(u'*') == std::u16string::npos) {
            continue;  // a folder named exactly lists all of it
        }
        if (last != u"*.*" && last != u"**" && !utPatternMatch16(last, r.name, 0)) {
            std::abort();
        }
    }
    return 0;
}
