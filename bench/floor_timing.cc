// Whole-process benchmark of each program against its floor, the least a
// program doing the same job must do (bench/floor_*.cc), on the largest
// help text (65,535 bytes, 250 topics):
//   - ravelo against ravelo_floor: compile the file, replace its index;
//   - ravelo-check against ravelo_check_floor: check a clean text of the
//     same size (its index, written by ravelo just before, is there, as
//     after a compile);
//   - colorpick against colorpick_floor on a pseudo-terminal of 80 by 25:
//     from the start to the first full frame, then Escape, to the end.
// The two of a pair run one after the other, in turn first; the figures
// are the medians of the wall and CPU times (the CPU time is the child's
// user and system time from wait4) with their quartiles, the ratio of the
// medians and the median of the ratios pair by pair, and the system calls
// that strace -f -c counts for one run of each (where strace is
// installed).
//
//   ravelo_floor_timing [pairs]     (500 pairs when not given)
//   ravelo_floor_timing --write FILE  writes the help text to FILE, for
//                                     timing the programs by hand
//   ravelo_floor_timing --write-clean FILE  the same for the clean text
//                                     the check is timed on
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/help_text_generator.h"
#include "bench/timed_run.h"

extern char** environ;

namespace {

struct Run {
  double wall_us;
  double cpu_us;
};

double now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double cpu_us_of(const struct rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// The environment of every run: this one's, with ESCDELAY=0 so that a lone
// Escape is a key at once (the wait for a sequence is a user's setting, not
// work), and TERM set where it is missing.
std::vector<char*> run_environment() {
  static std::vector<std::string> own;
  own.clear();
  bool term = false;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "ESCDELAY=", 9) == 0) continue;
    if (std::strncmp(*e, "TERM=", 5) == 0) term = true;
    own.emplace_back(*e);
  }
  own.emplace_back("ESCDELAY=0");
  if (!term) own.emplace_back("TERM=xterm-256color");
  std::vector<char*> env;
  for (std::string& s : own) env.push_back(s.data());
  env.push_back(nullptr);
  return env;
}

std::vector<char*> g_env;

// Starts argv with standard output and error to /dev/null, waits for it
// and gives its times. Only a run that ends with status 0 counts.
bool run_quiet(const std::vector<const char*>& argv, Run* run) {
  return timed_run_with_cpu(argv, g_env.data(), &run->wall_us, &run->cpu_us);
}

// What a program run on a pseudo-terminal wrote before the Escape (the
// frame) and after it (the leaving).
struct Screenful {
  std::string frame;
  std::string leave;
};

// Runs argv on a new pseudo-terminal of 80 by 25, its controlling terminal,
// with standard output to /dev/null. Escape is typed once frame_bytes have
// been drawn, or, when frame_bytes is 0, once the drawing has paused for
// 300 ms (what was drawn until then is the frame). The run must end with
// status 0 within five seconds.
bool run_on_terminal(const std::vector<const char*>& argv, size_t frame_bytes, Run* run, Screenful* seen) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  const std::string slave = ptsname(master);
  struct winsize size = {25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened after the new session, the terminal becomes the controlling one.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  pid_t pid;
  const double start = now_us();
  int e = posix_spawn(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv.data()), g_env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (e != 0) {
    close(master);
    return false;
  }
  std::string out;
  bool typed = false;
  size_t frame_end = 0;
  bool ok = true;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    int wait = frame_bytes == 0 && !typed && !out.empty() ? 300 : 5000;
    int ready = poll(&p, 1, wait);
    if (ready == 0 && frame_bytes == 0 && !typed && !out.empty()) {
      frame_end = out.size();
      typed = write(master, "\x1b", 1) == 1;
      continue;
    }
    if (ready <= 0) {
      ok = false;
      kill(pid, SIGKILL);
      break;
    }
    char buffer[8192];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO: the program has closed the terminal
    out.append(buffer, static_cast<size_t>(n));
    if (frame_bytes != 0 && !typed && out.size() >= frame_bytes) {
      frame_end = frame_bytes;
      typed = write(master, "\x1b", 1) == 1;
    }
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) ok = false;
  run->wall_us = now_us() - start;
  run->cpu_us = cpu_us_of(usage);
  close(master);
  if (seen != nullptr) {
    seen->frame = out.substr(0, frame_end);
    seen->leave = out.substr(frame_end);
  }
  return ok && typed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

