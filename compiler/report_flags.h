// The two program-wide report flags: set by the driver from the options,
// read by the printed reports.
#ifndef RAVELO_COMPILER_REPORT_FLAGS_H_
#define RAVELO_COMPILER_REPORT_FLAGS_H_

#include <cstdint>

extern uint16_t want_sorted_report;    // 1 after "-ps" or "-PS"
extern uint16_t want_unsorted_report;  // 1 after "-pu" or "-PU"

#endif  // RAVELO_COMPILER_REPORT_FLAGS_H_
