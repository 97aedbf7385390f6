#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "platform/program.h"
#include "tests/support/test_pty.h"

namespace {

constexpr char kEnter[] = "<enter>";
constexpr char kLeave[] = "<leave>";

// Each case runs the terminal layer in a child process on the slave side of
// a fresh pseudo-terminal; the parent watches from outside.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_test_pty(&pty_));
    ASSERT_EQ(tcgetattr(pty_.slave, &original_), 0);
    ASSERT_EQ(pipe(sync_), 0);
  }
  void TearDown() override {
    close_test_pty(&pty_);
    close(sync_[0]);
    close(sync_[1]);
  }

  // In the child: the layer on the pty, with the two strings.
  void child_open() {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // the fatal signals leave no core file
    if (terminal_open(pty_.slave, pty_.slave) != kTerminalOk) _exit(20);
    if (terminal_set_strings(kEnter, sizeof kEnter - 1, kLeave, sizeof kLeave - 1) != kTerminalOk) _exit(21);
  }
  void child_tell(char byte) {
    if (write(sync_[1], &byte, 1) != 1) _exit(22);
  }

  bool slave_has_original_modes() {
    struct termios now;
    return tcgetattr(pty_.slave, &now) == 0 && same_modes(now, original_);
  }

  TestPty pty_;
  struct termios original_;
  int sync_[2];
};

TEST_F(TerminalTest, RawModeAndRestoreGiveBackTheModes) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    child_open();
    if (terminal_enter_raw() != kTerminalOk) _exit(1);
    if (terminal_enter_raw() != kTerminalOk) _exit(2);  // held already: nothing again
    struct termios raw;
    tcgetattr(pty_.slave, &raw);
    if ((raw.c_lflag & (ICANON | ECHO)) != 0) _exit(3);
    if ((raw.c_lflag & ISIG) == 0) _exit(4);
    if ((raw.c_iflag & (ICRNL | IXON)) != 0) _exit(5);
    if (!terminal_raw_held()) _exit(6);
    terminal_restore();
    terminal_restore();
    if (terminal_raw_held()) _exit(7);
    if (!slave_has_original_modes()) _exit(8);
    // exit_program gives the terminal back too.
    if (terminal_enter_raw() != kTerminalOk) _exit(9);
    exit_program(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(slave_has_original_modes());
  EXPECT_EQ(read_available(pty_.master, 200), "<enter><leave><enter><leave>");
}

TEST_F(TerminalTest, RawModeNeedsATerminal) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int not_tty[2];
    if (pipe(not_tty) != 0) _exit(20);
    if (terminal_open(not_tty[0], not_tty[1]) != kTerminalOk) _exit(1);
    if (terminal_input_is_tty()) _exit(2);
    if (terminal_enter_raw() != kTerminalFailed) _exit(3);
    if (terminal_raw_held()) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A signal that ends the program while it waits for input: the terminal is
// given back first, and the program then ends by that signal (faults and
// aborts included).
TEST_F(TerminalTest, EndingSignalWhileWaitingRestoresFirst) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGILL, SIGABRT, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE,
                    SIGXCPU, SIGVTALRM, SIGPROF}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      child_open();
      if (terminal_enter_raw() != kTerminalOk) _exit(1);
      child_tell('w');
      uint8_t buffer[16];
      TerminalWait wait;
      for (;;) terminal_wait_input(buffer, sizeof buffer, -1, &wait);
    }
    ASSERT_EQ(read_byte(sync_[0], 5000), 'w');
    EXPECT_FALSE(slave_has_original_modes());
    kill(child, signo);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << signo;
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_TRUE(slave_has_original_modes()) << "signal " << signo;
    EXPECT_EQ(read_available(pty_.master, 200), "<enter><leave>") << "signal " << signo;
  }
}

// Ctrl+Z gives the terminal back while stopped; after SIGCONT the waiting
// read enters raw mode again, rewrites the enter string and reports it.
TEST_F(TerminalTest, StopAndContinueReenterRawMode) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own whose parent is in another group of this session,
    // so the stop is not discarded even where the test runner's own group
    // is orphaned (as under a CI service without job control).
    setpgid(0, 0);
    child_open();
    if (terminal_enter_raw() != kTerminalOk) _exit(1);
    child_tell('w');
    uint8_t buffer[16];
    TerminalWait wait;
    for (;;) {
      terminal_wait_input(buffer, sizeof buffer, -1, &wait);
      if (wait.events & kTerminalResized) child_tell('z');
      if (wait.events & kTerminalResumed) {
        struct termios now;
        tcgetattr(pty_.slave, &now);
        child_tell(terminal_raw_held() && (now.c_lflag & ICANON) == 0 ? 'r' : 'x');
        terminal_restore();
        _exit(0);
      }
    }
  }
  ASSERT_EQ(read_byte(sync_[0], 5000), 'w');
  kill(child, SIGWINCH);
  EXPECT_EQ(read_byte(sync_[0], 5000), 'z');

  kill(child, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(slave_has_original_modes());
  kill(child, SIGCONT);
  EXPECT_EQ(read_byte(sync_[0], 5000), 'r');
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(slave_has_original_modes());
  EXPECT_EQ(read_available(pty_.master, 200), "<enter><leave><enter><leave>");
}

TEST_F(TerminalTest, WaitReportsBytesTimeoutAndEnd) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int input[2];
    if (pipe(input) != 0) _exit(20);
    if (terminal_open(input[0], STDOUT_FILENO) != kTerminalOk) _exit(1);
    uint8_t buffer[16];
    TerminalWait wait;
    terminal_wait_input(buffer, sizeof buffer, 20, &wait);
    if (wait.byte_count != 0 || wait.events != 0 || wait.end_of_input) _exit(2);
    if (write(input[1], "ab", 2) != 2) _exit(21);
    terminal_wait_input(buffer, sizeof buffer, 1000, &wait);
    if (wait.byte_count != 2 || buffer[0] != 'a' || buffer[1] != 'b') _exit(3);
    close(input[1]);
    terminal_wait_input(buffer, sizeof buffer, -1, &wait);
    if (!wait.end_of_input || wait.byte_count != 0) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
