// Runs the real colorpick in tmux panes: types keys with send-keys, reads
// the screen back with capture-pane -e, and checks texts, colours, the
// marker and that the terminal is given back as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tmux_pane.h"

namespace {

// A private tmux server with one pane that fills its screen, runs
// colorpick when told to, and records its exit status and the terminal's
// modes before and after. redirects follow colorpick on its command line,
// "@" standing for the scratch directory.
class TmuxPane : public TmuxServer {
 public:
  TmuxPane(int columns, int rows, const std::string& env, const std::string& redirects = "")
      : TmuxServer("colorpick-tmux") {
    const std::string& d = dir();
    const std::string after_command = with_dir(redirects);
    make_fifo("go");
    make_fifo("end");
    std::ofstream(d + "/run.sh")
        << "trap true INT\n"
        << "seq 1 60\n"
        << "printf '\\033[1;33mlast line\\033[0m '\n"
        << "stty -g > " << d << "/stty.before\n"
        << "cat " << d << "/go > /dev/null\n"
        << COLORPICK_BINARY << after_command << "\n"
        << "echo $? > " << d << "/status.tmp\n"
        << "stty -g > " << d << "/stty.after\n"
        << "mv " << d << "/status.tmp " << d << "/status\n"
        << kEndedTitle << "\n"
        << "cat " << d << "/end > /dev/null\n";
    start(columns, rows, "env LANG=C.UTF-8 " + env + " sh " + d + "/run.sh");
  }

