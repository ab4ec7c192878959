// Echo events: the event itself, and the per-machine subscriber that writes
// each line to the top output sink while that sink wants echo.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>

#include <foundation/core/io/uostream.hpp>
#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <foundation/usm/Detail.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>
#include <ovutil/io/OVSink.hpp>
#include <services/io/streams/EchoEvent.hpp>
#include <services/io/streams/OVStream.hpp>

#include "support/interpreter.hpp"

using services::io::EchoEvent;
using services::io::OVStream;
using testsupport::onInterpreter;

namespace {

namespace eventmgr = foundation::msg_svc::eventmgr;

// A sink that keeps what it receives and answers useEcho as told.
class RecordingSink : public ovutil::io::OVSink {
  public:
    // The constructor is private, so sinks come only from here, already held by a shared_ptr as
    // push needs them. The buffer is made first because the base class and the sink must share the
    // same one.
    static boost::shared_ptr<RecordingSink> make(bool echo) {
        auto buffer = boost::make_shared<std::basic_stringbuf<char16_t>>();
        return boost::shared_ptr<RecordingSink>(new RecordingSink(buffer, echo));
    }
    bool needsFormattingForDisplay() const override { return false; }
    bool useEcho() const override { return fEcho; }
    // Changes the answer without telling the stream, which lets a test separate what the sink says
    // now from what was noted at the last push or pop.
    void setEcho(bool echo) { fEcho = echo; }
    std::u16string text() const { return fBuffer->str(); }

  private:
    // The base writes into the buffer and fBuffer keeps a typed handle to it, which is how text()
    // can read back what arrived.
    RecordingSink(const boost::shared_ptr<std::basic_stringbuf<char16_t>>& buffer, bool echo)
        : OVSink(buffer), fBuffer(buffer), fEcho(echo) {}
    boost::shared_ptr<std::basic_stringbuf<char16_t>> fBuffer;
    bool fEcho;
};

// Makes a fresh manager the active one for a scope.
class ActiveManager {
  public:
    // Construct this before the machine's streams are first used: the echo subscriber looks for an
    // active manager when it is made and does not look again.
    ActiveManager() : fManager(boost::make_shared<eventmgr::EventMgr>()) {
        ovutil::eventmgr::setActiveEventMgr(fManager);
    }
    // Clears the active manager instead of restoring an earlier one, so these scopes must not be
    // nested.
    ~ActiveManager() { ovutil::eventmgr::setActiveEventMgr(nullptr); }
    eventmgr::EventMgr& get() { return *fManager; }

    // The machine current on the calling thread at this moment decides which subscriber writes the
    // line.
    void echo(const std::u16string& line) { eventmgr::publish<EchoEvent>(*fManager, 0, line); }
    std::size_t subscribers() const { return eventmgr::subscriptionCount<EchoEvent>(*fManager); }

  private:
    boost::shared_ptr<eventmgr::EventMgr> fManager;
};

TEST(EchoEvent, CarriesItsLineAndItsTypeChain) {
    const EchoEvent event(u"line\r\n");
    EXPECT_EQ(event.getLineContent(), u"line\r\n");
    EXPECT_FALSE(event.canBeSerialized());
    EXPECT_TRUE(event.isKindOf(u"services::io::EchoEvent"));
    EXPECT_TRUE(event.isKindOf(u"foundation::msg_svc::eventmgr::BaseEvent"));
    EXPECT_FALSE(event.isKindOf(u"services::io::KeyPressEvent"));
    // The caller owns the clone, and the pointer is to the base type, so a cast is needed to show
    // that the copy is still an EchoEvent with its line.
    std::unique_ptr<eventmgr::BaseEvent> copy(event.clone());
    const auto* echo = dynamic_cast<const EchoEvent*>(copy.get());
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->getLineContent(), u"line\r\n");
    EXPECT_EQ(EchoEvent().getLineContent(), u"");
    // No equality of its own: through the type record, only the base parts count.
    EXPECT_TRUE(event.getTypeInformation().eventsEqual(event, EchoEvent(u"other")));
}

TEST(EchoSubscriber, WritesEachLineAsPublishedInOrder) {
    ActiveManager manager;
    onInterpreter([&] {
        auto sink = RecordingSink::make(true);
        OVStream::OVOut().push(sink);
        // Using OVOut was enough to create the machine's one subscription; nothing here subscribes
        // explicitly.
        EXPECT_EQ(manager.subscribers(), 1u);
        manager.echo(u"");
        EXPECT_EQ(sink->text(), u"");  // an empty line writes nothing
        manager.echo(u"first\n");
        EXPECT_EQ(sink->text(), u"first\n");
        manager.echo(u"caf\u00e9 \u2026");  // no line end: none added
        EXPECT_EQ(sink->text(), u"first\ncaf\u00e9 \u2026");
        OVStream::OVOut().pop();
    });
}

