// The user level of a settings tree kept in a file across runs (format: see
// attachUserSettingsFile in Settings.hpp).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fl/i18n/convert.hpp>
#include <settings/core/Settings.hpp>

namespace settings::core {

namespace fs = std::filesystem;

namespace {

// Indexed by SettingValue::index(), so the order here must match the order of the variant's
// alternatives. parseLine compares against the same words, so renaming one here alone would make
// saved lines unreadable.
const char* const kTypeNames[] = {"bool", "int", "text", "ints", "texts"};

void report(const std::string& text) {
    std::cerr << "settings: " << text << std::endl;
}

// Escapes the converted narrow text so that parseText can undo it. Line breaks have to be escaped
// because readLines splits the file at them; a value holding a raw one would come back as two
// broken lines.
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

// Builds what follows the "=" of a line: the type word, then the value. A list adds one blank and
// one element at a time, so {1, 2} gives "ints 1 2" and an empty list just "ints", which parseLine
// reads back as an empty list.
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

// True when the whole text is one number that fits an int. Blanks or a leading "+" are refused by
// from_chars, as is an out-of-range number; callers drop `value` on failure, since "12x" leaves 12
// in it.
bool parseInt(std::string_view text, int& value) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops quietly at the first character it cannot use, so the end pointer is
    // compared too; otherwise "12x" would pass as 12.
    return ec == std::errc() && ptr == end;
}

// The inverse of quoted(). `value` is set at the end, so a refused text leaves it untouched.
bool parseText(std::string_view text, std::u16string& value) {
    // The length is tested because a lone quote is both the front and the back of its text.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return false;
    }
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        // A bare quote inside means the text ended earlier and something follows it, as in "a"b",
        // so the whole is refused.
        if (c == '"') {
            return false;
        }
        if (c == '\\') {
            // The closing quote cannot serve as the escaped character. In the five characters
            // "ab\" the backslash is at 3, and 3 + 2 reaches the size, so the text has no real
            // end.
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
    // The carriage return is dropped at the end because readLines splits at "\n" alone, which
    // leaves one on each line of a file with CRLF endings.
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
    // The first "=" splits the line, so a value may contain "=" but a node or key name may not.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    const std::string_view name = trim(line.substr(0, eq));
    // The last slash separates node and key, and neither side may be empty: "a.b/Key = int 5"
    // gives node "a.b", key "Key", type "int" and text "5".
    const auto slash = name.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size()) {
        return false;
    }
    entry.node = std::string(name.substr(0, slash));
    entry.key = std::string(name.substr(slash + 1));
    const std::string_view rest = trim(line.substr(eq + 1));
    // Without a blank, find gives npos: the type is then the whole rest and the text is empty.
    // Lists accept that as no elements, while bool, int and text refuse it.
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
            // Finds the closing quote of the element at `at`, stepping over an escaped character
            // together with its backslash. For "a\"b" "c" the scan goes 1, 2, 4, 5 and stops at
            // the real end, so the first element is six characters long.
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != '"') {
                end += text[end] == '\\' ? 2 : 1;
            }
            std::u16string e;
            // `end` can pass the size after a trailing backslash, hence the >= test before substr.
            // An element that does not begin with a quote is refused by parseText.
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
            // The last number has no blank after it, so npos is cut to the size. Two blanks in a
            // row give an empty piece, which is skipped: "1  2" yields 1 and 2.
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
    // A failed existence check counts as a taken name, so a file that might be there is not
    // overwritten. The names run ".damaged", ".damaged.2" up to ".damaged.1000"; after that the
    // empty path tells setAside to give up.
    for (int n = 2; fs::exists(candidate, ec) || ec; ++n) {
        if (n > 1000) {
            return {};
        }
        candidate = path.string() + ".damaged." + std::to_string(n);
    }
    return candidate;
}

// Missing is the normal first run and permits writing. Unreadable stops it, because a save would
// replace content nobody has seen.
enum class FileState { Missing, Read, Unreadable };

// The lines of the file at `path`.
FileState readLines(const fs::path& path, std::vector<std::string>& lines) {
    lines.clear();
    std::error_code ec;
    // An error from exists is not taken as absence; it skips the open below and ends as
    // Unreadable.
    const bool exists = fs::exists(path, ec);
    if (!exists && !ec) {
        return FileState::Missing;
    }
    std::ifstream in;
    // A directory or a device is not opened and so counts as Unreadable.
    if (!ec && fs::is_regular_file(path, ec)) {
        in.open(path, std::ios::binary);
    }
    for (std::string line; in.is_open() && std::getline(in, line);) {
        lines.push_back(line);
    }
    // Reaching the end sets eofbit and failbit, which is normal here, so just badbit is tested. An
    // empty file is Read with no lines.
    return !in.is_open() || in.bad() ? FileState::Unreadable : FileState::Read;
}

