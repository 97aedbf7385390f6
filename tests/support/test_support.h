// What the tests share: whole files, scratch directories, shell commands,
// small help texts, the console's messages, and a fixture on the text
// screen held in memory.
#ifndef RAVELO_TESTS_SUPPORT_TEST_SUPPORT_H_
#define RAVELO_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/screen.h"

// The whole of a file, by path; "" when it cannot be read.
std::string read_file(const std::string& path);

// The text of the manual page at path as its reader sees the words: "\-"
// as "-", "\e" as "\" and "\&" as nothing.
std::string manual_text(const std::string& path);

// What a shell command writes to standard output.
std::string command_output(const std::string& command);

// The lines of text, without their "\n".
std::vector<std::string> lines_of(const std::string& text);

// Asks done every 20 ms for up to 10 seconds; true once it says so.
bool wait_for(const std::function<bool()>& done);

// In a child just forked: start as from a shell, whatever the test process
// has set (a sanitizer's handlers included): every signal at its default
// action, none blocked, and no core file if a signal ends it.
void start_as_from_shell();

// Waits for child to end: its exit status, or 128 + the signal that ended it.
int wait_status(int child);

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds when
// the object goes, even where a test took away the permissions to do so.
class ScratchDir {
 public:
  // name starts the directory's name.
  explicit ScratchDir(const std::string& name = "ravelo_test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  bool exists(const std::string& name) const;
  std::string read(const std::string& name) const;
  // Names of all entries, sorted.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// Help texts. topics: count one-line topics of one name in menu 1, with CR
// LF line ends (250 of them make a 7000-byte index).
std::string topics(int count, const std::string& name = "Topic");
// A first line, then one topic a Topic, each with a line of text.
struct Topic {
  const char* name;
  int menu, order, next;
};
std::string help_text(const std::vector<Topic>& topics);
// The README's Quick start file: Contents in menu 1 leads to menu 2,
// Starting and Keys, with LF line ends.
inline constexpr char kQuickStartHelp[] =
    "{{ Contents, 1, 1, 2}\n"
    "My program's help\n"
    "\n"
    "  Choose a subject and press Return.\n"
    "\n"
    "{{ Starting, 2, 1, 0}\n"
    "Starting my program\n"
    "\n"
    "  Type myprog and the name of a file.\n"
    "\n"
    "{{ Keys, 2, 2, 0}\n"
    "Keys\n"
    "\n"
    "  F1 shows this help; Esc leaves it.\n";

// ravelo-view --print's first line of a topic, in UTF-8: a rule of "─" 78
// columns wide with the name (UTF-8, one column a character), the problem
// when there is one, and the header's line.
std::string printed_rule(const std::string& name, int line, const std::string& problem = "");
// The Quick start file's three topics as --print writes them.
std::string quick_start_printed();

// The console's messages. On a terminal they are the bytes written,
// carriage returns included, and a row left open is ended with "\r\n" at
// exit; a pipe receives the rows an 80-column screen shows, each ended with
// "\n".
// (Built by append: g++ 12 at -O3 gives a false -Wrestrict warning when a
// string literal is put before a std::string with "+".)
inline const std::string kDoneText = "Ravelo compiling, done.";
inline const std::string kProgressHead =
    std::string("Ravelo compiling").append(50, '.').append("\rRavelo compiling");
inline const std::string kDone = std::string("\r").append(kDoneText);
inline const std::string kDoneRow = kDoneText + "\n";
inline const std::string kBlank = std::string("\r").append(70, ' ').append("\r");  // a row blanked
inline const std::string kEnd = "\r\n";  // the open row ended at exit on a terminal
inline const std::string kPrinterErrorRow =
    "Ravelo... Printer error. Press escape to exit, return to retry.\n";
inline const std::string kPrinting = "Ravelo printing... Press escape to quit...";
inline const std::string kCancel = "\r\n\r\nPrint canceled by user.\f";

// Takes what the console writes, from construction to destruction, instead
// of standard output. One at a time: a second one in the same scope would
// end the first one's capture.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    captured().clear();
    console_set_sink([](const char* bytes, size_t count) { captured().append(bytes, count); });
  }
  ~ConsoleCapture() { console_set_sink(nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // What the console has written so far.
  const std::string& text() const { return captured(); }

 private:
  static std::string& captured() {
    static std::string text;
    return text;
  }
};

// The text screen, reset before each case and shown on no terminal; its
// cells read by column and row, counted from 1 as the screen calls do.
class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_reset();
    screen_attach_console();
  }
  void TearDown() override { console_set_sink(nullptr); }

 public:
  static uint8_t char_at(int column, int row) { return g_text_screen.cells[row - 1][column - 1].character; }
  static uint8_t attr_at(int column, int row) { return g_text_screen.cells[row - 1][column - 1].attribute; }
  // length characters of row from column on.
  static std::string text_at(int column, int row, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c) text += static_cast<char>(char_at(c, row));
    return text;
  }
};

#endif  // RAVELO_TESTS_SUPPORT_TEST_SUPPORT_H_
