// Whole-process comparison: ravelo on the largest help text against cat on
// the same file, run alternately, and the median wall time of each.
// (Peak memory is best read with /usr/bin/time -f %M: a child started from
// this process would report this process's own size.)
//
//   ravelo_process_timing [runs]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timed_run.h"

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 500;
  const LargeHelpDir where = make_large_help_dir("ravelo_timing");
  if (where.dir.empty()) return 1;
  const char* help = where.help.c_str();

  std::vector<double> ravelo_us, cat_us;
  for (int i = 0; i < runs; ++i) {
    double us;
    if (!timed_run({RAVELO_BINARY, help, nullptr}, &us)) return 1;
    ravelo_us.push_back(us);
    if (!timed_run({"/bin/cat", help, nullptr}, &us)) return 1;
    cat_us.push_back(us);
  }
  double r = median(ravelo_us), c = median(cat_us);
  std::printf("runs %d\nravelo median %.0f us\ncat    median %.0f us\nratio  %.2f\n", runs, r, c,
              r / c);
  remove_large_help_dir(where);
  return 0;
}