// An advisory lock on the file beside the settings file, held for one save.
// The holder removes the file before it lets go, so a waiter that got the
// lock on a removed file tries again on the new one.
class SaveLock {
  public:
    explicit SaveLock(std::string path) : fPath(std::move(path)) {}
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    ~SaveLock() {
        // The descriptor is set just by a successful acquire, so a saver that timed out does not
        // remove the holder's file. The unlink comes before the close: once the lock is released,
        // the name may already belong to a file that another saver has locked.
        if (fDescriptor >= 0) {
            ::unlink(fPath.c_str());
            ::close(fDescriptor);
        }
    }

    // False when the lock is not got within `timeout`; `reason` then says why.
    bool acquire(std::chrono::milliseconds timeout, std::string& reason) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // O_NOFOLLOW makes open fail when the lock's name is a symbolic link, and O_CLOEXEC
            // keeps the descriptor, and with it the lock, out of programs this process starts.
            const int fd = ::open(fPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                if (errno == EINTR) {
                    continue;
                }
                reason = std::strerror(errno);
                return false;
            }
            // The attempt does not block, since flock has no timeout of its own; waiting is done
            // by the loop.
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                // The lock belongs to the opened file, not to its name. Suppose B opens the file
                // while A holds it, then A removes it and C creates a new one: B and C could each
                // lock a different file and save at once. Comparing device and inode shows B that
                // its file is no longer the named one.
                struct stat held {};
                struct stat named {};
                if (::fstat(fd, &held) == 0 && ::stat(fPath.c_str(), &named) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                    fDescriptor = fd;
                    return true;
                }
                ::close(fd);  // removed by the holder before us: take the new one
                continue;
            }
            // Kept before close, which may change errno.
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK && error != EINTR) {
                reason = std::strerror(error);
                return false;
            }
            // The deadline is looked at after a failed attempt, so even a zero timeout tries once.
            if (std::chrono::steady_clock::now() >= deadline) {
                reason = "another session holds it";
                return false;
            }
            // Short naps: the lock is held for one small write, and a long nap lets
            // busier savers take it again and again before this one looks.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

  private:
    std::string fPath;
    int fDescriptor = -1;
};

// How long a save waits for another session's save.
constexpr std::chrono::seconds kLockTimeout{3};

using KeyName = std::pair<std::string, std::string>;  // node, key

}  // namespace

// Ties one settings tree to one file. load fills the user level at attach time; later each change
// reaches save through Settings::userLevelChanged. A save does not dump the tree: it rereads the
// file, keeps what other sessions wrote there, and puts in just the keys this tree changed. Lines
// the tree cannot use are carried over as text. fChanged, filled by save and read by collect,
// decides whose value wins.
class UserSettingsFile {
  public:
    UserSettingsFile(fs::path path, UserValueChecks checks)
        : fPath(std::move(path)), fChecks(std::move(checks)) {}

