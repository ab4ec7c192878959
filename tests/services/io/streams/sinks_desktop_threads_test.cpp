// The desktop-redirecting sink switched while a call on another thread is
// under way.

#include <gtest/gtest.h>

#include <future>

#include <boost/make_shared.hpp>

#include <services/io/streams/DesktopRedirectingSink.hpp>

#include "services/io/streams/sinks_support.hpp"

namespace {

using ovm::sinks::DesktopRedirectingSink;
using sinks_test::RecordingSink;

// A target whose isDirty waits until released, to hold a call open.
class BlockingSink : public RecordingSink {
  public:
    using RecordingSink::RecordingSink;
    static boost::shared_ptr<BlockingSink> make() {
        return boost::make_shared<BlockingSink>(
            boost::make_shared<sinks_test::LoggingBuffer>("b", nullptr), "b", nullptr);
    }
    bool isDirty() const override {
        entered.set_value();
        release.get_future().wait();
        return true;
    }
    mutable std::promise<void> entered;
    mutable std::promise<void> release;
};

}  // namespace

TEST(DesktopRedirectingSink, CallUnderWayCompletesOnTheOldTarget) {
    auto blocking = BlockingSink::make();
    BlockingSink* old = blocking.get();
    DesktopRedirectingSink sink(RecordingSink::make("nd"));
    sink.setDesktopSink(blocking);
    blocking.reset();

    auto entered = old->entered.get_future();
    std::future<bool> call = std::async(std::launch::async, [&] { return sink.isDirty(); });
    entered.wait();
    auto next = RecordingSink::make("next");
    sink.setDesktopSink(next);  // the lock is not held while the call runs
    EXPECT_EQ(sink.getCurrentSink(), next);
    EXPECT_FALSE(sink.isDirty());  // new calls reach the new target
    old->release.set_value();
    EXPECT_TRUE(call.get());  // the call under way answered from the old one
}
