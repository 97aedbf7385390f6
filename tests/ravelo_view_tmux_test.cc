// Runs the real ravelo-view in tmux panes on the README's Quick start file,
// compiled by the real ravelo: types keys with send-keys, reads the window
// back with capture-pane -e, colours included, and checks that the
// terminal is given back as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "tests/tmux_pane.h"

namespace {

// A private tmux server whose one pane, in the scratch directory holding
// Myhelp.txt and its index, runs the command line given ("@" the scratch
// directory, VIEW the program) once released, and records its exit status
// and the terminal's modes before and after.
class ViewPane : public TmuxServer {
 public:
  ViewPane(int columns, int rows, const std::string& command, const std::string& env = "TERM=xterm-256color COLORTERM=truecolor")
      : TmuxServer("ravelo-view-tmux") {
    const std::string& d = dir();
    write("Myhelp.txt", kQuickStartHelp);
    command_output("cd '" + d + "' && '" RAVELO_BINARY "' Myhelp.txt");
    std::string line = with_dir(command);
    for (size_t at; (at = line.find("VIEW")) != std::string::npos;) line.replace(at, 4, RAVELO_VIEW_BINARY);
    make_fifo("go");
    make_fifo("end");
    std::ofstream(d + "/run.sh") << "cd " << d << "\n"
                                 << "trap true INT\n"
                                 << "seq 1 60\n"
                                 << "printf 'last line '\n"
                                 << "stty -g > stty.before\n"
                                 << "cat go > /dev/null\n"
                                 << line << "\n"
                                 << "echo $? > status.tmp\n"
                                 << "stty -g > stty.after\n"
                                 << "mv status.tmp status\n"
                                 << kEndedTitle << "\n"
                                 << "cat end > /dev/null\n";
    start(columns, rows, "env LANG=C.UTF-8 " + env + " sh " + d + "/run.sh");
  }

  // Waits until the shell is ready, notes the screen and starts the program.
  bool go() {
    if (!wait_for([&] { return has("stty.before"); })) return false;
    if (!wait_for([&] { return capture().find("last line") != std::string::npos; })) return false;
    before_ = capture();
    return release("go");
  }
  bool wait_row(int row, const std::string& text) {
    return wait_for([&] { return row_text(pane(), row).find(text) != std::string::npos; });
  }
  // The status, and whether the terminal is as it was before the program.
  // The title is set after the status: the pane then shows all the program
  // wrote.
  bool ended(const std::string& status) {
    if (!wait_for([&] { return has("status") && title() == "ended"; })) return false;
    EXPECT_EQ(file("status"), status);
    EXPECT_EQ(file("stty.after"), file("stty.before"));
    return true;
  }
  const std::string& before() const { return before_; }

