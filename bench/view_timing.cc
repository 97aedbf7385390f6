// ravelo-view on the largest help text (65,535 bytes, 250 topics), against
// colorpick, on a pseudo-terminal of 80 by 25:
//   - the whole process from its start to its first full frame and a q,
//     against colorpick's start, first frame and Escape, run alternately,
//     with the median wall time of each and their ratio;
//   - the peak memory (maximum resident set) of each;
//   - the bytes the presenter sends for the first full frame and for one
//     move of the bar (Down on the entry menu), at each colour depth.
// The programs get ESCDELAY=0, so that colorpick's Escape is not held back
// by the wait that tells a lone Escape from a key's sequence.
//
//   ravelo_view_timing [runs]
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/timed_run.h"
#include "platform/presenter.h"
#include "platform/screen.h"
#include "viewer/view.h"

namespace {

double now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct Run {
  double us;
  long max_rss_kb;
};

// Runs argv on a new pseudo-terminal of 80 by 25 from dir; once its
// output holds ready (the end of its first frame), types key; gives the
// time from the start to its end.
bool pty_run(const std::vector<const char*>& argv, const char* dir, const char* ready, const char* key,
             Run* run) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const double start = now_us();
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return false;
  if (child == 0) {
    if (chdir(dir) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("ESCDELAY", "0", 1);
    unsetenv("COLORTERM");
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  std::string seen;
  bool typed = false;
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buffer[65536];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO: the program has ended
    if (!typed) {
      seen.append(buffer, static_cast<size_t>(n));
      if (seen.find(ready) != std::string::npos) {
        typed = write(master, key, std::strlen(key)) == static_cast<ssize_t>(std::strlen(key));
      }
    }
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  run->us = now_us() - start;
  run->max_rss_kb = usage.ru_maxrss;
  close(master);
  return typed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The presenter's bytes for the first frame of the entry menu and for the
// Down that follows, in memory.
void frame_bytes(const std::string& text, const std::string& index) {
  static HelpBook book;
  static Viewer viewer;
  static char out[kMaxFrameBytes];
  open_help_book(&book, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                 reinterpret_cast<const uint8_t*>(index.data()), static_cast<uint32_t>(index.size()));
  const char* names[] = {"16 colours", "256 colours", "24-bit"};
  for (ColorDepth depth : {kColors16, kColors256, kColorsTrue}) {
    Presenter p;
    presenter_init(&p, depth, true, kScreenRows, kScreenColumns);
    p.at_top = true;
    start_viewer(&viewer, &book, "Large.txt", -1, 0x17, 0x03, kScreenColumns, kScreenRows);
    draw_viewer(viewer, &g_text_screen);
    const size_t full = present_frame(&p, g_text_screen, out, sizeof out);
    viewer_key(&viewer, KeyCode{kScanDown, 0});
    draw_viewer(viewer, &g_text_screen);
    const size_t move = present_frame(&p, g_text_screen, out, sizeof out);
    std::printf("%-12s full frame %5zu bytes, bar move %4zu bytes (%.1f%%)\n", names[depth], full, move,
                100.0 * static_cast<double>(move) / static_cast<double>(full));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const LargeHelpDir where = make_large_help_dir("ravelo_view_timing");
  if (where.dir.empty()) return 1;
  double ignored;
  if (!timed_run({RAVELO_BINARY, where.help.c_str(), nullptr}, &ignored)) return 1;
  std::ifstream text_file(where.help, std::ios::binary), index_file(where.dir + "/Large.hnx", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(text_file), {}};
  const std::string index{std::istreambuf_iterator<char>(index_file), {}};

  std::vector<double> view_us, pick_us;
  long view_rss = 0, pick_rss = 0;
  for (int i = 0; i < runs; ++i) {
    Run run;
    if (!pty_run({RAVELO_VIEW_BINARY, "Large.txt", nullptr}, where.dir.c_str(), "quit", "q", &run)) {
      std::fprintf(stderr, "ravelo-view did not run\n");
      return 1;
    }
    view_us.push_back(run.us);
    if (run.max_rss_kb > view_rss) view_rss = run.max_rss_kb;
    if (!pty_run({COLORPICK_BINARY, nullptr}, where.dir.c_str(), "background.", "\x1b", &run)) {
      std::fprintf(stderr, "colorpick did not run\n");
      return 1;
    }
    pick_us.push_back(run.us);
    if (run.max_rss_kb > pick_rss) pick_rss = run.max_rss_kb;
  }
  const double v = median(view_us), c = median(pick_us);
  std::printf("runs %d\nravelo-view start, first frame, q   median %.0f us, peak memory %ld KB\n"
              "colorpick start, first frame, Escape median %.0f us, peak memory %ld KB\nratio %.2f\n",
              runs, v, view_rss, c, pick_rss, v / c);
  frame_bytes(text, index);
  remove_large_help_dir(where);
  return 0;
}
