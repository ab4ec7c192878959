#pragma once

#include <ovutil/io/OVSink.hpp>
#include <ovutil/io/SinkTraits.hpp>
#include <platform/api.hpp>

namespace ovutil::io {

// A sink (over Base, an OVSink) whose six display answers come from
// elsewhere: the sink it forwards to, or recorded traits. Each question goes
// to `answer`.
template <class Base>
class KQ_PLATFORM_API ForwardingSink : public Base {
  public:
    using Base::Base;

    bool supportsMore() const override { return answer(SinkQuestion::supportsMore); }
    bool supportsHotlinks() const override { return answer(SinkQuestion::supportsHotlinks); }
    bool needsFormattingForDisplay() const override {
        return answer(SinkQuestion::needsFormattingForDisplay);
    }
    bool useDiary() const override { return answer(SinkQuestion::useDiary); }
    bool useEcho() const override { return answer(SinkQuestion::useEcho); }
    bool useLogging() const override { return answer(SinkQuestion::useLogging); }

  protected:
    virtual bool answer(SinkQuestion question) const = 0;
};

}  // namespace ovutil::io
