/*
 * Holds the default behaviour of the console proxy and the process-wide pointer to the installed
 * one. getProxy() returns the installed proxy, or a shared default object while there is none, so
 * callers need no null check. The free deleteCurrentLine() and flushRead() go to the hooks in
 * detail, and the global io and sv functions are fixed stubs that do nothing or return 0.
 */
#include <services/io/console/IOProxy.hpp>

#include <services/io/printutil/size_string.hpp>
#include <services/io/settings/display_settings.hpp>

#include <atomic>
#include <string>

#include <services/io/text/host_hooks.hpp>
#include <services/io/streams/uout.hpp>

#include "services/io/text/host_hooks_internal.hpp"

namespace services::io {

namespace {

class DummyProxy final : public IOProxy {
  public:
    DummyProxy() = default;
    ~DummyProxy() override = default;
};

// Never destroyed: callers may ask for it at any time until the end.
const IOProxy& dummyProxy() {
    static const IOProxy* proxy = new DummyProxy;
    return *proxy;
}

std::atomic<const IOProxy*> gInstalled{nullptr};

}  // namespace

IOProxy::~IOProxy() = default;

int IOProxy::read() const {
    return 0;
}

int IOProxy::flushRead() const {
    return 0;
}

void IOProxy::deleteCurrentLine() const {
    const std::u16string erase =
        std::u16string(37, u'\b') + std::u16string(8, u' ') + std::u16string(8, u'\b');
    {
        // The block ends the stream object before ioFlush() runs, so anything its destructor
        // passes on is flushed too.
        services::io::uout out;
        out << erase;
    }
    ioFlush();
}

void IOProxy::setCmdWindowLength(int) const {}

int IOProxy::getCmdWindowLength() const {
    return 0;
}

char* IOProxy::getCmdWindowCommand(char*, int) const {
    return nullptr;
}

int IOProxy::getCommandFontSJISFlag() const {
    return 0;
}

void IOProxy::timedBufferFlush() const {}

const IOProxy* IOProxy::getProxy() {
    // Acquire pairs with the release in setProxy(), so a thread that sees the pointer also sees
    // the finished object behind it.
    const IOProxy* proxy = gInstalled.load(std::memory_order_acquire);
    return proxy ? proxy : &dummyProxy();
}

void IOProxy::setProxy(const IOProxy* const proxy) {
    const IOProxy* expected = nullptr;
    // The exchange succeeds only while the slot is null, so the first proxy stays and a later call
    // changes nothing and reports nothing. The pointer is stored without ownership, so the proxy
    // must outlive its users.
    gInstalled.compare_exchange_strong(expected, proxy, std::memory_order_acq_rel);
}

void deleteCurrentLine() {
    detail::deleteLineHook();
}

int flushRead() {
    return detail::flushReadHook();
}

}  // namespace services::io

void ioBackspace(int) {}

int ioGetCharNoEcho(bool, bool) {
    return 0;
}

int ioGetLineProtocol() {
    return 0;
}

int ioIsKeyboard() {
    return 0;
}

void ioResetLineProtocol(bool) {}

void ioSetupLineProtocol() {}

void svClearAlpha() {}

void svHomeCursor() {}

void svInitTTY() {}

namespace services::io::legacy {

std::u16string ioSizeString(const oxArray* array) {
    return ::ioSizeString(array, GetPrtfmt());
}

}  // namespace services::io::legacy