 private:
  std::string before_;
};

// The text of a row's columns first to last (1-based), trailing blanks left off.
std::string cells_text(const Pane& p, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text += p[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)].text;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string colors(const Cell& c) { return c.fg + "/" + c.bg; }

// Whether a cell shows the colours "fg/bg". A blank shows only its
// background: the presenter erases runs of blanks, and an erased cell has
// no foreground of its own.
::testing::AssertionResult shows_colors(const Cell& c, const std::string& expected) {
  const std::string background = expected.substr(expected.find('/') + 1);
  if (c.text == " " ? c.bg == background : colors(c) == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << c.text << "\" in " << colors(c) << ", not " << expected;
}

// Window 23 is light grey on blue, bar 3 cyan on black (24-bit VGA values).
const std::string kWindow23 = "170,170,170/0,0,170";
const std::string kBar3 = "0,170,170/0,0,0";

// The README's walk: Contents, Return, Down, Return, Escape, q.
void walk_quick_start(ViewPane* t, const std::string& window, const std::string& bar) {
  ASSERT_TRUE(t->wait_row(2, "Contents"));
  Pane p = t->pane();
  EXPECT_EQ(row_text(p, 1), "╔" + repeat("═", 33) + " Myhelp.txt " + repeat("═", 33) + "╗");
  EXPECT_EQ(row_text(p, 2), "║ Contents" + std::string(69, ' ') + "║");
  EXPECT_EQ(row_text(p, 24), "╚" + repeat("═", 78) + "╝");
  EXPECT_TRUE(shows_colors(p[0][0], window));
  for (int column = 2; column <= 79; ++column) EXPECT_TRUE(shows_colors(p[1][column - 1], bar)) << column;
  EXPECT_TRUE(shows_colors(p[2][5], window));

  t->tmux("send-keys Enter");
  ASSERT_TRUE(t->wait_row(1, " Contents "));
  p = t->pane();
  EXPECT_EQ(row_text(p, 2), "║My program's help" + std::string(61, ' ') + "║");
  EXPECT_EQ(cells_text(p, 4, 2, 79), "  Choose a subject and press Return.");
  EXPECT_EQ(cells_text(p, 6, 2, 79), " Starting");
  EXPECT_EQ(cells_text(p, 7, 2, 79), " Keys");
  EXPECT_TRUE(shows_colors(p[5][10], bar));
  EXPECT_TRUE(shows_colors(p[6][10], window));

  t->tmux("send-keys Down Enter");
  ASSERT_TRUE(t->wait_row(4, "F1 shows this help; Esc leaves it."));
  EXPECT_EQ(row_text(t->pane(), 1), "╔" + repeat("═", 36) + " Keys " + repeat("═", 36) + "╗");

  t->tmux("send-keys Escape");
  ASSERT_TRUE(t->wait_row(1, " Contents "));
  p = t->pane();
  EXPECT_TRUE(shows_colors(p[6][10], bar));  // the bar on "Keys", where it was
  EXPECT_TRUE(shows_colors(p[5][10], window));

  t->tmux("send-keys q");
  ASSERT_TRUE(t->ended("0\n"));
  EXPECT_EQ(t->capture(), t->before());  // the shell's screen, as it was
}

TEST(RaveloViewTmuxTest, QuickStartInTheChosenColours) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ViewPane t(80, 25, "VIEW --window 23 --bar 3 Myhelp.txt");
  ASSERT_TRUE(t.go());
  walk_quick_start(&t, kWindow23, kBar3);
}

TEST(RaveloViewTmuxTest, ColoursFromColorpicksOutputInAFileOrAPipe) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* command : {"VIEW --colors @/colors.txt Myhelp.txt", "cat @/colors.txt | VIEW --colors - Myhelp.txt",
                              "VIEW --colors @/shell.txt Myhelp.txt"}) {
    ViewPane t(80, 25, command);
    t.write("colors.txt", "Window color = 23\nBar color = 3\n");
    t.write("shell.txt", "WINDOW_COLOR=23\nBAR_COLOR=3\n");  // colorpick --shell
    ASSERT_TRUE(t.go()) << command;
    walk_quick_start(&t, kWindow23, kBar3);
  }
}

TEST(RaveloViewTmuxTest, ColorpickPipedIntoTheViewerOnOneTerminal) {
  // Both read their keys from the terminal: colorpick first, while the
  // viewer waits for the end of its colours on standard input.
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ViewPane t(80, 25, "'" COLORPICK_BINARY "' | VIEW --colors - Myhelp.txt");
  ASSERT_TRUE(t.go());
  ASSERT_TRUE(t.wait_row(24, "Bar color =   2"));
  t.tmux("send-keys Right Tab Down");
  ASSERT_TRUE(t.wait_row(23, "Window color =  23"));
  t.tmux("send-keys Escape");
  walk_quick_start(&t, kWindow23, kBar3);
}

