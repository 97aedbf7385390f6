// The command line's report options.
#ifndef RAVELO_COMPILER_COMMAND_LINE_H_
#define RAVELO_COMPILER_COMMAND_LINE_H_

// Sets want_sorted_report for an argument beginning "-PS" or "-ps", and
// want_unsorted_report for "-PU" or "-pu"; anything else changes nothing.
void examine_option(const char* argument);

#endif  // RAVELO_COMPILER_COMMAND_LINE_H_
