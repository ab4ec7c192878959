#pragma once

// Shared by the stream and sink tests: recording buffers and sinks, and
// access to the proxy's active sinks.

#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <foundation/core/io/uostream.hpp>
#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>
#include <services/io/streams/CmdWinSink.hpp>

#include "support/interpreter.hpp"
#include "support/recording_buffer.hpp"
#include "support/sink_proxy_peer.hpp"
#include "support/vm.hpp"

namespace core_test {

using Log = std::vector<std::string>;

using testsupport::onInterpreter;
using testsupport::RecordingBuffer;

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