TEST(RaveloViewTmuxTest, DefaultColoursIn256ColoursOnALargerTerminalResizedAndInterrupted) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ViewPane t(100, 40, "VIEW Myhelp.txt", "TERM=xterm-256color");
  ASSERT_TRUE(t.go());
  ASSERT_TRUE(t.wait_row(2, "Contents"));
  Pane p = t.pane();
  // The window at the top-left, 80 by 24 and the status row; the rest blank.
  EXPECT_EQ(row_text(p, 1), "╔" + repeat("═", 33) + " Myhelp.txt " + repeat("═", 33) + "╗");
  EXPECT_EQ(row_text(p, 24), "╚" + repeat("═", 78) + "╝");
  EXPECT_EQ(cells_text(p, 25, 1, 13), "Esc or q quit");
  for (int row = 26; row <= 40; ++row) EXPECT_EQ(row_text(p, row), "") << row;
  EXPECT_EQ(p[1][85].text, " ");
  EXPECT_TRUE(shows_colors(p[1][5], "5:34/5:16"));  // the bar, 2: green on black
  EXPECT_TRUE(shows_colors(p[0][0], "5:248/5:16"));  // the window, 7: grey on black

  // Smaller: the window fills the new size.
  t.set_size(60, 20);
  ASSERT_TRUE(t.wait_row(19, "╚" + repeat("═", 58) + "╝"));
  p = t.pane();
  EXPECT_EQ(row_text(p, 1), "╔" + repeat("═", 23) + " Myhelp.txt " + repeat("═", 23) + "╗");
  t.tmux("send-keys Enter");
  ASSERT_TRUE(t.wait_row(1, " Contents "));

  t.tmux("send-keys C-c");
  ASSERT_TRUE(t.ended("130\n"));  // ended by the signal
  EXPECT_NE(t.capture().find("last line"), std::string::npos);
  EXPECT_EQ(t.capture().find("Contents"), std::string::npos);
}

TEST(RaveloViewTmuxTest, SuspendedAndResumedWhereItWas) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  // An interactive shell, for job control.
  TmuxServer t("ravelo-view-suspend");
  const std::string d = t.dir();
  t.write("Myhelp.txt", kQuickStartHelp);
  command_output("cd '" + d + "' && '" RAVELO_BINARY "' Myhelp.txt");
  t.start(80, 25, "env LANG=C.UTF-8 TERM=xterm-256color COLORTERM=truecolor HISTFILE=" + d +
                      "/history PS1='$ ' bash --norc --noprofile -i");
  auto shows = [&](const std::string& text) { return t.capture().find(text) != std::string::npos; };
  ASSERT_TRUE(wait_for([&] { return shows("$"); }));
  t.tmux("send-keys \"cd " + d + "; stty -g > stty.before\" Enter");
  ASSERT_TRUE(wait_for([&] { return t.has("stty.before") && t.file("stty.before").size() > 0; }));
  t.tmux("send-keys 'clear; echo before' Enter");
  ASSERT_TRUE(wait_for([&] { return shows("before"); }));
  t.tmux("send-keys '" RAVELO_VIEW_BINARY " --window 23 --bar 3 Myhelp.txt' Enter");
  ASSERT_TRUE(wait_for([&] { return shows("Myhelp.txt ═"); }));
  t.tmux("send-keys Enter Down");
  ASSERT_TRUE(wait_for([&] { return shows(" Contents "); }));

  // Stopped: the shell's screen is back, the window gone.
  t.tmux("send-keys C-z");
  ASSERT_TRUE(wait_for([&] { return shows("Stopped"); }));
  EXPECT_TRUE(shows("before"));
  EXPECT_FALSE(shows("═"));
  // Resumed: drawn again in full where it was, the bar on "Keys".
  t.tmux("send-keys fg Enter");
  ASSERT_TRUE(wait_for([&] { return shows(" Contents "); }));
  Pane p = t.pane();
  EXPECT_TRUE(shows_colors(p[6][10], kBar3));
  EXPECT_TRUE(shows_colors(p[5][10], kWindow23));
  t.tmux("send-keys Enter");
  ASSERT_TRUE(wait_for([&] { return shows("F1 shows this help"); }));

  t.tmux("send-keys q");
  ASSERT_TRUE(wait_for([&] { return !shows("═"); }));
  t.tmux("send-keys 'echo $? > status; stty -g > stty.after' Enter");
  ASSERT_TRUE(wait_for([&] { return t.has("stty.after") && t.file("stty.after").size() > 0; }));
  EXPECT_EQ(t.file("status"), "0\n");
  EXPECT_EQ(t.file("stty.after"), t.file("stty.before"));
}

