/*
 * Defines the two report flags, both off at the start.
 */
#include "compiler/report_flags.h"

uint16_t want_sorted_report = 0;
uint16_t want_unsorted_report = 0;
