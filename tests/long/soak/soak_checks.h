#pragma once
// What a soak run must show, judged from what it observed, as the table's rows:
//
// - every fault is followed by a new conversation (an answered init request)
//   within 2 s of the line being good again;
// - the totals the program saved at its end equal the journal's samples integrated
//   by the program's own rule (the first sample of each conversation integrates
//   nothing) within 1 %, and its time total does not exceed the time the link was up;
// - it ran to the end, showed no box and ended with 0 on SIGTERM;
// - its resident memory grew by no more than 1 MB after the first minute, and it
//   used less than 1 % of one core meanwhile.

#include "tests/long/soak/soak_report.h"
#include "tests/long/soak/soak_run.h"

namespace soak {

inline constexpr double kRestartLimitMs = 2000;
inline constexpr double kTotalsLimitPercent = 1.0;
inline constexpr double kRssGrowthLimitMb = 1.0;
inline constexpr double kCpuLimitPercent = 1.0;

Report Judge(const Observations& o);

}  // namespace soak
