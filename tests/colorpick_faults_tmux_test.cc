// The real colorpick in a tmux pane when it is stopped from outside while it
// waits for a key: ended by any signal whose default action ends a process,
// and suspended with Ctrl+Z and brought back with fg. Each time the terminal must get its modes back and
// show what it showed before.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tmux_pane.h"

namespace {

// The lines of text up to the last that is not empty.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines = lines_of(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The pane's rows that held text before colorpick ran are the same rows,
// colours included, afterwards; the shell may have written more below.
bool shows_what_it_showed(const std::string& before, const std::string& after) {
  std::vector<std::string> was = text_lines(before), now = text_lines(after);
  if (was.empty() || now.size() < was.size()) return false;
  for (size_t i = 0; i < was.size(); ++i) {
    if (now[i] != was[i]) return false;
  }
  return true;
}

// A private tmux server with one 80x25 pane, and a scratch directory the
// pane writes its results to. The pane runs command, or, when script is
// given, that script with "@" standing for the scratch directory.
class Pane : public TmuxServer {
 public:
  explicit Pane(std::string command, const std::string& script = "") : TmuxServer("colorpick-faults") {
    make_fifo("go");
    if (!script.empty()) {
      std::ofstream(dir() + "/run.sh") << with_dir(script);
      command = "sh " + dir() + "/run.sh";
    }
    start(80, 25, "env LANG=C.UTF-8 TERM=xterm-256color HISTFILE=" + dir() + "/history PS1='$ ' " + command);
  }

  bool shows(const std::string& text) { return capture().find(text) != std::string::npos; }
  // The shell waits on its last row for a command.
  bool at_prompt() {
    std::vector<std::string> lines = text_lines(tmux("capture-pane -p"));
    return !lines.empty() && lines.back() == "$";
  }
  bool wait_shows(const std::string& text) { return wait_for([&] { return shows(text); }); }
  // Lets the shell go on past the fifo "go"; it must be waiting there.
  bool release() { return TmuxServer::release("go"); }
};

// What the pane shows before colorpick starts: a few lines, one coloured.
const char kScreenBefore[] = "clear; seq 1 10; printf '\\033[1;33mlast line\\033[0m\\n'";

// The pane's modes that a full-screen program changes: the alternate
// screen, the cursor shown, the cursor keys' and the keypad's modes.
std::string pane_modes(Pane& pane) {
  return pane.tmux("display -p '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}'");
}

TEST(ColorpickFaults, StartedWithStandardErrorClosed) {
  // Descriptor 2 is /dev/null while colorpick runs, not whatever it opened
  // first (the terminal layer's own pipe), and the chooser works as usual.
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("", "sh -c 'echo $$ > @/pid; exec \"$0\" 2>&-' " COLORPICK_BINARY "\n"
                "echo $? > @/status.tmp\n"
                "mv @/status.tmp @/status\n"
                "sleep 60\n");
  ASSERT_TRUE(pane.wait_shows("Bar color =   2"));
  ASSERT_TRUE(pane.has("pid"));
  const std::string fd2 = "/proc/" + std::to_string(std::stoi(pane.file("pid"))) + "/fd/2";
  EXPECT_EQ(command_output("readlink " + fd2), "/dev/null\n");
  pane.tmux("send-keys Right");
  ASSERT_TRUE(pane.wait_shows("Bar color =   3"));
  pane.tmux("send-keys Escape");
  ASSERT_TRUE(wait_for([&] { return pane.has("status"); }));
  EXPECT_EQ(pane.file("status"), "0\n");
}

// Every signal whose default action ends the process, sent while colorpick
// waits for a key: the terminal gets its modes back, the pane shows what it
// showed before, and colorpick ends by that signal.
class EndedBySignal : public testing::TestWithParam<int> {};

TEST_P(EndedBySignal, WhileWaitingForAKey) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  const int signo = GetParam();
  // A plain script, not an interactive shell: a shell with job control
  // would set the terminal's modes back itself and hide a fault.
  Pane pane("", std::string(kScreenBefore) + "\n" +
                    "ulimit -c 0\n"
                    "stty -g > @/stty.before\n"
                    "cat @/go > /dev/null\n"
                    "sh -c 'echo $$ > @/pid; exec \"$0\"' " COLORPICK_BINARY "\n"
                    "echo $? > @/status.tmp\n"
                    "stty -g > @/stty.after\n"
                    "mv @/status.tmp @/status\n" +
                    kEndedTitle + "\n"
                    "sleep 60\n");
  ASSERT_TRUE(wait_for([&] { return pane.has("stty.before"); }));
  ASSERT_TRUE(pane.wait_shows("last line"));
  const std::string before = pane.capture();
  const std::string modes_before = pane_modes(pane);
  ASSERT_TRUE(pane.release());
  ASSERT_TRUE(pane.wait_shows("Bar color =   2"));
  EXPECT_NE(pane_modes(pane), modes_before);  // the chooser has its own
  ASSERT_TRUE(pane.has("pid"));
  ASSERT_EQ(kill(std::stoi(pane.file("pid")), signo), 0);
  // The title comes after the status: the pane then shows all colorpick wrote.
  ASSERT_TRUE(wait_for([&] { return pane.has("status") && pane.title() == "ended"; }));
  EXPECT_EQ(pane.file("status"), std::to_string(128 + signo) + "\n");
  EXPECT_EQ(pane.file("stty.after"), pane.file("stty.before"));
  EXPECT_EQ(pane_modes(pane), modes_before);
  EXPECT_TRUE(shows_what_it_showed(before, pane.capture())) << pane.capture();
  EXPECT_FALSE(pane.shows("Press Tab"));
}

