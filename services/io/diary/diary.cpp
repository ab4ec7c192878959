#include <services/io/diary/diary.hpp>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream_buffer.hpp>
#include <boost/make_shared.hpp>

#include <fl/filesystem/operations.hpp>
#include <fl/i18n/MessageCatalog.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/core/io/uostream.hpp>
#include <foundation/core/io/ustreambuf_adaptor.hpp>
#include <ovutil/io/RecordStreams.hpp>
#include <ox/canned_errors.hpp>
#include <ox/errors.hpp>
#include <ox/warnings.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <search_path/PathManagement.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/text/host_hooks.hpp>
#include <services/state/ShutdownRegistryImpl.hpp>
#include <stringarray/StringArray.hpp>

#include "services/common/per_machine.hpp"
#include "services/common/text_argument.hpp"
#include "services/filesystem/file_errors_internal.hpp"
#include "services/common/argument_counts.hpp"

namespace ORVANE::services {

// A write, flush or close of the diary file failed. Arguments: the file's
// name, the system's reason.
struct DiaryWriteFailed : resource_core::BaseMsgID {
    DiaryWriteFailed(std::u16string name, std::u16string reason)
        : BaseMsgID("ORVANE:services", "DiaryWriteFailed", {std::move(name), std::move(reason)}) {}
};

}  // namespace ORVANE::services

namespace {

using services::filesystem::kMaxFileName;

constexpr const char* kDiaryWriteFailedId = "ORVANE:fileio:diaryWriteFailed";

// What the diary's byte device shares with the diary: whether it may still
// write, and a failure not reported yet. A run of failures is one report; a
// write that succeeds ends the run, so a later failure is reported again.
struct DiaryHealth {
    std::atomic<bool> open{true};
    std::atomic<bool> failing{false};
    std::atomic<int> unreported{0};  // errno of the failure to report; 0 none

    void failed(int error) {
        if (!failing.exchange(true, std::memory_order_acq_rel)) {
            unreported.store(error != 0 ? error : EIO, std::memory_order_release);
        }
    }
    void succeeded() { failing.store(false, std::memory_order_release); }
};

// The byte end of the diary's stream: the file's descriptor, written through
// only while the diary holds the file open. Whoever still holds the stream
// after the close (a copy in flight, a stale reference) writes into nothing,
// so no byte can reach a file that later gets the same descriptor.
// It writes with write(2) itself: a short write (a disk filling up) is
// written on from where it stopped, which a sink that throws on a short
// write cannot tell. A failed write is noted for its report and its bytes
// are dropped: the stream stays good, so the text after the fault clears
// still reaches the file.
class DiaryDevice {
  public:
    using char_type = char;
    using category = boost::iostreams::sink_tag;

    DiaryDevice(int descriptor, std::shared_ptr<DiaryHealth> health)
        : fDescriptor(descriptor), fHealth(std::move(health)) {}

    std::streamsize write(const char* s, std::streamsize n) {
        if (!fHealth->open.load(std::memory_order_acquire)) {
            return n;
        }
        for (std::streamsize done = 0; done < n;) {
            const ssize_t wrote =
                ::write(fDescriptor, s + done, static_cast<std::size_t>(n - done));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                fHealth->failed(wrote < 0 ? errno : EIO);
                return n;
            }
            done += wrote;
        }
        fHealth->succeeded();
        return n;
    }

  private:
    int fDescriptor;  // owned by the record's FILE*
    std::shared_ptr<DiaryHealth> fHealth;
};

using DiaryBuffer = boost::iostreams::stream_buffer<DiaryDevice>;

void registerCloseDiary();
struct DiaryStatus;
std::string failureText(const DiaryStatus& d);

// The diary of one machine. It is on exactly while `file` is open.
struct DiaryStatus {
    std::FILE* file = nullptr;
    boost::shared_ptr<foundation::core::io::uostream> stream;
    std::shared_ptr<DiaryHealth> health;
    std::u16string fileName = u"diary";

    DiaryStatus() { registerCloseDiary(); }
    // A machine that ends with its diary on closes it: the stream's text goes
    // to the file, then the file closes. The platform's stream slot ends with
    // the machine too; the closed device keeps it from writing on.
    ~DiaryStatus() {
        if (!file) {
            return;
        }
        try {
            stream->flush();
        } catch (...) {
        }
        health->open.store(false, std::memory_order_release);
        stream.reset();
        if (std::fclose(file) != 0) {
            health->failed(errno);
        }
        // The machine's streams end with it: the process's error stream
        // takes the report.
        try {
            const std::string text = failureText(*this);
            if (!text.empty()) {
                std::cerr << text << std::endl;
            }
        } catch (...) {
        }
    }
    DiaryStatus(const DiaryStatus&) = delete;
    DiaryStatus& operator=(const DiaryStatus&) = delete;
};

DiaryStatus& diary() {
    return services::common::perMachine<DiaryStatus>();
}

// A name as the report shows it: control characters as escapes.
std::u16string shownName(const std::u16string& name) {
    std::u16string shown;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F) {
            static constexpr char16_t kHex[] = u"0123456789abcdef";
            shown += u"\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

// The report of the failure not yet reported ("ID: text"), taken from the
// record; empty when there is none.
std::string failureText(const DiaryStatus& d) {
    if (!d.health) {
        return {};
    }
    const int error = d.health->unreported.exchange(0, std::memory_order_acq_rel);
    if (error == 0) {
        return {};
    }
    const ORVANE::services::DiaryWriteFailed message(
        shownName(d.fileName), fl::i18n::to_ustring(std::system_category().message(error)));
    return std::string(kDiaryWriteFailedId) + ": " +
           fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(message));
}

