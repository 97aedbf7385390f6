// Whole-process comparison: ravelo-check against ravelo on the largest help
// text (65,535 bytes, 250 topics), run alternately, and the median wall
// time of each. ravelo-check finds the index ravelo has just written and
// compares it with the records it computes, as it does for a user.
// (Peak memory: /usr/bin/time -v build/checker/ravelo-check Large.txt.)
//
//   ravelo_check_timing [runs]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timed_run.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 500;
  const LargeHelpDir where = make_large_help_dir("ravelo_check_timing");
  if (where.dir.empty()) return 1;
  const char* help = where.help.c_str();

  std::vector<double> ravelo_us, check_us;
  for (int i = 0; i < runs; ++i) {
    double us;
    if (!timed_run({RAVELO_BINARY, help, nullptr}, &us)) return 1;
    ravelo_us.push_back(us);
    if (!timed_run({RAVELO_CHECK_BINARY, help, nullptr}, &us)) return 1;
    check_us.push_back(us);
  }
  double r = median(ravelo_us), c = median(check_us);
  std::printf("runs %d\nravelo       median %.0f us\nravelo-check median %.0f us\nratio        %.2f\n",
              runs, r, c, c / r);
  remove_large_help_dir(where);
  return 0;
}
