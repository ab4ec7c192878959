// The sink handle: factories set, restored and cleared, the active sinks as
// command-window sinks, the event and host notifications, the flushes on a
// switch, and the initial-buffer guard.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/none.hpp>

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <foundation/usm/Detail.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>
#include <ovutil/io/ActiveCmdWinSinkProxy.hpp>
#include <ovutil/io/CmdWinEvents.hpp>
#include <ovutil/utils/InputRequestEvent.hpp>
#include <services/io/streams/CmdWinSinkHandle.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <services/state/modes.hpp>

#include "services/io/streams/sinks_support.hpp"
#include "support/sink_proxy_peer.hpp"

namespace {

namespace eventmgr = foundation::msg_svc::eventmgr;
using services::io::CmdWinSinkHandle;
using services::io::OVStream;
using sinks_test::Log;
using sinks_test::onInterpreter;
using sinks_test::RecordingSink;

using Handle = CmdWinSinkHandle;

// Installs sink factories through CmdWinSinkHandle and follows which output and error sinks become
// active. The handle's state belongs to a virtual machine, so these cases run inside onInterpreter
// and start without a factory. Events go to the local manager returned here and reach the handle
// through subscriptions that the first setFactory makes, so a factory is set before an event is
// published. RecordingSink logs then show which sink was notified or flushed, and in what order.
// The cases at the end check the guard that puts a sink back on its initial buffer and need no
// interpreter.
eventmgr::EventMgr& localManager() {
    return *ovutil::eventmgr::createLocalEventMgr(boost::none);
}

// A factory whose answers can change, counting how often it is asked.
class CountingFactory : public CmdWinSinkFactory {
  public:
    // Counts one request per stream, so installing the factory once adds two.
    boost::shared_ptr<CmdWinSink> getCmdWinSink(bool isError) const override {
        ++asked;
        return isError ? error : output;
    }
    // Both sinks start empty, and a test that sets only `output` gets no error sink.
    boost::shared_ptr<CmdWinSink> output;
    boost::shared_ptr<CmdWinSink> error;
    // Mutable because getCmdWinSink is const.
    mutable int asked = 0;
};

// Wraps two fixed sinks as a factory; either may be empty.
std::shared_ptr<CmdWinSinkFactory> factoryOf(const boost::shared_ptr<CmdWinSink>& output,
                                             const boost::shared_ptr<CmdWinSink>& error) {
    return std::make_shared<services::io::CmdWinSinkFactoryAdapter>(output, error);
}

// Checks both streams at once, where false asks for output and true for error. A nullptr argument
// means that no sink is active for that stream.
void expectActive(const boost::shared_ptr<CmdWinSink>& output,
                  const boost::shared_ptr<CmdWinSink>& error) {
    EXPECT_EQ(Handle::getInstanceAsCmdWin(false), output);
    EXPECT_EQ(Handle::getInstanceAsCmdWin(true), error);
}

TEST(CmdWinSinkHandle, FactoriesAreSetRestoredAndCleared) {
    onInterpreter([] {
        auto outA = RecordingSink::make("outA");
        auto errA = RecordingSink::make("errA");
        auto outB = RecordingSink::make("outB");
        auto errB = RecordingSink::make("errB");
        Handle::setFactory(factoryOf(outA, errA));
        expectActive(outA, errA);
        // B becomes current and A moves to previous. The restore below brings A back and uses up
        // that one saved level.
        Handle::setFactory(factoryOf(outB, errB));
        expectActive(outB, errB);
        Handle::restorePreviousFactory();
        expectActive(outA, errA);
        // One level only: a second restore leaves no current factory.
        Handle::restorePreviousFactory();
        expectActive(nullptr, nullptr);
    });
}

TEST(CmdWinSinkHandle, EmptyFactoryClearsTheSinksAndKeepsTheReplacedOneAsPrevious) {
    onInterpreter([] {
        auto out = RecordingSink::make("out");
        auto err = RecordingSink::make("err");
        Handle::setFactory(factoryOf(out, err));
        // An empty factory is installed like any other: it becomes current without sinks, and the
        // replaced one stays available to a restore.
        Handle::setFactory(std::shared_ptr<CmdWinSinkFactory>());
        expectActive(nullptr, nullptr);
        Handle::restorePreviousFactory();
        expectActive(out, err);
    });
}

TEST(CmdWinSinkHandle, TextOfBothStreamsReachesTheFactorysSinks) {
    onInterpreter([] {
        auto out = RecordingSink::make("out");
        auto err = RecordingSink::make("err");
        Handle::setFactory(out, err);
        // Flushed so that the text is in the sink before it is read below.
        OVStream::OVOut() << "to output" << std::flush;
        OVStream::OVErr() << "to error" << std::flush;
        EXPECT_EQ(out->text(), u"to output");
        EXPECT_EQ(err->text(), u"to error");
    });
}

TEST(CmdWinSinkHandle, TwoSinkFormWithAnEmptyErrorSink) {
    onInterpreter([] {
        auto out = RecordingSink::make("out");
        // An empty error sink is accepted and leaves output working; the error stream simply has
        // no active sink.
        Handle::setFactory(out, nullptr);
        expectActive(out, nullptr);
        OVStream::OVOut() << "x" << std::flush;
        EXPECT_EQ(out->text(), u"x");
    });
}

TEST(CmdWinSinkHandle, FactoryIsAskedOnlyWhenInstalled) {
    onInterpreter([] {
        auto first = RecordingSink::make("first");
        auto second = RecordingSink::make("second");
        auto factory = std::make_shared<CountingFactory>();
        factory->output = first;
        Handle::setFactory(factory);
        // Two questions for one installation: one for the output sink and one for the error sink.
        EXPECT_EQ(factory->asked, 2);
        factory->output = second;
        // The new answer is not seen yet, because the active sinks were taken when the factory was
        // installed.
        EXPECT_EQ(Handle::getInstanceAsCmdWin(false), first);
        // Moves the counting factory to previous without asking it anything.
        Handle::setFactory(nullptr);
        Handle::restorePreviousFactory();
        // A restore installs the factory again and so asks it twice more: 2 + 2 = 4. This is also
        // when `second` is picked up.
        EXPECT_EQ(factory->asked, 4);
        EXPECT_EQ(Handle::getInstanceAsCmdWin(false), second);
    });
}

TEST(CmdWinSinkHandle, RestoreWithoutAnyFactoryIsAClearError) {
    onInterpreter([] {
        // Here no factory was ever set. That differs from restoring twice after a set, which ends
        // with empty sinks and no exception.
        EXPECT_THROW(Handle::restorePreviousFactory(), foundation::usm::DoesNotExistTypeError);
    });
}

TEST(CmdWinSinkHandle, FactoriesArePerVirtualMachine) {
    auto first = RecordingSink::make("first");
    onInterpreter([&] {
        Handle::setFactory(first, nullptr);
        // The nested call runs on a virtual machine of its own, so the outer factory is not
        // visible there; the next line checks that the outer one is unchanged.
        onInterpreter([] { expectActive(nullptr, nullptr); });
        expectActive(first, nullptr);
    });
}

TEST(CmdWinSinkHandle, FirstSetFactorySubscribesOnceEvenWhenEmpty) {
    onInterpreter([] {
        EXPECT_EQ(eventmgr::subscriptionCount<ovutil::io::CLCEvent>(localManager()), 0u);
        // Even an empty factory triggers the subscriptions, so events are connected before any
        // sink exists.
        Handle::setFactory(nullptr);
        EXPECT_EQ(eventmgr::subscriptionCount<ovutil::io::CLCEvent>(localManager()), 1u);
        EXPECT_EQ(eventmgr::subscriptionCount<ovutil::io::HomeEvent>(localManager()), 1u);
        EXPECT_EQ(eventmgr::subscriptionCount<ovutil::utils::InputRequestEvent>(localManager()),
                  1u);
        // Neither a further set nor a restore may subscribe again; with two subscriptions one
        // event would be handled twice.
        Handle::setFactory(nullptr);
        Handle::restorePreviousFactory();
        EXPECT_EQ(eventmgr::subscriptionCount<ovutil::io::CLCEvent>(localManager()), 1u);
        EXPECT_EQ(eventmgr::subscriptionCount<ovutil::utils::InputRequestEvent>(localManager()),
                  1u);
    });
}

TEST(CmdWinSinkHandle, ClearScreenAndCursorHomeReachTheOutputSinkOnly) {
    Log log;
    onInterpreter([&] {
        Handle::setFactory(RecordingSink::make("out", &log), RecordingSink::make("err", &log));
        // Drops whatever installing the sinks logged, so that only the events count.
        log.clear();
        eventmgr::publish<ovutil::io::CLCEvent>(localManager(), 0);
        eventmgr::publish<ovutil::io::HomeEvent>(localManager(), 0);
        // The error sink shares this log and has no entry, so the events went to output alone.
        EXPECT_EQ(log, (Log{"out:clc", "out:home"}));
    });
}

TEST(CmdWinSinkHandle, WithoutAnOutputSinkNotificationsDoNothing) {
    Log log;
    onInterpreter([&] {
        // The error sink is there to reveal a wrong fallback: if a notification went to it for
        // lack of an output sink, the log would show it.
        Handle::setFactory(nullptr, RecordingSink::make("err", &log));
        log.clear();
        eventmgr::publish<ovutil::io::CLCEvent>(localManager(), 0);
        eventmgr::publish<ovutil::io::HomeEvent>(localManager(), 0);
        eventmgr::publish<ovutil::utils::InputRequestEvent>(localManager(), 0,
                                                            ovutil::prompt::InputRequester{1});
        // The direct calls must tolerate a missing output sink as the event handlers do.
        Handle::ctrlCProcessed();
        Handle::keyStrokeRequested(ovutil::prompt::InputRequester{4});
        EXPECT_TRUE(log.empty());
    });
}

TEST(CmdWinSinkHandle, CtrlCAndKeyStrokeGoToTheOutputSink) {
    Log log;
    onInterpreter([&] {
        auto out = RecordingSink::make("out", &log);
        Handle::setFactory(out, RecordingSink::make("err", &log));
        log.clear();
        // Writes a newline, marks the sink dirty and flushes, as the three checks below show.
        Handle::ctrlCProcessed();
        EXPECT_EQ(out->text(), u"\n");
        EXPECT_TRUE(out->isDirty());
        EXPECT_EQ(log, (Log{"out:sync"}));

        // Ctrl-C left the flag set; it is cleared to show that the keystroke request sets it by
        // itself.
        out->setDirty(false);
        log.clear();
        Handle::keyStrokeRequested(ovutil::prompt::InputRequester{8});
        EXPECT_TRUE(out->isDirty());
        // The requester's value passes through to the sink unchanged.
        EXPECT_EQ(out->lastRequester, 8);
        EXPECT_EQ(log, (Log{"out:keystroke"}));
    });
}

TEST(CmdWinSinkHandle, DirtyFlagIsTheOutputProxys) {
    onInterpreter([] {
        auto out = RecordingSink::make("out");
        auto err = RecordingSink::make("err");
        Handle::setFactory(out, err);
        Handle::setDirty(true);
        EXPECT_TRUE(Handle::isDirty());
        EXPECT_TRUE(out->isDirty());
        // Setting the flag through the handle does not touch the error sink.
        EXPECT_FALSE(err->isDirty());
        // Cleared on the sink directly, and the handle sees it at once: it reads the sink's flag
        // and keeps no copy.
        out->setDirty(false);
        EXPECT_FALSE(Handle::isDirty());
    });
}

TEST(CmdWinSinkHandle, InputRequestOfKind5IsIgnored) {
    Log log;
    onInterpreter([&] {
        auto out = RecordingSink::make("out", &log);
        out->inputNecessary = true;
        Handle::setFactory(out, nullptr);
        // With input necessary and the sink dirty, another kind of request would flush and ask.
        // The empty log is therefore due to kind 5 alone.
        out->setDirty(true);
        log.clear();
        eventmgr::publish<ovutil::utils::InputRequestEvent>(localManager(), 0,
                                                            ovutil::prompt::InputRequester{5});
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(out->requests, 0);
    });
}

TEST(CmdWinSinkHandle, InputRequestFlushesOutputFirstOnlyWhenDirty) {
    Log log;
    onInterpreter([&] {
        auto out = RecordingSink::make("out", &log);
        out->inputNecessary = true;
        Handle::setFactory(out, nullptr);
        OVStream::OVOut();  // made (and its proxy activated) before the log starts

        out->setDirty(true);
        log.clear();
        eventmgr::publish<ovutil::utils::InputRequestEvent>(localManager(), 0,
                                                            ovutil::prompt::InputRequester{1});
        // Pending output comes out before input is asked for, so the text does not appear after
        // the request.
        EXPECT_EQ(log, (Log{"out:sync", "out:request"}));

        // Cleared by hand so that the second request meets a clean sink, where the flush is left
        // out.
        out->setDirty(false);
        log.clear();
        eventmgr::publish<ovutil::utils::InputRequestEvent>(localManager(), 0,
                                                            ovutil::prompt::InputRequester{1});
        EXPECT_EQ(log, (Log{"out:request"}));

        // The sink now says that no input request is needed, and being clean it is not flushed
        // either.
        out->inputNecessary = false;
        log.clear();
        eventmgr::publish<ovutil::utils::InputRequestEvent>(localManager(), 0,
                                                            ovutil::prompt::InputRequester{1});
        EXPECT_TRUE(log.empty());
    });
}

TEST(CmdWinSinkHandle, PlainPlatformSinkComesWrappedAfreshEachTime) {
    onInterpreter([] {
        Handle::setFactory(nullptr);  // the handle's state exists; the slots are empty
        auto plain = boost::make_shared<services::io::OVStringSink>();
        // A value to recognise, so that the check on the wrapper shows the plain sink's answer
        // coming through.
        plain->setNeedsFormattingForDisplay(true);
        // A plain platform sink (the handle itself only installs command-window sinks).
        ovutil::io::ActiveCmdWinSinkProxyTestPeer::set(ovutil::io::OUTPUT_STREAM, plain);
        auto first = Handle::getInstanceAsCmdWin(false);
        auto second = Handle::getInstanceAsCmdWin(false);
        // Stops here if either wrapper is empty, as both are dereferenced below.
        ASSERT_TRUE(first && second);
        // A new wrapper is made on each call, so callers must not compare these pointers to tell
        // whether the sink changed.
        EXPECT_NE(first, second);
        EXPECT_TRUE(first->needsFormattingForDisplay());
        // Both write into the plain sink's buffer and share its dirty flag.
        first->getUnicodeOutStreamBuffer()->sputn(u"a", 1);
        second->getUnicodeOutStreamBuffer()->sputn(u"b", 1);
        EXPECT_EQ(plain->getUnicodeString(), u"ab");
        // Set through one wrapper, the flag is seen through the other and in the plain sink, so
        // the wrappers hold no flag of their own.
        first->setDirty(true);
        EXPECT_TRUE(second->isDirty());
        EXPECT_TRUE(plain->isDirty());
        // An adapter never asks for input: nothing happens, nothing is written.
        first->inputRequested();
        EXPECT_EQ(plain->getUnicodeString(), u"ab");
    });
}

TEST(CmdWinSinkHandle, SwitchingFlushesOutputThenErrorUnlessStandalone) {
    Log log;
    onInterpreter([&] {
        auto out = RecordingSink::make("out", &log);
        auto err = RecordingSink::make("err", &log);
        svSetOVMode(3);
        // The flushes depend on this state, so the case stops if mode 3 does not count as
        // standalone.
        ASSERT_TRUE(svIsStandaloneMode());
        Handle::setFactory(out, err);
        Handle::restorePreviousFactory();
        Handle::setFactory(out, err);
        // Two sets and a restore took place and neither sink was flushed.
        EXPECT_TRUE(log.empty());

        // Leaves standalone mode. The same two sinks are active before and after both switches
        // that follow, so the log names stay the same.
        svSetOVMode(1);
        Handle::setFactory(out, err);
        EXPECT_EQ(log, (Log{"out:sync", "err:sync"}));
        log.clear();
        Handle::restorePreviousFactory();
        // A restore flushes just as a set does, output first and then error.
        EXPECT_EQ(log, (Log{"out:sync", "err:sync"}));
    });
}

TEST(CmdWinSinkUseInitialBuffer, PointsTheSinkBackAtItsInitialBufferForItsLife) {
    auto sink = RecordingSink::make("sink");
    auto alternate = boost::make_shared<std::basic_stringbuf<char16_t>>();
    // Moves the sink off its initial buffer first; without this the guard under test would have
    // nothing to change.
    CmdWinSinkUseAlternateBuffer away(sink, alternate);
    EXPECT_FALSE(sink->usingInitialBuffers());
    {
        // The inner block bounds the life of this guard, so that its end can be observed while
        // `away` still exists.
        CmdWinSinkUseInitialBuffer back(sink);
        EXPECT_TRUE(sink->usingInitialBuffers());
        sink->getOutStreamBuffer()->sputn("initial", 7);
    }
    // Ending the guard brings back the alternate buffer that was in use before it, and does not
    // leave the sink on the initial one.
    EXPECT_FALSE(sink->usingInitialBuffers());
    sink->getOutStreamBuffer()->sputn("alternate", 9);
    // The two texts went to different buffers, so the guard redirected the writes themselves and
    // not just the answer of usingInitialBuffers.
    EXPECT_EQ(sink->text(), u"initial");
    EXPECT_EQ(alternate->str(), u"alternate");
}

TEST(CmdWinSinkUseInitialBuffer, EmptySinkChangesNothing) {
    // The guard is made and destroyed inside the macro, so both its constructor and its destructor
    // are checked with an empty sink.
    EXPECT_NO_THROW({ CmdWinSinkUseInitialBuffer guard{boost::shared_ptr<CmdWinSink>()}; });
}

}  // namespace
