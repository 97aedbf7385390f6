// Whole-process timing: a program run to its end with its output thrown
// away, its wall time, and the median of many runs; and a scratch directory
// holding the largest help text for the runs to read.
#ifndef RAVELO_BENCH_TIMED_RUN_H_
#define RAVELO_BENCH_TIMED_RUN_H_

#include <string>
#include <vector>

// Runs argv (argv[0] a path, the list ended by nullptr) with standard
// output and error to /dev/null and gives its wall time in microseconds.
// Only a run that ends with status 0 counts (true).
bool timed_run(const std::vector<const char*>& argv, double* us);
// The same with the environment env, giving the CPU time too (user and
// system, from wait4), in microseconds.
bool timed_run_with_cpu(const std::vector<const char*>& argv, char* const* env, double* wall_us, double* cpu_us);

double median(std::vector<double> v);

// A fresh directory under $TMPDIR (or /tmp) whose name starts with name,
// holding Large.txt, the generated largest help text.
struct LargeHelpDir {
  std::string dir;   // "" when it could not be made
  std::string help;  // dir + "/Large.txt"
};
LargeHelpDir make_large_help_dir(const char* name);
// Removes the directory and what the runs wrote into it.
void remove_large_help_dir(const LargeHelpDir& where);

#endif  // RAVELO_BENCH_TIMED_RUN_H_
