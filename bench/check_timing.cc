// Whole-process comparison: ravelo-check against ravelo on the largest help
// text (65,535 bytes, 250 topics), run alternately, and the median wall
// time of each. ravelo-check finds the index ravelo has just written and
// compares it with the records it computes, as it does for a user.
// (Peak memory: /usr/bin/time -v build/checker/ravelo-check Large.txt.)
//
//   ravelo_check_timing [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/help_text_generator.h"

extern char** environ;

namespace {

double now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Runs argv with standard output and error to /dev/null; gives the wall
// time. Only the exit statuses in good count as a run.
bool run(const std::vector<const char*>& argv, double* us) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  double start = now_us();
  int e = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  *us = now_us() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 500;
  char dir_pattern[] = "/tmp/ravelo_check_timing.XXXXXX";
  if (mkdtemp(dir_pattern) == nullptr) return 1;
  std::string help = std::string(dir_pattern) + "/Large.txt";
  std::ofstream(help, std::ios::binary) << generate_help_text();

  std::vector<double> ravelo_us, check_us;
  for (int i = 0; i < runs; ++i) {
    double us;
    if (!run({RAVELO_BINARY, help.c_str(), nullptr}, &us)) return 1;
    ravelo_us.push_back(us);
    if (!run({RAVELO_CHECK_BINARY, help.c_str(), nullptr}, &us)) return 1;
    check_us.push_back(us);
  }
  double r = median(ravelo_us), c = median(check_us);
  std::printf("runs %d\nravelo       median %.0f us\nravelo-check median %.0f us\nratio        %.2f\n",
              runs, r, c, c / r);
  std::string index = std::string(dir_pattern) + "/Large.hnx";
  std::remove(index.c_str());
  std::remove(help.c_str());
  rmdir(dir_pattern);
  return 0;
}