  // colorpick has ended, its status is written and the pane shows all it
  // wrote.
  bool wait_ended() {
    return wait_for([&] { return has("status") && title() == "ended"; });
  }
  std::string cursor() { return tmux("display-message -p '#{cursor_x},#{cursor_y}'"); }
  bool wait_row_contains(int row, const std::string& text) {
    return wait_for([&] { return row_text(pane(), row).find(text) != std::string::npos; });
  }
};

const std::string kTop = " ╔" + repeat("═", 18) + "╗";
const std::string kBottom = " ╚" + repeat("═", 18) + "╝";
const std::string kInner = " ║  " + repeat(">", 14) + "  ║";

TEST(ColorpickTmuxTest, ShowsStepsAndGivesTheTerminalBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane t(80, 25, "TERM=xterm-256color COLORTERM=truecolor");
  ASSERT_TRUE(wait_for([&] { return t.has("stty.before"); }));
  ASSERT_TRUE(wait_for([&] { return t.capture().find("last line") != std::string::npos; }));
  std::string before = t.capture();
  std::string before_text = t.tmux("capture-pane -p");
  ASSERT_TRUE(t.release("go"));
  ASSERT_TRUE(t.wait_row_contains(24, "Bar color"));

  Pane p = t.pane();
  EXPECT_EQ(row_text(p, 21), kTop + "   Press Tab or Return to toggle marker, Escape to exit...");
  EXPECT_EQ(row_text(p, 22), kInner);
  EXPECT_EQ(row_text(p, 23),
            " ║► " + repeat("<", 14) + "  ║   Window color =   7    Left or Right change foreground,");
  EXPECT_EQ(row_text(p, 24), kInner + "      Bar color =   2    Up or Down change background.");
  EXPECT_EQ(row_text(p, 25), kBottom);
  const std::string grey = "170,170,170", black = "0,0,0";
  EXPECT_EQ(p[22][0].fg + "/" + p[22][0].bg, black + "/" + black);  // blank at column 1
  EXPECT_EQ(p[22][2].fg, "255,85,85");                              // the marker
  EXPECT_EQ(p[22][3].fg + "/" + p[22][3].bg, grey + "/" + black);   // column 4: window
  for (int column = 5; column <= 20; ++column) {
    EXPECT_EQ(p[22][column - 1].fg + "/" + p[22][column - 1].bg, "0,170,0/" + black) << column;
  }
  EXPECT_EQ(p[20][1].fg, grey);

  t.tmux("send-keys Right");
  ASSERT_TRUE(t.wait_row_contains(24, "Bar color =   3"));
  p = t.pane();
  EXPECT_EQ(p[22][19].fg, "0,170,170");

  // Characters beyond ASCII are no keys here: an accented letter, and the
  // glyphs code page 437 has for CR and ESC, neither toggle nor end it.
  t.tmux("send-keys -l 'é♪←'");
  t.tmux("send-keys Tab Down");
  ASSERT_TRUE(t.wait_row_contains(23, "Window color =  23"));
  p = t.pane();
  EXPECT_EQ(p[22][0].text, "►");
  EXPECT_EQ(p[22][2].text, " ");
  EXPECT_EQ(p[22][2].bg, "0,0,170");  // a blank in the window colour
  EXPECT_EQ(p[20][1].bg, "0,0,170");
  EXPECT_EQ(p[22][4].fg + "/" + p[22][4].bg, "0,170,170/" + black);  // the bar keeps its colour
  EXPECT_EQ(row_text(p, 24), kInner + "      Bar color =   3    Up or Down change background.");

  // The shell's screen comes back, and the result is written on it where
  // the cursor stood (after "last line "): two lines, so the rows move up
  // by two, colours and all.
  t.tmux("send-keys Escape");
  ASSERT_TRUE(t.wait_ended());
  EXPECT_EQ(t.file("status"), "0\n");
  std::vector<std::string> was = lines_of(before), now = lines_of(t.capture());
  std::vector<std::string> was_text = lines_of(before_text), now_text = lines_of(t.tmux("capture-pane -p"));
  ASSERT_EQ(was.size(), 25u);
  ASSERT_EQ(now.size(), 25u);
  ASSERT_EQ(was_text.size(), 25u);
  ASSERT_EQ(now_text.size(), 25u);
  for (size_t row = 0; row < 22; ++row) EXPECT_EQ(now[row], was[row + 2]) << row + 1;
  EXPECT_EQ(was_text[24], "last line");
  EXPECT_EQ(now_text[22], "last line Window color = 23");
  EXPECT_EQ(now_text[23], "Bar color = 3");
  EXPECT_EQ(now_text[24], "");
  EXPECT_EQ(t.cursor(), "0,24\n");
  EXPECT_EQ(t.file("stty.after"), t.file("stty.before"));
  t.release("end");
}

TEST(ColorpickTmuxTest, EightyByTwentyFourWithTheResultInAFile) {
  // Escape writes the two numbers to standard output once the terminal is
  // given back; Ctrl+C ends the program by the signal and writes nothing;
  // a result that cannot be written is a failed run.
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* what;
    const char* redirects;
    const char* last_key;
    std::string status;
    std::string file;  // colors.txt afterwards
  } cases[] = {
      {"Escape", " > @/colors.txt", "Escape", "0\n", "Window color = 23\nBar color = 3\n"},
      {"Ctrl+C", " > @/colors.txt", "C-c", "130\n", ""},
      {"a pipe", " | cat > @/colors.txt", "Escape", "0\n", "Window color = 23\nBar color = 3\n"},
      {"full disk", " > /dev/full 2> @/colors.txt", "Escape", "1\n",
       "colorpick: the colours could not be written to standard output\n"},
  };
  for (const Case& k : cases) {
    const std::string what = k.what;
    TmuxPane t(80, 24, "TERM=xterm-256color", k.redirects);
    ASSERT_TRUE(wait_for([&] { return t.has("stty.before"); })) << what;
    ASSERT_TRUE(wait_for([&] { return t.capture().find("last line") != std::string::npos; })) << what;
    ASSERT_TRUE(t.release("go")) << what;
    // The five rows stand at the bottom of the 24 rows; the rest is blank.
    ASSERT_TRUE(t.wait_row_contains(23, "Bar color =   2")) << what;
    Pane p = t.pane();
    EXPECT_EQ(row_text(p, 20), kTop + "   Press Tab or Return to toggle marker, Escape to exit...") << what;
    EXPECT_EQ(row_text(p, 22),
              " ║► " + repeat("<", 14) + "  ║   Window color =   7    Left or Right change foreground,")
        << what;
    EXPECT_EQ(row_text(p, 24), kBottom) << what;
    for (int row = 1; row <= 19; ++row) EXPECT_EQ(row_text(p, row), "") << what << " row " << row;

    t.tmux("send-keys Right");
    ASSERT_TRUE(t.wait_row_contains(23, "Bar color =   3")) << what;
    t.tmux("send-keys Tab Down");
    ASSERT_TRUE(t.wait_row_contains(22, "Window color =  23")) << what;
    t.tmux(std::string("send-keys ") + k.last_key);
    ASSERT_TRUE(t.wait_ended()) << what;
    EXPECT_EQ(t.file("status"), k.status) << what;
    EXPECT_EQ(t.file("colors.txt"), k.file) << what;
    EXPECT_EQ(t.file("stty.after"), t.file("stty.before")) << what;
    EXPECT_EQ(t.capture().find("Press Tab"), std::string::npos) << what;
    EXPECT_EQ(t.capture().find("color ="), std::string::npos) << what;
    t.release("end");
  }
}

