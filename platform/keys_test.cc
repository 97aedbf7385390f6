#include "platform/keys.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <fstream>
#include <string>

#include "platform/terminal.h"
#include "tests/support/test_pty.h"

namespace {

// The keys layer keeps its state for the whole process, so each case runs
// it in a child with its own standard input; the child sends back what it
// saw as a byte string.
class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(to_child_), 0);
    ASSERT_EQ(pipe(from_child_), 0);
  }
  void TearDown() override {
    for (int fd : {to_child_[0], to_child_[1], from_child_[0], from_child_[1]}) close(fd);
  }

  void child_send(const std::string& bytes) {
    if (write(from_child_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      _exit(30);
    }
  }
  // "scan,char;" for one key.
  void child_send_key(KeyCode key) {
    child_send(std::to_string(key.scan_code) + "," + std::to_string(key.char_code) + ";");
  }
  void child_wait_for_parent() {
    if (read_byte(to_child_[0], 10000) < 0) _exit(31);
  }
  void parent_go() { ASSERT_EQ(write(to_child_[1], "g", 1), 1); }

  // What the child sent, up to its end.
  std::string finish(pid_t child) {
    close(from_child_[1]);
    from_child_[1] = -1;
    std::string got = read_available(from_child_[0], 10000);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return got;
  }
  // Checks the next bytes the child sends.
  void expect_from_child(const std::string& expected) {
    std::string got;
    while (got.size() < expected.size()) {
      int byte = read_byte(from_child_[0], 10000);
      if (byte < 0) break;
      got.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(got, expected);
  }

  // The bytes the child has read so far (from any file), or -1.
  static long bytes_read_by(pid_t child) {
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    std::string field;
    long count = -1;
    while (io >> field && field != "rchar:") {
    }
    io >> count;
    return count;
  }
  static bool wait_until_read(pid_t child, long count) {
    for (int i = 0; i < 10000; ++i) {
      if (bytes_read_by(child) >= count) return true;
      usleep(1000);
    }
    return false;
  }

  int to_child_[2];
  int from_child_[2];
};

// Standard input that is not a terminal: its bytes are the keys, and at its
// end read_key gives Escape and key_waiting is false. read_key_or_end tells
// the lone ESC typed last (a key) from the end that follows it.
TEST_F(KeysTest, PipedInputIsDecodedAndEndsInEscape) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const std::string bytes = "\r\x1b[Ax\x1bq\x1b";
  ASSERT_EQ(write(input[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(input[1]);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    if (keys_open(STDIN_FILENO) != kKeysOk) _exit(1);
    child_send(key_waiting() ? "W" : "-");
    for (int i = 0; i < 4; ++i) child_send_key(read_key());
    KeyCode key;
    child_send(read_key_or_end(&key) == kKeysOk ? "k" : "e");
    child_send_key(key);
    child_send(key_waiting() ? "W" : "-");
    child_send_key(read_key());
    child_send(read_key_or_end(&key) == kKeysEnded ? "e" : "k");
    child_send_key(key);
    child_send(key_waiting() ? "W" : "-");
    _exit(0);
  }
  close(input[0]);
  EXPECT_EQ(finish(child), "W28,13;72,0;45,120;16,0;k1,27;-1,27;e1,27;-");
}

TEST_F(KeysTest, EmptyInputGivesEscapeAtOnce) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    if (keys_open(STDIN_FILENO) != kKeysOk) _exit(1);
    child_send(key_waiting() ? "W" : "-");
    child_send_key(read_key());
    _exit(0);
  }
  EXPECT_EQ(finish(child), "-1,27;");
}

