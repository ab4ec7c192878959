#pragma once

#include <ox/ox.hpp>

namespace services::system_events::detail {

// The switch actions of "WSPPEProfileClear", "WSPPEProfileReport",
// "WSPPEProfileEnable" and "WSPPEProfileResults".
void profileClear(int value);
void profileReport(int value);
void profileEnable(int value);
void profileResults(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);

}  // namespace services::system_events::detail
