// Setting a platform switch with the change log: who changed it, from the
// call stack that "dbstack" lists on the interpreter thread.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <foundation/core/except/Exception.hpp>
#include <foundation/feature/IFeature.hpp>
#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/usm/Detail.hpp>
#include <ovm/OVM.hpp>
#include <ox/matrix.hpp>
#include <services/state/feature_command.hpp>

#include "platform/ovutil/fcmd_interpreter.hpp"
#include "services/state/dbstack_query.hpp"
#include "support/vm.hpp"

namespace ff = foundation::feature;
namespace flog = foundation::log;
using Dunmarrow::services::state::setIntFeature;

namespace {

// Captured records are filtered by this channel, so messages from elsewhere can't disturb the
// exact comparisons of the notes.
constexpr const char* kChannel = "foundation::feature::set::dbstack";
using Note = std::pair<int, std::string>;  // event type, text

// Each test starts with logging on and both kinds of note enabled, and reads what was written
// through notes(). googletest builds a new fixture object for every test, so fCapture starts fresh
// each time.
class FcmdChangeLog : public ::testing::Test {
  protected:
    void SetUp() override {
        flog::set_logging_enabled(true);
        // Type 8 is the full note with every frame, type 256 the short one that names only the
        // caller. The mask is set again before each test, so a test may narrow it without
        // restoring it.
        flog::set_channel_mask(kChannel, 8 | 256);
    }
    void TearDown() override { flog::set_logging_enabled(false); }

    std::vector<Note> notes() const {
        std::vector<Note> found;
        for (const auto& r : fCapture.records()) {
            if (r.channel == kChannel) {
                found.emplace_back(r.type, r.text);
            }
        }
        return found;
    }

    // A process-wide switch "X" at 0, control state "Off".
    static std::shared_ptr<ff::IFeature> switchX() {
        // Starting at 0 means that setting 1 is a real change; a set to the present value writes
        // no note.
        ff::management::defineFeature("X", 0);
        return std::shared_ptr<ff::IFeature>(ff::management::getFeature("X"));
    }

    flog::CaptureSink fCapture;
};

// A "dbstack" that answers with `result` (a copy each call) and counts calls.
void answerDbstack(ovm::OVM& vm, std::shared_ptr<oxArray> result, int* calls = nullptr) {
    // The function shares ownership of result and hands out a duplicate per call, because the
    // returned arrays belong to the caller. calls is a plain pointer, so its target must outlive
    // any use of the function.
    vm.defineFunction("dbstack", [result, calls](int, const std::vector<const oxArray*>&) {
        if (calls) {
            ++*calls;
        }
        std::vector<matrix::array_ptr> out;
        out.push_back(matrix::array_ptr(oxDuplicateArray(result.get())));
        return out;
    });
}

// An n-by-1 struct array with the two fields that the change log reads from a "dbstack" answer.
// The fields are left unset for the test to fill.
std::shared_ptr<oxArray> frames(std::size_t n) {
    const char* fields[] = {"file", "name"};
    return std::shared_ptr<oxArray>(oxCreateStructMatrix(n, 1, 2, fields), &oxDestroyArray);
}

}  // namespace

TEST_F(FcmdChangeLog, ChangeOnTheInterpreterThreadNamesTheCaller) {
    fcmdtest::InterpreterThread interpreter;
    interpreter.vm()->setCallStack({{u"C:\\w\\g.q", u"g", 4}});
    auto x = switchX();
    // The result is the value before the change, here 0. The frame's line number, 4, appears in
    // neither note.
    EXPECT_EQ(interpreter.run([&] { return setIntFeature(u"X", 1); }), 0);
    EXPECT_EQ(x->get(), 1);
    EXPECT_EQ(notes(), (std::vector<Note>{
                           {8, "feature: X\n(\"C:\\w\\g.q\",\"g\")"},
                           {256, "feature: \"X\" modified by \"(\"C:\\w\\g.q\",\"g\")\""},
                       }));
}

TEST_F(FcmdChangeLog, FullNoteListsEveryFrameInOrder) {
    fcmdtest::InterpreterThread interpreter;
    interpreter.vm()->setCallStack(
        {{u"C:\\w\\h.q", u"h", 1}, {u"C:\\w\\g.q", u"g", 2}, {u"/u/f.q", u"f", 3}});
    auto x = switchX();
    interpreter.run([&] { setIntFeature(*x, 5); });
    ASSERT_EQ(notes().size(), 2u);
    // Frames follow in stack order, one per line, with no line break after the last. The short
    // note below names only the first of them, h.
    EXPECT_EQ(notes()[0], (Note{8,
                                "feature: X\n(\"C:\\w\\h.q\",\"h\")\n(\"C:\\w\\g.q\",\"g\")\n"
                                "(\"/u/f.q\",\"f\")"}));
    EXPECT_EQ(notes()[1], (Note{256, "feature: \"X\" modified by \"(\"C:\\w\\h.q\",\"h\")\""}));
}

