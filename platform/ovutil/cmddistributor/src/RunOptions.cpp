/*
 * Builds a sink over a caller's buffer whose display answers come from recorded traits. createSink
 * makes a TraitsSink, and ForwardingSink routes each display question to its answer override.
 */
#include <ovutil/cmddistributor/RunOptions.hpp>

#include <boost/make_shared.hpp>

#include <ovutil/io/ForwardingSink.hpp>

namespace cmddistributor {

namespace {

// A sink over a given buffer that answers as recorded.
class TraitsSink final : public ovutil::io::ForwardingSink<ovutil::io::OVSink> {
  public:
    TraitsSink(const UnicodeBufferPtr& buffer, const ovutil::io::SinkTraits& traits)
        : ForwardingSink(buffer), fTraits(traits) {}

  private:
    bool answer(ovutil::io::SinkQuestion question) const override {
        return fTraits.answer(question);
    }

    // A copy, so the answers do not depend on the lifetime of the caller's traits.
    ovutil::io::SinkTraits fTraits;
};

}  // namespace

boost::shared_ptr<ovutil::io::OVSink> RunOptions::createSink(
    boost::shared_ptr<std::basic_streambuf<char16_t>> buffer, ovutil::io::SinkTraits traits) {
    return boost::make_shared<TraitsSink>(buffer, traits);
}

}  // namespace cmddistributor
