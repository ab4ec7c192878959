#include <ovutil/cmddistributor/RunOptions.hpp>

#include <boost/make_shared.hpp>

namespace cmddistributor {

namespace {

// A sink over a given buffer that answers as recorded.
class TraitsSink final : public ovutil::io::OVSink {
  public:
    TraitsSink(const UnicodeBufferPtr& buffer, const ovutil::io::SinkTraits& traits)
        : OVSink(buffer), fTraits(traits) {}

    bool supportsMore() const override { return fTraits.supportsMore(); }
    bool supportsHotlinks() const override { return fTraits.supportsHotlinks(); }
    bool needsFormattingForDisplay() const override { return fTraits.needsFormattingForDisplay(); }
    bool useDiary() const override { return fTraits.useDiary(); }
    bool useEcho() const override { return fTraits.useEcho(); }
    bool useLogging() const override { return fTraits.useLogging(); }

  private:
    ovutil::io::SinkTraits fTraits;
};

}  // namespace

boost::shared_ptr<ovutil::io::OVSink> RunOptions::createSink(
    boost::shared_ptr<std::basic_streambuf<char16_t>> buffer, ovutil::io::SinkTraits traits) {
    return boost::make_shared<TraitsSink>(buffer, traits);
}

}  // namespace cmddistributor