// --watch, as an author's tools save the file: a real vim writing a new file
// in the old one's place and writing in place, sed -i, mv, the file removed
// and made again, and git checkout; after each the window shows the new
// text on the same topic, with the index out of date said on the status
// row until the index is current again. With inotify and with polling; the
// terminal is given back after q and after Ctrl+C.
ino_t inode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(RaveloViewTmuxTest, WatchFollowsEverySaveOnTheSameTopic) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  if (command_output("command -v vim git").empty()) GTEST_SKIP() << "vim or git is not installed";
  const std::string keys_line = "  F1 shows this help; Esc leaves it.";
  for (const bool polled : {false, true}) {
    const std::string mode = polled ? "--watch=poll" : "--watch";
    ViewPane t(80, 25, "VIEW --window 23 --bar 3 " + mode + " Myhelp.txt");
    const std::string d = t.dir(), help = d + "/Myhelp.txt";
    const std::string git = "cd '" + d + "' && HOME='" + d + "' GIT_CONFIG_NOSYSTEM=1 git -c user.name=A -c user.email=a@b ";
    command_output(git + "init -q && " + git + "add Myhelp.txt && " + git + "commit -qm first");
    ASSERT_TRUE(t.go()) << mode;
    ASSERT_TRUE(t.wait_row(2, "Contents")) << mode;
    t.tmux("send-keys Enter Down Enter");
    ASSERT_TRUE(t.wait_row(4, keys_line)) << mode;
    EXPECT_NE(row_text(t.pane(), 25).find("Esc back"), std::string::npos);

    // A real vim, in a window of its own, saves with :w what its -c made,
    // and ends. Its backup options decide how it writes: 'backupcopy' "no"
    // renames the file away and writes a new one in its place, "yes" copies
    // it and writes in place ('backupskip' is emptied: it skips /tmp).
    auto vim = [&](const std::string& settings, const std::string& edit) {
      t.tmux("new-window -d -t :1 -c '" + d + "' \"env TERM=xterm-256color vim -Nu NONE -i NONE -c '" + settings + "' -c '" + edit +
             "' Myhelp.txt\"");
      ASSERT_TRUE(wait_for([&] { return t.tmux("capture-pane -p -t :1").find("Esc leaves") != std::string::npos; }))
          << t.tmux("capture-pane -p -t :1");
      t.tmux("send-keys -t :1 :w Enter :q Enter");
      ASSERT_TRUE(wait_for([&] { return t.tmux("list-windows").find("1: ") == std::string::npos; }));
    };
    struct Save {
      const char* what;
      std::function<void()> save;
      std::string shows;  // on row 4
      int same_file;      // 1: written in place, 0: a new file, -1: either
    } saves[] = {
        {"vim, a new file renamed in its place", [&] { vim("set backupcopy=no writebackup backupskip=", "%s/this help/help 1/"); },
         "  F1 shows help 1; Esc leaves it.", 0},
        {"vim, written in place", [&] { vim("set backupcopy=yes writebackup backupskip=", "%s/help 1/help 2/"); },
         "  F1 shows help 2; Esc leaves it.", 1},
        {"sed -i", [&] { command_output("sed -i 's/help 2/help 3/' '" + help + "'"); },
         "  F1 shows help 3; Esc leaves it.", 0},
        {"mv", [&] {
           command_output("sed 's/help 3/help 4/' '" + help + "' > '" + d + "/new.txt' && mv '" + d + "/new.txt' '" +
                          help + "'");
         },
         "  F1 shows help 4; Esc leaves it.", 0},
        {"removed and made again", [&] {
           command_output("sed 's/help 4/help 5/' '" + help + "' > '" + d + "/kept.txt' && rm '" + help + "'");
           ASSERT_TRUE(t.wait_row(25, "the help file is gone: shown as last read"));
           EXPECT_EQ(cells_text(t.pane(), 4, 2, 79), "  F1 shows help 4; Esc leaves it.");
           command_output("cat '" + d + "/kept.txt' > '" + help + "'");
         },
         "  F1 shows help 5; Esc leaves it.", -1},
        {"git checkout", [&] { command_output(git + "checkout -q -- Myhelp.txt"); }, keys_line, -1},
    };
    for (const Save& save : saves) {
      const ino_t before = inode_of(help);
      save.save();
      ASSERT_TRUE(t.wait_row(4, save.shows)) << mode << ", " << save.what << "\n" << t.capture();
      const Pane p = t.pane();
      EXPECT_EQ(row_text(p, 1), "╔" + repeat("═", 36) + " Keys " + repeat("═", 36) + "╗") << save.what;
      // Back at the committed text, the index ravelo wrote for it is current.
      const bool current = save.shows == keys_line;
      EXPECT_EQ(row_text(p, 25).find("the index is out of date: shown as ravelo would write it") == 0, !current)
          << mode << ", " << save.what << ": " << row_text(p, 25);
      if (save.same_file >= 0) {
        EXPECT_EQ(inode_of(help) == before, save.same_file == 1) << save.what;
      }
    }
    // The way back is kept: the entry menu's screen, the bar on Keys.
    t.tmux("send-keys Escape");
    ASSERT_TRUE(t.wait_row(1, " Contents "));
    EXPECT_EQ(cells_text(t.pane(), 7, 2, 79), " Keys");
    EXPECT_EQ(colors(t.pane()[6][2]), kBar3);  // its "K"
    if (polled) {
      t.tmux("send-keys C-c");
      ASSERT_TRUE(t.ended("130\n"));
    } else {
      t.tmux("send-keys q");
      ASSERT_TRUE(t.ended("0\n"));
    }
    EXPECT_EQ(t.capture(), t.before()) << mode;
  }
}

