// Registers a switch, reads it back and writes through the UTF-16 stream,
// then calls the test aids of the interface through the installed headers.
#include <cstdio>

#include <boost/make_shared.hpp>

#include <services/feature_control.hpp>
#include <services/io/streams/DesktopRedirectingSink.hpp>
#include <services/io/streams/PutsFnSink.hpp>
#include <services/io/streams/uout.hpp>
#include <services/state/impersonation.hpp>
#include <services/state/release.hpp>

int main() {
    svRegisterFeature("PackageConsumerSwitch", 7, nullptr, nullptr);
    services::io::uout() << u"switch " << svIsFeatureEnabled("PackageConsumerSwitch") << u"\n";
    services::io::uout().flush();
    std::fflush(stdout);

    const bool read = _svReadVersionInfoTestHook();
    // Without a virtual machine there is no impersonation state.
    const bool empty = services::state::testonly::isImpersonation(nullptr);
    const auto noDesktop = boost::make_shared<services::io::PutsFnSink>();
    ovm::sinks::DesktopRedirectingSink sink(noDesktop);
    sink.setDesktopSink(boost::make_shared<services::io::PutsFnSink>());
    sink.testOnlyRevertWithoutFlush();
    const bool reverted = sink.getCurrentSink() == noDesktop;
    std::printf("hook %d impersonation %d reverted %d\n", read, empty, reverted);
    return 0;
}