struct Series {
  std::vector<double> wall, cpu;
  void add(const Run& run) {
    wall.push_back(run.wall_us);
    cpu.push_back(run.cpu_us);
  }
};

void print_series(const char* name, const Series& s) {
  std::printf("  %-22s wall %6.0f us (%.0f-%.0f)   cpu %6.0f us (%.0f-%.0f)\n", name, median(s.wall),
              quantile(s.wall, 0.25), quantile(s.wall, 0.75), median(s.cpu), quantile(s.cpu, 0.25),
              quantile(s.cpu, 0.75));
}

// The ratio of the medians, and the median of the ratios pair by pair
// (which holds when the machine's speed drifts), with its quartiles.
void print_ratios(const Series& a, const Series& b) {
  std::printf("  %-22s wall %6.2f            cpu %6.2f\n", "ratio of the medians", median(a.wall) / median(b.wall),
              median(a.cpu) / median(b.cpu));
  std::vector<double> wall, cpu;
  for (size_t i = 0; i < a.wall.size(); ++i) {
    wall.push_back(a.wall[i] / b.wall[i]);
    cpu.push_back(a.cpu[i] / b.cpu[i]);
  }
  std::printf("  %-22s wall %6.2f (%.2f-%.2f)  cpu %6.2f (%.2f-%.2f)\n", "ratio pair by pair", median(wall),
              quantile(wall, 0.25), quantile(wall, 0.75), median(cpu), quantile(cpu, 0.25), quantile(cpu, 0.75));
}

// The directory of PATH that holds an executable strace, or "".
std::string find_strace() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/strace";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The system calls strace -f -c counts for one run of argv (its "total"
// row), or -1.
long count_system_calls(const std::string& strace, const std::string& dir, std::vector<const char*> argv,
                        bool on_terminal, size_t frame_bytes) {
  const std::string report = dir + "/strace.txt";
  std::vector<const char*> traced = {strace.c_str(), "-f", "-c", "-o", report.c_str(), "--"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  Run run;
  if (!(on_terminal ? run_on_terminal(traced, frame_bytes, &run, nullptr) : run_quiet(traced, &run))) return -1;
  std::ifstream in(report);
  std::string line;
  long calls = -1;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    std::string word;
    while (fields >> word) words.push_back(word);
    if (words.size() >= 5 && words.back() == "total") calls = std::atol(words[3].c_str());
  }
  return calls;
}

void print_calls(const std::string& strace, long program, long floor) {
  if (strace.empty()) {
    std::printf("  system calls: strace is not installed, so they are not counted\n");
  } else if (program < 0 || floor < 0) {
    std::printf("  system calls: strace could not count them here\n");
  } else {
    std::printf("  system calls (strace -f -c) %ld against %ld, ratio %.2f\n", program, floor,
                static_cast<double>(program) / static_cast<double>(floor));
  }
}

// Runs the pair, each in turn first, pairs times.
template <typename RunA, typename RunB>
bool run_pairs(int pairs, Series* a, Series* b, RunA run_a, RunB run_b) {
  for (int i = 0; i < pairs; ++i) {
    Run ra, rb;
    bool ok = i % 2 == 0 ? run_a(&ra) && run_b(&rb) : run_b(&rb) && run_a(&ra);
    if (!ok) return false;
    a->add(ra);
    b->add(rb);
  }
  return true;
}

// A program and its floor, run quietly or on a pseudo-terminal.
struct Pair {
  const char* name;
  std::vector<const char*> program;
  std::vector<const char*> floor;
  bool on_terminal;
  size_t frame_bytes;
};