    // Applies the file to the tree; false when the file must not be
    // written (it exists but could not be read or set aside).
    bool load(Settings& root) {
        std::vector<std::string> lines;
        const FileState state = readLines(fPath, lines);
        if (state == FileState::Missing) {
            return true;
        }
        if (state == FileState::Unreadable) {
            report("cannot read the user settings file \"" + fPath.string() +
                   "\"; user settings are kept for this session only");
            return false;
        }
        // The whole file is parsed before anything is applied, so a bad line near the end does not
        // leave the tree half filled.
        std::vector<std::pair<Entry, std::size_t>> entries;  // with its line number
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string_view line = trim(lines[n]);
            if (line.empty() || line.front() == '#') {
                continue;
            }
            Entry entry;
            if (!parseLine(line, entry)) {
                // After a successful move this returns true, so the file is still attached and the
                // next save creates a fresh one.
                return setAside(n + 1);
            }
            entries.emplace_back(std::move(entry), n + 1);
        }
        // Entries are applied in file order, so for a key given twice the later line wins, as it
        // does in save.
        for (const auto& [entry, lineNumber] : entries) {
            switch (usable(root, entry)) {
                case Use::Yes:
                    apply(root, entry);
                    break;
                case Use::WrongType:
                    report("the user setting " + entry.node + "/" + entry.key + " is not of type " +
                           kTypeNames[entry.value.index()] +
                           "; it is kept in the file but not used");
                    break;
                case Use::Refused:
                    report("the user settings file \"" + fPath.string() + "\", line " +
                           std::to_string(lineNumber) + ": the value of " + entry.node + "/" +
                           entry.key +
                           " is refused by that setting; it is kept in the file but not used, "
                           "and the default stands");
                    break;
                // Silent, since the key may belong to a program with other settings; save carries
                // the line over.
                case Use::NoKey:
                    break;
            }
        }
        return true;
    }

    // Saves the change of `key` of `node`: under the lock, the file as it is
    // now with this tree's changed keys in it.
    void save(const Settings& root, const Settings& node, const std::string& key) {
        // Serialises the threads of this process and guards fChanged. Node locks are taken while
        // it is held, so a caller must not hold the fLock of a node in the tree.
        std::lock_guard<std::mutex> guard(fSaveLock);
        // Recorded before any step that can throw: after a failed save the key stays in the set,
        // and the next successful save of any key writes it too.
        fChanged.insert({node.fFullName, key});
        std::error_code ec;
        // The error is not examined here; if the folder is really unusable, opening the lock file
        // inside it fails and gives the reason.
        fs::create_directories(fPath.parent_path(), ec);
        // Held until the function returns, so reading, merging and renaming are one step for other
        // savers. Reading before locking could lose a change saved in between.
        SaveLock lock(fPath.string() + ".lock");
        std::string reason;
        if (!lock.acquire(kLockTimeout, reason)) {
            throw exception::SettingsException(
                "settings: cannot lock the user settings file \"" + fPath.string() + "\" (" +
                reason + "); the change is not written and is kept for this session");
        }
        std::vector<std::string> lines;
        // A missing file gives no lines and is not an error; the new file then holds just the keys
        // changed by this tree.
        if (readLines(fPath, lines) == FileState::Unreadable) {
            throw exception::SettingsException("settings: cannot read the user settings file \"" +
                                               fPath.string() + "\" again; the change is not " +
                                               "written and is kept for this session");
        }
        // The file's values of the keys this tree did not change, and the
        // lines no key of this tree takes.
        std::map<KeyName, SettingValue> theirs;
        std::vector<std::string> kept;
        for (const std::string& raw : lines) {
            const std::string_view line = trim(raw);
            // Comments and blank lines are not carried over; the header below is written anew each
            // time.
            if (line.empty() || line.front() == '#') {
                continue;
            }
            Entry entry;
            if (!parseLine(line, entry)) {
                kept.emplace_back(line);  // nothing is lost; the next load sets it aside
                continue;
            }
            KeyName name{entry.node, entry.key};
            // The file's line for a changed key is dropped even when the tree no longer has a user
            // value for it. That is how resetting a setting removes it from the file.
            if (fChanged.count(name) != 0) {
                continue;
            }
            // Usable values go through collect and come out in tree order. The rest, such as keys
            // this tree lacks or values of another type, are copied as text after them.
            if (usable(root, entry) == Use::Yes) {
                theirs[std::move(name)] = std::move(entry.value);
            } else {
                kept.emplace_back(line);
            }
        }
        std::string text =
            "# User settings, kept by the settings store. One value a line:\n"
            "# node.path/Key = bool|int|text|ints|texts VALUE\n";
        collect(root, theirs, text);
        for (const std::string& line : kept) {
            text += line + "\n";
        }
        // Written in the same folder so that the rename stays within one file system and replaces
        // the old file in one step; a reader sees either the old content or the new. The process
        // id keeps the temporary names of two processes apart.
        const fs::path temporary = fPath.string() + ".tmp" + std::to_string(getpid());
        bool written = false;
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            // Flushed before the state is read, because a full disk may show up just when buffered
            // bytes are written out. The block then closes the stream before the rename.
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
        // Reached just after a successful rename. From here on the file's value of these keys
        // counts again, so another session's later change to one of them survives our next save.
        fChanged.clear();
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

    // Yes alone lets a value into the tree. The other answers leave the line in the file, and load
    // reports WrongType and Refused.
    enum class Use { Yes, NoKey, WrongType, Refused };

    // Whether the tree takes the entry as a user value.
    Use usable(const Settings& root, const Entry& entry) const {
        boost::shared_ptr<Settings> node = root.getSettingsByFullName(entry.node);
        if (!node) {
            return Use::NoKey;
        }
        {
            std::lock_guard<std::mutex> lock(node->fLock);
            auto it = node->fKeys.find(entry.key);
            if (it == node->fKeys.end()) {
                return Use::NoKey;
            }
            // The default at level 0 fixes a key's type, so an "int" line for a bool setting is
            // WrongType.
            if (it->second.levels[0]->index() != entry.value.index()) {
                return Use::WrongType;
            }
        }
        // Called after the node's lock is released, so a check that reads the same node does not
        // deadlock on it.
        return accepted(entry) ? Use::Yes : Use::Refused;
    }

    // Whether the key's check, if it has one, takes the entry's value.
    bool accepted(const Entry& entry) const {
        auto it = fChecks.find(entry.node + "/" + entry.key);
        // An empty function counts as no check.
        if (it == fChecks.end() || !it->second) {
            return true;
        }
        try {
            // A check that throws is taken as a refusal, so one bad value does not stop the load
            // or a save.
            return it->second(entry.value);
        } catch (...) {
            return false;
        }
    }

    // Sets a usable entry's value at the user level, without events (nobody
    // listens yet).
    static void apply(Settings& root, const Entry& entry) {
        boost::shared_ptr<Settings> node = root.getSettingsByFullName(entry.node);
        std::lock_guard<std::mutex> lock(node->fLock);
        node->fKeys.at(entry.key).levels[1] = entry.value;
    }

    // The user level to save, in the tree's order: this tree's value of a
    // key it changed, the file's value of any other.
    void collect(const Settings& node, const std::map<KeyName, SettingValue>& theirs,
                 std::string& text) const {
        // Children are copied under the lock and visited after it is released, so one node is
        // locked at a time and the shared pointers keep the children alive meanwhile.
        std::vector<boost::shared_ptr<Settings>> children;
        {
            std::lock_guard<std::mutex> lock(node.fLock);
            for (const auto& [key, value] : node.fKeys) {
                const KeyName name{node.fFullName, key};
                const SettingValue* saved = nullptr;
                if (fChanged.count(name) != 0) {
                    // A changed key with no user value was reset, so no line is written and its
                    // default applies at the next load.
                    saved = value.levels[1] ? &*value.levels[1] : nullptr;
                } else if (auto it = theirs.find(name); it != theirs.end()) {
                    // The file's value is written even where this tree still holds an older one,
                    // since another session may have changed it after our load.
                    saved = &it->second;
                }
                if (saved) {
                    text += node.fFullName + "/" + key + " = " + valueText(*saved) + "\n";
                }
            }
            for (const auto& child : node.fChildren) {
                children.push_back(child.second);
            }
        }
        for (const auto& child : children) {
            collect(*child, theirs, text);
        }
    }

    const fs::path fPath;
    const UserValueChecks fChecks;
    std::set<KeyName> fChanged;  // changed by this tree since its last save
    std::mutex fSaveLock;
};

