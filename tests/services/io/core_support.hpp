#pragma once

// Shared by the stream and sink tests: an interpreter thread with its own
// virtual machine, recording buffers and sinks, and access to the proxy's
// active sinks.

#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <foundation/core/io/uostream.hpp>
#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>
#include <services/io/CmdWinSink.hpp>
#include <ut/ut.hpp>

#include "support/vm.hpp"

namespace ovutil::io {
// Opens the proxy's active-sink slots to the tests.
struct ActiveCmdWinSinkProxyTestPeer {
    static void set(StreamTypeEnum kind, const boost::shared_ptr<OVSink>& sink) {
        ActiveCmdWinSinkProxy::setCmdWinSink(kind, sink);
    }
    static boost::shared_ptr<OVSink> get(StreamTypeEnum kind) {
        return ActiveCmdWinSinkProxy::getCmdWinSink(kind);
    }
};
}  // namespace ovutil::io

namespace core_test {

using Log = std::vector<std::string>;

// Runs `body` on a new thread registered as the interpreter, with a fresh
// virtual machine active there (destroyed before the thread ends); failures
// and exceptions of `body` reach the test.
inline void onInterpreter(const std::function<void()>& body) {
    std::exception_ptr error;
    std::thread thread([&] {
        utSetSignalThread();
        try {
            testsupport::ActiveVm vm;
            body();
        } catch (...) {
            error = std::current_exception();
        }
        utClearSignalThread();
    });
    thread.join();
    if (error) {
        std::rethrow_exception(error);
    }
}

// A UTF-16 buffer that keeps what it is given and counts its flushes.
class RecordingBuffer : public std::basic_streambuf<char16_t> {
  public:
    std::u16string text;
    int syncs = 0;

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            text += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        ++syncs;
        return 0;
    }
};

// A command-window sink over a recording buffer that notes its
// notifications, under its name, in a shared log; its answers are settable.
class SpySink : public CmdWinSink {
  public:
    SpySink(std::string name, Log* log, boost::shared_ptr<RecordingBuffer> buffer)
        : CmdWinSink(buffer), buffer(std::move(buffer)), fName(std::move(name)), fLog(log) {}

    static boost::shared_ptr<SpySink> make(std::string name, Log* log = nullptr) {
        return boost::make_shared<SpySink>(std::move(name), log,
                                           boost::make_shared<RecordingBuffer>());
    }

    void activate() override { note("activate"); }
    void deactivate() override { note("deactivate"); }
    bool useEcho() const override { return echo; }
    bool supportsHotlinks() const override { return hotlinks; }

    const std::u16string& text() const { return buffer->text; }

    boost::shared_ptr<RecordingBuffer> buffer;
    bool echo = true;
    bool hotlinks = false;
    bool inputNecessary = false;
    int inputRequests = 0;

  protected:
    bool isInputRequestNecessary() override { return inputNecessary; }
    void requestInput() override { ++inputRequests; }

  private:
    void note(const char* what) {
        if (fLog) {
            fLog->push_back(fName + ":" + what);
        }
    }
    std::string fName;
    Log* fLog;
};

using Peer = ovutil::io::ActiveCmdWinSinkProxyTestPeer;

// Makes `out` and `err` the calling machine's active sinks.
inline void setActiveSinks(const boost::shared_ptr<ovutil::io::OVSink>& out,
                           const boost::shared_ptr<ovutil::io::OVSink>& err) {
    Peer::set(ovutil::io::OUTPUT_STREAM, out);
    Peer::set(ovutil::io::ERROR_STREAM, err);
}

}  // namespace core_test
