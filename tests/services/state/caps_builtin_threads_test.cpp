// The client-capabilities builtin read on two threads while a third stores.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <capabilities/Capability.hpp>
#include <ovutil/capabilities_api/management.hpp>
#include <ox/matrix.hpp>
#include <services/state/capabilities.hpp>

#include "support/start_line.hpp"

using services::state::management::builtins::setClientCapabilitites;
using Names = std::vector<std::u16string>;

namespace {

Names namesIn(const oxArray* cell) {
    Names names;
    for (std::size_t i = 0; i < oxGetNumberOfElements(cell); ++i) {
        names.push_back(matrix::get_ustring(oxGetCell(cell, i)));
    }
    return names;
}

matrix::array_ptr cellOf(const char* name) {
    matrix::array_ptr cell(oxCreateCellMatrix(1, 1));
    oxSetCell(cell.get(), 0, oxCreateString(name));
    return cell;
}

// The builtin's output 1: the set before the call (the set now, without input).
Names callBuiltin(const oxArray* input) {
    matrix::array_ptr out[1];
    const oxArray* prhs[1] = {input};
    // A null input is passed as zero arguments, so the null in prhs is not counted as an input.
    setClientCapabilitites(1, out, input ? 1 : 0, prhs);
    return namesIn(out[0].get());
}

// A read done by swapping the set out and back would fail here in two ways: another reader could
// see an empty set, and putting the old set back could undo a store made meanwhile.
TEST(ClientCapabilities, ReadsNeitherHideTheSetNorUndoAStore) {
    constexpr int kRounds = 3000;
    const Names local{u"LocalClient"};
    const Names web{u"WebWindows"};
    matrix::array_ptr localCell = cellOf("LocalClient");
    matrix::array_ptr webCell = cellOf("WebWindows");
    // Seeds the store, so that the writer's first call has a known previous set.
    callBuiltin(localCell.get());
    // One place each for the writer and the two readers.
    testsupport::StartLine start(3);
    std::atomic<int> wrongReads{0};
    std::atomic<int> wrongPrevious{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        start.arrive();
        for (int i = 0; i < kRounds; ++i) {
            // Only this thread stores: each store gets back the one before.
            const bool odd = i % 2 != 0;
            // Round 0 stores WebWindows and must get LocalClient back; round 1 stores LocalClient
            // and must get WebWindows back.
            if (callBuiltin(odd ? localCell.get() : webCell.get()) != (odd ? web : local)) {
                wrongPrevious.fetch_add(1);
            }
        }
        // Set only after the last store, so the readers keep going for as long as the set changes.
        stop.store(true);
    });
    const auto read = [&] {
        start.arrive();
        while (!stop.load()) {
            const Names seen = callBuiltin(nullptr);
            if (seen != local && seen != web) {
                wrongReads.fetch_add(1);
            }
        }
    };
    std::thread readerA(read), readerB(read);
    writer.join();
    readerA.join();
    readerB.join();
    // The counters are compared after the joins, when no thread can add to them any more.
    EXPECT_EQ(wrongReads.load(), 0);
    EXPECT_EQ(wrongPrevious.load(), 0);
    EXPECT_EQ(callBuiltin(nullptr), local);  // the last store, kRounds being even
}

}  // namespace
