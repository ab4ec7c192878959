#pragma once

#include <boost/shared_ptr.hpp>

#include <ovutil/io/OVSink.hpp>
#include <platform/api.hpp>

namespace ovutil::io {

// The answers of a sink to the display questions, recorded once: a sink made
// from these traits formats its text as the recorded sink would. An empty
// sink pointer records false for every question.
class KQ_PLATFORM_API SinkTraits {
  public:
    explicit SinkTraits(const boost::shared_ptr<OVSink>& sink);
    SinkTraits(const SinkTraits& other);
    SinkTraits& operator=(const SinkTraits& other);

    bool supportsMore() const { return fSupportsMore; }
    bool supportsHotlinks() const { return fSupportsHotlinks; }
    bool needsFormattingForDisplay() const { return fNeedsFormattingForDisplay; }
    bool useDiary() const { return fUseDiary; }
    bool useEcho() const { return fUseEcho; }
    bool useLogging() const { return fUseLogging; }

  private:
    bool fSupportsMore = false;
    bool fSupportsHotlinks = false;
    bool fNeedsFormattingForDisplay = false;
    bool fUseDiary = false;
    bool fUseEcho = false;
    bool fUseLogging = false;
};

}  // namespace ovutil::io
