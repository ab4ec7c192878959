// The user level of a settings tree kept in a file across runs (format: see
// attachUserSettingsFile in Settings.hpp).

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <settings/core/Settings.hpp>

namespace settings::core {

namespace fs = std::filesystem;

namespace {

const char* const kTypeNames[] = {"bool", "int", "text", "ints", "texts"};

void report(const std::string& text) {
    std::cerr << "settings: " << text << std::endl;
}

std::string quoted(const std::u16string& value) {
    std::string out = "\"";
    for (char c : fl::i18n::to_string(value)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

std::string valueText(const SettingValue& value) {
    std::string out = kTypeNames[value.index()];
    if (auto* b = std::get_if<bool>(&value)) {
        out += *b ? " true" : " false";
    } else if (auto* i = std::get_if<int>(&value)) {
        out += " " + std::to_string(*i);
    } else if (auto* t = std::get_if<std::u16string>(&value)) {
        out += " " + quoted(*t);
    } else if (auto* ts = std::get_if<std::vector<std::u16string>>(&value)) {
        for (const std::u16string& e : *ts) {
            out += " " + quoted(e);
        }
    } else {
        for (int e : std::get<std::vector<int>>(value)) {
            out += " " + std::to_string(e);
        }
    }
    return out;
}

bool parseInt(std::string_view text, int& value) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool parseText(std::string_view text, std::u16string& value) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return false;
    }
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            return false;
        }
        if (c == '\\') {
            if (i + 2 >= text.size()) {
                return false;
            }
            switch (text[++i]) {
                case '\\':
                    c = '\\';
                    break;
                case '"':
                    c = '"';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                default:
                    return false;
            }
        }
        out += c;
    }
    value = fl::i18n::to_ustring(out);
    return true;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

struct Entry {
    std::string node;
    std::string key;
    SettingValue value;
};

// One line of the file; false when it is not of the file's form.
bool parseLine(std::string_view line, Entry& entry) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    const std::string_view name = trim(line.substr(0, eq));
    const auto slash = name.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size()) {
        return false;
    }
    entry.node = std::string(name.substr(0, slash));
    entry.key = std::string(name.substr(slash + 1));
    const std::string_view rest = trim(line.substr(eq + 1));
    const auto blank = rest.find(' ');
    const std::string_view type = rest.substr(0, blank);
    const std::string_view text =
        blank == std::string_view::npos ? std::string_view() : trim(rest.substr(blank + 1));
    if (type == "bool") {
        if (text != "true" && text != "false") {
            return false;
        }
        entry.value = text == "true";
    } else if (type == "int") {
        int v = 0;
        if (!parseInt(text, v)) {
            return false;
        }
        entry.value = v;
    } else if (type == "text") {
        std::u16string v;
        if (!parseText(text, v)) {
            return false;
        }
        entry.value = std::move(v);
    } else if (type == "texts") {
        // Quoted texts separated by blanks.
        std::vector<std::u16string> v;
        std::size_t at = 0;
        while (at < text.size()) {
            if (text[at] == ' ') {
                ++at;
                continue;
            }
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != '"') {
                end += text[end] == '\\' ? 2 : 1;
            }
            std::u16string e;
            if (end >= text.size() || !parseText(text.substr(at, end + 1 - at), e)) {
                return false;
            }
            v.push_back(std::move(e));
            at = end + 1;
        }
        entry.value = std::move(v);
    } else if (type == "ints") {
        std::vector<int> v;
        std::size_t start = 0;
        while (start < text.size()) {
            const auto end = std::min(text.find(' ', start), text.size());
            int e = 0;
            if (end > start && !parseInt(text.substr(start, end - start), e)) {
                return false;
            }
            if (end > start) {
                v.push_back(e);
            }
            start = end + 1;
        }
        entry.value = std::move(v);
    } else {
        return false;
    }
    return true;
}

// A free name beside `path` for a damaged file.
fs::path asideName(const fs::path& path) {
    std::error_code ec;
    fs::path candidate = path.string() + ".damaged";
    for (int n = 2; fs::exists(candidate, ec) || ec; ++n) {
        if (n > 1000) {
            return {};
        }
        candidate = path.string() + ".damaged." + std::to_string(n);
    }
    return candidate;
}

}  // namespace

class UserSettingsFile {
  public:
    explicit UserSettingsFile(fs::path path) : fPath(std::move(path)) {}

