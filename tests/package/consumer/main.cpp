// Registers a switch, reads it back and writes through the UTF-16 stream.
#include <services/feature_control.hpp>
#include <services/io/streams/uout.hpp>

int main() {
    svRegisterFeature("PackageConsumerSwitch", 7, nullptr, nullptr);
    services::io::uout() << u"switch " << svIsFeatureEnabled("PackageConsumerSwitch") << u"\n";
    return 0;
}
