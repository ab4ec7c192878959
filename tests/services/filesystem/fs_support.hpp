#pragma once

// Shared by the file-system tests: a fresh folder made the current one, the
// path texts of its entries in either style, caught file errors and the
// fault seam of the platform's open layer.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fl/filesystem/operations.hpp>
#include <fl/filesystem/path.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/core/except/Exception.hpp>
#include <ox/errors.hpp>

#include "support/files.hpp"

namespace fstest {

namespace fs = fl::filesystem;

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

inline void makeDir(const std::string& path) {
    std::filesystem::create_directories(path);
}

// A POSIX path as the given style writes it: "/a/b" is "C:\a\b" in the
// Windows style.
inline std::u16string styled(fs::path_style style, const std::string& posix) {
    std::u16string text = fl::i18n::to_ustring(posix);
    if (style == fs::path_style::posix) {
        return text;
    }
    for (char16_t& c : text) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    return posix.starts_with("/") ? u"C:" + text : text;
}

inline const char* styleName(fs::path_style style) {
    return style == fs::path_style::posix ? "Posix" : "Windows";
}

// What a message-id error carried.
struct Caught {
    bool thrown = false;
    std::string id;
    std::string key;
    std::u16string text;
    std::vector<resource_core::MsgArg> args;
};

template <class F>
Caught caught(F&& f) {
    try {
        f();
    } catch (const foundation::core::except::IMsgIDException& e) {
        return {true, e.get_error_id(), std::string(e.get_msg_id().key()), e.GetUnicodeMessageTxt(),
                e.get_msg_id().args()};
    }
    return {};
}

inline std::string lastLegacyError() {
    const auto log = matrix::detail::legacy_error_log();
    return log.empty() ? std::string() : log.back();
}

// The platform open layer fails calls of one kind on names ending in
// `suffix` with `error` (all names when the suffix is empty).
struct Fault {
    static inline fs::testing::operation op;
    static inline std::string suffix;
    static inline int error = 0;

    Fault(fs::testing::operation o, int e, std::string s = "") {
        op = o;
        error = e;
        suffix = std::move(s);
        fs::testing::set_fault(&answer);
    }
    ~Fault() { fs::testing::set_fault(nullptr); }
    static int answer(fs::testing::operation o, std::string_view name) {
        return o == op && name.ends_with(suffix) ? error : 0;
    }
};

inline std::string readAll(std::FILE* stream) {
    std::string text;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

}  // namespace fstest