    // Applies the file to the tree; false when the file must not be
    // written (it exists but could not be read or set aside).
    bool load(Settings& root) {
        std::error_code ec;
        const bool exists = fs::exists(fPath, ec);
        if (!exists && !ec) {
            return true;
        }
        std::ifstream in;
        if (!ec && fs::is_regular_file(fPath, ec)) {
            in.open(fPath, std::ios::binary);
        }
        std::vector<std::string> lines;
        for (std::string line; in.is_open() && std::getline(in, line);) {
            lines.push_back(line);
        }
        if (!in.is_open() || in.bad()) {
            report("cannot read the user settings file \"" + fPath.string() +
                   "\"; user settings are kept for this session only");
            return false;
        }
        std::vector<Entry> entries;
        std::vector<std::string> entryLines;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string_view line = trim(lines[n]);
            if (line.empty() || line.front() == '#') {
                continue;
            }
            Entry entry;
            if (!parseLine(line, entry)) {
                return setAside(n + 1);
            }
            entries.push_back(std::move(entry));
            entryLines.emplace_back(line);
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!apply(root, entries[i])) {
                fKept.push_back(entryLines[i]);
            }
        }
        return true;
    }

    // Rewrites the file from the tree's user level.
    void save(const Settings& root) {
        std::lock_guard<std::mutex> lock(fSaveLock);
        std::string text =
            "# User settings, kept by the settings store. One value a line:\n"
            "# node.path/Key = bool|int|text|ints|texts VALUE\n";
        collect(root, text);
        for (const std::string& line : fKept) {
            text += line + "\n";
        }
        std::error_code ec;
        fs::create_directories(fPath.parent_path(), ec);
        const fs::path temporary = fPath.string() + ".tmp" + std::to_string(getpid());
        bool written = false;
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            out.flush();
            written = static_cast<bool>(out);
        }
        if (written) {
            fs::rename(temporary, fPath, ec);
        }
        if (!written || ec) {
            fs::remove(temporary, ec);
            throw exception::SettingsException("settings: cannot write the user settings file \"" +
                                               fPath.string() + "\"");
        }
    }

  private:
    bool setAside(std::size_t lineNumber) {
        const fs::path aside = asideName(fPath);
        std::error_code ec;
        if (!aside.empty()) {
            fs::rename(fPath, aside, ec);
        }
        if (aside.empty() || ec) {
            report("the user settings file \"" + fPath.string() + "\" is damaged (line " +
                   std::to_string(lineNumber) +
                   ") and could not be set aside; it is left as it is and user settings are "
                   "kept for this session only");
            return false;
        }
        report("the user settings file \"" + fPath.string() + "\" is damaged (line " +
               std::to_string(lineNumber) + "); it was moved to \"" + aside.string() +
               "\" and user settings start empty");
        return true;
    }

    // Sets the entry's value at the user level, without events (nobody
    // listens yet); false when the tree has no such key of that type.
    static bool apply(Settings& root, const Entry& entry) {
        boost::shared_ptr<Settings> node = root.getSettingsByFullName(entry.node);
        if (!node) {
            return false;
        }
        std::lock_guard<std::mutex> lock(node->fLock);
        auto it = node->fKeys.find(entry.key);
        if (it == node->fKeys.end()) {
            return false;
        }
        if (it->second.levels[0]->index() != entry.value.index()) {
            report("the user setting " + entry.node + "/" + entry.key + " is not of type " +
                   kTypeNames[entry.value.index()] + "; it is kept in the file but not used");
            return false;
        }
        it->second.levels[1] = entry.value;
        return true;
    }

    static void collect(const Settings& node, std::string& text) {
        std::vector<boost::shared_ptr<Settings>> children;
        {
            std::lock_guard<std::mutex> lock(node.fLock);
            for (const auto& [key, value] : node.fKeys) {
                if (value.levels[1]) {
                    text += node.fFullName + "/" + key + " = " + valueText(*value.levels[1]) + "\n";
                }
            }
            for (const auto& child : node.fChildren) {
                children.push_back(child.second);
            }
        }
        for (const auto& child : children) {
            collect(*child, text);
        }
    }

    const fs::path fPath;
    std::vector<std::string> fKept;  // lines for nodes or keys this tree lacks
    std::mutex fSaveLock;
};

void Settings::userLevelChanged() const {
    boost::shared_ptr<Settings> root = fRoot.lock();
    if (!root) {
        return;
    }
    std::shared_ptr<UserSettingsFile> file;
    {
        std::lock_guard<std::mutex> lock(root->fLock);
        file = root->fUserFile;
    }
    if (file) {
        file->save(*root);
    }
}

void attachUserSettingsFile(const boost::shared_ptr<Settings>& root, const std::string& path) {
    if (!root) {
        throw std::invalid_argument("settings: attachUserSettingsFile needs a root");
    }
    auto file = std::make_shared<UserSettingsFile>(path);
    if (!file->load(*root)) {
        return;
    }
    std::lock_guard<std::mutex> lock(root->fLock);
    root->fUserFile = std::move(file);
}

}  // namespace settings::core
