// A private tmux server for end-to-end tests of programs that draw on a
// terminal: one session, and a scratch directory that holds the server's
// socket, the results the pane's script leaves and fifos that hold the
// script until the test lets it go on.
#ifndef RAVELO_TESTS_TMUX_PANE_H_
#define RAVELO_TESTS_TMUX_PANE_H_

#include <string>
#include <vector>

#include "tests/support/test_support.h"

// One cell of a captured pane: its character and its colours as the
// capture gives them ("170,170,170" for 24-bit, "5:34" for 256, "c:34" for
// the 16 ANSI colours, "" the default).
struct Cell {
  std::string text = " ";
  std::string fg;
  std::string bg;
};
using Pane = std::vector<std::vector<Cell>>;

// The cells of a capture-pane -e capture of rows by columns.
Pane parse_capture(const std::string& capture, int rows, int columns);
// A row's text (row 1-based), trailing blanks left off.
std::string row_text(const Pane& pane, int row);
// s written count times over.
std::string repeat(const std::string& s, int count);

bool have_tmux();

// A shell command that sets the pane's title to "ended".
extern const char kEndedTitle[];

class TmuxServer {
 public:
  // name starts the name of the scratch directory.
  explicit TmuxServer(const std::string& name);
  // Ends the server and removes the scratch directory, its socket with it.
  ~TmuxServer();
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  const std::string& dir() const { return dir_.path(); }
  // text with each "@" standing for the scratch directory.
  std::string with_dir(const std::string& text) const;
  // The session: one pane of columns by rows, no status line, running the
  // shell command.
  void start(int columns, int rows, const std::string& command);
  // A new size for the window, and with it the pane.
  void set_size(int columns, int rows);
  std::string tmux(const std::string& args);
  std::string capture();  // the pane's text with its colours
  Pane pane();            // the same as cells, at the pane's size
  // The pane's title. tmux takes in a pane's output in the order it was
  // written, so a script that sets the title (kEndedTitle) after its last
  // output knows, once the title shows, that capture() shows all it wrote
  // before; a file the script writes says nothing of what tmux has read.
  std::string title();
  std::string file(const std::string& name);  // of the scratch directory
  void write(const std::string& name, const std::string& bytes);  // the same, written
  bool has(const std::string& name);
  // Makes a fifo in the scratch directory for the script to wait on.
  void make_fifo(const std::string& name);
  // Lets the script go on past the fifo; its reader must be waiting.
  bool release(const std::string& fifo);

 private:
  ScratchDir dir_;
  std::string socket_;
  int columns_ = 0, rows_ = 0;
};

#endif  // RAVELO_TESTS_TMUX_PANE_H_
