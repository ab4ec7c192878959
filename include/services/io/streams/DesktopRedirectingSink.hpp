#pragma once

#include <mutex>
#include <vector>

#include <boost/shared_ptr.hpp>

#include <ovutil/io/ForwardingSink.hpp>
#include <ovutil/prompt/InputRequester.hpp>
#include <services/export.hpp>
#include <services/io/streams/CmdWinSink.hpp>

namespace ovm::sinks {

// A command-window sink in front of two others: a desktop sink, while one is
// set, else the no-desktop sink given at construction. Every operation goes to
// the current target, called outside the lock, so the target may be switched
// on one thread while others write. Its own buffers are never written; the
// buffer operations of the sink base act on those idle buffers only.
//
// The buffer handles handed out belong to a target. A desktop sink that is
// replaced or dropped is kept alive for this sink's life, so a handle taken
// from it never dangles while another thread switches.
class SERVICES_API DesktopRedirectingSink : public ovutil::io::ForwardingSink<CmdWinSink> {
  public:
    explicit DesktopRedirectingSink(boost::shared_ptr<CmdWinSink> noDesktop);
    ~DesktopRedirectingSink() override;

    void activate() override;
    void deactivate() override;
    bool isDirty() const override;
    void setDirty(bool dirty) override;
    const NarrowBufferPtr& getOutStreamBuffer() const override;
    const UnicodeBufferPtr& getUnicodeOutStreamBuffer() const override;
    void ctrlCProcessed() override;
    void doClc() override;
    void doHome() override;
    void inputRequested() override;
    void keyStrokeRequested(const ovutil::prompt::InputRequester& requester) const override;

    // Makes `desktop` the target (an empty one: the no-desktop sink again).
    void setDesktopSink(boost::shared_ptr<CmdWinSink> desktop);
    // Drops the desktop sink, then flushes the no-desktop sink (UTF-16
    // buffer, then narrow buffer).
    void revertToNoDesktop();
    // Drops the desktop sink without flushing (a test aid of the interface).
    void testOnlyRevertWithoutFlush();
    // The current target.
    boost::shared_ptr<CmdWinSink> getCurrentSink() const;

  protected:
    bool isInputRequestNecessary() override;  // false
    void requestInput() override;             // nothing

  private:
    // The current target's answer.
    bool answer(ovutil::io::SinkQuestion question) const override;
    boost::shared_ptr<CmdWinSink> target() const;
    // Keeps a desktop sink that stops being the target (under the lock).
    void retire(boost::shared_ptr<CmdWinSink> sink);

    boost::shared_ptr<CmdWinSink> nodesktop_;
    boost::shared_ptr<CmdWinSink> fDesktop;
    mutable std::mutex fMutex;
    std::vector<boost::shared_ptr<CmdWinSink>> fRetired;
};

}  // namespace ovm::sinks
