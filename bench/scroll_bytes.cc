// The bytes ravelo-view sends to scroll a topic's text, side by side with
// less on the same text and a page of the same number of lines:
//   - one row down (ravelo-view's Down, less's j), ten times;
//   - one page down (Page Down, less's Space), five times;
// ravelo-view's from its presenter in memory, 80 by 25 in 16 colours and
// in 256; less's read from a pseudo-terminal of 80 columns and one row
// more than ravelo-view's text rows (less keeps its last row for its
// prompt), TERM=xterm-256color.
//
//   ravelo_scroll_bytes
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/timed_run.h"
#include "platform/presenter.h"
#include "platform/screen.h"
#include "viewer/view.h"

namespace {

// 300 lines of made-up prose, 0 to 76 characters each.
std::string make_text() {
  static const char* words[] = {"the", "file", "menu", "opens", "a", "window", "where", "text", "is",
                                "kept", "and", "each", "line", "shows", "one", "entry", "press", "Return"};
  std::string text;
  // The fixed seed makes every run produce the same text, so counts from different runs can be
  // compared. The arithmetic is unsigned and wraps at 32 bits.
  uint32_t seed = 12345;
  for (int line = 0; line < 300; ++line) {
    seed = seed * 1103515245 + 12345;
    // The upper 16 bits pick the width. For the first line the seed becomes 3554416254, shifted
    // right by 16 that is 54236, and 54236 % 77 gives a width of 28.
    const size_t width = (seed >> 16) % 77;
    std::string row = line % 9 == 0 ? "" : "  ";
    while (row.size() < width) {
      seed = seed * 1103515245 + 12345;
      std::string word = words[(seed >> 16) % (sizeof words / sizeof *words)];
      // The 1 is for the space added after the word, so a row never grows past width. The first
      // word that does not fit ends the row; no shorter one is tried.
      if (row.size() + word.size() + 1 > width) break;
      row += word + " ";
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    text += row + "\r\n";
  }
  return text;
}

// Reads what the program sends until it has been quiet for 300 ms.
size_t drain(int master) {
  size_t total = 0;
  char buffer[65536];
  pollfd p = {master, POLLIN, 0};
  // A timeout makes poll return 0 and ends the loop. A read that fails or finds the end of output
  // ends it too, so 0 can mean either silence or a program that has gone.
  while (poll(&p, 1, 300) > 0) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  return total;
}

struct Counts {
  std::vector<size_t> row, page;
};

bool less_counts(const std::string& file, int rows, Counts* counts) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = 80;
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return false;
  // forkpty has made the new terminal the child's standard input, output and error, so less takes
  // its keys from there.
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // Options the user keeps in LESS would change what less draws, and so the counts.
    unsetenv("LESS");
    execlp("less", "less", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The first screen is read and dropped here; otherwise its bytes would be counted with the first
  // key.
  drain(master);
  for (int i = 0; i < 10; ++i) {
    if (write(master, "j", 1) != 1) return false;
    // The next key waits until the output falls quiet, so each count belongs to one key.
    counts->row.push_back(drain(master));
  }
  for (int i = 0; i < 5; ++i) {
    if (write(master, " ", 1) != 1) return false;
    counts->page.push_back(drain(master));
  }
  if (write(master, "q", 1) != 1) return false;
  drain(master);
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  // The exit status is not consulted: less passes as having run if its first key brought any
  // output.
  return counts->row.size() == 10 && counts->row[0] > 0;
}

// Sends one full frame, then one frame per key through the same presenter. Each later count
// therefore depends on the frames before it, and the order of draw and present must stay. Each
// call starts with a new Presenter, so the second depth gets a full first frame as well.
void viewer_counts(const HelpBook& book, ColorDepth depth, Counts* counts, size_t* full, int* text_height) {
  static Viewer viewer;
  static char out[kMaxFrameBytes];
  Presenter p;
  presenter_init(&p, depth, true, kScreenRows, kScreenColumns);
  p.at_top = true;
  start_viewer(&viewer, &book, "Scroll.txt", 0, 0x17, 0x03, kScreenColumns, kScreenRows);
  *text_height = viewer.text_height;
  draw_viewer(viewer, &g_text_screen);
  *full = present_frame(&p, g_text_screen, out, sizeof out);
  for (int i = 0; i < 10; ++i) {
    viewer_key(&viewer, KeyCode{kScanDown, 0});
    draw_viewer(viewer, &g_text_screen);
    counts->row.push_back(present_frame(&p, g_text_screen, out, sizeof out));
  }
  for (int i = 0; i < 5; ++i) {
    viewer_key(&viewer, KeyCode{kScanPageDown, 0});
    draw_viewer(viewer, &g_text_screen);
    counts->page.push_back(present_frame(&p, g_text_screen, out, sizeof out));
  }
}

// Takes a copy because it sorts, and needs at least one value. The median is the element at size /
// 2: for ten counts the sixth smallest, for five the third.
std::string range(std::vector<size_t> v) {
  std::sort(v.begin(), v.end());
  return std::to_string(v.front()) + "-" + std::to_string(v.back()) + " (median " +
         std::to_string(v[v.size() / 2]) + ")";
}

double median_of(std::vector<size_t> v) {
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[v.size() / 2]);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/ravelo_scroll_bytesXXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  const std::string text = make_text();
  {
    // The inner block closes both streams at its end, which flushes the files before another
    // program reads them.
    std::ofstream help(dir + "/Scroll.txt", std::ios::binary);
    help << "{{ Long, 1, 1, 0}\r\n" << text;
    std::ofstream plain(dir + "/Scroll.plain", std::ios::binary);
    for (char c : text) {
      // less would show each carriage return before a line feed as ^M, adding bytes that
      // ravelo-view does not send.
      if (c != '\r') plain << c;
    }
  }
  double ignored;
  const std::string help_path = dir + "/Scroll.txt";
  // This run has to come before the reads below, since it leaves the index Scroll.hnx beside the
  // text. Its time is not used.
  if (!timed_run({RAVELO_BINARY, help_path.c_str(), nullptr}, &ignored)) return 1;
  std::ifstream text_file(help_path, std::ios::binary), index_file(dir + "/Scroll.hnx", std::ios::binary);
  const std::string help{std::istreambuf_iterator<char>(text_file), {}};
  const std::string index{std::istreambuf_iterator<char>(index_file), {}};
  static HelpBook book;
  open_help_book(&book, reinterpret_cast<const uint8_t*>(help.data()), static_cast<uint32_t>(help.size()),
                 reinterpret_cast<const uint8_t*>(index.data()), static_cast<uint32_t>(index.size()));

  int text_height = 0;
  // Indexed by the ColorDepth value, so the order must follow that enum.
  const char* names[] = {"16 colours", "256 colours"};
  Counts less;
  for (ColorDepth depth : {kColors16, kColors256}) {
    Counts view;
    size_t full = 0;
    viewer_counts(book, depth, &view, &full, &text_height);
    // less is measured only in the first round, as its counts do not depend on the depth. It must
    // come after viewer_counts, which sets text_height.
    if (less.row.empty() && !less_counts(dir + "/Scroll.plain", text_height + 1, &less)) {
      std::fprintf(stderr, "less did not run\n");
      return 1;
    }
    std::printf("ravelo-view, %s: full frame %zu bytes, %d text rows\n", names[depth], full, text_height);
    std::printf("  one row:  %s bytes, %.1f%% of a full frame\n", range(view.row).c_str(),
                100.0 * median_of(view.row) / static_cast<double>(full));
    std::printf("  one page: %s bytes, %.2f times less's\n", range(view.page).c_str(),
                median_of(view.page) / median_of(less.page));
  }
  std::printf("less, %d rows: one row %s bytes, one page %s bytes\n", text_height + 1, range(less.row).c_str(),
              range(less.page).c_str());
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
