/*
 * Checks the functions that raise argument-count errors and the log they leave behind. Each raiser
 * passes its exception to a hook, which adds a record to a bounded log, and then throws it, so a
 * check looks at both the caught exception and the log. The log is shared by the whole process,
 * which is why tests that compare its contents clear it first.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fl/i18n/convert.hpp>
#include <ox/errors.hpp>

namespace {

using foundation::core::except::Exception;
using foundation::core::except::IMsgIDException;
namespace detail = matrix::detail;

// Runs `raise`, expects exactly Exception<MsgID> with that id and text, and
// that the hook saw it first.
template <class MsgID, class F>
void expectArgumentError(F raise, const std::string& id, const std::u16string& text) {
    // Records from earlier raises would otherwise break the count of one below.
    detail::clear_legacy_error_log();
    try {
        raise();
        ADD_FAILURE() << "nothing thrown for " << id;
    } catch (const Exception<MsgID>& e) {
        // The component is the part of the id before the colon, so ORVANE:maxlhs gives ORVANE.
        EXPECT_EQ(e.get_error_id(), id);
        EXPECT_EQ(e.msg_id().component(), "ORVANE");
        EXPECT_EQ(e.GetUnicodeMessageTxt(), text);
        EXPECT_EQ(std::string(e.what()), fl::i18n::to_string(text));
    }
    const std::vector<detail::LegacyErrorRecord> seen = detail::legacy_error_records();
    // Stops the helper here on a wrong count, as seen[0] must exist for the next lines.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, id);
    EXPECT_EQ(seen[0].message, text);
}

TEST(OxErrors, ArgumentCountErrorsPassTheHookThenThrow) {
    expectArgumentError<ORVANE::maxlhs>(detail::error_maxlhs, "ORVANE:maxlhs",
                                        u"Too many output arguments.");
    expectArgumentError<ORVANE::maxrhs>(detail::error_maxrhs, "ORVANE:maxrhs",
                                        u"Too many input arguments.");
    expectArgumentError<ORVANE::minrhs>(detail::error_minrhs, "ORVANE:minrhs",
                                        u"Not enough input arguments.");
}

TEST(OxErrors, ArgumentErrorsAreUserErrorsOfThePlatformFamily) {
    EXPECT_THROW(detail::error_maxlhs(), IMsgIDException);
    EXPECT_THROW(detail::error_maxrhs(), std::exception);
}

TEST(OxErrors, HookRecordsInOrderAndKeepsOnlyTheMostRecent) {
    detail::clear_legacy_error_log();
    EXPECT_TRUE(detail::legacy_error_log().empty());
    const Exception<ORVANE::maxlhs> a{ORVANE::maxlhs()};
    const Exception<ORVANE::minrhs> b{ORVANE::minrhs()};
    // The hook is called directly with exceptions that were built but not thrown; it records them
    // and returns.
    detail::do_legacy_ox_error(a);
    detail::do_legacy_ox_error(b);
    EXPECT_EQ(detail::legacy_error_log(),
              (std::vector<std::string>{"ORVANE:maxlhs", "ORVANE:minrhs"}));

    // Together with the two calls above this makes capacity + 2 records. Had just one been
    // dropped, the front would be ORVANE:minrhs.
    for (std::size_t i = 0; i < detail::kLegacyErrorLogCapacity; ++i) {
        detail::do_legacy_ox_error(a);
    }
    const std::vector<std::string> log = detail::legacy_error_log();
    ASSERT_EQ(log.size(), detail::kLegacyErrorLogCapacity);
    EXPECT_EQ(log.front(), "ORVANE:maxlhs");  // the two oldest were dropped
    detail::clear_legacy_error_log();
    EXPECT_TRUE(detail::legacy_error_log().empty());
}

TEST(OxErrors, HookIsSafeFromManyThreads) {
    detail::clear_legacy_error_log();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            // Four threads times 50 raises give the 200 records expected below, so the log's
            // capacity must stay at 200 or more. The read after each raise overlaps with writes
            // from the other threads.
            for (int i = 0; i < 50; ++i) {
                try {
                    detail::error_maxrhs();
                } catch (const IMsgIDException&) {
                }
                (void)detail::legacy_error_log();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const std::vector<std::string> log = detail::legacy_error_log();
    EXPECT_EQ(log.size(), 200u);
    for (const std::string& id : log) {
        EXPECT_EQ(id, "ORVANE:maxrhs");
    }
}

}  // namespace