// A wait for a key that also follows something else: it ends when the
// time runs out or the wake descriptor is readable, which it leaves to the
// caller to read, and a key or the end of input still come as they do.
TEST_F(KeysTest, WaitWithinATimeOrUntilWoken) {
  int input[2], wake[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(wake), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    close(input[1]);
    if (keys_open(STDIN_FILENO) != kKeysOk) _exit(1);
    KeyCode key;
    child_send(read_key_within(&key, 30, -1) == kKeysTimedOut ? "t" : "?");
    child_send(read_key_within(&key, 30, wake[0]) == kKeysTimedOut ? "t" : "?");
    child_wait_for_parent();  // a key typed: no time left, it is read all the same
    const KeysResult at_once = read_key_within(&key, 0, -1);
    child_send(at_once == kKeysOk ? "k" : "?");
    child_send_key(key);
    child_wait_for_parent();  // a byte to wake for
    child_send(read_key_within(&key, -1, wake[0]) == kKeysTimedOut ? "w" : "?");
    child_send(read_key_within(&key, -1, wake[0]) == kKeysTimedOut ? "w" : "?");  // not read: still there
    char byte;
    if (read(wake[0], &byte, 1) != 1) _exit(2);
    child_wait_for_parent();  // a key, then the end of input
    const KeysResult typed = read_key_within(&key, -1, wake[0]);
    child_send(typed == kKeysOk ? "k" : "?");
    child_send_key(key);
    child_send(read_key_within(&key, -1, wake[0]) == kKeysEnded ? "e" : "?");
    child_send_key(key);
    _exit(0);
  }
  close(input[0]);
  expect_from_child("tt");
  ASSERT_EQ(write(input[1], "x", 1), 1);
  parent_go();
  expect_from_child("k45,120;");
  ASSERT_EQ(write(wake[1], "w", 1), 1);
  parent_go();
  expect_from_child("ww");
  ASSERT_EQ(write(input[1], "q", 1), 1);
  close(input[1]);
  parent_go();
  EXPECT_EQ(finish(child), "k16,113;e1,27;");
  close(wake[0]);
  close(wake[1]);
}

// A line program on a terminal: raw mode only while a key is awaited, keys
// typed before the wait are not lost, a sequence split across reads is one
// key, and a lone ESC becomes Escape at the deadline.
TEST_F(KeysTest, TerminalKeysWithRawModeOnlyWhileWaiting) {
  TestPty pty;
  ASSERT_TRUE(open_test_pty(&pty));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("ESCDELAY", "300", 1);
    dup2(pty.slave, STDIN_FILENO);
    dup2(pty.slave, STDOUT_FILENO);
    auto cooked = [&] {
      struct termios now;
      tcgetattr(STDIN_FILENO, &now);
      return (now.c_lflag & ICANON) != 0 && (now.c_lflag & ECHO) != 0;
    };
    if (keys_open(STDIN_FILENO) != kKeysOk) _exit(1);
    child_wait_for_parent();
    child_send(key_waiting() ? "W" : "-");
    child_send(cooked() ? "c" : "r");
    for (int i = 0; i < 4; ++i) {
      child_send_key(read_key());
      child_send(cooked() ? "c" : "r");
    }
    _exit(0);
  }
  // Typed while the terminal is still in its line mode: its echo shows that
  // the terminal holds it before the child looks.
  ASSERT_EQ(write(pty.master, "q", 1), 1);
  ASSERT_EQ(read_byte(pty.master, 10000), 'q');
  parent_go();
  expect_from_child("Wc16,113;c");
  // The end of the sequence comes only once the child has read its start.
  const long before = bytes_read_by(child);
  ASSERT_GE(before, 0);
  ASSERT_EQ(write(pty.master, "\x1b[", 2), 2);
  ASSERT_TRUE(wait_until_read(child, before + 2));
  ASSERT_EQ(write(pty.master, "A", 1), 1);
  expect_from_child("72,0;c");
  ASSERT_EQ(write(pty.master, "\x1b", 1), 1);
  expect_from_child("1,27;c");
  ASSERT_EQ(write(pty.master, "\r", 1), 1);
  EXPECT_EQ(finish(child), "28,13;c");
  close_test_pty(&pty);
}

// A job in the background looking for a key while it works is not stopped
// for touching the terminal: it sees no key.
TEST_F(KeysTest, BackgroundJobLooksWithoutStopping) {
  TestPty pty;
  ASSERT_TRUE(open_test_pty(&pty));
  ASSERT_EQ(write(pty.master, "q", 1), 1);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A session of its own with the pty as controlling terminal; the job
    // below runs in a process group that is not the foreground one.
    if (setsid() < 0 || ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(40);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      dup2(pty.slave, STDIN_FILENO);
      if (keys_open(STDIN_FILENO) != kKeysOk) _exit(1);
      child_send(key_waiting() ? "W" : "-");
      _exit(0);
    }
    int status = 0;
    waitpid(job, &status, WUNTRACED);
    if (WIFSTOPPED(status)) kill(job, SIGKILL);
    _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 41);
  }
  EXPECT_EQ(finish(child), "-");
  close_test_pty(&pty);
}

