#pragma once

#include <boost/shared_ptr.hpp>

#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>

namespace ovutil::io {

// Opens the proxy's active-sink slots (the calling thread's machine's) to the
// tests; the proxy names this type its friend.
struct ActiveCmdWinSinkProxyTestPeer {
    static void set(StreamTypeEnum kind, const boost::shared_ptr<OVSink>& sink) {
        ActiveCmdWinSinkProxy::setCmdWinSink(kind, sink);
    }
    static boost::shared_ptr<OVSink> get(StreamTypeEnum kind) {
        return ActiveCmdWinSinkProxy::getCmdWinSink(kind);
    }
};

}  // namespace ovutil::io