// --watch on a text without its index and with a header error: shown as
// ravelo would index it, and the status row says so, the error in ravelo's
// words; once ravelo has written the index, the error alone is left.
TEST(RaveloViewTmuxTest, WatchStartsWithoutAnIndexAndTellsTheHeaderError) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ViewPane t(80, 25, "VIEW --watch Broken.txt");
  t.write("Broken.txt", "{{ Contents, 1, 1, 2}\ntext\n\n{{ Keys, 2, x}\nkeys\n");
  ASSERT_TRUE(t.go());
  ASSERT_TRUE(t.wait_row(25, "Ravelo error... number expected on line 4 (no index file)  Esc or q quit"));
  EXPECT_EQ(row_text(t.pane(), 2), "║ Contents" + std::string(69, ' ') + "║");
  const std::string compiled = command_output("cd '" + t.dir() + "' && '" RAVELO_BINARY "' Broken.txt");
  EXPECT_NE(compiled.find("Ravelo error... number expected on line            4"), std::string::npos);
  ASSERT_TRUE(t.wait_row(25, "Ravelo error... number expected on line 4  Esc or q quit"));
  t.tmux("send-keys q");
  ASSERT_TRUE(t.ended("0\n"));
}

// Stopped while following the file, which is saved meanwhile: resumed, the
// window is drawn again where it was and then shows the new text.
TEST(RaveloViewTmuxTest, WatchSuspendedWhileTheFileIsSaved) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxServer t("ravelo-view-watch-suspend");
  const std::string d = t.dir();
  t.write("Myhelp.txt", kQuickStartHelp);
  command_output("cd '" + d + "' && '" RAVELO_BINARY "' Myhelp.txt");
  t.start(80, 25, "env LANG=C.UTF-8 TERM=xterm-256color HISTFILE=" + d + "/history PS1='$ ' bash --norc --noprofile -i");
  auto shows = [&](const std::string& text) { return t.capture().find(text) != std::string::npos; };
  ASSERT_TRUE(wait_for([&] { return shows("$"); }));
  t.tmux("send-keys \"cd " + d + "; stty -g > stty.before; clear\" Enter");
  ASSERT_TRUE(wait_for([&] { return t.has("stty.before") && t.file("stty.before").size() > 0; }));
  t.tmux("send-keys '" RAVELO_VIEW_BINARY " --watch --topic Keys Myhelp.txt' Enter");
  ASSERT_TRUE(wait_for([&] { return shows("F1 shows this help"); }));
  t.tmux("send-keys C-z");
  ASSERT_TRUE(wait_for([&] { return shows("Stopped"); }));
  command_output("sed -i 's/this help/the help/' '" + d + "/Myhelp.txt'");
  t.tmux("send-keys fg Enter");
  ASSERT_TRUE(wait_for([&] { return shows("F1 shows the help"); }));
  EXPECT_TRUE(shows("the index is out of date"));
  t.tmux("send-keys q");
  ASSERT_TRUE(wait_for([&] { return !shows("═"); }));
  t.tmux("send-keys 'echo $? > status; stty -g > stty.after' Enter");
  ASSERT_TRUE(wait_for([&] { return t.has("stty.after") && t.file("stty.after").size() > 0; }));
  EXPECT_EQ(t.file("status"), "0\n");
  EXPECT_EQ(t.file("stty.after"), t.file("stty.before"));
}

