// The language code, the default character set and the two switches that
// show them to the user.

#include <services/state/language.hpp>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/UnicodeConverterX.hpp>
#include <fl/i18n/convert.hpp>
#include <fl/i18n/locale.hpp>
#include <ox/matrix.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <services/feature_control.hpp>
#include <services/io/uout.hpp>
#include <ut/message_context.hpp>

#include "services/common/per_machine.hpp"
#include "services/state/feature_table.hpp"

namespace {

using Dunmarrow::I18N::InvalidCharacterSetException;
using Dunmarrow::I18N::UnicodeConverterX;

constexpr std::uint16_t kJapaneseLanguageId = 1041;  // 0x0411
constexpr std::size_t kLanguageCapacity = 32;        // 31 characters and a NUL

// The process's language code, in the scoped store.
struct sv_i18n_info {
    char language[kLanguageCapacity] = {};
};

sv_i18n_info& info() {
    return services::common::perMachine<sv_i18n_info, services::common::ProcessScope>();
}

// At most 31 bytes of `text` and a NUL (the text may be the buffer itself).
void copyLanguage(char (&buffer)[kLanguageCapacity], const char* text) {
    const std::size_t length = text != nullptr ? strnlen(text, kLanguageCapacity - 1) : 0;
    std::memmove(buffer, text != nullptr ? text : "", length);
    buffer[length] = '\0';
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
    if (state.language[0] == '\0') {
        copyLanguage(state.language,
                     fl::i18n::system_default_language_id() == kJapaneseLanguageId ? "ja" : "en");
    }
    return state.language;
}

void svSetLanguage(const char* language) {
    copyLanguage(info().language, language);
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
