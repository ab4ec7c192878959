// Handlers reached through the feature command with no output slots at all.

#include <gtest/gtest.h>

#include <ox/matrix.hpp>
#include <services/state/feature_command.hpp>

#include "support/vm.hpp"

namespace {

TEST(NullOutputSlots, HandlersWithoutSlotsWriteNothing) {
    testsupport::ActiveVm vm;
    for (const char* name : {"DefaultCharacterSet", "Locale", "getwinsys"}) {
        SCOPED_TRACE(name);
        matrix::array_ptr arg = matrix::create(std::string_view(name));
        oxArray* prhs[] = {arg.get()};
        EXPECT_NO_THROW(Dunmarrow::services::state::featureFcn(0, nullptr, 1, prhs));
    }
}

}  // namespace