// The entry menu's title is the file's name, which the system gives in
// UTF-8: its letters are drawn as themselves, not as the code page 437
// characters of their bytes.
TEST(RaveloViewTmuxTest, TitleOfAFileNameWithLettersBeyondAscii) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ViewPane t(80, 25, "cp Myhelp.txt 'Menü à.txt' && cp Myhelp.hnx 'Menü à.hnx' && VIEW 'Menü à.txt'");
  ASSERT_TRUE(t.go());
  ASSERT_TRUE(t.wait_row(2, "Contents"));
  EXPECT_EQ(row_text(t.pane(), 1), "╔" + repeat("═", 33) + " Menü à.txt " + repeat("═", 33) + "╗");
  t.tmux("send-keys q");
  ASSERT_TRUE(t.ended("0\n"));
}

// A topic that leads to its own menu, opened more times than the way back
// keeps: Escape still ends on the entry menu, and one more ends the program.
TEST(RaveloViewTmuxTest, EscapeEndsOnTheFirstScreenAfterManySteps) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ViewPane t(80, 25, "'" RAVELO_BINARY "' Loop.txt > /dev/null && VIEW --window 23 --bar 3 Loop.txt");
  t.write("Loop.txt", "{{ Top, 1, 1, 1}\nself\n{{ Other, 1, 2, 0}\nother\n");
  ASSERT_TRUE(t.go());
  ASSERT_TRUE(t.wait_row(3, "Other"));
  // The last key, Down, moves the bar of the screen the Escapes end on: a
  // bar on "Other" under the file's name shows that all the keys were read.
  t.tmux("send-keys -N 600 Enter");
  t.tmux("send-keys -N 511 Escape");
  t.tmux("send-keys Down");
  ASSERT_TRUE(wait_for([&] {
    const Pane p = t.pane();
    return row_text(p, 1).find(" Loop.txt ") != std::string::npos && shows_colors(p[2][5], kBar3);
  }));
  EXPECT_EQ(cells_text(t.pane(), 25, 1, 13), "Esc or q quit");
  EXPECT_FALSE(t.has("status"));
  t.tmux("send-keys Escape");
  ASSERT_TRUE(t.ended("0\n"));
}

// A long topic's text, line n of it "row n" and letters of a length that
// varies, every seventh line blank.
std::string long_topic_line(int n) {
  if (n % 7 == 0) return "";
  return "row " + std::to_string(n) + " " + std::string(static_cast<size_t>(n * 7 % 60 + 1), static_cast<char>('a' + n % 26));
}