TEST(EchoSubscriber, FollowsTheTopOutputSink) {
    ActiveManager manager;
    onInterpreter([&] {
        auto quiet = RecordingSink::make(false);
        auto echoing = RecordingSink::make(true);
        OVStream& out = OVStream::OVOut();
        out.push(quiet);
        manager.echo(u"dropped\n");
        out.push(echoing);
        manager.echo(u"shown\n");
        // With echoing gone, quiet is on top again and its refusal counts once more, so the third
        // line is dropped like the first.
        out.pop();
        manager.echo(u"dropped again\n");
        out.pop();
        EXPECT_EQ(quiet->text(), u"");
        EXPECT_EQ(echoing->text(), u"shown\n");
    });
}

TEST(EchoSubscriber, ErrorStreamPushesDoNotDecide) {
    ActiveManager manager;
    onInterpreter([&] {
        auto echoing = RecordingSink::make(true);
        auto quiet = RecordingSink::make(false);
        auto errEchoing = RecordingSink::make(true);
        OVStream& out = OVStream::OVOut();
        OVStream& err = OVStream::OVErr();
        out.push(echoing);
        err.push(quiet);  // OVOut's top still wants echo
        // Only echoing receives "a". Had the push on OVErr decided, quiet's answer would have
        // turned echoing off and the line would be lost.
        manager.echo(u"a");
        err.pop();
        out.pop();
        out.push(quiet);
        err.push(errEchoing);  // OVOut's top still wants none
        // The reverse case: errEchoing would accept echo, but it sits on OVErr, so "b" reaches no
        // sink.
        manager.echo(u"b");
        err.pop();
        out.pop();
        EXPECT_EQ(echoing->text(), u"a");
        EXPECT_EQ(quiet->text(), u"");
        EXPECT_EQ(errEchoing->text(), u"");
    });
}

TEST(EchoSubscriber, PopLeavingNoTopSinkKeepsTheFlag) {
    ActiveManager manager;
    onInterpreter([&] {
        auto sink = RecordingSink::make(true);
        OVStream& out = OVStream::OVOut();
        OVStream& err = OVStream::OVErr();
        out.push(sink);  // echoing on
        // No push or pop follows on OVOut, so the flag noted when the sink was pushed stays on
        // although the sink now answers false.
        sink->setEcho(false);
        err.pop();  // OVErr loses its only sink: the flag is left as it was
        ASSERT_TRUE(err.getStack()->empty());
        // The line arrives even though the sink no longer wants echo, which shows that useEcho is
        // not asked for each event.
        manager.echo(u"still on\n");
        auto quiet = RecordingSink::make(false);
        err.push(quiet);  // a push asks OVOut's top again: now off
        manager.echo(u"off\n");
        err.pop();
        out.pop();
        EXPECT_EQ(sink->text(), u"still on\n");
        EXPECT_EQ(quiet->text(), u"");
    });
}

TEST(EchoSubscriber, MadeWithoutActiveManagerNeverEchoes) {
    onInterpreter([&] {
        auto sink = RecordingSink::make(true);
        OVStream::OVOut().push(sink);  // the subscriber is made here, with no manager
        // Declared inside the lambda and after the push, so the manager becomes active only once
        // the subscriber already exists without a subscription.
        ActiveManager manager;
        EXPECT_EQ(manager.subscribers(), 0u);
        OVStream::OVOut().pop();
        // Pushing again has OVOut's top asked once more, but it does not make a new subscriber, so
        // the line below still goes nowhere.
        OVStream::OVOut().push(sink);
        manager.echo(u"lost\n");
        EXPECT_EQ(sink->text(), u"");
        OVStream::OVOut().pop();
    });
}

TEST(EchoSubscriber, SubscriptionEndsWithItsMachine) {
    ActiveManager manager;
    onInterpreter([&] {
        // Merely asking for the stream creates the subscriber; no sink has to be pushed.
        OVStream::OVOut();
        EXPECT_EQ(manager.subscribers(), 1u);
    });
    // The manager outlives the machine here, so a count of 0 means the subscription was removed
    // with the machine, not along with the manager.
    EXPECT_EQ(manager.subscribers(), 0u);
}

TEST(EchoSubscriber, EachMachineEchoesOnlyWhatIsDeliveredInIt) {
    ActiveManager manager;
    onInterpreter([&] {
        auto first = RecordingSink::make(true);
        auto second = RecordingSink::make(true);
        OVStream::OVOut().push(first);
        auto other = foundation::usm::VmContext::create();
        {
            // While this scope lasts, OVOut means the other machine's stream, so second goes on a
            // different stack from first.
            foundation::usm::ScopedContext inOther(other);
            OVStream::OVOut().push(second);
        }
        EXPECT_EQ(manager.subscribers(), 2u);
        // Both subscribers are registered with the same manager, yet only first gets "one",
        // because its machine is the current one during delivery.
        manager.echo(u"one\n");
        {
            foundation::usm::ScopedContext inOther(other);
            manager.echo(u"two\n");
            // This pop has to run inside the scope: outside it, OVOut would be the first machine's
            // stream and would lose the wrong sink.
            OVStream::OVOut().pop();
        }
        OVStream::OVOut().pop();
        EXPECT_EQ(first->text(), u"one\n");
        EXPECT_EQ(second->text(), u"two\n");
    });
}

}  // namespace
