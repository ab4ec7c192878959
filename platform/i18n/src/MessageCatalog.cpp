#include <fl/i18n/MessageCatalog.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <shared_mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <fl/i18n/convert.hpp>

namespace fl::i18n {

namespace detail {
// The bytes of resources/messages_en.txt (generated at build time).
extern const unsigned char kMessagesEn[];
extern const std::size_t kMessagesEnSize;
}  // namespace detail

namespace {

// One text of the catalog: its ICU pattern (UTF-16) and its slot, the index
// under which each thread keeps the compiled pattern. Entries never move or
// die, so a pointer to one stays valid after later registrations.
// A pattern of literal text and plain arguments ("{0} {1} matrix"), which
// places text arguments as they are: ICU's result for it is the pieces
// joined, so it is formed here without a formatter. Only the literal pieces
// and argument numbers are kept; it is set once, before the entry is shared.
struct PlainPattern {
    struct Piece {
        std::size_t from = 0;  // the literal text pattern[from, from + length)
        std::size_t length = 0;
        int argument = -1;  // then this argument, if not negative
    };
    std::vector<Piece> pieces;
    int arguments = 0;  // the highest argument number plus one
};

// The plain form of an ICU pattern, if it has one: no apostrophe (quoting),
// every '{' opening an argument number ("0", or digits without a leading
// zero) closed at once by '}', and no other brace.
std::optional<PlainPattern> plainPattern(std::u16string_view pattern) {
    PlainPattern plain;
    std::size_t from = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        if (c == u'\'' || c == u'}') {
            return std::nullopt;
        }
        if (c != u'{') {
            continue;
        }
        std::size_t end = i + 1;
        int number = 0;
        while (end < pattern.size() && pattern[end] >= u'0' && pattern[end] <= u'9' &&
               end - i <= 4) {
            number = number * 10 + (pattern[end] - u'0');
            ++end;
        }
        const std::size_t digits = end - i - 1;
        if (digits == 0 || digits > 4 || end == pattern.size() || pattern[end] != u'}' ||
            (digits > 1 && pattern[i + 1] == u'0')) {
            return std::nullopt;
        }
        plain.pieces.push_back({from, i - from, number});
        plain.arguments = std::max(plain.arguments, number + 1);
        from = end + 1;
        i = end;
    }
    plain.pieces.push_back({from, pattern.size() - from, -1});
    return plain;
}

struct Entry {
    std::u16string pattern;
    std::size_t slot = 0;
    std::string_view id;  // its full id, the key of its node in the table
    std::optional<PlainPattern> plain;
};

// Hash and equality of full ids ("component:key") that also take an id in
// its two parts, so a lookup needs no concatenated copy of it.
struct SplitId {
    std::string_view component;
    std::string_view key;
};

struct IdHash {
    using is_transparent = void;
    static std::size_t mix(std::size_t h, std::string_view s) {
        for (const char c : s) {
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;  // FNV-1a
        }
        return h;
    }
    std::size_t operator()(std::string_view id) const { return mix(14695981039346656037ull, id); }
    std::size_t operator()(const std::string& id) const { return (*this)(std::string_view(id)); }
    std::size_t operator()(const SplitId& id) const {
        return mix(mix(mix(14695981039346656037ull, id.component), ":"), id.key);
    }
};

struct IdEqual {
    using is_transparent = void;
    static bool same(std::string_view full, const SplitId& id) {
        return full.size() == id.component.size() + 1 + id.key.size() &&
               full.substr(0, id.component.size()) == id.component &&
               full[id.component.size()] == ':' && full.substr(id.component.size() + 1) == id.key;
    }
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
    bool operator()(const std::string& a, const SplitId& b) const { return same(a, b); }
    bool operator()(const SplitId& a, const std::string& b) const { return same(b, a); }
};

// Texts by full id.
using Table = std::unordered_map<std::string, Entry, IdHash, IdEqual>;
using Parsed = std::vector<std::pair<std::string, std::u16string>>;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// "\n" is a line feed and "\\" a backslash; any other backslash stays as is.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
            out.push_back(s[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Lines that are not "component:key = text" with a non-empty component and
// key are skipped; the ids come in file order (the first text of an id wins
// when they are merged).
Parsed parse(std::string_view file) {
    Parsed parsed;
    if (file.substr(0, 3) == "\xEF\xBB\xBF") {  // a byte-order mark left by an editor
        file.remove_prefix(3);
    }
    while (!file.empty()) {
        const std::size_t eol = file.find('\n');
        std::string_view line = file.substr(0, eol);
        file.remove_prefix(eol == std::string_view::npos ? file.size() : eol + 1);
        line = trim(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view id = trim(line.substr(0, eq));
        const std::size_t colon = id.rfind(':');
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == id.size()) {
            continue;
        }
        parsed.emplace_back(std::string(id), to_ustring(unescape(trim(line.substr(eq + 1)))));
    }
    return parsed;
}

// The resources: the platform's own file first, then each one a component
// registered at load. Lookups take the lock shared; a registration (rare,
// normally during loading) takes it alone.
struct Catalog {
    std::shared_mutex mutex;
    Table table;
    std::vector<std::string> components;
};

// Adds every id not already known, each with the next free slot.
void merge(Table& into, Parsed&& from) {
    for (auto& [id, text] : from) {
        const std::size_t slot = into.size();
        const auto [it, added] = into.try_emplace(std::move(id), Entry{std::move(text), slot});
        if (added) {
            it->second.id = it->first;
            it->second.plain = plainPattern(it->second.pattern);
        }
    }
}

Catalog& catalog() {
    // Made on first use (thread-safe) and never destroyed, so messages stay
    // available to code that runs during static destruction.
    static Catalog* const instance = [] {
        auto* c = new Catalog;
        merge(c->table, parse(std::string_view(reinterpret_cast<const char*>(detail::kMessagesEn),
                                               detail::kMessagesEnSize)));
        c->components.emplace_back("platform/i18n");
        return c;
    }();
    return *instance;
}

const Entry* findLocked(std::string_view component, std::string_view key) {
    // Keys never hold ':', so "a" + "b:c" cannot pass for "a:b" + "c".
    if (component.empty() || key.empty() || key.find(':') != std::string_view::npos) {
        return nullptr;
    }
    Catalog& c = catalog();
    std::shared_lock lock(c.mutex);
    const auto it = c.table.find(SplitId{component, key});
    return it == c.table.end() ? nullptr : &it->second;
}

icu::UnicodeString to_icu(std::u16string_view s) {
    // ICU counts in int32_t; a negative length would mean "up to a NUL".
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw MessageCatalog::MessageFormatIncorrect();
    }
    return icu::UnicodeString(s.data(), static_cast<int32_t>(s.size()));
}

// What one thread keeps between messages: where ids with static names were
// found, the compiled patterns by slot (building a MessageFormat and its
// locale costs far more than formatting with it, and ICU formatters are not
// to be shared between threads), and the ICU values and text that each
// message reuses.
struct ThreadState {
    // Where ids with static names were found, by the names' addresses: a
    // small direct-mapped cache (a slot taken by another id is looked up
    // again), so it stays bounded whatever the program asks for.
    struct Found {
        const char* component = nullptr;
        const char* key = nullptr;
        const Entry* entry = nullptr;
    };
    static constexpr std::size_t kFoundSlots = 256;
    static std::size_t slotOf(const char* component, const char* key) {
        const auto c = reinterpret_cast<std::uintptr_t>(component);
        const auto k = reinterpret_cast<std::uintptr_t>(key);
        return ((c ^ (k * 0x9E3779B97F4A7C15ull)) >> 56) % kFoundSlots;
    }
    std::array<Found, kFoundSlots> found{};
    std::vector<std::unique_ptr<icu::MessageFormat>> formats;
    std::vector<icu::Formattable> values;
    std::vector<std::u16string> narrow;  // UTF-16 forms of narrow text arguments
    icu::UnicodeString text;
};

// The thread's state, or null once the thread's objects are being destroyed
// (a message asked for then is served without reuse).
thread_local ThreadState* tState = nullptr;
thread_local bool tStateGone = false;

struct ThreadStateOwner {
    ~ThreadStateOwner() {
        delete tState;
        tState = nullptr;
        tStateGone = true;
    }
};

ThreadState* threadState() {
    if (tState == nullptr && !tStateGone) {
        thread_local ThreadStateOwner owner;
        tState = new ThreadState;
    }
    return tState;
}

const Entry* find(const resource_core::BaseMsgID& id, ThreadState& state) {
    const std::string_view component = id.component(), key = id.key();
    if (!id.hasStaticNames()) {
        return findLocked(component, key);
    }
    // Static names keep their addresses, so the thread remembers where it
    // found them. An id once known keeps its text, so a found entry never
    // goes stale; one not found may be registered later and is asked again.
    ThreadState::Found& slot = state.found[ThreadState::slotOf(component.data(), key.data())];
    // The texts are compared as well: an address may be reused by a text
    // of a library loaded later.
    if (slot.component == component.data() && slot.key == key.data() &&
        IdEqual::same(slot.entry->id, SplitId{component, key})) {
        return slot.entry;
    }
    const Entry* entry = findLocked(component, key);
    if (entry != nullptr) {
        slot = {component.data(), key.data(), entry};
    }
    return entry;
}

const icu::MessageFormat& compiled(const Entry& entry, ThreadState& state) {
    if (entry.slot >= state.formats.size()) {
        state.formats.resize(entry.slot + 1);
    }
    std::unique_ptr<icu::MessageFormat>& format = state.formats[entry.slot];
    if (!format) {
        // Only U_FAILURE is an error: the fixed locale answers with a warning.
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::MessageFormat>(to_icu(entry.pattern),
                                                         icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            throw MessageCatalog::MessageFormatIncorrect();
        }
        format = std::move(made);
    }
    return *format;
}

// Sets f to a text without copying it: f refers to `text`, which outlives
// the formatting. A value that already holds a string keeps its object.
void setText(icu::Formattable& f, std::u16string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw MessageCatalog::MessageFormatIncorrect();
    }
    if (f.getType() != icu::Formattable::kString) {
        f.setString(icu::UnicodeString());
    }
    UErrorCode status = U_ZERO_ERROR;
    f.getString(status).setTo(false, text.data(), static_cast<int32_t>(text.size()));
}

// `narrow` receives the UTF-16 form of a narrow text argument (it lives
// until the message is formatted).
void setValue(icu::Formattable& f, const resource_core::MsgArg& arg, std::u16string& narrow) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                narrow = to_ustring(v);
                setText(f, narrow);
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                setText(f, v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                f.setInt64(static_cast<int64_t>(v));
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                if (v <= static_cast<std::uint64_t>(std::numeric_limits<int64_t>::max())) {
                    f.setInt64(static_cast<int64_t>(v));
                    return;
                }
                // Above the signed range: as an exact decimal number.
                UErrorCode status = U_ZERO_ERROR;
                const std::string digits = std::to_string(v);
                f.setDecimalNumber(
                    icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), status);
                if (U_FAILURE(status)) {
                    throw MessageCatalog::MessageFormatIncorrect();
                }
            } else {
                f.setDouble(static_cast<double>(v));
            }
        },
        arg);
}