TEST_F(FcmdChangeLog, UnchangedValueWritesNoNoteButIsStillSet) {
    fcmdtest::InterpreterThread interpreter;
    auto x = switchX();
    const auto writes = x->getWriteCount();
    EXPECT_EQ(interpreter.run([&] { return setIntFeature(*x, 0); }), 0);
    // The set goes through to the switch even though the value is the same; only the logging is
    // skipped.
    EXPECT_EQ(x->getWriteCount(), writes + 1);
    EXPECT_TRUE(notes().empty());
}

TEST_F(FcmdChangeLog, OnlyTheControlStateOffIsLogged) {
    fcmdtest::InterpreterThread interpreter;
    auto x = switchX();
    int value = 0;
    // None of these is exactly "Off": the comparison takes account of case and of the trailing
    // space, and an empty state doesn't count as "Off" either.
    for (const char* state : {"On", "off", "OFF", "Off ", ""}) {
        SCOPED_TRACE(state);
        ff::management::setFCtrlState("X", state);
        // Keeps the old value and raises the new one, so each round is a real change, 0 to 1, then
        // 1 to 2 and so on. The missing notes are therefore due to the control state, not to an
        // unchanged value.
        const int before = value++;
        EXPECT_EQ(interpreter.run([&] { return setIntFeature(*x, value); }), before);
        EXPECT_EQ(x->get(), value);
    }
    EXPECT_TRUE(notes().empty());
}

TEST_F(FcmdChangeLog, EachNoteFollowsItsOwnEventType) {
    fcmdtest::InterpreterThread interpreter;
    interpreter.vm()->setCallStack({{u"C:\\w\\g.q", u"g", 4}});
    int dbstackCalls = 0;
    auto result = frames(1);
    // release() hands the array over to the struct, so it must not also be freed by the pointer
    // that created it.
    oxSetField(result.get(), 0, "file", matrix::create(std::string_view("C:\\w\\g.q")).release());
    oxSetField(result.get(), 0, "name", matrix::create(std::string_view("g")).release());
    // Replaces the machine's own "dbstack" in order to count the queries; the answer is the same
    // single frame.
    answerDbstack(*interpreter.vm(), result, &dbstackCalls);
    auto x = switchX();

    flog::set_channel_mask(kChannel, 8);
    interpreter.run([&] { setIntFeature(*x, 1); });
    EXPECT_EQ(notes(), (std::vector<Note>{{8, "feature: X\n(\"C:\\w\\g.q\",\"g\")"}}));

    fCapture.clear();
    flog::set_channel_mask(kChannel, 256);
    interpreter.run([&] { setIntFeature(*x, 2); });
    EXPECT_EQ(notes(),
              (std::vector<Note>{{256, "feature: \"X\" modified by \"(\"C:\\w\\g.q\",\"g\")\""}}));

    fCapture.clear();
    flog::set_channel_mask(kChannel, 16);  // neither: the stack is not even asked for
    interpreter.run([&] { setIntFeature(*x, 3); });
    EXPECT_TRUE(notes().empty());
    // One query for each of the first two masks and none for the third. The third change still
    // took effect, as the value 3 shows.
    EXPECT_EQ(dbstackCalls, 2);
    EXPECT_EQ(x->get(), 3);
}

TEST_F(FcmdChangeLog, NoLanguageCodeOnTheStackWritesOnlyTheNameLine) {
    fcmdtest::InterpreterThread interpreter;
    auto x = switchX();
    interpreter.run([&] { setIntFeature(*x, 1); });
    // The line break after the name is written even when no frame follows. There is no short note,
    // since there is no caller to name, although its type is enabled.
    EXPECT_EQ(notes(), (std::vector<Note>{{8, "feature: X\n"}}));
}