TEST(ColorpickTmuxTest, EscapeOnTextInItsBackgroundsColourGivesANote) {
  // The colours are written as always, with status 0; standard error says
  // which text cannot be read. A bright foreground on its dark background
  // is no such colour, nor one stepped through on the way (black on black)
  // but not chosen.
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* keys;
    const char* shown;  // the text of the last frame, to wait for
    std::string colors;
    std::string note;
  } cases[] = {
      {"Tab Up", "Window color = 119", "Window color = 119\nBar color = 2\n",
       "colorpick: note: the window's text cannot be read: light grey on light grey (119)\n"},
      {"Down Down Tab Up", "Window color = 119", "Window color = 119\nBar color = 34\n",
       "colorpick: note: the window's text cannot be read: light grey on light grey (119)\n"
       "colorpick: note: the bar's text cannot be read: green on green (34)\n"},
      {"Tab Up Right", "Window color = 120", "Window color = 120\nBar color = 2\n", ""},
      {"Left Left Up Up Up Up Up Up Up", "Bar color =  16", "Window color = 7\nBar color = 16\n", ""},
  };
  for (const Case& k : cases) {
    const std::string what = k.keys;
    TmuxPane t(80, 24, "TERM=xterm-256color", " > @/colors.txt 2> @/note.txt");
    ASSERT_TRUE(wait_for([&] { return t.has("stty.before"); })) << what;
    ASSERT_TRUE(t.release("go")) << what;
    ASSERT_TRUE(t.wait_row_contains(23, "Bar color =   2")) << what;
    t.tmux(std::string("send-keys ") + k.keys);
    ASSERT_TRUE(wait_for([&] { return t.tmux("capture-pane -p").find(k.shown) != std::string::npos; }))
        << what;
    t.tmux("send-keys Escape");
    ASSERT_TRUE(t.wait_ended()) << what;
    EXPECT_EQ(t.file("status"), "0\n") << what;
    EXPECT_EQ(t.file("colors.txt"), k.colors) << what;
    EXPECT_EQ(t.file("note.txt"), k.note) << what;
    t.release("end");
  }
}

TEST(ColorpickTmuxTest, LargerTerminalBottomLeftResizeAndInterrupt) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxPane t(100, 40, "TERM=xterm-256color");
  ASSERT_TRUE(wait_for([&] { return t.has("stty.before"); }));
  ASSERT_TRUE(wait_for([&] { return t.capture().find("last line") != std::string::npos; }));
  std::string before = t.capture();
  ASSERT_TRUE(t.release("go"));
  ASSERT_TRUE(t.wait_row_contains(39, "Bar color =   2"));
  Pane p = t.pane();
  EXPECT_EQ(row_text(p, 36), kTop + "   Press Tab or Return to toggle marker, Escape to exit...");
  EXPECT_EQ(row_text(p, 40), kBottom);
  EXPECT_EQ(row_text(p, 35), "");  // rows above the screen are left as they were
  EXPECT_EQ(p[37][4].fg + "/" + p[37][4].bg, "5:34/5:16");  // the bar, 256 colours
  EXPECT_EQ(p[37][3].fg, "5:248");

  // Shrinking moves the screen to the new bottom rows; a key still works.
  t.set_size(90, 30);
  ASSERT_TRUE(t.wait_row_contains(28, "Window color =   7"));
  t.tmux("send-keys Up");
  ASSERT_TRUE(t.wait_row_contains(29, "Bar color = 114"));
  p = t.pane();
  EXPECT_EQ(row_text(p, 26), kTop + "   Press Tab or Return to toggle marker, Escape to exit...");

  t.tmux("send-keys C-c");
  ASSERT_TRUE(t.wait_ended());
  EXPECT_EQ(t.file("status"), "130\n");  // ended by the signal
  EXPECT_EQ(t.file("stty.after"), t.file("stty.before"));
  EXPECT_NE(t.capture().find("last line"), std::string::npos);
  EXPECT_EQ(t.capture().find("Press Tab"), std::string::npos);
  EXPECT_EQ(t.capture().find("color ="), std::string::npos);  // no result after a signal
  t.release("end");
}