// Sets `out` to the plain pattern's text when every argument it names is
// given as UTF-16 text (other arguments ICU formats; a missing one it writes
// as "{n}"); false leaves `out` empty.
bool plainText(const Entry& entry, const std::vector<resource_core::MsgArg>& args,
               std::u16string& out) {
    if (!entry.plain || static_cast<std::size_t>(entry.plain->arguments) > args.size()) {
        return false;
    }
    std::size_t length = 0;
    for (const PlainPattern::Piece& piece : entry.plain->pieces) {
        length += piece.length;
        if (piece.argument >= 0) {
            const auto* text = std::get_if<std::u16string>(&args[piece.argument]);
            if (text == nullptr) {
                return false;
            }
            length += text->size();
        }
    }
    out.reserve(length);
    const char16_t* pattern = entry.pattern.data();
    for (const PlainPattern::Piece& piece : entry.plain->pieces) {
        out.append(pattern + piece.from, piece.length);
        if (piece.argument >= 0) {
            out.append(*std::get_if<std::u16string>(&args[piece.argument]));
        }
    }
    return true;
}

std::u16string format(const Entry& entry, const std::vector<resource_core::MsgArg>& args,
                      ThreadState& state) {
    if (std::u16string text; plainText(entry, args, text)) {
        return text;
    }
    const icu::MessageFormat& format = compiled(entry, state);
    if (args.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw MessageCatalog::MessageFormatIncorrect();
    }
    if (state.values.size() < args.size()) {
        state.values.resize(args.size());
        state.narrow.resize(args.size());
    }
    // The text values refer to the arguments, which die with the id: they
    // are emptied again when the message is formatted (or fails), before
    // anything can read or copy them.
    struct Release {
        std::vector<icu::Formattable>& values;
        std::size_t count;
        ~Release() {
            for (std::size_t i = 0; i < count; ++i) {
                UErrorCode status = U_ZERO_ERROR;
                if (values[i].getType() == icu::Formattable::kString) {
                    values[i].getString(status).truncate(0);
                }
            }
        }
    } release{state.values, args.size()};
    for (std::size_t i = 0; i < args.size(); ++i) {
        setValue(state.values[i], args[i], state.narrow[i]);
    }
    icu::UnicodeString& text = state.text;
    text.remove();
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    format.format(state.values.data(), static_cast<int32_t>(args.size()), text, position, status);
    if (U_FAILURE(status)) {
        throw MessageCatalog::MessageFormatIncorrect();
    }
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::u16string message(const resource_core::BaseMsgID& id, ThreadState& state) {
    const Entry* entry = find(id, state);
    if (entry == nullptr) {
        return to_ustring(id.get_error_id());
    }
    return format(*entry, id.args(), state);
}

}  // namespace

const char* MessageCatalog::MessageFormatIncorrect::what() const noexcept {
    return "The message format is incorrect.";
}

std::u16string MessageCatalog::get_message(const resource_core::BaseMsgID& id) {
    if (ThreadState* state = threadState()) {
        return message(id, *state);
    }
    ThreadState once;
    return message(id, once);
}

bool MessageCatalog::add_resource(std::string_view name, const unsigned char* data,
                                  std::size_t size) {
    Parsed parsed = parse(std::string_view(reinterpret_cast<const char*>(data), size));
    Catalog& c = catalog();
    std::unique_lock lock(c.mutex);
    for (const std::string& known : c.components) {
        if (known == name) {
            return false;
        }
    }
    c.components.emplace_back(name);
    merge(c.table, std::move(parsed));
    return true;
}

bool MessageCatalog::has_message(const std::string& component, const std::string& key) {
    return findLocked(component, key) != nullptr;
}

}  // namespace fl::i18n
