/*
 * Runs programs as child processes and times them on a help text in a scratch directory, which a
 * caller makes first and removes last. timed_run hands this process's environment to
 * timed_run_with_cpu, which spawns, waits and fills in the times. median then reduces the
 * collected figures to one.
 */
#include "bench/timed_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bench/help_text_generator.h"

extern char** environ;

namespace {

double now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

}  // namespace

bool timed_run_with_cpu(const std::vector<const char*>& argv, char* const* env, double* wall_us, double* cpu_us) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // Read before the spawn, so creating the process counts as wall time.
  double start = now_us();
  int e = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), env);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) return false;
  int status = 0;
  struct rusage usage;
  // wait4 reaps the child and reports its usage alone, not a sum over earlier runs.
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *wall_us = now_us() - start;
  *cpu_us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool timed_run(const std::vector<const char*>& argv, double* us) {
  double cpu_us;
  return timed_run_with_cpu(argv, environ, us, &cpu_us);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // v must not be empty. An even count gives the upper middle value: of four, the third.
  return v[v.size() / 2];
}

LargeHelpDir make_large_help_dir(const char* name) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/" + name + ".XXXXXX";
  LargeHelpDir where;
  // mkdtemp writes the real name over the XXXXXX in pattern itself.
  if (mkdtemp(pattern.data()) == nullptr) return where;
  where.dir = pattern;
  where.help = where.dir + "/Large.txt";
  // The temporary stream closes at the end of this statement, so the text is written out before a
  // child reads it.
  std::ofstream(where.help, std::ios::binary) << generate_help_text();
  return where;
}

void remove_large_help_dir(const LargeHelpDir& where) {
  std::error_code error;
  if (!where.dir.empty()) std::filesystem::remove_all(where.dir, error);
}
