#include <fl/i18n/MessageCatalog.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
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

// Texts by full id ("component:key"), as UTF-16 ICU patterns.
using Table = std::unordered_map<std::string, std::u16string>;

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
// key are skipped; the first text of an id is kept.
Table parse(std::string_view file) {
    Table table;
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
        table.emplace(std::string(id), to_ustring(unescape(trim(line.substr(eq + 1)))));
    }
    return table;
}

// The resources: the platform's own file first, then each one a component
// registered at load. Lookups take the lock shared; a registration (rare,
// normally during loading) takes it alone. Elements of the map never move,
// so a pattern found stays valid after later registrations.
struct Catalog {
    std::shared_mutex mutex;
    Table table;
    std::vector<std::string> components;
};

// Adds every id of the file not already known; the first text of an id wins.
void merge(Table& into, Table&& from) {
    for (auto& [id, text] : from) {
        into.try_emplace(id, std::move(text));
    }
}

Catalog& catalog() {
    // Made on first use (thread-safe) and never destroyed, so messages stay
    // available to code that runs during static destruction.
    static Catalog* const instance = [] {
        auto* c = new Catalog;
        c->table = parse(std::string_view(reinterpret_cast<const char*>(detail::kMessagesEn),
                                          detail::kMessagesEnSize));
        c->components.emplace_back("platform/i18n");
        return c;
    }();
    return *instance;
}

const std::u16string* find(const std::string& component, const std::string& key) {
    // Keys never hold ':', so "a" + "b:c" cannot pass for "a:b" + "c".
    if (component.empty() || key.empty() || key.find(':') != std::string::npos) {
        return nullptr;
    }
    std::string id;
    id.reserve(component.size() + 1 + key.size());
    id.append(component).append(1, ':').append(key);
    Catalog& c = catalog();
    std::shared_lock lock(c.mutex);
    const auto it = c.table.find(id);
    return it == c.table.end() ? nullptr : &it->second;
}

icu::UnicodeString to_icu(std::u16string_view s) {
    // ICU counts in int32_t; a negative length would mean "up to a NUL".
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw MessageCatalog::MessageFormatIncorrect();
    }
    return icu::UnicodeString(s.data(), static_cast<int32_t>(s.size()));
}

icu::Formattable to_formattable(const resource_core::MsgArg& arg) {
    return std::visit(
        [](const auto& v) -> icu::Formattable {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return icu::Formattable(to_icu(to_ustring(v)));
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                return icu::Formattable(to_icu(v));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return icu::Formattable(static_cast<int64_t>(v));
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                if (v <= static_cast<std::uint64_t>(std::numeric_limits<int64_t>::max())) {
                    return icu::Formattable(static_cast<int64_t>(v));
                }
                // Above the signed range: as an exact decimal number.
                UErrorCode status = U_ZERO_ERROR;
                const std::string digits = std::to_string(v);
                icu::Formattable f(
                    icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), status);
                if (U_FAILURE(status)) {
                    throw MessageCatalog::MessageFormatIncorrect();
                }
                return f;
            } else {
                return icu::Formattable(static_cast<double>(v));
            }
        },
        arg);
}

// The compiled pattern, made once per thread and pattern: building a
// MessageFormat (and its locale) costs far more than formatting with it, and
// ICU formatters are not to be shared between threads. Patterns never move
// or die, so their address is the key.
const icu::MessageFormat& compiled(const std::u16string& pattern) {
    thread_local std::unordered_map<const std::u16string*, std::unique_ptr<icu::MessageFormat>>
        cache;
    auto it = cache.find(&pattern);
    if (it != cache.end()) {
        return *it->second;
    }
    // Only U_FAILURE is an error: the fixed locale answers with a warning.
    UErrorCode status = U_ZERO_ERROR;
    auto format =
        std::make_unique<icu::MessageFormat>(to_icu(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) {
        throw MessageCatalog::MessageFormatIncorrect();
    }
    return *cache.emplace(&pattern, std::move(format)).first->second;
}

}  // namespace

const char* MessageCatalog::MessageFormatIncorrect::what() const noexcept {
    return "The message format is incorrect.";
}

std::u16string MessageCatalog::get_message(const resource_core::BaseMsgID& id) {
    const std::u16string* pattern = find(id.component(), id.key());
    if (pattern == nullptr) {
        return to_ustring(id.get_error_id());
    }
    const icu::MessageFormat& format = compiled(*pattern);
    const std::vector<resource_core::MsgArg>& args = id.args();
    if (args.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw MessageFormatIncorrect();
    }
    std::vector<icu::Formattable> values;
    values.reserve(args.size());
    for (const resource_core::MsgArg& arg : args) {
        values.push_back(to_formattable(arg));
    }
    icu::UnicodeString text;
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    format.format(values.data(), static_cast<int32_t>(values.size()), text, position, status);
    if (U_FAILURE(status)) {
        throw MessageFormatIncorrect();
    }
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

bool MessageCatalog::add_resource(std::string_view name, const unsigned char* data,
                                  std::size_t size) {
    Table parsed = parse(std::string_view(reinterpret_cast<const char*>(data), size));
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
    return find(component, key) != nullptr;
}

}  // namespace fl::i18n
