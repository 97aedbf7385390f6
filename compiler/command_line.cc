#include "compiler/command_line.h"

#include <cstring>

#include "compiler/report_flags.h"

void examine_option(const char* argument) {
  if (std::strncmp(argument, "-PS", 3) == 0 || std::strncmp(argument, "-ps", 3) == 0) {
    want_sorted_report = 1;
  } else if (std::strncmp(argument, "-PU", 3) == 0 || std::strncmp(argument, "-pu", 3) == 0) {
    want_unsorted_report = 1;
  }
}
