// The language code, the default character set and the two switches that
// show them to the user.

#include <services/state/language.hpp>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/UnicodeConverterX.hpp>
#include <fl/i18n/convert.hpp>
#include <fl/i18n/locale.hpp>
#include <ox/matrix.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <services/feature_control.hpp>
#include <services/io/streams/uout.hpp>
#include <ut/message_context.hpp>

#include "services/common/per_machine.hpp"
#include "services/state/feature_table.hpp"

namespace {

using Dunmarrow::I18N::InvalidCharacterSetException;
using Dunmarrow::I18N::UnicodeConverterX;

constexpr std::uint16_t kJapaneseLanguageId = 1041;  // 0x0411
constexpr std::size_t kLanguageCapacity = 32;        // 31 characters and a NUL

// The process's language code, in the scoped store. Readers on any thread
// take the current text with one atomic load; a text once handed out is
// never changed or freed, so it stays valid for the process whatever is set
// after. Every distinct text set is kept once (at most 31 bytes each).
struct sv_i18n_info {
    std::atomic<const char*> language{nullptr};  // null: not chosen yet
    std::mutex guard;                            // over `texts`
    std::set<std::string, std::less<>> texts;
};

sv_i18n_info& info() {
    return services::common::perMachine<sv_i18n_info, services::common::ProcessScope>();
}

// The kept copy of at most 31 bytes of `text`.
const char* keptText(sv_i18n_info& state, const char* text) {
    const std::string_view cut(text, strnlen(text, kLanguageCapacity - 1));
    std::lock_guard lock(state.guard);
    auto it = state.texts.find(cut);
    if (it == state.texts.end()) {
        it = state.texts.emplace(cut).first;
    }
    return it->c_str();
}

struct InvalidCharset : resource_core::BaseMsgID {
    explicit InvalidCharset(std::u16string name)
        : BaseMsgID("ORVANE:services", "InvalidCharset", {std::move(name)}) {}
};

oxArray* createText(std::string_view utf8) {
    return matrix::to_orvane(matrix::create(utf8));
}

// "DefaultCharacterSet": output 1 is the current name (before any change);
// a character-array input names the new default. A name the registry
// refuses is reported in the command window and changes nothing.
void defaultCharacterSetFeature(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs) {
    services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 0, 1);
    if (plhs) {  // called with no output slots at all when nothing is asked
        plhs[0] = createText(svGetDefaultCharacterSet());
    }
    if (nrhs < 1 || prhs[0] == nullptr || oxGetClassID(prhs[0]) != oxCHAR_CLASS) {
        return;
    }
    const std::u16string requested = matrix::get_ustring(prhs[0]);
    const std::string name = fl::i18n::to_string(requested);
    // A name with a NUL in it would be cut short by the C-string call: no
    // character set has one.
    const bool accepted =
        name.find('\0') == std::string::npos && svSetDefaultCharacterSetPlain(name.c_str());
    if (!accepted) {
        services::io::uout out;
        out << fl::i18n::MessageCatalog::get_message(InvalidCharset(requested));
        out.flush();
    }
}

// "Locale": a 1-by-1 struct of the global locale's category names, its
// encodings and how it was set up.
void localeFeature(int nlhs, oxArray** plhs, int nrhs, oxArray** /*prhs*/) {
    using fl::i18n::KqLocale;
    services::state::detail::checkBuiltinArgs(nlhs, 1, nrhs, 0, 0);
    const std::shared_ptr<const KqLocale> locale = KqLocale::global();

    std::vector<std::string> names;
    for (int category = 0; category < KqLocale::kCategoryCount; ++category) {
        names.push_back(KqLocale::getLcCategoryName(category));
    }
    for (const char* name : {"encoding", "terminalEncoding", "jvmEncoding", "status", "warning"}) {
        names.emplace_back(name);
    }
    std::vector<const char*> fieldNames;
    for (const std::string& name : names) {
        fieldNames.push_back(name.c_str());
    }
    oxArray* report = matrix::detail::noninlined::ox_array_api::oxCreateStructMatrix(
        1, 1, static_cast<int>(fieldNames.size()), fieldNames.data());
    if (report == nullptr) {
        throw std::bad_alloc();
    }
    // The slot takes the struct before it is filled; with no output slots
    // at all it is not kept.
    matrix::array_ptr owned;
    if (plhs) {
        plhs[0] = report;
    } else {
        owned.reset(report);
    }

    int field = 0;
    for (int category = 0; category < KqLocale::kCategoryCount; ++category) {
        oxSetFieldByNumber(
            report, 0, field++,
            createText(locale->get_lc_name(category) + "." + locale->get_encoding_name()));
    }
    oxSetFieldByNumber(report, 0, field++, createText(locale->get_encoding_name()));
    oxSetFieldByNumber(report, 0, field++,
                       createText(boost::get<std::string>(locale->get_encoding(true))));
    oxSetFieldByNumber(report, 0, field++,
                       createText(boost::get<std::string>(locale->get_encoding(false))));
    oxSetFieldByNumber(report, 0, field++, createText(fl::i18n::KqLcUtil::getInitStatusMsg()));
    oxSetFieldByNumber(report, 0, field++, createText(fl::i18n::KqLcUtil::getInitWarningMsg()));
}

struct RegisterDefaultCharacterSet {
    RegisterDefaultCharacterSet() {
        svRegisterFeature("DefaultCharacterSet", 0, nullptr, &defaultCharacterSetFeature);
    }
};
const RegisterDefaultCharacterSet gRegisterDefaultCharacterSet;
const SvRegisterFeature gRegisterLocale("Locale", 0, nullptr, &localeFeature);

}  // namespace

const char* svGetLanguage() {
    sv_i18n_info& state = info();
    const char* current = state.language.load(std::memory_order_acquire);
    if (current == nullptr) {
        const char* chosen = keptText(
            state, fl::i18n::system_default_language_id() == kJapaneseLanguageId ? "ja" : "en");
        // A text set meanwhile by another thread wins over the default.
        current = state.language.compare_exchange_strong(current, chosen, std::memory_order_acq_rel)
                      ? chosen
                      : current;
    }
    return current;
}

void svSetLanguage(const char* language) {
    sv_i18n_info& state = info();
    const bool empty = language == nullptr || *language == '\0';
    state.language.store(empty ? nullptr : keptText(state, language), std::memory_order_release);
}

void ioLanguageSwitcher(const char* language) {
    svSetLanguage(language);
    if (utMessageContext* context = utGetMessageContext()) {
        ut_change_language(context, language);
    }
}

const char* svGetDefaultCharacterSet() {
    return UnicodeConverterX::getName(UnicodeConverterX::getThreadSpecific(nullptr));
}

bool svSetDefaultCharacterSetPlain(const char* name) {
    try {
        UnicodeConverterX::pushTssDefaultConvName(name);
        return true;
    } catch (const InvalidCharacterSetException&) {
        return false;
    }
}
