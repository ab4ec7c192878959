// Program mode, session flags and the per-machine tasks-mode flag.

#include <gtest/gtest.h>

#include <string>

#include <foundation/core/except/Exception.hpp>
#include <foundation/usm/Detail.hpp>
#include <ox/errors.hpp>
#include <ox/matrix.hpp>
#include <services/state/modes.hpp>

#include "support/vm.hpp"

using testsupport::ActiveVm;

namespace {

// Drives the program mode, the session flags and the tasks-mode flag through their setters and
// reads each back through its getter, then calls the builtin that reports one of these flags as an
// array. The mode and session flags are shared by all callers, so the defaults checked here hold
// only while no setter has run in the process. Tasks mode is different: it belongs to the active
// machine, so it is read here both before a machine is made and inside a fresh one. The builtin is
// called directly with output slots and argument counts, which lets the cases pass counts that do
// not fit it.
TEST(ProgramModes, DefaultsBeforeAnySetter) {
    EXPECT_EQ(svGetOVMode(), 3);
    EXPECT_TRUE(svIsStandaloneMode());
    EXPECT_FALSE(svIsCommercialMode());
    EXPECT_FALSE(svIsStudentMode());
    EXPECT_FALSE(svIsQuillhostMode());
    EXPECT_FALSE(svIsEngineEvalMode());
    EXPECT_FALSE(svIsRunningAutomationServer());
    EXPECT_FALSE(svIsDOVWorkerMode());
    EXPECT_FALSE(svDOVToolboxModeIsEnabled());
    EXPECT_FALSE(svIsTasksMode());
    ActiveVm vm;
    EXPECT_FALSE(svIsTasksMode());
}

TEST(ProgramModes, EachModeValueAnswersOneTest) {
    struct Case {
        int mode;
        bool commercial, student, standalone;
    };
    // Values 1, 2 and 3 each turn on exactly one test. The values 0, -7 and 4 are stored and read
    // back unchanged, yet turn on none, so a caller can't assume that one of the three tests is
    // true.
    const Case cases[] = {
        {1, true, false, false},  {2, false, true, false},   {3, false, false, true},
        {0, false, false, false}, {-7, false, false, false}, {4, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        svSetOVMode(c.mode);
        EXPECT_EQ(svGetOVMode(), c.mode);
        EXPECT_EQ(svIsCommercialMode(), c.commercial);
        EXPECT_EQ(svIsStudentMode(), c.student);
        EXPECT_EQ(svIsStandaloneMode(), c.standalone);
    }
}

TEST(SessionFlags, PlainFlagsStoreWhatTheyAreGiven) {
    svSetQuillhostMode(true);
    svSetRunningAutomationServer(true);
    EXPECT_TRUE(svIsQuillhostMode());
    EXPECT_TRUE(svIsRunningAutomationServer());
    EXPECT_FALSE(svIsDOVWorkerMode());  // untouched by the others
    svSetQuillhostMode(false);
    svSetRunningAutomationServer(false);
    EXPECT_FALSE(svIsQuillhostMode());
    EXPECT_FALSE(svIsRunningAutomationServer());
}

// The calls walk through the changes in turn: false to true returns false, true to true returns
// true, true to false returns true, and false to false returns false. A caller can therefore keep
// the returned value and restore it later.
TEST(SessionFlags, EngineEvalSetterReturnsThePreviousSetting) {
    EXPECT_FALSE(svSetEngineEvalMode(true));
    EXPECT_TRUE(svIsEngineEvalMode());
    EXPECT_TRUE(svSetEngineEvalMode(true));
    EXPECT_TRUE(svSetEngineEvalMode(false));
    EXPECT_FALSE(svIsEngineEvalMode());
    EXPECT_FALSE(svSetEngineEvalMode(false));
}

TEST(SessionFlags, WorkerModeAlsoSetsToolboxModeButNotTheOtherWay) {
    svSetDOVWorkerMode(true);
    EXPECT_TRUE(svIsDOVWorkerMode());
    EXPECT_TRUE(svDOVToolboxModeIsEnabled());
    svSetDOVToolboxMode(false);
    EXPECT_TRUE(svIsDOVWorkerMode());
    EXPECT_FALSE(svDOVToolboxModeIsEnabled());
    // Toolbox mode is turned back on first, so the false read at the end can come only from
    // turning worker mode off. The worker setter writes both flags in both directions, while the
    // toolbox setter leaves worker mode alone.
    svSetDOVToolboxMode(true);
    svSetDOVWorkerMode(false);
    EXPECT_FALSE(svIsDOVWorkerMode());
    EXPECT_FALSE(svDOVToolboxModeIsEnabled());
}

TEST(TasksMode, KeptPerMachineAndFalseWithoutOne) {
    ActiveVm first;
    svSetTasksMode(true);
    EXPECT_TRUE(svIsTasksMode());
    {
        ActiveVm second;  // active on this thread for its life
        // A new machine starts with its own false flag although the outer one holds true.
        EXPECT_FALSE(svIsTasksMode());
        svSetTasksMode(false);
        EXPECT_FALSE(svIsTasksMode());
    }
    EXPECT_TRUE(svIsTasksMode());
    {
        // With a null context in force for this block, the getter answers false but the setter
        // throws, since there is no machine to store the value in.
        foundation::usm::ScopedContext none(nullptr);
        EXPECT_FALSE(svIsTasksMode());
        EXPECT_THROW(svSetTasksMode(true), foundation::usm::NoActiveContextTypeError);
    }
    EXPECT_TRUE(svIsTasksMode());
}

// The result is written to the first slot even when zero outputs are asked for, so a caller must
// supply one slot in that case too.
TEST(QuillhostBuiltin, ReturnsTheFlagAsLogicalScalarEvenWithoutOutputs) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        svSetQuillhostMode(on);
        for (int nlhs : {0, 1}) {
            oxArray* out[1] = {nullptr};
            svIsQuillhostFcn(nlhs, out, 0, nullptr);
            matrix::array_ptr result = matrix::from_orvane(out[0]);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(oxGetClassID(result.get()), oxLOGICAL_CLASS);
            EXPECT_FALSE(oxIsComplex(result.get()));
            EXPECT_EQ(oxGetM(result.get()), 1u);
            EXPECT_EQ(oxGetN(result.get()), 1u);
            EXPECT_EQ(*oxGetLogicals(result.get()), on);
        }
    }
}

TEST(QuillhostBuiltin, ArgumentCountErrorsInOrder) {
    struct Case {
        int nlhs, nrhs;
        std::string id;
    };
    // The second case has too many outputs and too many inputs and reports the outputs, which
    // shows that they are tested first. The builtin takes no inputs, so only a negative count such
    // as -1 can be too few.
    const Case cases[] = {{2, 0, "ORVANE:maxlhs"},
                          {2, 1, "ORVANE:maxlhs"},
                          {1, 1, "ORVANE:maxrhs"},
                          {1, -1, "ORVANE:minrhs"}};
    oxArray* input = oxCreateDoubleScalar(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        oxArray* out[2] = {nullptr, nullptr};
        oxArray* in[1] = {input};
        try {
            svIsQuillhostFcn(c.nlhs, out, c.nrhs, in);
            // Reached only when the call returns normally; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const foundation::core::except::IMsgIDException& e) {
            EXPECT_EQ(e.get_error_id(), c.id);
        }
        // A refused call leaves the output slot as it was, so there is no array to free.
        EXPECT_EQ(out[0], nullptr);
    }
    oxDestroyArray(input);
}

}  // namespace
