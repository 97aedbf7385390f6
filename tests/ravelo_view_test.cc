// ravelo-view off a terminal, as a user and a script run it: --print and
// --outline on files the real ravelo compiled, and every error with its
// message and exit status, nothing drawn.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ravelo_run.h"
#include "tests/support/test_pty.h"
#include "tests/support/test_support.h"

namespace {

struct ViewRun {
  std::string status;
  std::string out;
  std::string err;
};

// Runs ravelo-view in dir, in a new session (no controlling terminal), with
// the arguments as a shell word list and standard input from /dev/null
// unless the arguments redirect it.
ViewRun run_view(const ScratchDir& dir, const std::string& args) {
  ViewRun run;
  run.status = command_output("cd '" + dir.path() + "' && setsid -w '" RAVELO_VIEW_BINARY "' " + args +
                              " > out 2> err < /dev/null; echo $?");
  run.out = dir.read("out");
  run.err = dir.read("err");
  return run;
}

// The real ravelo compiles the help file name in dir (its status does not
// matter here: a run that shows header errors writes its index too).
void compile(const ScratchDir& dir, const std::string& name) { run_ravelo(dir, {name}); }

TEST(RaveloViewTest, PrintsTopicsAndTheOutlineOfTheQuickStart) {
  ScratchDir dir("ravelo_view_test");
  dir.write("Myhelp.txt", kQuickStartHelp);
  compile(dir, "Myhelp.txt");
  ViewRun run = run_view(dir, "--print Myhelp.txt");
  EXPECT_EQ(run.status, "0\n");
  EXPECT_EQ(run.out, quick_start_printed());
  EXPECT_EQ(run.err, "");
  run = run_view(dir, "--print --topic Keys Myhelp.txt");
  EXPECT_EQ(run.status, "0\n");
  EXPECT_EQ(run.out, printed_rule("Keys", 11) + "Keys\n\n  F1 shows this help; Esc leaves it.\n");
  run = run_view(dir, "--outline Myhelp.txt");
  EXPECT_EQ(run.status, "0\n");
  EXPECT_EQ(run.out, "Contents\n  Starting\n  Keys\n");
  // A full disk is a failed run, not a success, and standard error says so.
  for (const char* args : {"--print Myhelp.txt", "--outline Myhelp.txt", "--help", "--version"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(command_output("cd '" + dir.path() + "' && '" RAVELO_VIEW_BINARY "' " + args +
                             " > /dev/full 2> err; echo $?"),
              "1\n");
    EXPECT_EQ(dir.read("err"), "ravelo-view: cannot write to standard output: No space left on device\n");
  }
  run = run_view(dir, "--version");
  EXPECT_EQ(run.status, "0\n");
  EXPECT_EQ(run.out.rfind("ravelo-view ", 0), 0u);
  run = run_view(dir, "--help");
  EXPECT_EQ(run.status, "0\n");
  EXPECT_NE(run.out.find("Usage: ravelo-view"), std::string::npos);
  for (const std::string& line : lines_of(run.out)) EXPECT_LE(line.size(), 80u) << line;
  // Every option the program takes is in --help and in the manual page,
  // standing on its own.
  const std::string manual = manual_text(RAVELO_SOURCE_DIR "/docs/ravelo-view.1");
  auto names = [](const std::string& text, const std::string& option) {
    for (size_t at = text.find(" " + option); at != std::string::npos; at = text.find(" " + option, at + 1)) {
      const char after = at + 1 + option.size() < text.size() ? text[at + 1 + option.size()] : '\n';
      if (after == ' ' || after == '\n' || after == ',' || after == '"') return true;
    }
    return false;
  };
  for (const char* option : {"--window", "--bar", "--colors", "--topic", "--watch", "--watch=poll", "--print", "--outline", "-h",
                             "--help", "--version"}) {
    SCOPED_TRACE(option);
    EXPECT_TRUE(names(run.out, option));
    EXPECT_TRUE(names(manual, option));
    EXPECT_EQ(run_view(dir, option).err.find("unknown option"), std::string::npos);
  }
}

TEST(RaveloViewTest, ErrorsSayWhatIsWrongAndWhatToDo) {
  ScratchDir dir("ravelo_view_test");
  dir.write("Myhelp.txt", kQuickStartHelp);
  compile(dir, "Myhelp.txt");
  dir.write("My help.txt", kQuickStartHelp);
  compile(dir, "My help.txt");
  dir.write("-Dash.txt", kQuickStartHelp);
  compile(dir, "./-Dash.txt");
  dir.write("Nodex.txt", kQuickStartHelp);
  dir.write("No dex.txt", kQuickStartHelp);
  dir.write("-Nodex.txt", kQuickStartHelp);
  dir.write("Stale.txt", kQuickStartHelp);
  compile(dir, "Stale.txt");
  dir.write("Stale.txt", std::string(kQuickStartHelp) + "more\n");
  dir.write("Lines.txt", "{{ A, 1, 1, 0}\n" + std::string(40000, '\n') + "{{ B, 1, 2, 0}\nb\n");
  compile(dir, "Lines.txt");
  dir.write("Lines.txt", "{{ A, 1, 1, 0}\n" + std::string(40000, '\n') + "{{ B, 1, 2, 0}\nb, more\n");
  dir.write("Odd.txt", kQuickStartHelp);
  dir.write("Odd.hnx", std::string(30, 'x'));
  dir.write("Empty.txt", "");
  dir.write("Empty.hnx", "");
  dir.write("Big.txt", std::string(65536, 'x'));
  dir.write("Big.hnx", "");
  dir.write("colors.txt", "Window color = 23\n");
  dir.write("Many.txt", topics(251));
  dir.write("Many.hnx", "");
  dir.write("lumora.txt", kQuickStartHelp);
  dir.write("Self.hnx", kQuickStartHelp);
  ASSERT_EQ(mkdir(dir.file("Dir.txt").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(dir.file("Fifo.txt").c_str(), 0600), 0);  // no writer: must not wait
  const std::string usage = "Try 'ravelo-view --help' for more information.\n";
  struct Case {
    const char* args;
    const char* status;
    std::string err;
  } cases[] = {
      {"Missing.txt", "1\n", "ravelo-view: Missing.txt: No such file or directory\n"},
      {"Dir.txt", "1\n", "ravelo-view: Dir.txt: Is a directory\n"},
      {"Fifo.txt", "1\n", "ravelo-view: Fifo.txt: not a regular file\n"},
      {"Nodex.txt", "1\n", "ravelo-view: Nodex.hnx: no index file; run ravelo Nodex.txt first\n"},
      // The command to run is one a shell takes as it stands.
      {"'No dex.txt'", "1\n", "ravelo-view: No dex.hnx: no index file; run ravelo 'No dex.txt' first\n"},
      {"-- -Nodex.txt", "1\n", "ravelo-view: -Nodex.hnx: no index file; run ravelo ./-Nodex.txt first\n"},
      {"Stale.txt", "1\n",
       "ravelo-view: Stale.hnx is out of date with the text (its record for \"Keys\" on line 11 differs): "
       "run ravelo Stale.txt\n"},
      {"Lines.txt", "1\n",
       "ravelo-view: Lines.hnx is out of date with the text (its record for \"B\" on line 40002 differs): "
       "run ravelo Lines.txt\n"},
      {"Odd.txt", "1\n",
       "ravelo-view: Odd.hnx: not an index file: its length, 30 bytes, is not a multiple of 28; run ravelo "
       "Odd.txt\n"},
      {"Empty.txt", "1\n",
       "ravelo-view: Empty.txt is empty, and ravelo does not compile it; Empty.hnx is left from before\n"},
      {"Big.txt", "1\n",
       "ravelo-view: Big.txt is larger than 65,535 bytes, the most ravelo compiles; it has no index to "
       "show\n"},
      {"Many.txt", "1\n",
       "ravelo-view: Many.txt has more than 250 topics, and ravelo writes no index for it; Many.hnx is left "
       "from before (ravelo-check Many.txt shows where)\n"},
      {"lumora.txt", "1\n",
       "ravelo-view: lumora.txt is the help system's own help file (a name holding \"LUMORA.TXT\"), which "
       "ravelo does not compile\n"},
      {"Self.hnx", "1\n",
       "ravelo-view: Self.hnx is its own index file name; name the help file otherwise and run ravelo on it\n"},
      {"Myhelp.txt", "1\n",
       "ravelo-view: there is no controlling terminal to draw on; --print writes the topics without one\n"},
      {"--topic Nope Myhelp.txt", "2\n",
       "ravelo-view: Myhelp.txt has no topic named 'Nope'\nTry 'ravelo-view --outline Myhelp.txt' to see its "
       "topics.\n"},
      {"--topic Nope 'My help.txt'", "2\n",
       "ravelo-view: My help.txt has no topic named 'Nope'\nTry \"ravelo-view --outline 'My help.txt'\" to see "
       "its topics.\n"},
      {"--topic Nope -- -Dash.txt", "2\n",
       "ravelo-view: -Dash.txt has no topic named 'Nope'\nTry 'ravelo-view --outline ./-Dash.txt' to see its "
       "topics.\n"},
      {"--window 128 Myhelp.txt", "2\n",
       "ravelo-view: the window colour must be a number from 0 to 127, not '128'\n" + usage},
      {"--bar x Myhelp.txt", "2\n", "ravelo-view: the bar colour must be a number from 0 to 127, not 'x'\n" + usage},
      {"--colors colors.txt Myhelp.txt", "2\n",
       "ravelo-view: colors.txt does not hold colorpick's two lines, \"Window color = N\" and \"Bar color = "
       "N\" (N from 0 to 127)\n" + usage},
      {"--colors none.txt Myhelp.txt", "1\n", "ravelo-view: none.txt: No such file or directory\n"},
      {"--colors= Myhelp.txt", "2\n",
       "ravelo-view: --colors takes a file name, or - for standard input, not ''\n" + usage},
      {"--frobnicate Myhelp.txt", "2\n", "ravelo-view: unknown option '--frobnicate'\n" + usage},
      {"", "2\n", "ravelo-view: no help file given\n" + usage},
      {"--topic", "2\n", "ravelo-view: a value is needed after '--topic'\n" + usage},
      // --watch shows an index out of date, or none, as ravelo would write
      // it: only the terminal is missing. The text's own faults stay.
      {"--watch Stale.txt", "1\n",
       "ravelo-view: there is no controlling terminal to draw on; --print writes the topics without one\n"},
      {"--watch=poll Nodex.txt", "1\n",
       "ravelo-view: there is no controlling terminal to draw on; --print writes the topics without one\n"},
      {"--watch Missing.txt", "1\n", "ravelo-view: Missing.txt: No such file or directory\n"},
      {"--watch Empty.txt", "1\n",
       "ravelo-view: Empty.txt is empty, and ravelo does not compile it; Empty.hnx is left from before\n"},
      {"--watch --print Myhelp.txt", "2\n",
       "ravelo-view: --watch follows the file in the window, so it goes without '--print'\n" + usage},
      {"--outline --watch Myhelp.txt", "2\n",
       "ravelo-view: --watch follows the file in the window, so it goes without '--outline'\n" + usage},
      {"--watch=often Myhelp.txt", "2\n", "ravelo-view: --watch takes no value but =poll, not '--watch=often'\n" + usage},
  };
  for (const Case& c : cases) {
    ViewRun run = run_view(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
  }
}

// --topic takes a name as a user has it at hand: as --print and --outline
// write it (UTF-8, a NUL as the blank it shows as), as its header spells it
// (longer than the 15 characters the index keeps), or in the file's own
// code page 437 bytes.
TEST(RaveloViewTest, TopicIsFoundByTheNameAsPrintedOrAsItsHeaderSpellsIt) {
  ScratchDir dir("ravelo_view_test");
  dir.write("Menus.txt", "{{ Men\x81 principal, 1, 1, 2}\nx\n{{ Installing the program, 2, 1, 0}\ny\n{{ Tab" +
                             std::string(1, '\0') + "le, 2, 2, 0}\nz\n");
  compile(dir, "Menus.txt");
  ViewRun run = run_view(dir, "--outline Menus.txt");
  EXPECT_EQ(run.out, "Men\u00fc principal\n  Installing the\n  Tab le\n");
  const std::string menu = printed_rule("Men\u00fc principal", 1) + "x\n> Installing the\n> Tab le\n";
  const std::string install = printed_rule("Installing the", 3) + "y\n";
  const std::string table = printed_rule("Tab le", 5) + "z\n";
  struct Case {
    const char* topic;
    const std::string& out;
  } cases[] = {
      {"'Men\u00fc principal'", menu},
      {"\"$(printf 'Men\\201 principal')\"", menu},
      {"'Installing the program'", install},
      {"'Installing the   '", install},
      {"'Tab le'", table},
  };
  for (const Case& c : cases) {
    run = run_view(dir, std::string("--print --topic ") + c.topic + " Menus.txt");
    EXPECT_EQ(run.status, "0\n") << c.topic;
    EXPECT_EQ(run.out, c.out) << c.topic;
    EXPECT_EQ(run.err, "") << c.topic;
  }
}

// A header of 32,768 bytes or more (blanks among its digits) has a Header
// length that reads as negative when taken as signed; its text still
// begins at Offset + Header length, counted in bytes.
TEST(RaveloViewTest, TextAfterAHeaderOf32768BytesOrMore) {
  ScratchDir dir("ravelo_view_test");
  dir.write("Huge.txt", "{{ First, 1, 1, 0}\nfirst\n{{ Huge, 1, 2" + std::string(40000, ' ') +
                            ", 0}\nhuge text\n{{ Last, 1, 3, 0}\nlast\n");
  compile(dir, "Huge.txt");
  ViewRun run = run_view(dir, "--print --topic Huge Huge.txt");
  EXPECT_EQ(run.status, "0\n");
  EXPECT_EQ(run.out, printed_rule("Huge", 3) + "huge text\n");
  EXPECT_EQ(run.err, "");
}

// The terminal goes away (the test closes it) while ravelo-view waits for a
// key: the terminal's input has ended, which no user chose, so the run
// ends at once with status 1 and a message, not as if q had been pressed.
TEST(RaveloViewTest, ATerminalThatHangsUpEndsTheRunAsFailed) {
  ScratchDir dir("ravelo_view_test");
  dir.write("Myhelp.txt", kQuickStartHelp);
  compile(dir, "Myhelp.txt");
  // The shell ignores hang-ups (as under nohup), so it records the status.
  const std::string command = "cd '" + dir.path() + "' && trap '' HUP; '" RAVELO_VIEW_BINARY
                              "' Myhelp.txt 2> err; echo $? > status.tmp; mv status.tmp status";
  int master = -1;
  pid_t child = start_on_terminal(command, &master);
  ASSERT_GE(child, 0);
  // The first frame, its status row last.
  std::string shown;
  read_terminal_until(master, "quit", &shown);
  ASSERT_NE(shown.find("Contents"), std::string::npos);
  close(master);
  wait_for([&] { return dir.exists("status"); });
  wait_status(child);
  EXPECT_EQ(dir.read("status"), "1\n");
  EXPECT_EQ(dir.read("err"), "ravelo-view: the terminal's input ended\n");
}

}  // namespace