bool run_one(const Pair& pair, const std::vector<const char*>& argv, Run* run) {
  return pair.on_terminal ? run_on_terminal(argv, pair.frame_bytes, run, nullptr) : run_quiet(argv, run);
}

// Runs the pairs and prints the figures; false when a run failed.
bool compare(const Pair& pair, int pairs, const std::string& strace, const std::string& dir) {
  Series a, b;
  if (!run_pairs(pairs, &a, &b, [&](Run* r) { return run_one(pair, pair.program, r); },
                 [&](Run* r) { return run_one(pair, pair.floor, r); })) {
    std::printf("  a run failed\n");
    return false;
  }
  print_series(pair.name, a);
  print_series("floor", b);
  print_ratios(a, b);
  if (strace.empty()) {
    print_calls(strace, 0, 0);
  } else {
    print_calls(strace, count_system_calls(strace, dir, pair.program, pair.on_terminal, pair.frame_bytes),
                count_system_calls(strace, dir, pair.floor, pair.on_terminal, pair.frame_bytes));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "--write") == 0 || std::strcmp(argv[1], "--write-clean") == 0)) {
    std::ofstream out(argv[2], std::ios::binary);
    out << generate_help_text(65535, 250, argv[1][7] == '\0' ? kHelpTextAsGenerated : kHelpTextClean);
    return out.good() ? 0 : 1;
  }
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 500;
  if (pairs < 1) return 2;
  g_env = run_environment();
  const LargeHelpDir where = make_large_help_dir("ravelo_floor_timing");
  if (where.dir.empty()) return 1;
  const char* help = where.help.c_str();
  const std::string strace = find_strace();
  int status = 0;

  std::printf("%d pairs; medians with quartiles in brackets\n", pairs);

  std::printf("ravelo against its floor, the help text of 65,535 bytes and 250 topics:\n");
  Pair compile = {"ravelo", {RAVELO_BINARY, help, nullptr}, {RAVELO_FLOOR_BINARY, help, nullptr}, false, 0};
  if (!compare(compile, pairs, strace, where.dir)) status = 1;

  // The check is timed on a text as an author would leave it, which it
  // finds nothing in; the generated one has names cut to the same stored
  // 15 characters and a menu no topic leads to, and the warnings about
  // them would be timed too.
  std::printf("ravelo-check against its floor, a clean text of the same size and its index:\n");
  const std::string clean = where.dir + "/Clean.txt";
  Run compiled;
  {
    std::ofstream out(clean, std::ios::binary);
    out << generate_help_text(65535, 250, kHelpTextClean);
  }
  if (!run_quiet({RAVELO_BINARY, clean.c_str(), nullptr}, &compiled)) {
    std::printf("  ravelo could not compile the clean text\n");
    status = 1;
  }
  Pair check = {"ravelo-check", {RAVELO_CHECK_BINARY, clean.c_str(), nullptr},
                {RAVELO_CHECK_FLOOR_BINARY, clean.c_str(), nullptr}, false, 0};
  if (!compare(check, pairs, strace, where.dir)) status = 1;

  std::printf("colorpick against its floor, on a terminal of 80 by 25, to its first frame and Escape:\n");
  Screenful screen;
  Run first;
  if (run_on_terminal({COLORPICK_BINARY, nullptr}, 0, &first, &screen) && !screen.frame.empty()) {
    std::printf("  the frame: %zu bytes\n", screen.frame.size());
    Pair pick = {"colorpick",
                 {COLORPICK_BINARY, nullptr},
                 {COLORPICK_FLOOR_BINARY, screen.frame.c_str(), screen.leave.c_str(), nullptr},
                 true,
                 screen.frame.size()};
    if (!compare(pick, pairs, strace, where.dir)) status = 1;
  } else {
    std::printf("  colorpick did not draw its frame on the terminal\n");
    status = 1;
  }

  remove_large_help_dir(where);
  return status;
}
