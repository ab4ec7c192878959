#include <ovutil/io/SinkTraits.hpp>

namespace ovutil::io {

SinkTraits::SinkTraits(const boost::shared_ptr<OVSink>& sink) {
    if (sink) {
        fSupportsMore = sink->supportsMore();
        fSupportsHotlinks = sink->supportsHotlinks();
        fNeedsFormattingForDisplay = sink->needsFormattingForDisplay();
        fUseDiary = sink->useDiary();
        fUseEcho = sink->useEcho();
        fUseLogging = sink->useLogging();
    }
}

SinkTraits::SinkTraits(const SinkTraits& other) = default;
SinkTraits& SinkTraits::operator=(const SinkTraits& other) = default;

}  // namespace ovutil::io
