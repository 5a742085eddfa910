#pragma once

#include "hub/HubBlocks.h"
#include "hub/HubInfo.h"

// Timing records exactly as a hub holds them: times in 100-ns units and light levels 0 to
// 255. The program's own reads turn levels into 0 to 25 and back, which does not return every
// byte (a level byte of 128 comes back as 122, one of 10 as 0); a setup that is saved and
// written back, or a timing change that must leave every other byte alone, travels in this
// form. Same commands, request bytes and timeouts as HubRequests; 0 success, 1 failure.
namespace HeldTiming {

int Read(const HubInfo &hub, int index, TimingRecord &wire);
int Write(const HubInfo &hub, const TimingRecord wire[TIMING_RECORD_COUNT]);

}  // namespace HeldTiming
