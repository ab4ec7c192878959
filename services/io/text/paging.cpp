// The paging state shared by the host's pager and the printers.

#include <services/io/text/paging.hpp>

#include <atomic>

#include <capabilities/Capability.hpp>
#include <fl/i18n/convert.hpp>
#include <foundation/feature/Feature.hpp>
#include <ovutil/capabilities_api/require.hpp>
#include <ox/canned_errors.hpp>
#include <ox/errors.hpp>
#include <services/io/streams/display_characters.hpp>
#include <stringarray/StringArray.hpp>

#include "services/common/per_machine.hpp"
#include "services/common/text_argument.hpp"
#include "services/io/text/window_metrics.hpp"
#include "services/common/argument_counts.hpp"

namespace {

// Written by the host's key thread, read by the interpreter.
std::atomic<bool> gMoreOn{false};
// Stays set until someone clears it: getStopPrintingFlag only looks, stopPrinting takes the flag
// and clears it in one step.
std::atomic<bool> gStopPrinting{false};
// Taken by getQPending, which clears it, and dropped when the line count is reset.
std::atomic<bool> gQPending{false};
std::atomic<std::uint64_t> gMoreCount{0};
// The page length in lines. Zero means that none was set, and getTotalMoreCount then derives one
// from the window.
std::atomic<std::uint64_t> gTotalMoreCount{0};

// Kept per machine, whereas the atomics above are shared by the whole process. A count rather than
// a flag lets suspensions nest.
struct MoreStatus {
    int suspendCount = 0;
};

void requireInteractiveClient() {
    capabilities::CapabilityList list;
    list |= capabilities::Capability::InteractiveCommandLine;
    ovutil::capabilities_api::requireCapabilities(list);
}

void freshState(bool on) {
    // Leaves the stop-printing flag and the machine's suspensions alone: paging that is switched
    // on while suspended stays silent until it is resumed.
    gMoreOn.store(on);
    gMoreCount.store(0);
    gTotalMoreCount.store(0);
    gQPending.store(false);
}

bool singleKeyDotOn() {
    static foundation::feature::Feature<1> dot("js_singlekeypress_DOT");
    return static_cast<bool>(dot);
}

void pagerKey(char key) {
    if (services::io::isMoreOn() || singleKeyDotOn()) {
        services::io::keyPressHelperFcn(key, "more");
    }
}

}  // namespace

namespace services::io {

void MoreControl(bool on) {
    // Only switching on needs the interactive client; paging can be switched off without it. The
    // requirement comes before any state is touched.
    if (on) {
        requireInteractiveClient();
    }
    freshState(on);
}

std::uint64_t setTotalMoreCount(std::uint64_t lines) {
    requireInteractiveClient();
    // Read before the store, so a caller can restore the old length. It may be a derived one: with
    // 25 rows and no length set it is 23.
    const std::uint64_t before = getTotalMoreCount();
    gTotalMoreCount.store(lines);
    gMoreOn.store(true);
    return before;
}

std::uint64_t getTotalMoreCount() {
    const std::uint64_t total = gTotalMoreCount.load();
    if (total != 0) {
        return total;
    }
    const unsigned rows = detail::textWindowRows();
    // Two rows fewer than the window, so 25 rows give 23. Below three rows the answer is 1, as the
    // unsigned subtraction would give 0 or wrap round.
    return rows < 3 ? 1 : rows - 2;
}

std::uint64_t getMoreCount() {
    return gMoreCount.load();
}

void setMoreCount(std::uint64_t count) {
    gMoreCount.store(count);
}

void incrementMoreCount() {
    gMoreCount.fetch_add(1);
}

void resetMoreCount() {
    gMoreCount.store(0);
    gQPending.store(false);
}

bool getQPending() {
    // Reading and clearing are one atomic step, so one request is reported to one caller only.
    return gQPending.exchange(false);
}

void setQPending(bool pending) {
    gQPending.store(pending);
}

bool getStopPrintingFlag() {
    return gStopPrinting.load();
}

void setStopPrintingFlag(bool stop) {
    gStopPrinting.store(stop);
}

bool stopPrinting() {
    return gStopPrinting.exchange(false);
}

void suspendMore() {
    if (common::hasMachine()) {
        ++common::perMachine<MoreStatus>().suspendCount;
    }
}

void resumeMore() {
    if (common::hasMachine()) {
        MoreStatus& status = common::perMachine<MoreStatus>();
        // A resume without a matching suspend is ignored; a negative count would swallow the next
        // suspend.
        if (status.suspendCount > 0) {
            --status.suspendCount;
        }
    }
}

SuspendMoreGuard::SuspendMoreGuard() {
    suspendMore();
}

SuspendMoreGuard::~SuspendMoreGuard() {
    resumeMore();
}

bool isMoreOn() {
    if (!gMoreOn.load()) {
        return false;
    }
    // Looked up without creating a status: a missing one means that nothing has been suspended.
    const MoreStatus* status = common::findPerMachine<MoreStatus>();
    return status == nullptr || status->suspendCount <= 0;
}

void moreNextLineFcn() {
    pagerKey('a');
}

void moreNextPageFcn() {
    pagerKey(' ');
}

void moreQuitFcn() {
    pagerKey('Q');
}

void moreDefaultKeyHandleFcn(int, oxArray*[], int, oxArray*[]) {}

}  // namespace services::io

void ioFullMoreFcn(int nlhs, oxArray* plhs[], int nrhs, oxArray* prhs[]) {
    using namespace services::io;
    services::common::checkArgumentCounts(nlhs, 1, nrhs, 0, 1);
    if (nlhs == 1) {
        // Taken before the input is applied, so the caller receives the length that was in force
        // until now.
        plhs[0] = oxCreateDoubleScalar(static_cast<double>(getTotalMoreCount()));
    }
    if (nrhs != 1) {
        return;
    }
    const oxArray* input = prhs[0];
    // Text is tested first and must be "on" or "off" in any case; other input has to be a single
    // number of at least 1.
    if (Dunmarrow::String::isScalarText(input, false, true)) {
        const std::u16string_view text = services::common::getTextArgumentView(input, true);
        if (fl::i18n::equals_no_case(text, u"on")) {
            requireInteractiveClient();
            freshState(true);
        } else if (fl::i18n::equals_no_case(text, u"off")) {
            freshState(false);
        } else {
            oxErrMsg(15);
        }
        return;
    }
    if (oxGetNumberOfElements(input) != 1) {
        oxErrMsg(15);
    }
    const int lines = oxGetScalarInt(input);
    if (lines < 1) {
        oxErrMsg(15);
    }
    // This also switches paging on, but unlike "on" it keeps the lines counted so far.
    setTotalMoreCount(static_cast<std::uint64_t>(lines));
}
