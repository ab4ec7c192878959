#pragma once

#include <memory>
#include <utility>

#include <boost/shared_ptr.hpp>

#include <ovutil/prompt/InputRequester.hpp>
#include <services/export.hpp>
#include <services/io/streams/CmdWinSink.hpp>

// Declared only: a caller of the handle compiles no event manager.
namespace foundation::msg_svc::eventmgr {
class ScopedConnection;
}
namespace ovutil::io {
class CLCEvent;
class HomeEvent;
}  // namespace ovutil::io
namespace ovutil::utils {
class InputRequestEvent;
}

// Where a virtual machine's command-window text goes: one sink for output and
// one for errors (either may be empty).
class SERVICES_API CmdWinSinkFactory {
  public:
    virtual ~CmdWinSinkFactory();
    // The error sink when `isError`, else the output sink.
    virtual boost::shared_ptr<CmdWinSink> getCmdWinSink(bool isError) const = 0;
};

namespace services::io {

// A factory of a fixed pair of sinks.
class SERVICES_API CmdWinSinkFactoryAdapter final : public CmdWinSinkFactory {
  public:
    CmdWinSinkFactoryAdapter(boost::shared_ptr<CmdWinSink> output,
                             boost::shared_ptr<CmdWinSink> error);
    ~CmdWinSinkFactoryAdapter() override;
    boost::shared_ptr<CmdWinSink> getCmdWinSink(bool isError) const override;

  private:
    boost::shared_ptr<CmdWinSink> fOutput;
    boost::shared_ptr<CmdWinSink> fError;
};

// The host's choice of sinks, per virtual machine: the current factory and the
// one it replaced. The current factory's sinks are the active command-window
// sinks at the bottom of the machine's streams. All operations act on the
// virtual machine active on the calling thread; a bool that selects a sink
// means the error sink when true.
class SERVICES_API CmdWinSinkHandle {
  public:
    CmdWinSinkHandle() = default;
    CmdWinSinkHandle(const CmdWinSinkHandle&) = default;
    CmdWinSinkHandle& operator=(const CmdWinSinkHandle&) { return *this; }
    CmdWinSinkHandle& operator=(CmdWinSinkHandle&&) noexcept { return *this; }

    // Makes `factory` (may be empty: no active sinks) current and installs its
    // sinks; the replaced factory becomes the previous one. The first call of
    // the process subscribes to the clear-screen, cursor-home and
    // input-request events.
    static void setFactory(std::shared_ptr<CmdWinSinkFactory> factory);
    // The same with a factory of these two sinks.
    static void setFactory(const boost::shared_ptr<CmdWinSink>& output,
                           const boost::shared_ptr<CmdWinSink>& error);
    // Makes the previous factory current again (one level only: the previous
    // is then empty) and installs it. A machine that never had setFactory:
    // foundation::usm::DoesNotExistTypeError.
    static void restorePreviousFactory();

    // The active sink of that kind as a command-window sink (a plain platform
    // sink comes wrapped in a new NoInputSinkAdapter); empty when none.
    static boost::shared_ptr<CmdWinSink> getInstanceAsCmdWin(bool isError);

    // The dirty flag of the output proxy.
    static bool isDirty();
    static void setDirty(bool dirty);

    // Notifications for the active output sink; nothing without one.
    static void ctrlCProcessed();
    static void keyStrokeRequested(const ovutil::prompt::InputRequester& requester);
    static void handleClc(const ovutil::io::CLCEvent& event);
    static void handleHome(const ovutil::io::HomeEvent& event);

    // Subscribes to the three events on the local event manager.
    static void subscribeToEvtMgr();

    static foundation::msg_svc::eventmgr::ScopedConnection connection_;
    static foundation::msg_svc::eventmgr::ScopedConnection CLCConnection_;
    static foundation::msg_svc::eventmgr::ScopedConnection homeConnection_;

  private:
    using FactoryPair =
        std::pair<std::shared_ptr<CmdWinSinkFactory>, std::shared_ptr<CmdWinSinkFactory>>;

    static void setCurrentSink(const FactoryPair& pair);
    static void inputRequestedEventHappened(const ovutil::utils::InputRequestEvent& event);
};

}  // namespace services::io

// Points a command-window sink back at its initial buffers for the guard's
// life; nothing with an empty sink.
class SERVICES_API CmdWinSinkUseInitialBuffer : public CmdWinSinkBufferGuard {
  public:
    explicit CmdWinSinkUseInitialBuffer(const boost::shared_ptr<CmdWinSink>& sink);
    ~CmdWinSinkUseInitialBuffer() override;
};