TEST_F(FcmdChangeLog, CallerInATestFolderGetsNoShortNote) {
    fcmdtest::InterpreterThread interpreter;
    auto x = switchX();
    struct Case {
        const char16_t* file;
        bool shortNote;
    };
    int value = 0;
    // A folder named exactly "test" in front of the file suppresses the short note, with either
    // kind of slash, with several slashes in a row, and at the start of a relative path. "Test",
    // "tests" and "mytest" don't match, so the comparison is by whole folder name and with case.
    for (const Case& c : {Case{u"C:\\w\\test\\g.q", false}, Case{u"/home/u/test/g.q", false},
                          Case{u"C:\\test//\\g.q", false}, Case{u"test\\g.q", false},
                          Case{u"C:\\w\\Test\\g.q", true}, Case{u"C:\\w\\tests\\g.q", true},
                          Case{u"C:\\w\\mytest\\g.q", true}}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.file)));
        fCapture.clear();
        interpreter.vm()->setCallStack({{c.file, u"g", 1}});
        interpreter.run([&] { setIntFeature(*x, ++value); });
        const auto written = notes();
        // Stops the test before written[0] is read from an empty vector. The full note is expected
        // in every case; the folder decides only about the short one.
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written[0].first, 8);
        EXPECT_EQ(written.size(), c.shortNote ? 2u : 1u);
    }
}

TEST_F(FcmdChangeLog, ReadOnlySwitchIsRefusedBeforeItIsRead) {
    ff::management::defineFeature("fcmdFixed", 3, ff::FeatureScope::Process, true);
    auto fixed = ff::management::getFeature("fcmdFixed");
    const auto reads = fixed->getReadCount();
    const auto writes = fixed->getWriteCount();
    try {
        // The value passed is the one the switch already holds, so the refusal can't depend on a
        // difference. No interpreter is needed, because the call fails before it gets to the call
        // stack.
        setIntFeature(*fixed, 3);
        FAIL() << "no error";
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.get_error_id(), "fctrl:fctrlBuiltin:FeatureIsReadOnly");
        EXPECT_EQ(std::get<std::u16string>(e.get_msg_id().args().at(0)), u"fcmdFixed");
    }
    EXPECT_EQ(fixed->getReadCount(), reads);
    EXPECT_EQ(fixed->getWriteCount(), writes);
    EXPECT_TRUE(notes().empty());
}

TEST_F(FcmdChangeLog, UnreadableCallStacksGiveNoFrames) {
    fcmdtest::InterpreterThread interpreter;
    auto x = switchX();
    auto& vm = *interpreter.vm();

    // A field holding a 1-by-1 cell is read as its content.
    auto wrapped = frames(1);
    auto cell = matrix::array_ptr(oxCreateCellMatrix(1, 1));
    oxSetCell(cell.get(), 0, matrix::create(std::string_view("C:\\w\\g.q")).release());
    oxSetField(wrapped.get(), 0, "file", cell.release());
    oxSetField(wrapped.get(), 0, "name", matrix::create(std::string_view("g")).release());

    // No elements at all: no frames, whatever the class.
    auto noElements = std::shared_ptr<oxArray>(oxCreateNumericMatrix(0, 0, oxDOUBLE_CLASS, oxREAL),
                                               &oxDestroyArray);

    // A struct with an element but without the "name" field, as opposed to one whose field holds
    // the wrong class.
    const char* fileOnly[] = {"file"};
    auto noName =
        std::shared_ptr<oxArray>(oxCreateStructMatrix(1, 1, 1, fileOnly), &oxDestroyArray);
    oxSetField(noName.get(), 0, "file", matrix::create(std::string_view("C:\\w\\g.q")).release());

    auto numericFile = frames(1);
    oxSetField(numericFile.get(), 0, "file", matrix::create(1.0).release());
    oxSetField(numericFile.get(), 0, "name", matrix::create(std::string_view("g")).release());

    auto notStruct = std::shared_ptr<oxArray>(matrix::create(1.0).release(), &oxDestroyArray);

    struct Case {
        const char* what;
        std::shared_ptr<oxArray> result;
        std::string fullNote;
    };
    int value = 0;
    for (const Case& c :
         {Case{"cell", wrapped, "feature: X\n(\"C:\\w\\g.q\",\"g\")"},
          Case{"empty", noElements, "feature: X\n"}, Case{"no name", noName, "feature: X\n"},
          Case{"numeric file", numericFile, "feature: X\n"},
          Case{"not a struct", notStruct, "feature: X\n"}}) {
        SCOPED_TRACE(c.what);
        fCapture.clear();
        // Defining the function again replaces the answer of the previous case. The value must
        // also change in each round, because an unchanged one would write no note at all.
        answerDbstack(vm, c.result);
        interpreter.run([&] { setIntFeature(*x, ++value); });
        ASSERT_FALSE(notes().empty());
        // Only the full note is compared. The readable "cell" case has a caller, so a short note
        // may follow it.
        EXPECT_EQ(notes()[0], (Note{8, c.fullNote}));
    }

    fCapture.clear();
    vm.defineFunction(
        "dbstack", [](int, const std::vector<const oxArray*>&) -> std::vector<matrix::array_ptr> {
            throw std::runtime_error("interpreter error");
        });
    // An error thrown by the query must not reach the caller of setIntFeature: the note simply has
    // no frames, and the switch still gets its new value.
    interpreter.run([&] { setIntFeature(*x, ++value); });
    EXPECT_EQ(notes(), (std::vector<Note>{{8, "feature: X\n"}}));
    EXPECT_EQ(x->get(), value);
}

