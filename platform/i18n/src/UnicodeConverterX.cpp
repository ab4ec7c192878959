/*
 * Maps character set names to shared objects, one per canonical name, so two aliases of a set give
 * the same pointer. Lookups end in ConverterRegistry::find, which settles the canonical name first
 * and then creates the object on first use under a lock. Each thread has its own default, UTF-8
 * until pushTssDefaultConvName replaces it, and a null or empty name selects that default.
 */
#include <fl/i18n/UnicodeConverterX.hpp>

#include <map>
#include <memory>
#include <mutex>

#include "charset_names.hpp"

namespace Dunmarrow::I18N {

InvalidCharacterSetException::InvalidCharacterSetException(const std::string& name)
    : std::invalid_argument("Unknown character set \"" + name + "\""), fName(name) {}
InvalidCharacterSetException::~InvalidCharacterSetException() = default;

// One object per canonical name, never destroyed, so the names handed out
// stay valid for the process.
struct ConverterRegistry {
    std::mutex mutex;
    std::map<std::string, UnicodeConverterX*> byName;

    static ConverterRegistry& get() {
        static ConverterRegistry* registry = new ConverterRegistry();
        return *registry;
    }

    UnicodeConverterX* find(const char* name) {
        const std::optional<std::string> canonical = fl::i18n::detail::canonical_charset_name(name);
        if (!canonical) {
            throw InvalidCharacterSetException(name ? name : "");
        }
        // The name is resolved before locking, so the mutex is held just for the map lookup and
        // insertion.
        std::lock_guard lock(mutex);
        // A new name gets a null slot here; should the construction below throw, the null stays
        // and the next lookup tries again.
        UnicodeConverterX*& slot = byName[*canonical];
        if (slot == nullptr) {
            slot = new UnicodeConverterX(*canonical);
        }
        return slot;
    }
};

namespace {

constexpr const char* kProcessDefault = "UTF-8";

// The calling thread's default; null until the thread chooses one.
thread_local UnicodeConverterX* tDefault = nullptr;

UnicodeConverterX* threadDefault() {
    if (tDefault == nullptr) {
        tDefault = ConverterRegistry::get().find(kProcessDefault);
    }
    return tDefault;
}

}  // namespace

UnicodeConverterX* UnicodeConverterX::getThreadSpecific(const char* name) {
    if (name == nullptr || *name == '\0') {
        return threadDefault();
    }
    return ConverterRegistry::get().find(name);
}

const char* UnicodeConverterX::getName(const UnicodeConverterX* converter) {
    return converter ? converter->fName.c_str() : "";
}

const char* UnicodeConverterX::getDefaultName() {
    return threadDefault()->fName.c_str();
}

void UnicodeConverterX::pushTssDefaultConvName(const char* name) {
    if (name == nullptr || *name == '\0') {
        throw InvalidCharacterSetException("");
    }
    // An unknown name throws before the assignment, so the thread keeps its former default.
    tDefault = ConverterRegistry::get().find(name);
}

}  // namespace Dunmarrow::I18N
