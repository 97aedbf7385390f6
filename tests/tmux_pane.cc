/*
 * Runs a tmux server on a socket in a scratch directory and turns its screen into cells that tests
 * can compare. A capture's text goes to parse_capture, which cuts it into characters and passes
 * colour sequences to apply_sgr; the size kept by start and set_size shapes the grid. Files and
 * fifos in the same directory let a test hold back the script in the pane and read its results.
 */
#include "tests/tmux_pane.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

void apply_sgr(const std::string& params, std::string* fg, std::string* bg) {
  std::vector<int> v;
  std::stringstream s(params);
  std::string item;
  while (std::getline(s, item, ';')) v.push_back(std::atoi(item.c_str()));
  // An empty parameter list ("ESC[m") means reset, the same as 0.
  if (v.empty()) v.push_back(0);
  for (size_t i = 0; i < v.size(); ++i) {
    int p = v[i];
    if (p == 0) {
      fg->clear();
      bg->clear();
    } else if ((p == 38 || p == 48) && i + 1 < v.size()) {
      std::string* target = p == 38 ? fg : bg;
      if (v[i + 1] == 2 && i + 4 < v.size()) {
        *target = std::to_string(v[i + 2]) + "," + std::to_string(v[i + 3]) + "," + std::to_string(v[i + 4]);
        // Steps over the mode and the components, or they would be read as codes of their own: in
        // "48;2;0;0;170" the zeros would clear both colours. Here bg becomes "0,0,170".
        i += 4;
      } else if (v[i + 1] == 5 && i + 2 < v.size()) {
        *target = "5:" + std::to_string(v[i + 2]);
        i += 2;
      }
    } else if (p == 39) {
      fg->clear();
    } else if (p == 49) {
      bg->clear();
    } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
      *fg = "c:" + std::to_string(p);
    } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
      *bg = "c:" + std::to_string(p);
    }
  }
}

}  // namespace

// Colours carry on from cell to cell and line to line in a capture.
Pane parse_capture(const std::string& capture, int rows, int columns) {
  Pane pane(static_cast<size_t>(rows), std::vector<Cell>(static_cast<size_t>(columns)));
  std::string fg, bg;
  int row = 0, column = 0;
  for (size_t i = 0; i < capture.size() && row < rows;) {
    unsigned char b = static_cast<unsigned char>(capture[i]);
    if (b == '\n') {
      ++row;
      column = 0;
      ++i;
    } else if (b == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = capture.find('m', i);
      apply_sgr(capture.substr(i + 2, end - i - 2), &fg, &bg);
      i = end + 1;
    } else {
      // The lead byte gives the length of the UTF-8 character: "═" starts with 0xE2, so its 3
      // bytes fill one cell.
      size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (column < columns) pane[row][column] = Cell{capture.substr(i, n), fg, bg};
      ++column;
      i += n;
    }
  }
  return pane;
}

std::string row_text(const Pane& pane, int row) {  // row 1-based
  std::string text;
  for (const Cell& c : pane[static_cast<size_t>(row - 1)]) text += c.text;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string repeat(const std::string& s, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += s;
  return out;
}

bool have_tmux() { return command_output("command -v tmux").size() > 0; }

const char kEndedTitle[] = "printf '\\033]2;ended\\033\\\\'";

TmuxServer::TmuxServer(const std::string& name) : dir_(name) {
  // The server's socket lives in the scratch directory, so that it goes
  // with it: ending the server does not remove it.
  socket_ = dir_.file("tmux.socket");
  // A status line would take one of the rows asked for from the pane.
  dir_.write("tmux.conf", "set -g status off\n");
}

// The body runs before dir_ is destroyed, so the socket is still there to reach the server by.
TmuxServer::~TmuxServer() { tmux("kill-server"); }

// command stands inside double quotes on a shell line, so it must hold none itself, and the shell
// expands "$" in it before tmux sees it.
void TmuxServer::start(int columns, int rows, const std::string& command) {
  columns_ = columns;
  rows_ = rows;
  tmux("-f '" + dir_.file("tmux.conf") + "' new-session -d -x " + std::to_string(columns) + " -y " +
       std::to_string(rows) + " \"" + command + "\"");
}

std::string TmuxServer::tmux(const std::string& args) {
  return command_output("env -u TMUX tmux -S '" + socket_ + "' " + args + " 2>&1");
}

std::string TmuxServer::with_dir(const std::string& text) const {
  std::string out;
  for (char c : text) out += c == '@' ? dir_.path() : std::string(1, c);
  return out;
}

// pane() uses the new size at once, but the program redraws later, so callers wait for a row of
// the new layout.
void TmuxServer::set_size(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  tmux("resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::string TmuxServer::capture() { return tmux("capture-pane -p -e"); }

Pane TmuxServer::pane() { return parse_capture(capture(), rows_, columns_); }

std::string TmuxServer::title() {
  std::string text = tmux("display-message -p '#{pane_title}'");
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string TmuxServer::file(const std::string& name) { return dir_.read(name); }

void TmuxServer::write(const std::string& name, const std::string& bytes) { dir_.write(name, bytes); }

bool TmuxServer::has(const std::string& name) { return dir_.exists(name); }

void TmuxServer::make_fifo(const std::string& name) { mkfifo(dir_.file(name).c_str(), 0600); }

// A non-blocking open for writing fails until a reader has the fifo open, so it is tried again
// until the script's cat is there. Closing without writing gives cat its end of file, and the
// script goes on.
bool TmuxServer::release(const std::string& fifo) {
  return wait_for([&] {
    int fd = open(dir_.file(fifo).c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    return true;
  });
}
