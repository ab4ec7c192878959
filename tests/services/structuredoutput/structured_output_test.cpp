// Whether output may go to the command window as structured output.

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <services/structuredoutput/StructuredOutputContext.hpp>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <ovutil/io/CmdWinEvents.hpp>
#include <ovutil/structuredoutput/StructuredOutput.hpp>
#include <services/io/streams/CmdWinSink.hpp>
#include <services/io/streams/CmdWinSinkHandle.hpp>
#include <services/io/streams/PutsFnSink.hpp>
#include <services/io/diary/diary.hpp>
#include <services/io/log/services_log.hpp>

#include "services/filesystem/fs_support.hpp"
#include "support/vm.hpp"

namespace {

namespace eventmgr = foundation::msg_svc::eventmgr;
using services::structuredoutput::isStructuredOutputEnabled;

// A rich-text front end with command-window sinks of its own.
class RichFrontEnd : public ::testing::Test {
  protected:
    // The body runs after every member is built, so the machine is already active when the answers
    // and sinks are set. With all three answers true, a single change in a test is enough to
    // explain a false result.
    RichFrontEnd()
        : fOutput(boost::make_shared<services::io::PutsFnSink>()),
          fManager(boost::make_shared<eventmgr::EventMgr>()) {
        ovutil::structuredoutput::setFrontEndOutput(true, true, true);
        // The same sink is kept in fOutput, because the alternate-buffer test has to redirect the
        // very sink the factory was given.
        services::io::CmdWinSinkHandle::setFactory(fOutput,
                                                   boost::make_shared<services::io::PutsFnSink>());
    }
    bool enabled() { return isStructuredOutputEnabled(fManager); }

    // Declared first, so it is created before the machine and destroyed after it.
    fstest::TempDir fDir;
    testsupport::ActiveVm fVm;
    boost::shared_ptr<services::io::PutsFnSink> fOutput;
    boost::shared_ptr<eventmgr::EventMgr> fManager;
};

TEST_F(RichFrontEnd, EnabledWhenNothingWatches) {
    EXPECT_TRUE(enabled());
}

TEST_F(RichFrontEnd, EachFrontEndAnswerMustHold) {
    // Each row has exactly one false, so an answer that was ignored would show up as a true result
    // in its own row.
    const bool answers[][3] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto& a : answers) {
        ovutil::structuredoutput::setFrontEndOutput(a[0], a[1], a[2]);
        EXPECT_FALSE(enabled());
    }
}

TEST_F(RichFrontEnd, TheDiaryKeepsOutputPlain) {
    nmDiaryFcn(u"on");
    EXPECT_FALSE(enabled());
    // Turning the diary off again shows that the state is read on each call and not remembered
    // from the first one.
    nmDiaryFcn(u"off");
    EXPECT_TRUE(enabled());
}

TEST_F(RichFrontEnd, TheServicesLogKeepsOutputPlain) {
    svLogToFile(u"log.txt", false);
    EXPECT_FALSE(enabled());
    svReleaseLog();
    EXPECT_TRUE(enabled());
}

TEST_F(RichFrontEnd, AnAlternateBufferKeepsOutputPlain) {
    {
        // The redirection lasts as long as this object, so the check after the closing brace sees
        // the sink's own buffer again.
        CmdWinSinkUseAlternateBuffer alternate(
            fOutput, boost::make_shared<std::basic_stringbuf<char16_t>>());
        EXPECT_FALSE(enabled());
    }
    EXPECT_TRUE(enabled());
}

TEST_F(RichFrontEnd, AListenerToSinkTextOrToEveryEventKeepsOutputPlain) {
    {
        // The handler is empty because the existence of the subscription is what counts; no event
        // is sent.
        auto connection = eventmgr::subscribe<ovutil::io::SinkTextEvent>(
            *fManager, [](const ovutil::io::SinkTextEvent&) {});
        eventmgr::ScopedConnection scoped(std::move(connection));
        EXPECT_FALSE(enabled());
    }
    EXPECT_TRUE(enabled());
    {
        // Subscribing under the base event's type name stands for listening to every event. The
        // name is used both as the tag to count and, captured by value, in the factory that builds
        // the counter.
        const std::u16string every = eventmgr::baseEventTypeName();
        eventmgr::ScopedConnection scoped(fManager->subscribe(
            eventmgr::EventMgr::makeCallbackWrapper([](const eventmgr::BaseEvent&) {}),
            [every](const std::shared_ptr<eventmgr::SubscriptionCountMap>& counts) {
                return eventmgr::SubscriptionCountByTag::instanceFactory(counts, every);
            },
            {every}));
        EXPECT_FALSE(enabled());
    }
    EXPECT_TRUE(enabled());
}

TEST(StructuredOutput, WithoutAMachineTheProcessEnds) {
    // A plain TEST is used because the fixture would create a machine. The call runs in a child
    // process, whose error output must match the text.
    EXPECT_DEATH(isStructuredOutputEnabled(boost::make_shared<eventmgr::EventMgr>()),
                 "must be called on interpreter thread");
}

}  // namespace
