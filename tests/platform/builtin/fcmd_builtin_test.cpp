// The unassigned-outputs check and the canned errors of the array library.

#include <gtest/gtest.h>

#include <builtin/builtin.hpp>
#include <fl/i18n/convert.hpp>
#include <ox/canned_errors.hpp>
#include <ox/errors.hpp>
#include <ox/matrix.hpp>

namespace {

// Both fields stay empty when nothing was thrown, so an empty id means that no error was raised.
struct Raised {
    std::string id;
    std::u16string text;
};

// Catches only errors that carry an identifier; an exception of another type passes through to the
// caller.
template <class F>
Raised raised(F&& f) {
    try {
        f();
    } catch (const foundation::core::except::IMsgIDException& e) {
        return {e.get_error_id(), e.GetUnicodeMessageTxt()};
    }
    return {};
}

}  // namespace

TEST(FcmdBuiltin, UnassignedOutputNamesTheCall) {
    // Entries left by earlier calls would break the exact comparison of the log at the end.
    matrix::detail::clear_legacy_error_log();
    auto value = matrix::create(1.0);
    // The count decides whether the null slot matters: 1 stops at the filled slot, 2 takes in the
    // null one and throws. `value` keeps ownership, so it must outlive the calls.
    oxArray* filled[] = {value.get(), nullptr};
    EXPECT_NO_THROW(Dunmarrow::builtin::throwIfUnassignedOutputs(u"feature x", 0, nullptr));
    EXPECT_NO_THROW(Dunmarrow::builtin::throwIfUnassignedOutputs(u"feature x", 1, filled));
    const Raised r =
        raised([&] { Dunmarrow::builtin::throwIfUnassignedOutputs(u"feature x", 2, filled); });
    EXPECT_EQ(r.id, "ORVANE:unassignedOutputs");
    EXPECT_EQ(fl::i18n::to_string(r.text),
              "One or more output arguments not assigned during call to \"feature x\".");
    // One entry in all: the two accepted calls log nothing.
    EXPECT_EQ(matrix::detail::legacy_error_log(),
              std::vector<std::string>{"ORVANE:unassignedOutputs"});
}

TEST(FcmdBuiltin, CannedErrorsByNumber) {
    struct Case {
        int number;
        const char* id;
        const char* text;
    };
    // 2 and 17 have identifiers of their own; 5 gets the general one, with its number in the text.
    for (const Case& c : {Case{2, "ORVANE:ox:notEnoughInputs", "Not enough input arguments."},
                          Case{17, "ORVANE:ox:outOfMemory", "Out of memory."},
                          Case{5, "ORVANE:ox:cannedError", "Error 5."}}) {
        SCOPED_TRACE(c.number);
        const Raised r = raised([&] { oxErrMsg(c.number); });
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(fl::i18n::to_string(r.text), c.text);
    }
}
