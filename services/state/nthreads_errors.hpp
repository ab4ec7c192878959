/*
 * Defines message ids for the thread count that share one component and differ in key. Each type
 * hands both to its BaseMsgID base when constructed.
 */
#pragma once

// Message ids of the computational thread count.

#include <cstdint>

#include <resource_core/BaseMsgID.hpp>

namespace ORVANE::Multicore {

struct CannotChangeNumThreadsHere : resource_core::BaseMsgID {
    CannotChangeNumThreadsHere() : BaseMsgID("ORVANE:Multicore", "CannotChangeNumThreadsHere") {}
};
struct IllegalNumComputationalThreads : resource_core::BaseMsgID {
    // The requested count travels as the message's only argument.
    explicit IllegalNumComputationalThreads(std::int64_t requested)
        : BaseMsgID("ORVANE:Multicore", "IllegalNumComputationalThreads", {requested}) {}
};
struct MultithreadingDisabled : resource_core::BaseMsgID {
    MultithreadingDisabled() : BaseMsgID("ORVANE:Multicore", "MultithreadingDisabled") {}
};

}  // namespace ORVANE::Multicore