// A full-screen program holds raw mode itself: the keys layer leaves it
// alone and passes resize events to the program's handler while it waits.
TEST_F(KeysTest, HeldRawModeIsKeptAndEventsReachTheHandler) {
  TestPty pty;
  ASSERT_TRUE(open_test_pty(&pty));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pty.slave, STDIN_FILENO);
    dup2(pty.slave, STDOUT_FILENO);
    static int from_child = from_child_[1];
    set_key_event_handler(
        [](void* context, uint8_t events) {
          if (events & kTerminalResized) {
            if (write(*static_cast<int*>(context), "z", 1) != 1) _exit(32);
          }
        },
        &from_child);
    if (terminal_open(STDIN_FILENO, STDOUT_FILENO) != kTerminalOk || keys_open(STDIN_FILENO) != kKeysOk ||
        terminal_enter_raw() != kTerminalOk) {
      _exit(1);
    }
    child_send("w");
    child_send_key(read_key());
    child_send(terminal_raw_held() ? "h" : "-");
    child_send_key(read_key());
    terminal_restore();
    _exit(0);
  }
  expect_from_child("w");
  ASSERT_EQ(write(pty.master, "\x1bOt", 3), 3);
  expect_from_child("75,52;h");
  kill(child, SIGWINCH);
  expect_from_child("z");
  ASSERT_EQ(write(pty.master, "\t", 1), 1);
  EXPECT_EQ(finish(child), "15,9;");
  close_test_pty(&pty);
}

// A program that draws on a terminal and reads data on its standard input
// gets its keys from the terminal it names: the bytes waiting on standard
// input are neither keys nor read.
TEST_F(KeysTest, KeysComeFromTheDescriptorGivenNotStandardInput) {
  TestPty pty;
  ASSERT_TRUE(open_test_pty(&pty));
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "x\r", 2), 2);
  close(input[1]);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    if (keys_open(pty.slave) != kKeysOk) _exit(1);
    child_send(key_waiting() ? "W" : "-");
    child_send_key(read_key());
    char data[4] = {};
    child_send(read(STDIN_FILENO, data, sizeof data) == 2 ? data : "lost");
    _exit(0);
  }
  close(input[0]);
  expect_from_child("-");
  ASSERT_EQ(write(pty.master, "\x1b[B", 3), 3);
  EXPECT_EQ(finish(child), "80,0;x\r");
  close_test_pty(&pty);
}

// Keys come from one descriptor: without keys_open there are none, and a
// second source (or a terminal layer set up for another input) is refused
// without changing the first.
TEST_F(KeysTest, OneSourceOfKeys) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int first[2], second[2];
    if (pipe(first) != 0 || pipe(second) != 0) _exit(1);
    if (write(first[1], "a", 1) != 1 || write(second[1], "b", 1) != 1) _exit(1);
    KeyCode key;
    child_send(key_waiting() ? "W" : "-");
    child_send(read_key_or_end(&key) == kKeysEnded ? "e" : "k");
    child_send(keys_open(-1) == kKeysFailed ? "f" : "o");
    child_send(keys_open(90) == kKeysFailed ? "f" : "o");  // not open
    if (terminal_open(first[0], STDOUT_FILENO) != kTerminalOk) _exit(1);
    child_send(keys_open(second[0]) == kKeysFailed ? "f" : "o");
    child_send(keys_open(first[0]) == kKeysOk ? "o" : "f");
    child_send(keys_open(first[0]) == kKeysOk ? "o" : "f");
    child_send(keys_open(second[0]) == kKeysFailed ? "f" : "o");
    child_send_key(read_key());
    _exit(0);
  }
  EXPECT_EQ(finish(child), "-efffoof30,97;");
}

// A terminal that hangs up ends the keys: those read before the hang-up
// are keys, then read_key_or_end gives the end, never an Escape key.
TEST_F(KeysTest, HangUpEndsTheKeys) {
  TestPty pty;
  ASSERT_TRUE(open_test_pty(&pty));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGHUP, SIG_IGN);
    close(pty.master);
    if (keys_open(pty.slave) != kKeysOk || terminal_enter_raw() != kTerminalOk) _exit(1);
    child_send("w");
    for (int i = 0; i < 2; ++i) {
      KeyCode key;
      child_send(read_key_or_end(&key) == kKeysOk ? "k" : "e");
      child_send_key(key);
    }
    child_send(key_waiting() ? "W" : "-");
    terminal_restore();
    _exit(0);
  }
  expect_from_child("w");
  ASSERT_EQ(write(pty.master, "\x1bOC", 3), 3);
  expect_from_child("k77,0;");
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(finish(child), "e1,27;-");
  close_test_pty(&pty);
}

}  // namespace
