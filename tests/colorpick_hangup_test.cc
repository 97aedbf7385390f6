// The real colorpick when its terminal goes away while it waits for a key:
// the test holding the pseudo-terminal closes it, or the program between
// (a `script` session) is killed. Only Escape chooses the colours: a
// terminal that hung up chose nothing, so nothing reaches standard output
// and the status is 1, with a message on standard error.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"

namespace {

// The user's shell ignores hang-ups (trap '' HUP, or nohup), so colorpick
// keeps running when the terminal goes; the shell records its status.
std::string colorpick_line(const ScratchDir& dir) {
  return "trap '' HUP; " COLORPICK_BINARY " >" + dir.file("out") + " 2>" + dir.file("err") +
         "; echo $? >" + dir.file("status.tmp") + "; mv " + dir.file("status.tmp") + " " +
         dir.file("status");
}

// A pseudo-terminal of 80 by 25 running command under sh; *master is the
// test's side of it.
pid_t start_on_terminal(const std::string& command, int* master) {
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

// Reads the terminal until text has been shown (true) or 10 s pass; an
// empty text waits for any output.
bool read_until(int master, const std::string& text) {
  std::string shown;
  for (int waited = 0; waited < 10000 && (shown.empty() || shown.find(text) == std::string::npos);) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      waited += 100;
      continue;
    }
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown.append(buffer, static_cast<size_t>(n));
  }
  return !shown.empty() && shown.find(text) != std::string::npos;
}

bool wait_for_file(const ScratchDir& dir, const std::string& name) {
  for (int i = 0; i < 500 && !dir.exists(name); ++i) usleep(20000);
  return dir.exists(name);
}

enum class Ending { kEscape, kTestClosesTerminal, kScriptKilled };

struct HangUpCase {
  const char* name;
  Ending ending;
};

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

class ColorpickHangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(ColorpickHangUp, OnlyEscapeChooses) {
  const HangUpCase& c = GetParam();
  if (c.ending == Ending::kScriptKilled && system("command -v script >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "script is not installed";
  }
  ScratchDir dir("colorpick-hangup");
  std::string command = colorpick_line(dir);
  if (c.ending == Ending::kScriptKilled) {
    // script runs colorpick on a terminal of its own and relays it to ours;
    // killed, it can no longer give its terminal back.
    dir.write("run.sh", command + "\n");
    command = "exec script -qfc 'sh " + dir.file("run.sh") + "' /dev/null";
  }
  int master = -1;
  pid_t child = start_on_terminal(command, &master);
  ASSERT_GE(child, 0);
  ASSERT_TRUE(read_until(master, "Bar color =   2")) << "the first screen";
  ASSERT_EQ(write(master, "\x1bOC", 3), 3);  // Right: the bar becomes 3
  ASSERT_TRUE(read_until(master, "")) << "the screen after Right";

  switch (c.ending) {
    case Ending::kEscape:
      ASSERT_EQ(write(master, "\x1b", 1), 1);
      break;
    case Ending::kTestClosesTerminal:
      close(master);
      master = -1;
      break;
    case Ending::kScriptKilled:
      ASSERT_EQ(kill(child, SIGKILL), 0);  // the shell became script
      break;
  }
  ASSERT_TRUE(wait_for_file(dir, "status")) << "colorpick did not end";
  if (c.ending == Ending::kEscape) {
    EXPECT_EQ(dir.read("status"), "0\n");
    EXPECT_EQ(dir.read("out"), "Window color = 7\nBar color = 3\n");
    EXPECT_EQ(dir.read("err"), "");
  } else {
    EXPECT_EQ(dir.read("status"), "1\n");
    EXPECT_EQ(dir.read("out"), "");
    EXPECT_EQ(dir.read("err"),
              "colorpick: the terminal's input ended before Escape was pressed; "
              "no colours were chosen\n");
  }
  if (master >= 0) close(master);
  wait_status(child);
}

INSTANTIATE_TEST_SUITE_P(Endings, ColorpickHangUp,
                         ::testing::Values(HangUpCase{"Escape", Ending::kEscape},
                                           HangUpCase{"TestClosesTerminal", Ending::kTestClosesTerminal},
                                           HangUpCase{"ScriptKilled", Ending::kScriptKilled}),
                         [](const ::testing::TestParamInfo<HangUpCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