INSTANTIATE_TEST_SUITE_P(ColorpickFaults, EndedBySignal,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                         SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT, SIGSYS),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(ColorpickFaults, SuspendedAndResumed) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("bash --norc --noprofile -i");
  const std::string d = pane.dir();
  // colorpick alone on its command line, so that its stopping leaves the
  // shell with nothing else of that line to run.
  pane.tmux(std::string("send-keys \"") + kScreenBefore + "; stty -g > " + d + "/stty.before; cat " + d +
            "/go > /dev/null\" Enter");
  ASSERT_TRUE(wait_for([&] { return pane.has("stty.before"); }));
  ASSERT_TRUE(pane.release());
  ASSERT_TRUE(wait_for([&] { return pane.at_prompt(); })) << pane.capture();
  // The prompt's row is left out: the command is typed there.
  std::vector<std::string> rows = text_lines(pane.capture());
  rows.pop_back();
  std::string before;
  for (const std::string& row : rows) before += row + "\n";
  pane.tmux(std::string("send-keys '") + COLORPICK_BINARY + "' Enter");
  ASSERT_TRUE(pane.wait_shows("Bar color =   2"));

  // Stopped: the shell's screen is back, the chooser gone.
  pane.tmux("send-keys C-z");
  ASSERT_TRUE(pane.wait_shows("Stopped"));
  EXPECT_TRUE(shows_what_it_showed(before, pane.capture())) << pane.capture();
  EXPECT_FALSE(pane.shows("Press Tab"));

  // Resumed: drawn again in full on a blank screen, and keys work again.
  pane.tmux("send-keys fg Enter");
  ASSERT_TRUE(pane.wait_shows("Press Tab or Return to toggle marker"));
  EXPECT_TRUE(pane.shows("Window color =   7"));
  pane.tmux("send-keys Right");
  ASSERT_TRUE(pane.wait_shows("Bar color =   3"));

  pane.tmux("send-keys Escape");
  ASSERT_TRUE(wait_for([&] { return !pane.shows("Press Tab"); }));
  pane.tmux("send-keys 'echo $? > " + d + "/status; stty -g > " + d + "/stty.after' Enter");
  ASSERT_TRUE(wait_for([&] { return pane.has("stty.after") && pane.file("stty.after").size() > 0; }));
  EXPECT_EQ(pane.file("status"), "0\n");
  EXPECT_EQ(pane.file("stty.after"), pane.file("stty.before"));
  EXPECT_TRUE(shows_what_it_showed(before, pane.capture())) << pane.capture();
}

}  // namespace