void Settings::userLevelChanged(const std::string& key) const {
    // A node whose root is already gone has no file to save to.
    boost::shared_ptr<Settings> root = fRoot.lock();
    if (!root) {
        return;
    }
    // The pointer is copied and the root's lock released before save, because save locks the root
    // again and std::mutex is not recursive. The copy also keeps the object alive during the save.
    // Exceptions from save reach the caller.
    std::shared_ptr<UserSettingsFile> file;
    {
        std::lock_guard<std::mutex> lock(root->fLock);
        file = root->fUserFile;
    }
    if (file) {
        file->save(*root, *this, key);
    }
}

void attachUserSettingsFile(const boost::shared_ptr<Settings>& root, const std::string& path) {
    // With no checks, any value of the right type is accepted.
    attachUserSettingsFile(root, path, {});
}

void attachUserSettingsFile(const boost::shared_ptr<Settings>& root, const std::string& path,
                            UserValueChecks checks) {
    if (!root) {
        throw std::invalid_argument("settings: attachUserSettingsFile needs a root");
    }
    auto file = std::make_shared<UserSettingsFile>(path, std::move(checks));
    // When load refuses, the new object is dropped without being attached, so changes do not reach
    // this file and it stays as it is.
    if (!file->load(*root)) {
        return;
    }
    // userLevelChanged reads the pointer under the same lock, possibly from another thread.
    // Attaching after load means no save can start from a half-loaded tree.
    std::lock_guard<std::mutex> lock(root->fLock);
    root->fUserFile = std::move(file);
}

}  // namespace settings::core
