/*
 * Describes the process's locale from the environment variables and lets a caller install another
 * in its place. The environment is examined once, on first use, and the resulting locale, status
 * and warning are then kept together. A lookup of the global locale prefers the installed one and
 * falls back to the environment's. The status and warning texts describe the environment even
 * while another locale is installed. The system language identifier takes no part in this: it
 * reads the variables again at each call.
 */
#include <fl/i18n/locale.hpp>

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <unicode/uloc.h>

#include "charset_names.hpp"

namespace fl::i18n {

namespace {

struct Category {
    const char* name;
    int mask;
};
// The index is the public category number. LC_CTYPE has to stay first, because makeFromEnvironment
// takes the encoding and the status from index 0.
constexpr Category kCategories[KqLocale::kCategoryCount] = {
    {"LC_CTYPE", LC_CTYPE_MASK},       {"LC_NUMERIC", LC_NUMERIC_MASK},
    {"LC_TIME", LC_TIME_MASK},         {"LC_COLLATE", LC_COLLATE_MASK},
    {"LC_MONETARY", LC_MONETARY_MASK}, {"LC_MESSAGES", LC_MESSAGES_MASK},
};

void checkCategory(int category) {
    if (category < 0 || category >= KqLocale::kCategoryCount) {
        throw std::out_of_range("no locale category " + std::to_string(category));
    }
}

// A variable set to the empty string counts as unset, so the search goes on to the next one.
const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The POSIX rule: LC_ALL, then the category's own variable, then LANG.
struct Setting {
    std::string value;   // "C" when nothing is set
    std::string source;  // the variable it came from; empty for the default
};
Setting settingOf(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        if (const char* value = nonEmptyEnv(variable)) {
            return {value, variable};
        }
    }
    return {"C", ""};
}

// "de_DE.UTF-8@euro" -> "de_DE@euro".
std::string withoutCodeset(const std::string& name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        return name;
    }
    // Searching from the dot on finds a modifier that follows the codeset; without one,
    // "en_US.UTF-8" becomes "en_US".
    const std::size_t at = name.find('@', dot);
    return name.substr(0, dot) + (at == std::string::npos ? std::string() : name.substr(at));
}

struct EnvironmentLocale {
    std::shared_ptr<const KqLocale> locale;
    std::string status;
    std::string warning;
};

EnvironmentLocale makeFromEnvironment() {
    EnvironmentLocale result;
    std::string names[KqLocale::kCategoryCount];
    std::string encoding = "US-ASCII";  // the C locale's
    for (int c = 0; c < KqLocale::kCategoryCount; ++c) {
        const Setting setting = settingOf(kCategories[c].name);
        // newlocale leaves the process's locale alone and is thread-safe.
        locale_t handle = newlocale(kCategories[c].mask, setting.value.c_str(), locale_t(0));
        // A failure costs only this category, and the loop goes on. An unavailable LC_ALL
        // therefore adds one warning line per category. If LC_CTYPE fails, the encoding stays
        // US-ASCII.
        if (handle == locale_t(0)) {
            result.warning += "The locale \"" + setting.value + "\" (" + setting.source +
                              ") is not available; " + kCategories[c].name +
                              " uses the C locale.\n";
            names[c] = "C";
            continue;
        }
        names[c] = withoutCodeset(setting.value);
        // The codeset belongs to LC_CTYPE, so this category alone decides the encoding. A codeset
        // without a canonical name is kept as the system spells it.
        if (c == 0) {
            const char* codeset = nl_langinfo_l(CODESET, handle);
            if (codeset != nullptr && *codeset != '\0') {
                encoding = detail::canonical_charset_name(codeset).value_or(codeset);
            }
            result.status =
                setting.source.empty()
                    ? std::string(
                          "No locale is set in the environment; the C locale "
                          "is used.")
                    : "The locale is \"" + setting.value + "\", from " + setting.source + ".";
        }
        // The codeset text may belong to the handle, so it has to be copied into encoding before
        // this call.
        freelocale(handle);
    }
    // Only a successful LC_CTYPE fills the status, so it is empty here exactly when that category
    // failed, whatever became of the others.
    if (result.status.empty()) {
        result.status = "The locale of the environment is not available; the C locale is used.";
    }
    result.locale = std::make_shared<KqLocale>(names, encoding);
    return result;
}

const EnvironmentLocale& environmentLocale() {
    // The static's initialisation runs once even with concurrent first callers. The object is
    // never deleted, so references to it stay valid during static destruction.
    static const EnvironmentLocale* made = new EnvironmentLocale(makeFromEnvironment());
    return *made;
}

// Guards gInstalled, where null means that the environment's locale applies.
std::mutex gGlobalMutex;
std::shared_ptr<const KqLocale> gInstalled;

}  // namespace

std::string KqLocale::getLcCategoryName(int category) {
    checkCategory(category);
    return kCategories[category].name;
}

KqLocale::KqLocale(const std::string (&categoryLocales)[kCategoryCount], std::string encoding)
    : fEncoding(std::move(encoding)) {
    for (int c = 0; c < kCategoryCount; ++c) {
        fCategories[c] = categoryLocales[c];
    }
}

KqLocale::~KqLocale() = default;

std::string KqLocale::get_lc_name(int category) const {
    checkCategory(category);
    return fCategories[category];
}

std::string KqLocale::get_encoding_name() const {
    return fEncoding;
}

KqLocale::property_value KqLocale::get_encoding(bool /*forTerminal*/) const {
    return fEncoding;
}

std::shared_ptr<const KqLocale> KqLocale::global() {
    {
        // The lock ends with this block, so building the environment's locale on first use does
        // not hold up set_global.
        std::lock_guard lock(gGlobalMutex);
        if (gInstalled) {
            return gInstalled;
        }
    }
    return environmentLocale().locale;
}

// Passing null brings the environment's locale back. Callers still holding the previous pointer
// keep that object alive.
void KqLocale::set_global(std::shared_ptr<const KqLocale> locale) {
    std::lock_guard lock(gGlobalMutex);
    gInstalled = std::move(locale);
}

std::string KqLcUtil::getInitStatusMsg() {
    return environmentLocale().status;
}

std::string KqLcUtil::getInitWarningMsg() {
    return environmentLocale().warning;
}

std::uint16_t system_default_language_id() {
    constexpr std::uint16_t kEnglishUS = 0x0409;
    std::string name = "C";
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = nonEmptyEnv(variable)) {
            name = value;
            break;
        }
    }
    const std::string plain = withoutCodeset(name);
    // The codeset is already gone, so "C.UTF-8" arrives here as "C"; the prefix test catches a C
    // locale with a modifier.
    if (plain == "C" || plain == "POSIX" || plain.rfind("C@", 0) == 0) {
        return kEnglishUS;
    }
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(plain.c_str(), canonical, ULOC_FULLNAME_CAPACITY, &status);
    if (U_FAILURE(status)) {
        return 0;
    }
    std::uint32_t lcid = uloc_getLCID(canonical);
    // A language without a territory: its default sublanguage, as Windows
    // has no language-only system identifiers.
    if (lcid != 0 && (lcid & 0xFC00u) == 0) {
        // The bits under 0xFC00 hold the sublanguage. German alone, 0x0007, becomes 0x0407.
        lcid |= 0x0400u;
    }
    return static_cast<std::uint16_t>(lcid & 0xFFFFu);
}

}  // namespace fl::i18n
