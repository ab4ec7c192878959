/*
 * Reads plain-text code files and turns their bytes into UTF-16. Both read methods of
 * PlaintextQfileReader fetch the bytes, by path or by IRI, and hand them to decodePlainText, which
 * detects the character set, may warn once per name when it is not UTF-8, converts, and tidies the
 * result. Converters are kept per thread, while the list of names already warned about is shared
 * under a lock.
 */
#include <algorithm>
#include <cstdlib>
#include <forward_list>
#include <map>
#include <memory>
#include <mutex>

#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/charset.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <ox/warnings.hpp>
#include <services/common/per_machine.hpp>
#include <services/container/qfile_reader.hpp>
#include <services/io/streams/OVStream.hpp>

#include "services/container/code_file_messages.hpp"
#include "services/container/plaintext_decode.hpp"

namespace services::container {

namespace {

const foundation::log::basic_diagnostic_logger& readerLogger() {
    // A local static is built on first use, so the logger is ready even when another static
    // initialiser asks for it.
    static const foundation::log::basic_diagnostic_logger logger(
        "services::container::QfileReader");
    return logger;
}
// The channel exists from load on, as the other channels do.
[[maybe_unused]] const foundation::log::basic_diagnostic_logger& kLoggerAtLoad = readerLogger();

constexpr int kWarningSeverity = 8;

bool warnIfNotUtf8() {
    // Read once: being set at all turns the warning on, even with an empty value, and later
    // changes to the environment have no effect.
    static const bool on = std::getenv("KQ_WARN_IF_NOT_UTF8") != nullptr;
    return on;
}

// True the first time a name is seen (one locked step, so two threads
// reading one file give one warning).
bool firstWarningFor(const std::u16string& name) {
    static std::mutex lock;
    static std::forward_list<std::u16string> warned;
    std::lock_guard guard(lock);
    if (std::find(warned.begin(), warned.end(), name) != warned.end()) {
        return false;
    }
    warned.push_front(name);
    return true;
}

void warnNotUtf8(const std::u16string& name) {
    const ORVANE::services::fileNotUTF8 message(name);
    // The language warning needs a machine active on this thread; the log below gets the message
    // with or without one.
    if (services::common::hasMachine()) {
        const std::string text =
            fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(message));
        oxWarningMsgId("ORVANE:fileio:fileNotUTF8", text.c_str());
    }
    if (readerLogger().is_enabled(kWarningSeverity)) {
        readerLogger().write(kWarningSeverity,
                             fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(message)));
    }
}

const fl::i18n::codecvt_string_to_ustring& converterFor(const std::string& charset) {
    // Each thread has its own converters, so no lock is needed and no two threads share one. The
    // returned reference stays valid until the thread ends.
    thread_local std::map<std::string, std::unique_ptr<fl::i18n::codecvt_string_to_ustring>> table;
    auto& slot = table[charset];
    // If the constructor throws for a character set, the slot stays null and the next call tries
    // again.
    if (!slot) {
        slot = std::make_unique<fl::i18n::codecvt_string_to_ustring>(charset, false);
    }
    return *slot;
}

}  // namespace

std::u16string decodePlainText(const char* bytes, std::size_t count, const std::u16string& name,
                               std::ostream& diagnostics) {
    // Bytes no guess fits are not UTF-8 (whose guess the detector never
    // misses), so they are taken as ISO-8859-1, where every byte is a
    // character.
    std::string charset = fl::i18n::detect_charset(bytes, count, diagnostics, u"ISO-8859-1");
    // firstWarningFor must come last because it records the name: tested earlier, it would use up
    // the one warning on a read that gives none.
    if (warnIfNotUtf8() && charset != "UTF-8" && firstWarningFor(name)) {
        warnNotUtf8(name);
    }
    std::u16string text;
    try {
        text = fl::i18n::converter::convert(converterFor(charset), std::string_view(bytes, count));
    } catch (const fl::i18n::conversion_error& e) {
        // Trying ISO-8859-1 again would repeat the same failure, and bytes detected as UTF-8 are
        // not reinterpreted under another character set.
        if (charset == "UTF-8" || charset == "ISO-8859-1") {
            throw;
        }
        // A guess the bytes do not fit (short 8-bit texts are guessed at):
        // ISO-8859-1 takes every byte as a character.
        diagnostics << "charset detection: the bytes are not " << charset
                    << ", read as ISO-8859-1\n";
        // The name is updated along with the text, so that the Shift_JIS step below skips text
        // that was read as ISO-8859-1 after a failed Shift_JIS guess.
        charset = "ISO-8859-1";
        text = fl::i18n::converter::convert(converterFor(charset), std::string_view(bytes, count));
    }
    // Tested after conversion, where the mark is one character whatever its bytes were: EF BB BF
    // in UTF-8 becomes a single U+FEFF. A second mark would stay in the text.
    if (!text.empty() && text.front() == u'\uFEFF') {
        text.erase(0, 1);
    }
    if (charset == "Shift_JIS") {
        std::replace(text.begin(), text.end(), u'\u001C', u'\u001A');
    }
    return text;
}

}  // namespace services::container

PlaintextQfileReader::PlaintextQfileReader() : fDiagnostics(nullptr) {}
// Keeps just the address, so the stream must outlive the reader. With the default constructor the
// pointer is null and OVOut() is asked for at each use.
PlaintextQfileReader::PlaintextQfileReader(std::ostream& diagnostics)
    : fDiagnostics(&diagnostics) {}
PlaintextQfileReader::~PlaintextQfileReader() = default;

std::ostream& PlaintextQfileReader::getDiagnosticLogStream() const {
    return fDiagnostics ? *fDiagnostics : services::io::OVStream::OVOut();
}

std::u16string PlaintextQfileReader::read_codefile_impl(const std::u16string& path,
                                                        ioErrorMessage* error) {
    std::size_t size = 0;
    std::unique_ptr<unsigned char[]> buffer(
        services::getFileBuffer(&size, utGetMemoryContext(), path, error));
    // Null is the sign of failure, with the reason in error; an empty file has a buffer and
    // decodes to an empty text.
    if (!buffer) {
        return {};
    }
    return services::container::decodePlainText(reinterpret_cast<const char*>(buffer.get()), size,
                                                path, getDiagnosticLogStream());
}

std::u16string PlaintextQfileReader::read_codefile_vfs_impl(
    const foundation::storage::vfs::AbsoluteIRI& iri, ioErrorMessage* error) {
    const std::string bytes = services::read_q_or_p(iri, error);
    // Unlike the path method, this one needs a non-null error, because it reads the code back to
    // tell an empty file from a failure.
    if (*error != ioNoError) {
        return {};
    }
    return services::container::decodePlainText(bytes.data(), bytes.size(), iri.getName(),
                                                getDiagnosticLogStream());
}
