// The real colorpick run directly, without tmux: asked for its help or
// version with no terminal at all, and on a pseudo-terminal that goes away
// while it waits for a key (the test closes it, or the program between, a
// `script` session, is killed). Only Escape chooses the colours: a
// terminal that hung up chose nothing, so nothing reaches standard output
// and the status is 1, with a message on standard error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal.h"
#include "tests/support/test_pty.h"
#include "tests/support/test_support.h"

namespace {

struct Finished {
  int status;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// colorpick with args in a session of its own, so with no controlling
// terminal, standard input /dev/null, standard output to a file in dir
// (or to /dev/full).
Finished run_without_terminal(const ScratchDir& dir, const std::vector<std::string>& args, bool full = false) {
  pid_t child = fork();
  if (child == 0) {
    start_as_from_shell();
    setsid();
    std::vector<char*> argv{const_cast<char*>(COLORPICK_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen("/dev/null", "r", stdin) ||
        !freopen(full ? "/dev/full" : dir.file("out").c_str(), "w", stdout) ||
        !freopen(dir.file("err").c_str(), "w", stderr)) {
      _exit(126);
    }
    execv(COLORPICK_BINARY, argv.data());
    _exit(127);
  }
  const int status = wait_status(child);
  return Finished{status, dir.read("out"), dir.read("err")};
}

// --help and --version answer wherever they stand, before anything looks
// for a terminal; the first of them decides.
TEST(ColorpickRun, HelpAndVersionNeedNoTerminal) {
  const std::string version = "colorpick " COLORPICK_VERSION "\n";
  struct Case {
    std::vector<std::string> args;
    bool help;  // else the version
  } cases[] = {
      {{"--help"}, true},
      {{"--version"}, false},
      {{"x", "--shell", "--help"}, true},
      {{"--version", "--help"}, false},
  };
  for (const Case& c : cases) {
    ScratchDir dir("colorpick-run");
    const std::string what = testing::PrintToString(c.args);
    const Finished run = run_without_terminal(dir, c.args);
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.errors, "") << what;
    if (!c.help) {
      EXPECT_EQ(run.output, version) << what;
      continue;
    }
    const std::vector<std::string> lines = lines_of(run.output);
    ASSERT_FALSE(lines.empty()) << what;
    EXPECT_EQ(lines[0], "Usage: colorpick [--shell[=cmd|=powershell]]") << what;
    for (const char* option : {"  --shell ", "  --shell=cmd ", "  --shell=powershell ", "  --help ", "  --version "}) {
      EXPECT_NE(run.output.find(std::string("\n") + option), std::string::npos) << what << option;
    }
  }
  // Without those, no terminal is the usual refusal; help that cannot be
  // written is a failed run.
  ScratchDir dir("colorpick-run");
  Finished run = run_without_terminal(dir, {"--shell", "-x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "colorpick: there is no controlling terminal to draw on\n");
  // A shell it has no form for is refused before the terminal is looked for.
  run = run_without_terminal(dir, {"--shell=zsh", "--shell"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "colorpick: --shell= takes cmd or powershell, not 'zsh'\n");
  run = run_without_terminal(dir, {"--help"}, true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "colorpick: standard output could not be written\n");
}

// The user's shell ignores hang-ups (trap '' HUP, or nohup), so colorpick
// keeps running when the terminal goes; the shell records its status.
std::string colorpick_line(const ScratchDir& dir) {
  return "trap '' HUP; " COLORPICK_BINARY " >" + dir.file("out") + " 2>" + dir.file("err") +
         "; echo $? >" + dir.file("status.tmp") + "; mv " + dir.file("status.tmp") + " " +
         dir.file("status");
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
  ScratchDir dir("colorpick-run");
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
  ASSERT_TRUE(read_terminal_until(master, "Bar color =   2")) << "the first screen";
  ASSERT_EQ(write(master, "\x1bOC", 3), 3);  // Right: the bar becomes 3
  ASSERT_TRUE(read_terminal_until(master, "")) << "the screen after Right";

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
  ASSERT_TRUE(wait_for([&] { return dir.exists("status"); })) << "colorpick did not end";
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

// Escape chooses, but standard output was closed when colorpick started
// (">&-"): the colours cannot be written, which is a failed run, said on
// standard error once the terminal has its modes and its screen back.
TEST(ColorpickRun, ResultToAClosedStandardOutputFails) {
  for (const char* form : {"", " --shell"}) {
    ScratchDir dir("colorpick-run");
    const std::string command = "stty -g >" + dir.file("before") + "; " COLORPICK_BINARY + form +
                                " >&- 2>" + dir.file("err") + "; echo $? >" + dir.file("status.tmp") +
                                "; stty -g >" + dir.file("after") + "; mv " + dir.file("status.tmp") + " " +
                                dir.file("status");
    int master = -1;
    pid_t child = start_on_terminal(command, &master);
    ASSERT_GE(child, 0);
    ASSERT_TRUE(read_terminal_until(master, "Bar color =   2")) << form;
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    std::string shown;
    read_terminal_until(master, kFullScreenLeave, &shown);
    ASSERT_TRUE(wait_for([&] { return dir.exists("status"); })) << form;
    EXPECT_NE(shown.find(kFullScreenLeave), std::string::npos) << form;
    EXPECT_EQ(dir.read("status"), "1\n") << form;
    EXPECT_EQ(dir.read("err"), "colorpick: the colours could not be written to standard output\n") << form;
    EXPECT_EQ(dir.read("after"), dir.read("before")) << form;
    close(master);
    wait_status(child);
  }
}

}  // namespace
