#pragma once

#include <boost/shared_ptr.hpp>

#include <ovutil/io/ForwardingSink.hpp>
#include <ovutil/io/OVSink.hpp>
#include <platform/api.hpp>

namespace services::io {
class CmdWinSinkHandle;
}

namespace ovutil::io {

// Reserved for a caller-supplied place of the active sinks; callers pass an
// empty one.
class CmdWinSinkHolder;

// The stand-in for the active command-window sink of one kind. Everything
// written into a proxy's buffers, and every question and notification put to
// it, reaches the sink that `setCmdWinSink` last made active for its kind, at
// the moment of the call: a proxy stays valid while the active sink changes.
//
// The active sinks belong to the language virtual machine whose context is
// active on the calling thread (one pair per machine); threads without a
// machine share one process-wide pair.
//
// While no sink of its kind is active, a proxy behaves as a plain console: its
// text goes to the process's standard output (output kind) or standard error
// (error kind) as UTF-8; it needs formatting for display and takes part in the
// diary and the log, but supports neither paging nor hyperlinks and wants no
// echo; its dirty flag is its own.
class KQ_PLATFORM_API ActiveCmdWinSinkProxy final : public ForwardingSink<OVSink> {
  public:
    // The proxy of that kind (one per kind and process); the holder is not
    // used. A kind other than 0 or 1 raises std::invalid_argument.
    static boost::shared_ptr<ActiveCmdWinSinkProxy> getInstance(
        StreamTypeEnum kind, const boost::shared_ptr<CmdWinSinkHolder>& holder);

    StreamTypeEnum getStreamType() const { return fKind; }

    void activate() override;
    void deactivate() override;
    bool isDirty() const override;
    void setDirty(bool dirty) override;
    ~ActiveCmdWinSinkProxy() override;
    // The proxy's own forwarding buffers (never the active sink's), so a
    // stream installed on them follows the active sink as it changes.
    const NarrowBufferPtr& getOutStreamBuffer() const override;
    const UnicodeBufferPtr& getUnicodeOutStreamBuffer() const override;

    // Constructed through getInstance only (public for boost::make_shared).
    explicit ActiveCmdWinSinkProxy(StreamTypeEnum kind);

  private:
    bool answer(SinkQuestion question) const override;

    friend class services::io::CmdWinSinkHandle;
    friend struct ActiveCmdWinSinkProxyTestPeer;  // tests of this layer

    // Makes `sink` (none when empty) the active sink of the kind for the
    // calling thread's virtual machine.
    static void setCmdWinSink(StreamTypeEnum kind, const boost::shared_ptr<OVSink>& sink);
    // The active sink of the kind, or an empty pointer.
    static boost::shared_ptr<OVSink> getCmdWinSink(StreamTypeEnum kind);

    StreamTypeEnum fKind;
    NarrowBufferPtr fForwardNarrow;
    UnicodeBufferPtr fForwardUnicode;
};

}  // namespace ovutil::io