TEST(ColorpickTmuxTest, RefusesTooSmallTerminalAndNoTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  // One column or one row too few.
  for (const auto& [columns, rows] : {std::pair{79, 30}, std::pair{80, 4}}) {
    const std::string what = std::to_string(columns) + "x" + std::to_string(rows);
    TmuxPane t(columns, rows, "TERM=xterm-256color", " > @/stdout 2> @/stderr");
    ASSERT_TRUE(wait_for([&] { return t.has("stty.before"); })) << what;
    ASSERT_TRUE(wait_for([&] { return t.capture().find("last line") != std::string::npos; })) << what;
    std::string before = t.capture();
    ASSERT_TRUE(t.release("go")) << what;
    ASSERT_TRUE(t.wait_ended()) << what;
    EXPECT_EQ(t.file("status"), "1\n") << what;
    EXPECT_EQ(t.file("stderr"), "colorpick: the terminal has " + std::to_string(columns) + " columns and " +
                                    std::to_string(rows) + " rows; it needs at least 80 by 5\n")
        << what;
    EXPECT_EQ(t.file("stdout"), "") << what;
    EXPECT_EQ(t.capture(), before) << what;
    EXPECT_EQ(t.file("stty.after"), t.file("stty.before")) << what;
    t.release("end");
  }
  // A new session has no controlling terminal, whatever the test runs in.
  ScratchDir d("colorpick-notty");
  std::string status = command_output("setsid -w '" + std::string(COLORPICK_BINARY) + "' < /dev/null > '" +
                                      d.file("stdout") + "' 2> '" + d.file("stderr") + "'; echo $?");
  EXPECT_EQ(status, "1\n");
  EXPECT_EQ(d.read("stderr"), "colorpick: there is no controlling terminal to draw on\n");
  EXPECT_EQ(d.read("stdout"), "");
  // A /dev/tty that opens but is no terminal is no controlling terminal
  // either, not some other descriptor to draw on. Where a private mount
  // namespace may be had (root), a plain file stands in its place there.
  d.write("not-a-terminal", "");
  status = command_output("unshare -m sh -c \"mount --bind '" + d.file("not-a-terminal") +
                          "' /dev/tty 2>/dev/null || exit 77; exec '" + std::string(COLORPICK_BINARY) +
                          "'\" < /dev/null > '" + d.file("stdout") + "' 2> '" + d.file("stderr") +
                          "'; echo $?");
  if (status != "77\n") {
    EXPECT_EQ(status, "1\n");
    EXPECT_EQ(d.read("stderr"), "colorpick: there is no controlling terminal to draw on\n");
    EXPECT_EQ(d.read("stdout"), "");
  }
}

// As a user types it at an interactive shell: eval "$(colorpick --shell)"
// sets the two variables. Then with standard input a pipe that holds an
// Escape: the keys still come from the terminal, so the pipe's byte
// neither ends the program nor is read.
TEST(ColorpickTmuxTest, ShellVariablesAndKeysFromTheTerminalNotStandardInput) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxServer t("colorpick-shell");
  t.start(80, 24, "env LANG=C.UTF-8 TERM=xterm-256color PS1='$ ' HISTFILE=" + t.dir() + "/history sh");
  auto at_prompt = [&] {
    std::vector<std::string> lines = lines_of(t.tmux("capture-pane -p"));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return !lines.empty() && lines.back() == "$";
  };
  // Typed as it stands, in single quotes for the shell that runs tmux.
  auto type = [&](const std::string& line) {
    std::string quoted = "'";
    for (char c : t.with_dir(line)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    t.tmux("send-keys -l " + quoted + "'");
    t.tmux("send-keys Enter");
  };
  // The pane's text rows of the window and bar numbers (screen rows 23, 24).
  auto row = [&](size_t index) {
    std::vector<std::string> lines = lines_of(t.tmux("capture-pane -p"));
    return index < lines.size() ? lines[index] : std::string();
  };
  auto bar_row = [&] { return row(22); };
  ASSERT_TRUE(wait_for(at_prompt));
  type("eval \"$(" COLORPICK_BINARY " --shell)\"");
  ASSERT_TRUE(wait_for([&] { return bar_row().find("Bar color =   2") != std::string::npos; }));
  t.tmux("send-keys Right Tab Down");
  ASSERT_TRUE(wait_for([&] { return row(21).find("Window color =  23") != std::string::npos; }));
  t.tmux("send-keys Escape");
  ASSERT_TRUE(wait_for(at_prompt));
  // Each result is written under another name and then moved to its own,
  // so that the file the test waits for is whole once it is there.
  type("echo \"window=$WINDOW_COLOR bar=$BAR_COLOR\" > @/result.tmp; mv @/result.tmp @/result");
  ASSERT_TRUE(wait_for([&] { return t.has("result"); }));
  EXPECT_EQ(t.file("result"), "window=23 bar=3\n");

  type("printf '\\033' | " COLORPICK_BINARY " > @/piped; echo $? > @/status.tmp; mv @/status.tmp @/status");
  ASSERT_TRUE(wait_for([&] { return bar_row().find("Bar color =   2") != std::string::npos; }));
  t.tmux("send-keys Up");
  ASSERT_TRUE(wait_for([&] { return bar_row().find("Bar color = 114") != std::string::npos; }));
  t.tmux("send-keys Escape");
  ASSERT_TRUE(wait_for([&] { return t.has("status"); }));
  EXPECT_EQ(t.file("status"), "0\n");
  EXPECT_EQ(t.file("piped"), "Window color = 7\nBar color = 114\n");
}

}  // namespace
