// ravelo-view --watch on the largest help text (65,535 bytes, 250 topics)
// on a pseudo-terminal of 80 by 25, with inotify and with --watch=poll:
//   - from a save (a new file renamed over the old one, as editors save)
//     to the end of the frame that shows it: each save gives the first
//     topic of the entry menu a new name, and the time runs until the
//     terminal has been sent that name; the median, the quartiles and the
//     longest of the saves;
//   - the CPU time the process takes over 10 seconds of nothing happening
//     (its scheduler statistics in /proc, in nanoseconds).
//
//   ravelo_watch_timing [saves] [idle seconds]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/help_text_generator.h"
#include "bench/timed_run.h"

namespace {

double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// Reads what the program sends until it holds text or timeout_ms pass.
bool read_until(int master, const std::string& text, double timeout_ms) {
  std::string seen;
  const double end = now_ms() + timeout_ms;
  while (seen.find(text) == std::string::npos) {
    const double left = end - now_ms();
    if (left <= 0) return false;
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Drains what the program sent, for ms milliseconds.
void drain(int master, int ms) {
  const double end = now_ms() + ms;
  for (double left; (left = end - now_ms()) > 0;) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
    char buffer[65536];
    if (read(master, buffer, sizeof buffer) <= 0) return;
  }
}

// The CPU time the process has used, in nanoseconds.
double cpu_ns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  stat >> ns;
  return ns;
}

bool save(const std::string& dir, const std::string& text) {
  const std::string next = dir + "/Large.txt.new";
  std::ofstream(next, std::ios::binary) << text;
  return std::rename(next.c_str(), (dir + "/Large.txt").c_str()) == 0;
}

bool measure(const LargeHelpDir& where, const std::string& text, const char* option, int saves, int idle_s) {
  // The first topic is in the entry menu, so its name is on the first
  // screen; five letters of it change at each save, all of them, so that
  // the presenter sends them as one run.
  const size_t name_at = text.find("{{") + 3;
  if (!save(where.dir, text)) return false;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return false;
  if (child == 0) {
    if (chdir(where.dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(RAVELO_VIEW_BINARY, RAVELO_VIEW_BINARY, option, "Large.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool ok = read_until(master, "quit", 5000);
  std::vector<double> ms;
  std::string saved = text;
  for (int i = 0; ok && i < saves; ++i) {
    const std::string name(5, i % 2 == 0 ? 'Q' : 'Z');
    saved.replace(name_at, 5, name);
    // At any moment of the polling's round: 150 to 249 ms after the last.
    drain(master, 150 + std::rand() % 100);
    const double start = now_ms();
    ok = save(where.dir, saved) && read_until(master, name, 5000);
    ms.push_back(now_ms() - start);
  }
  double idle_ms = -1;
  if (ok) {
    drain(master, 500);
    const double before = cpu_ns(child);
    drain(master, idle_s * 1000);
    const double after = cpu_ns(child);
    if (before >= 0 && after >= 0) idle_ms = (after - before) / 1e6;
  }
  if (write(master, "q", 1) != 1) ok = false;
  int status = 0;
  drain(master, 200);
  if (waitpid(child, &status, WNOHANG) != child) {
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
  close(master);
  if (!ok) {
    std::fprintf(stderr, "ravelo-view %s did not show a save\n", option);
    return false;
  }
  std::printf("%-13s save to frame: median %5.1f ms, quartiles %5.1f-%5.1f, longest %5.1f (%d saves); "
              "CPU over %d idle s: %.2f ms\n",
              option, median(ms), quantile(ms, 0.25), quantile(ms, 0.75), quantile(ms, 1.0), saves, idle_s,
              idle_ms);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int saves = argc > 1 ? std::atoi(argv[1]) : 100;
  const int idle_s = argc > 2 ? std::atoi(argv[2]) : 10;
  const LargeHelpDir where = make_large_help_dir("ravelo_watch_timing");
  if (where.dir.empty()) return 1;
  double ignored;
  if (!timed_run({RAVELO_BINARY, where.help.c_str(), nullptr}, &ignored)) return 1;
  const std::string text = generate_help_text();
  const bool ok = measure(where, text, "--watch", saves, idle_s) && measure(where, text, "--watch=poll", saves, idle_s);
  remove_large_help_dir(where);
  return ok ? 0 : 1;
}