// Reports a failed write on the error stream and as a warning. Called only
// where no diary write is in progress: a write of the report while one is
// would wait on itself.
void reportFailure(const DiaryStatus& d) {
    const std::string text = failureText(d);
    if (text.empty()) {
        return;
    }
    services::io::OVStream& err = services::io::OVStream::OVErr();
    err << text << std::endl;
    oxWarningMsgId(kDiaryWriteFailedId, text.c_str());
}

void openDiary(DiaryStatus& d) {
    ioFlush();
    std::FILE* file = fl::filesystem::fopen(d.fileName, "a");
    if (!file) {
        const int error = errno;
        bool folder = false;
        try {
            folder = fl::filesystem::status(d.fileName).is_directory();
        } catch (...) {
        }
        if (folder) {
            services::filesystem::throwFileError(ORVANE::services::PathIsADirectory(d.fileName),
                                                 "ORVANE:fileio:pathIsADirectory");
        }
        errno = error;
        throwFileOpenError(false, d.fileName);  // never quiet: it always throws
        return;
    }
    try {
        const int descriptor = fileno(file);
        ::lseek(descriptor, 0, SEEK_END);
        auto health = std::make_shared<DiaryHealth>();
        auto bytes = boost::make_shared<DiaryBuffer>(DiaryDevice(descriptor, health));
        auto stream = boost::make_shared<foundation::core::io::uostream>(
            foundation::core::io::make_ustreambuf_adaptor(bytes, "UTF-8"));
        d.file = file;
        d.health = std::move(health);
        d.stream = std::move(stream);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    ovutil::io::SetDiaryStreamPtr(d.stream);
}

// Everything written so far reaches the file before it closes, and nothing
// written afterwards does: the streams are flushed, the copier is cut off,
// the diary's own stream is flushed and released, then the file closes. A
// failure on the way is reported once the diary is off, so the report is not
// copied into it.
void closeDiary(DiaryStatus& d) {
    ioFlush();
    ovutil::io::SetDiaryStreamPtr({});
    try {
        d.stream->flush();
    } catch (...) {
    }
    d.health->open.store(false, std::memory_order_release);
    d.stream.reset();
    std::FILE* file = d.file;
    d.file = nullptr;
    if (std::fclose(file) != 0) {
        d.health->failed(errno);
    }
    reportFailure(d);
    d.health.reset();
}

// Tells the search-path service that the diary's folder may hold a new file.
void notifyFolder(const DiaryStatus& d) {
    const std::u16string path = fl::filesystem::absolute(d.fileName, u"");
    try {
        auto iri = Dunmarrow::PathManagement::GetIRIFromString(path);
        Dunmarrow::PathManagement::NotifyUpstreamPathEntriesOfPossibleSpecialSubfolderChanges(
            iri.getParent());
    } catch (...) {
        // The notice is a courtesy; the diary itself is done.
    }
}

void setFileName(DiaryStatus& d, const std::u16string& name) {
    if (name.size() > kMaxFileName) {
        throwFilenameTooLong("ORVANE:fileio:filenameTooLong", ORVANE::services::filenameTooLong());
    }
    d.fileName = name;
    if (d.file) {
        closeDiary(d);
        notifyFolder(d);
        openDiary(d);
    }
}

bool isWord(std::u16string_view arg, std::u16string_view word) {
    if (arg.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < arg.size(); ++i) {
        char16_t c = arg[i];
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

void diaryCommand(std::u16string_view arg) {
    DiaryStatus& d = diary();
    reportFailure(d);
    if (arg.empty()) {
        if (d.file) {
            closeDiary(d);
        } else {
            openDiary(d);
        }
    } else if (isWord(arg, u"off")) {
        if (d.file) {
            closeDiary(d);
        }
    } else if (isWord(arg, u"on")) {
        if (!d.file) {
            openDiary(d);
        }
    } else {
        setFileName(d, std::u16string(arg));
        if (!d.file) {
            openDiary(d);
        }
    }
    notifyFolder(d);
}

// Turns the diary of the machine current at pre-termination off.
class CloseDiary final : public ShutdownObject {
  public:
    CloseDiary() : ShutdownObject("CloseDiary") {}
    void preTerminate() const override {
        try {
            nmDiaryFcn(u"off");
        } catch (...) {
        }
    }
};

void registerCloseDiary() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto* participant = new CloseDiary;
        if (!ShutdownRegistry::TryRegisterObject(participant, false)) {
            delete participant;
        }
    });
}

}  // namespace

void nmDiaryFcn(const std::u16string& arg) {
    diaryCommand(arg);
}

void nmFullDiaryFcn(int nlhs, oxArray* /*plhs*/[], int nrhs, const oxArray* prhs[]) {
    services::common::checkArgumentCounts(nlhs, 0, nrhs, 0, 1);
    std::u16string_view text;
    if (nrhs == 1) {
        if (!Dunmarrow::String::isScalarText(prhs[0], false, false)) {
            oxErrMsg(16);
        }
        text = services::common::getTextArgumentView(prhs[0], false);
    }
    diaryCommand(text);
}

void nmSetDiaryFile(const std::u16string& name) {
    setFileName(diary(), name);
}

std::u16string nmGetDiaryFile() {
    return diary().fileName;
}

bool nmIsDiaryEnabled() {
    return diary().file != nullptr;
}

void nmDiaryPutUstr(const std::u16string& text) {
    DiaryStatus& d = diary();
    if (d.file && services::io::OVStream::OVOut().useDiary()) {
        d.stream->write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // Also what the command window's copies met since the last report.
    reportFailure(d);
}