TEST_F(FcmdChangeLog, ChangeFromAnotherThreadWaitsForTheInterpreter) {
    fcmdtest::InterpreterThread interpreter;
    interpreter.vm()->setCallStack({{u"C:\\w\\g.q", u"g", 4}});
    auto x = switchX();
    {
        // The machine's context, but not its interpreter thread.
        foundation::usm::ScopedContext active(interpreter.context());
        EXPECT_EQ(setIntFeature(*x, 1), 0);
    }
    // Checked right after the call with no further waiting, which works only because setIntFeature
    // doesn't return until the interpreter has answered and the notes are written.
    EXPECT_EQ(notes(), (std::vector<Note>{
                           {8, "feature: X\n(\"C:\\w\\g.q\",\"g\")"},
                           {256, "feature: \"X\" modified by \"(\"C:\\w\\g.q\",\"g\")\""},
                       }));
}

TEST_F(FcmdChangeLog, InterpreterThatNeverAnswersCostsTheFramesNotTheChange) {
    // A machine whose interpreter loop does not run: the query times out.
    const auto before = services::state::setCallStackWaitLimit(std::chrono::milliseconds(20));
    testsupport::ActiveVm vm;
    // There is a frame to report, so its absence from the note below comes from the timeout and
    // not from an empty stack.
    ovm::Factory::getCurrentLocalOVM()->setCallStack({{u"C:\\w\\g.q", u"g", 4}});
    auto x = switchX();
    EXPECT_EQ(setIntFeature(*x, 1), 0);
    EXPECT_EQ(x->get(), 1);
    EXPECT_EQ(notes(), (std::vector<Note>{{8, "feature: X\n"}}));
    services::state::setCallStackWaitLimit(before);
}

TEST_F(FcmdChangeLog, WithoutAMachineTheNoteHasNoFrames) {
    auto x = switchX();
    EXPECT_EQ(setIntFeature(*x, 1), 0);
    // With no machine there is nobody to ask for the stack, and the result is the same note as for
    // an empty one. The change itself doesn't depend on a machine.
    EXPECT_EQ(notes(), (std::vector<Note>{{8, "feature: X\n"}}));
}

TEST(FcmdSetIntFeatureByName, UnknownNameAnswersZeroUnlessTheGuardIsOn) {
    // The 0 is the answer for a name that isn't known, so without the guard a caller can't tell it
    // from a switch whose old value was 0.
    EXPECT_EQ(setIntFeature(u"fcmdNoSuchSwitch", 4), 0);
    ff::management::getFeature("FCtrlBuiltinUnknownFeatureNameError")->setImpl(1, "test");
    try {
        setIntFeature(u"fcmdNoSuchSwitch", 4);
        FAIL() << "no error";
    } catch (const foundation::core::except::IMsgIDException& e) {
        EXPECT_EQ(e.get_error_id(), "fctrl:fctrlBuiltin:FeatureDoesNotExist");
        EXPECT_EQ(std::get<std::u16string>(e.get_msg_id().args().at(0)), u"fcmdNoSuchSwitch");
    }
}

TEST(FcmdSetIntFeatureByName, KnownNameReturnsTheValueBefore) {
    ff::management::defineFeature("fcmdByName", 7);
    // Each call answers with the value it replaces: 8 replaces 7, then 9 replaces 8, and 9 stays
    // in the switch.
    EXPECT_EQ(setIntFeature(u"fcmdByName", 8), 7);
    EXPECT_EQ(setIntFeature(u"fcmdByName", 9), 8);
    EXPECT_EQ(ff::management::getFeature("fcmdByName")->get(), 9);
}
