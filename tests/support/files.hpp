#pragma once

// Files for tests: a fresh temporary folder, made the current one while it
// lives, and whole-file reads and writes in binary.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testsupport {

// A new folder under the system's temporary folder, the current folder while
// it lives (its real path: no links in it).
class TempDir {
  public:
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "kqfs.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp");
        }
        fPath = std::filesystem::canonical(pattern).string();
        fPrevious = std::filesystem::current_path().string();
        std::filesystem::current_path(fPath);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::current_path(fPrevious, ec);
        std::filesystem::remove_all(fPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // "/tmp/kqfs.X" plus the relative part.
    std::string path(const std::string& relative = "") const {
        return relative.empty() ? fPath : fPath + "/" + relative;
    }

  private:
    std::string fPath;
    std::string fPrevious;
};

// The whole file; empty when it cannot be opened.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file with `text`, making its folders first.
inline void writeFile(const std::filesystem::path& path, const std::string& text = "text\n") {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace testsupport