// Scrolling a topic's text by rows and by pages, up and down, on terminals
// of the screen's size and larger: the window shows exactly the lines it
// should after each key, the bar's and the window's colours where they
// were, and nothing right of the window is touched.
TEST(RaveloViewTmuxTest, ScrollingShowsTheRightLinesAndLeavesTheRestAlone) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  std::string help = "{{ Long, 1, 1, 0}\n";
  for (int n = 1; n <= 120; ++n) help += long_topic_line(n) + "\n";
  for (const auto& [columns, rows] : {std::pair{80, 25}, std::pair{100, 30}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    ViewPane t(columns, rows, "'" RAVELO_BINARY "' Long.txt > /dev/null && VIEW --window 23 --bar 3 --topic Long Long.txt");
    t.write("Long.txt", help);
    ASSERT_TRUE(t.go());
    ASSERT_TRUE(t.wait_row(2, "row 1 "));
    // The text rows: from row 2 down to the row above the bottom border.
    int text_rows = 0;
    while (row_text(t.pane(), 2 + text_rows).rfind("║", 0) == 0) ++text_rows;
    ASSERT_GT(text_rows, 10);
    int top = 1;
    for (const char* key : {"Down", "Down", "Down", "NPage", "Down", "NPage", "Up", "PPage", "Up", "End", "Up",
                            "Home", "NPage", "NPage", "Up", "Up"}) {
      SCOPED_TRACE(key);
      const int page = text_rows;
      const int last_top = 120 - text_rows + 1;
      const std::string k = key;
      top = k == "Down" ? top + 1 : k == "Up" ? top - 1 : k == "NPage" ? top + page : k == "PPage" ? top - page
            : k == "End" ? last_top : 1;
      top = std::max(1, std::min(top, last_top));
      t.tmux("send-keys " + k);
      ASSERT_TRUE(wait_for([&] {
        const Pane p = t.pane();
        for (int i = 0; i < text_rows; ++i) {
          if (cells_text(p, 2 + i, 2, 79) != long_topic_line(top + i)) return false;
        }
        return true;
      })) << "top " << top << ":\n" << t.capture();
      const Pane p = t.pane();
      for (int i = 0; i < text_rows; ++i) {
        ASSERT_EQ(row_text(p, 2 + i).substr(row_text(p, 2 + i).size() - 3), "║") << 2 + i;
        for (int column = 2; column <= 79; ++column) ASSERT_TRUE(shows_colors(p[1 + i][column - 1], kWindow23));
        for (int column = 81; column <= columns; ++column) ASSERT_EQ(p[1 + i][column - 1].text, " ");
      }
    }
    t.tmux("send-keys q");
    ASSERT_TRUE(t.ended("0\n"));
  }
}

TEST(RaveloViewTmuxTest, RefusesATerminalSmallerThan40By10) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  for (const auto& [columns, rows] : {std::pair{39, 30}, std::pair{80, 9}}) {
    const std::string what = std::to_string(columns) + "x" + std::to_string(rows);
    ViewPane t(columns, rows, "VIEW Myhelp.txt > @/stdout 2> @/stderr");
    ASSERT_TRUE(t.go()) << what;
    ASSERT_TRUE(t.ended("1\n")) << what;
    EXPECT_EQ(t.file("stderr"), "ravelo-view: the terminal has " + std::to_string(columns) + " columns and " +
                                    std::to_string(rows) + " rows; it needs at least 40 by 10\n")
        << what;
    EXPECT_EQ(t.file("stdout"), "") << what;
    EXPECT_EQ(t.capture(), t.before()) << what;
  }
}

