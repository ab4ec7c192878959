#include <services/io/log/services_log.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream_buffer.hpp>
#include <boost/make_shared.hpp>

#include <fl/filesystem/operations.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/core/io/uostream.hpp>
#include <foundation/core/io/ustreambuf_adaptor.hpp>
#include <ovutil/io/RecordStreams.hpp>

namespace {

using LogStreamPtr = boost::shared_ptr<std::basic_ostream<char16_t>>;

// The host's choice and the stream last installed (start-up and shutdown
// only, so no lock).
struct LogState {
    bool enabled = false;
    bool toFile = false;
    bool append = false;
    bool toError = false;
    std::u16string fileName;
    LogStreamPtr stream;
};

LogState& logState() {
    static LogState* state = new LogState;  // never destroyed: the copier may log at exit
    return *state;
}

void installLogStream(LogStreamPtr stream) {
    LogState& s = logState();
    if (stream && !stream->good()) {
        stream.reset();
    }
    if (s.stream) {
        s.stream->flush();
    }
    s.stream = std::move(stream);
    ovutil::io::SetLogStreamPtr(s.stream);
}

// The UTF-16 stream over a descriptor it owns from now on (closed with the
// last reference to the stream, which the copier gives up when replaced).
LogStreamPtr streamOver(int descriptor) {
    using Sink = boost::iostreams::file_descriptor_sink;
    auto bytes = boost::make_shared<boost::iostreams::stream_buffer<Sink>>(
        Sink(descriptor, boost::iostreams::close_handle));
    return boost::make_shared<foundation::core::io::uostream>(
        foundation::core::io::make_ustreambuf_adaptor(bytes, "UTF-8"));
}

}  // namespace

void svLogToFile(const std::u16string& name, bool append) {
    LogState& s = logState();
    s.fileName = name;
    s.enabled = true;
    s.toFile = true;
    s.append = append;
}

void svLogToError() {
    LogState& s = logState();
    s.enabled = true;
    s.toError = true;
}

bool svIsLoggingEnabled() {
    return logState().enabled;
}

int svOpenLog() {
    LogState& s = logState();
    if (!s.enabled) {
        return kSvLogNotEnabled;
    }
    int descriptor = -1;
    if (s.toFile) {
        bool exact = true;
        const std::string name = fl::i18n::ustring_to_path(s.fileName, &exact);
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (s.append ? O_APPEND : O_TRUNC);
        descriptor = exact ? ::open(name.c_str(), flags, 0666) : -1;
        if (descriptor < 0) {
            return kSvLogOpenFailed;
        }
    }
    if (s.toError) {
        if (descriptor < 0) {
            descriptor = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
            if (descriptor < 0) {
                return kSvLogOpenFailed;
            }
        } else if (::dup2(descriptor, STDERR_FILENO) < 0) {
            // From here on whatever the process writes to standard error
            // would have gone into the log; without that, nothing opens.
            ::close(descriptor);
            return kSvLogOpenFailed;
        }
    }
    installLogStream(streamOver(descriptor));
    return 0;
}

void svReleaseLog() {
    installLogStream({});
    LogState& s = logState();
    s.enabled = false;
    s.toFile = false;
    s.append = false;
    s.toError = false;
    s.fileName.clear();
}

std::string svGetLogFileName() {
    const LogState& s = logState();
    std::u16string text;
    if (s.enabled) {
        if (s.toError) {
            text += u"stderr";
        }
        if (s.append) {
            text += u">";
        }
        if (s.toFile) {
            text += u">" + s.fileName;
        }
    }
    return fl::filesystem::codecvt_ustring_to_narrow_string(true).convert(text);
}
