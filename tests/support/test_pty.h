// Test helpers: a pseudo-terminal pair and a child process to run code in,
// so that each case gets a fresh terminal layer and a real terminal; and a
// shell command run on a pseudo-terminal of its own, as from a terminal
// emulator.
#ifndef RAVELO_TESTS_SUPPORT_TEST_PTY_H_
#define RAVELO_TESTS_SUPPORT_TEST_PTY_H_

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/test_support.h"

struct TestPty {
  int master = -1;
  int slave = -1;
};

// Opens a pseudo-terminal; the slave starts in the usual cooked modes.
inline bool open_test_pty(TestPty* pty) {
  pty->master = posix_openpt(O_RDWR | O_NOCTTY);
  if (pty->master < 0 || grantpt(pty->master) != 0 || unlockpt(pty->master) != 0) return false;
  const char* name = ptsname(pty->master);
  if (name == nullptr) return false;
  pty->slave = open(name, O_RDWR | O_NOCTTY);
  return pty->slave >= 0;
}

inline void close_test_pty(TestPty* pty) {
  if (pty->master >= 0) close(pty->master);
  if (pty->slave >= 0) close(pty->slave);
  pty->master = pty->slave = -1;
}

inline bool same_modes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Reads what is available on fd within timeout_ms (stops at the first pause).
inline std::string read_available(int fd, int timeout_ms) {
  std::string out;
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return out;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return out;
    out.append(buffer, static_cast<size_t>(n));
    timeout_ms = 50;
  }
}

// Reads exactly one byte from fd, waiting at most timeout_ms; -1 if none.
inline int read_byte(int fd, int timeout_ms) {
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return -1;
  unsigned char byte;
  return read(fd, &byte, 1) == 1 ? byte : -1;
}

// Runs command under sh on a new pseudo-terminal of 80 by 25 (TERM
// xterm-256color, LANG C.UTF-8), started as from a shell; *master is the
// test's side of it. Gives the child, or -1. (forkpty is in libutil.)
inline pid_t start_on_terminal(const std::string& command, int* master) {
  struct winsize size = {25, 80, 0, 0};
  pid_t child = forkpty(master, nullptr, nullptr, &size);
  if (child == 0) {
    start_as_from_shell();
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Reads the terminal until text has been shown (true) or 10 s pass or the
// terminal ends; an empty text waits for any output. *shown, when given,
// receives all that was read.
inline bool read_terminal_until(int master, const std::string& text, std::string* shown = nullptr) {
  std::string read_so_far;
  std::string& all = shown != nullptr ? *shown : read_so_far;
  all.clear();
  for (int waited = 0; waited < 10000 && (all.empty() || all.find(text) == std::string::npos);) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      waited += 100;
      continue;
    }
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    all.append(buffer, static_cast<size_t>(n));
  }
  return !all.empty() && all.find(text) != std::string::npos;
}

#endif  // RAVELO_TESTS_SUPPORT_TEST_PTY_H_
