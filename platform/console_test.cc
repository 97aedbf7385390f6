#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_output.h"
#include "platform/program.h"
#include "tests/support/test_pty.h"

namespace {

// Runs the console in a child process whose standard output is out_fd: the
// pieces are printed one console_print each, then the program ends.
// Gives what came out on read_fd.
std::string console_output(const std::vector<std::string>& pieces, int out_fd, int read_fd) {
  pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    dup2(out_fd, STDOUT_FILENO);
    for (const std::string& piece : pieces) console_print("%s", piece.c_str());
    exit_program(0);
  }
  close(out_fd);
  std::string out;
  char buffer[512];
  for (;;) {
    ssize_t n = read(read_fd, buffer, sizeof buffer);
    if (n <= 0) break;  // a pseudo-terminal gives EIO once the child is gone
    out.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(read_fd);
  return out;
}

std::string on_pipe(const std::vector<std::string>& pieces) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  return console_output(pieces, fds[1], fds[0]);
}

const std::string k80(80, 'x');

TEST(Console, OffATerminalWritesWhatAnEightyColumnScreenShows) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string rows;
  } cases[] = {
      {"nothing", {}, ""},
      {"an open row is written at the end", {"done."}, "done.\n"},
      {"a blank open row is not", {"   \r  "}, ""},
      {"a completed blank row is", {"a\r\n", "\n", "b\n"}, "a\n\nb\n"},
      {"return overwrites from the left", {"Ravelo compiling.....\r", "Ravelo compiling  \r", "x"},
       "xavelo compiling  ...\n"},
      {"line feed keeps the column", {"ab\ncd\n\rz"}, "ab\n  cd\nz\n"},
      {"trailing blanks are dropped", {"text" + std::string(70, ' ') + "\r\n"}, "text\n"},
      {"the 80th column completes the row", {k80 + "y"}, k80 + "\ny\n"},
      {"and a line feed after it a blank one", {k80 + "\n"}, k80 + "\n\n"},
      {"other bytes take a cell", {"\f\t\x10!"}, "\f\t\x10!\n"},
      {"many rows, more than are held back", std::vector<std::string>(300, "row of text\r\n"),
       [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "row of text\n";
         return s;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(on_pipe(c.pieces), c.rows) << c.what;
}

TEST(Console, OnATerminalTheBytesGoOutAsTheyAreAndAnOpenRowIsEnded) {
  struct Case {
    std::vector<std::string> pieces;
    std::string bytes;
  } cases[] = {
      {{"a\rb", "  \r"}, "a\rb  \r\r\n"},
      {{"line\r\n"}, "line\r\n"},
      {{k80 + "y"}, k80 + "y\r\n"},
  };
  for (const Case& c : cases) {
    TestPty pty;
    ASSERT_TRUE(open_test_pty(&pty));
    // Output processing off, so that the capture is exactly what was written.
    struct termios modes;
    ASSERT_EQ(tcgetattr(pty.slave, &modes), 0);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &modes), 0);
    const int master = pty.master;
    EXPECT_EQ(console_output(c.pieces, pty.slave, master), c.bytes);
  }
}

}  // namespace

namespace {

std::string g_sunk;

// A text longer than any fixed buffer reaches the sink whole, in one call,
// as the printer's formatting gives it too.
TEST(Console, ALongTextReachesTheSinkWhole) {
  console_set_sink([](const char* bytes, size_t count) { g_sunk.assign(bytes, count); });
  const std::string text = std::string(700, 'a') + "end";
  console_print("%s", text.c_str());
  console_set_sink(nullptr);
  EXPECT_EQ(g_sunk, text);
}

// What standard output is, as the console tells it from one look: a
// terminal, or the null device (whose rows no signal needs to keep), or
// neither. /dev/zero is a character device that is neither.
TEST(Console, TellsATerminalAndTheNullDeviceApart) {
  TestPty pty;
  ASSERT_TRUE(open_test_pty(&pty));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char file[] = "/tmp/console_test_XXXXXX";
  const int file_fd = mkstemp(file);
  unlink(file);
  struct Case {
    const char* what;
    int fd;
    bool terminal, discards;
  } cases[] = {
      {"a terminal", pty.slave, true, false},
      {"/dev/null", open("/dev/null", O_WRONLY), false, true},
      {"/dev/zero", open("/dev/zero", O_WRONLY), false, false},
      {"a pipe", fds[1], false, false},
      {"a regular file", file_fd, false, false},
  };
  for (const Case& c : cases) {
    ASSERT_GE(c.fd, 0) << c.what;
    pid_t child = fork();
    if (child == 0) {
      dup2(c.fd, STDOUT_FILENO);
      const bool terminal = standard_output_is_terminal();
      _exit((terminal ? 1 : 0) | (standard_output_discards() ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), (c.terminal ? 1 : 0) | (c.discards ? 2 : 0)) << c.what;
    if (c.fd != pty.slave) close(c.fd);
  }
  close(fds[0]);
  close_test_pty(&pty);
}

}  // namespace
