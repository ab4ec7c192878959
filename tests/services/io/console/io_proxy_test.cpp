// The console proxy, the host-hook forwarders and the legacy console calls.

#include <services/io/console/IOProxy.hpp>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <services/io/text/host_hooks.hpp>
#include <services/io/printutil/printutil.hpp>
#include <ox/matrix.hpp>

#include "support/vm.hpp"

namespace {

using services::io::IOProxy;

// Checks the installed console proxy, the free functions that forward to a table of host hooks,
// and old console calls that answer zero or do nothing. A proxy, once installed, stays for the
// whole process, so the tests of the default proxy must run before the one that installs its own.
TEST(IOProxy, DefaultAnswersZeroAndNull) {
    const IOProxy* proxy = IOProxy::getProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->read(), 0);
    EXPECT_EQ(proxy->flushRead(), 0);
    EXPECT_EQ(proxy->getCmdWindowLength(), 0);
    EXPECT_EQ(proxy->getCommandFontSJISFlag(), 0);
    char buffer[4] = "abc";
    EXPECT_EQ(proxy->getCmdWindowCommand(buffer, 4), nullptr);
    EXPECT_STREQ(buffer, "abc");
    proxy->setCmdWindowLength(5);
    proxy->timedBufferFlush();
    EXPECT_EQ(IOProxy::getProxy(), proxy);
}

TEST(IOProxy, DefaultDeleteCurrentLineErasesTheLine) {
    testsupport::ActiveVm vm;
    auto sink = boost::make_shared<services::io::OVStringSink>();
    services::io::OVStream::OVOut().push(sink);
    IOProxy::getProxy()->deleteCurrentLine();
    services::io::OVStream::OVOut().pop();
    // Goes back 37 columns, blanks 8 and returns over them, so the cursor ends 37 columns left of
    // its start.
    EXPECT_EQ(sink->getUnicodeString(),
              std::u16string(37, u'\b') + u"        " + std::u16string(8, u'\b'));
}

class CountingProxy : public IOProxy {
  public:
    explicit CountingProxy(int answer) : fAnswer(answer) {}
    int read() const override { return fAnswer; }

  private:
    int fAnswer;
};

TEST(IOProxy, TheFirstInstallationWins) {
    // Static because the installed pointer stays in use after this test ends.
    static const CountingProxy first(1);
    static const CountingProxy second(2);
    // Installing null does not count as the first installation: the default still answers, and a
    // real proxy can follow.
    IOProxy::setProxy(nullptr);
    EXPECT_EQ(IOProxy::getProxy()->read(), 0);
    IOProxy::setProxy(&first);
    IOProxy::setProxy(&second);
    IOProxy::setProxy(nullptr);
    EXPECT_EQ(IOProxy::getProxy(), &first);
    EXPECT_EQ(IOProxy::getProxy()->read(), 1);
}

int gDeleted = 0;

TEST(IOProxy, ForwardersReachTheHostHooks) {
    // Without a hook the forwarder answers -1, unlike the default proxy, which answers 0.
    EXPECT_EQ(services::io::flushRead(), -1);
    services::io::deleteCurrentLine();  // no hook: nothing
    // Value-initialised, so hooks not set below are null. The lambdas capture nothing, as they
    // must to become plain function pointers; hence the global counter.
    _svIoCallbacks table{};
    table.flushRead = [] { return 7; };
    table.deleteCurrentLine = [] { ++gDeleted; };
    svSetIoCallbacks(&table);
    EXPECT_EQ(services::io::flushRead(), 7);
    services::io::deleteCurrentLine();
    EXPECT_EQ(gDeleted, 1);
}

TEST(IOProxy, LegacyConsoleCallsDoNothing) {
    ioBackspace(3);
    EXPECT_EQ(ioGetCharNoEcho(true, false), 0);
    EXPECT_EQ(ioGetLineProtocol(), 0);
    EXPECT_EQ(ioIsKeyboard(), 0);
    ioResetLineProtocol(true);
    ioSetupLineProtocol();
    svClearAlpha();
    svHomeCursor();
    svInitTTY();
}

}  // namespace

namespace {

TEST(IOProxy, LegacySizeStringIsTheSizeTextOfTheArray) {
    testsupport::ActiveVm vm;
    matrix::array_ptr a(oxCreateNumericMatrix(2, 3, oxDOUBLE_CLASS, oxREAL));
    const std::u16string expected = std::u16string(u"2") + ioGetTimesCharacter() + u"3";
    EXPECT_EQ(services::io::legacy::ioSizeString(a.get()), expected);
}

}  // namespace
