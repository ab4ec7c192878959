#include <services/io/diary/diary.hpp>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream_buffer.hpp>
#include <boost/make_shared.hpp>

#include <fl/filesystem/operations.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/core/io/uostream.hpp>
#include <foundation/core/io/ustreambuf_adaptor.hpp>
#include <ovutil/io/RecordStreams.hpp>
#include <ox/canned_errors.hpp>
#include <ox/errors.hpp>
#include <search_path/PathManagement.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/text/host_hooks.hpp>
#include <services/state/ShutdownRegistryImpl.hpp>
#include <stringarray/StringArray.hpp>

#include "services/common/per_machine.hpp"
#include "services/common/text_argument.hpp"
#include "services/filesystem/file_errors_internal.hpp"
#include "services/common/argument_counts.hpp"

namespace {

using services::filesystem::kMaxFileName;

// The byte end of the diary's stream: the file's descriptor, written through
// only while the diary holds the file open. Whoever still holds the stream
// after the close (a copy in flight, a stale reference) writes into nothing,
// so no byte can reach a file that later gets the same descriptor.
class DiaryDevice {
  public:
    using char_type = char;
    using category = boost::iostreams::sink_tag;

    DiaryDevice(int descriptor, std::shared_ptr<std::atomic<bool>> open)
        : fSink(descriptor, boost::iostreams::never_close_handle), fOpen(std::move(open)) {}

    std::streamsize write(const char* s, std::streamsize n) {
        if (!fOpen->load(std::memory_order_acquire)) {
            return n;
        }
        return fSink.write(s, n);
    }

  private:
    boost::iostreams::file_descriptor_sink fSink;
    std::shared_ptr<std::atomic<bool>> fOpen;
};

using DiaryBuffer = boost::iostreams::stream_buffer<DiaryDevice>;

void registerCloseDiary();

// The diary of one machine. It is on exactly while `file` is open.
struct DiaryStatus {
    std::FILE* file = nullptr;
    boost::shared_ptr<foundation::core::io::uostream> stream;
    std::shared_ptr<std::atomic<bool>> open;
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
        open->store(false, std::memory_order_release);
        stream.reset();
        std::fclose(file);
    }
    DiaryStatus(const DiaryStatus&) = delete;
    DiaryStatus& operator=(const DiaryStatus&) = delete;
};

DiaryStatus& diary() {
    return services::common::perMachine<DiaryStatus>();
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
        auto open = std::make_shared<std::atomic<bool>>(true);
        auto bytes = boost::make_shared<DiaryBuffer>(DiaryDevice(descriptor, open));
        auto stream = boost::make_shared<foundation::core::io::uostream>(
            foundation::core::io::make_ustreambuf_adaptor(bytes, "UTF-8"));
        d.file = file;
        d.open = std::move(open);
        d.stream = std::move(stream);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    ovutil::io::SetDiaryStreamPtr(d.stream);
}

// Everything written so far reaches the file before it closes, and nothing
// written afterwards does: the streams are flushed, the copier is cut off,
// the diary's own stream is flushed and released, then the file closes.
void closeDiary(DiaryStatus& d) {
    ioFlush();
    ovutil::io::SetDiaryStreamPtr({});
    try {
        d.stream->flush();
    } catch (...) {
    }
    d.open->store(false, std::memory_order_release);
    d.stream.reset();
    d.open.reset();
    std::FILE* file = d.file;
    d.file = nullptr;
    std::fclose(file);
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
}