// Search as the reader types it: / and a word on the status row, Return
// opens the topic with the row that holds it highlighted, n the next; the
// status row names the topic's source line, and the whole name of an
// entry the index cuts to 15 characters.
TEST(RaveloViewTmuxTest, SearchTheSourceLineAndACutEntrysWholeName) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ViewPane t(80, 25, "'" RAVELO_BINARY "' Book.txt > /dev/null && VIEW --window 23 --bar 3 Book.txt");
  t.write("Book.txt",
          "{{ Contents, 1, 1, 2}\nWelcome.\n{{ Saving the whole book, 2, 1, 0}\nFirst:\nSave it with F2.\n"
          "{{ Keys, 2, 2, 0}\nf2 saves; F3 opens.\n");
  ASSERT_TRUE(t.go());
  ASSERT_TRUE(t.wait_row(2, "Contents"));
  t.tmux("send-keys /");
  ASSERT_TRUE(t.wait_row(25, "/"));
  t.tmux("send-keys -l F2");
  ASSERT_TRUE(t.wait_row(25, "/F2"));
  t.tmux("send-keys Enter");
  ASSERT_TRUE(t.wait_row(1, " Saving the whol "));
  Pane p = t.pane();
  EXPECT_EQ(cells_text(p, 2, 2, 79), "First:");
  EXPECT_EQ(cells_text(p, 3, 2, 79), "Save it with F2.");
  // The row found in the window's colours the other way round (23 is
  // 0x17, so 0x71: blue on light grey), across the window.
  const std::string found = "0,0,170/170,170,170";
  for (int column = 2; column <= 79; ++column) EXPECT_TRUE(shows_colors(p[2][column - 1], found)) << column;
  EXPECT_TRUE(shows_colors(p[1][5], kWindow23));
  EXPECT_EQ(cells_text(p, 25, 1, 16), "line 3  Esc back");

  t.tmux("send-keys n");  // the next match, of either case
  ASSERT_TRUE(t.wait_row(1, " Keys "));
  p = t.pane();
  EXPECT_EQ(cells_text(p, 2, 2, 79), "f2 saves; F3 opens.");
  EXPECT_TRUE(shows_colors(p[1][5], found));
  EXPECT_EQ(cells_text(p, 25, 1, 16), "line 6  Esc back");
  t.tmux("send-keys /");
  t.tmux("send-keys -l nowhere");
  t.tmux("send-keys Enter");
  ASSERT_TRUE(t.wait_row(25, "not found: nowhere  line 6"));

  // Back on the entry menu, then Contents: the bar on the cut entry.
  t.tmux("send-keys Escape Enter");
  ASSERT_TRUE(t.wait_row(1, " Contents "));
  p = t.pane();
  EXPECT_EQ(cells_text(p, 4, 2, 79), " Saving the whol");
  EXPECT_TRUE(shows_colors(p[3][5], kBar3));
  EXPECT_EQ(cells_text(p, 25, 1, 42), "line 1  full name: Saving the whole book");
  t.tmux("send-keys q");
  ASSERT_TRUE(t.ended("0\n"));
  EXPECT_EQ(t.capture(), t.before());
}

// An accented word typed on the UTF-8 terminal is searched for as code
// page 437, the help file's own characters: the capital E acute typed
// finds the small one (0x82), and not the plain e of the topic before.
TEST(RaveloViewTmuxTest, SearchAWordTypedWithAnAccent) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  ViewPane t(80, 25, "'" RAVELO_BINARY "' Menu.txt > /dev/null && VIEW --window 23 --bar 3 Menu.txt");
  t.write("Menu.txt",
          "{{ Contents, 1, 1, 2}\nWelcome.\n{{ Snacks, 2, 1, 0}\nA cafe bar.\n"
          "{{ Drinks, 2, 2, 0}\nTea.\nUn caf\x82 cr\x8Ame.\n");
  ASSERT_TRUE(t.go());
  ASSERT_TRUE(t.wait_row(2, "Contents"));
  t.tmux("send-keys /");
  ASSERT_TRUE(t.wait_row(25, "/"));
  t.tmux("send-keys -l 'CAFÉ'");
  ASSERT_TRUE(t.wait_row(25, "/CAFÉ"));
  t.tmux("send-keys Enter");
  ASSERT_TRUE(t.wait_row(1, " Drinks "));
  Pane p = t.pane();
  EXPECT_EQ(cells_text(p, 3, 2, 79), "Un café crème.");
  const std::string found = "0,0,170/170,170,170";
  EXPECT_TRUE(shows_colors(p[2][5], found));
  EXPECT_TRUE(shows_colors(p[1][5], kWindow23));
  EXPECT_EQ(cells_text(p, 25, 1, 16), "line 5  Esc back");
  t.tmux("send-keys q");
  ASSERT_TRUE(t.ended("0\n"));
}

}  // namespace
