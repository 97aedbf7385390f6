/*
 * Runs tables of arguments through the option and request functions. The option checks read their
 * outcome from the global report flags, while the request checks compare a returned value.
 */
#include "compiler/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/report_flags.h"

namespace {

TEST(Options, FirstThreeCharactersDecide) {
  struct Case {
    const char* argument;
    int sorted, unsorted;
  } cases[] = {
      {"-ps", 1, 0}, {"-PS", 1, 0}, {"-psx", 1, 0}, {"-pu", 0, 1}, {"-PUT", 0, 1},
      {"-Ps", 0, 0}, {"-pU", 0, 0}, {"-p", 0, 0},   {"", 0, 0},    {"help.txt", 0, 0},
  };
  for (const Case& k : cases) {
    // examine_option never lowers a flag, so without this reset the -ps rows would leave the
    // sorted flag at 1 and the first -pu row would fail.
    want_sorted_report = 0;
    want_unsorted_report = 0;
    examine_option(k.argument);
    EXPECT_EQ(want_sorted_report, k.sorted) << k.argument;
    EXPECT_EQ(want_unsorted_report, k.unsorted) << k.argument;
  }
  want_sorted_report = 0;
  want_unsorted_report = 0;
  // Both flags may be set together, and the second -ps leaves its flag at 1 instead of counting
  // up.
  examine_option("-pu");
  examine_option("-ps");
  examine_option("-ps");
  EXPECT_EQ(want_sorted_report, 1);
  EXPECT_EQ(want_unsorted_report, 1);
}

// Only "--help" or "--version" standing alone asks for something other than
// a compile; with another argument beside it, it is a file name or ignored.
TEST(CommandRequest, OnlyAnExactArgumentStandingAlone) {
  struct Case {
    std::vector<const char*> arguments;  // after the program's name
    CommandRequest request;
  } cases[] = {
      {{"--help"}, kHelpRequest},          {{"--version"}, kVersionRequest},
      {{"--help", "-ps"}, kCompileRequest}, {{"help.txt", "--help"}, kCompileRequest},
      {{"--version", "x"}, kCompileRequest}, {{"-h"}, kCompileRequest},
      {{"--HELP"}, kCompileRequest},        {{"--helpx"}, kCompileRequest},
      {{"help.txt"}, kCompileRequest},      {{}, kCompileRequest},
  };
  for (const Case& c : cases) {
    // The program's name takes slot 0, so the empty row gives a count of 1 and --help alone gives
    // 2. No null closes the array: command_request has to go by the count.
    std::vector<const char*> argv = {"ravelo"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const std::string what = testing::PrintToString(c.arguments);
    EXPECT_EQ(command_request(static_cast<int>(argv.size()), argv.data()), c.request) << what;
  }
  EXPECT_EQ(std::string(request_text(kCompileRequest)), "");
}

}  // namespace
