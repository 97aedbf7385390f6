// ravelo as a user runs it: the real binary on small files, its standard
// output captured byte for byte. On a pseudo-terminal the output is the
// messages' own bytes, carriage returns and progress marks included, and a
// row left open is ended with "\r\n" at exit; on a pipe it is the rows that
// an 80-column screen shows, each ended with "\n".
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ravelo_run.h"

namespace {

// The six-line example with CR LF line ends, 125 bytes.
const std::string kEditorHelp =
    "Help for the editor\r\n"
    "{{ Main menu, 1, 1, 2}\r\n"
    "Choose a topic.\r\n"
    "{{ Printing, 2, 1, 0}\r\n"
    "Press F2 to print.\r\n"
    "Press Esc to stop.\r\n";

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Runs ravelo on a pseudo-terminal and on a pipe, and checks the status
// and what each one received.
void expect_runs(const ScratchDir& dir, const std::vector<std::string>& args, int status,
                 const std::string& on_terminal, const std::string& on_pipe) {
  const std::string what = args.empty() ? "no arguments" : args[0];
  RunResult terminal = run_ravelo(dir, args, true);
  EXPECT_EQ(terminal.status, status) << what << " on a terminal";
  EXPECT_EQ(terminal.output, on_terminal) << what << " on a terminal";
  RunResult pipe = run_ravelo(dir, args);
  EXPECT_EQ(pipe.status, status) << what << " on a pipe";
  EXPECT_EQ(pipe.output, on_pipe) << what << " on a pipe";
}

TEST(Ravelo, CompilesTheEditorExample) {
  ScratchDir dir;
  ASSERT_EQ(kEditorHelp.size(), 125u);
  dir.write("Myhelp.txt", kEditorHelp);
  // Progress step 2: a mark before the first character and one for every
  // two characters consumed after it, none after the last. The marks reach
  // column 79, so the pipe's one row is the final message.
  expect_runs(dir, {"Myhelp.txt"}, 0, kProgressHead + std::string(63, ' ') + kDone + kEnd, kDoneRow);
  const std::string want =
      bytes({1, 1}) + "Main menu      " + bytes({2, 21, 0, 22, 0, 2, 0, 2, 0, 18, 0}) +
      bytes({2, 1}) + "Printing       " + bytes({0, 62, 0, 21, 0, 4, 0, 3, 0, 42, 0});
  EXPECT_EQ(dir.read("Myhelp.hnx"), want);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Myhelp.hnx", "Myhelp.txt"}));
}

TEST(Ravelo, CommandLine) {
  ScratchDir dir;
  dir.write("help.txt", kEditorHelp);
  dir.write("-pu", kEditorHelp);
  dir.write("lumora.txt", kEditorHelp);
  dir.write("oldLumora.Txt", kEditorHelp);
  dir.write("lumora", kEditorHelp);
  const std::string compiled = kProgressHead + std::string(63, ' ') + kDone + kEnd;

  const std::string usage = "Ravelo... <usage> Ravelo Myhelp.txt [-pu] [-ps]";
  expect_runs(dir, {}, 1, usage + kEnd, usage + "\n");

  const std::string refusal = "Ravelo... you can't recompile that one!";
  for (const char* reserved : {"lumora.txt", "oldLumora.Txt"}) {
    expect_runs(dir, {reserved}, 1, refusal + kEnd, refusal + "\n");
  }
  EXPECT_FALSE(dir.exists("lumora.hnx"));
  EXPECT_FALSE(dir.exists("oldLumora.hnx"));
  expect_runs(dir, {"lumora"}, 0, compiled, kDoneRow);
  EXPECT_TRUE(dir.exists("lumora.hnx"));

  // Options that ask for no report: no printer is prepared, the compile is
  // the same. An option typed first is the help file's name.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help.txt", "-Ps", "-pU"},
        std::vector<std::string>{"help.txt", "x", "y", "-ps"},
        std::vector<std::string>{"-pu", "help.txt"}}) {
    expect_runs(dir, args, 0, compiled, kDoneRow);
  }
  EXPECT_EQ(dir.read("help.hnx").size(), 56u);
  EXPECT_EQ(dir.read("-pu.hnx").size(), 56u);
}

TEST(Ravelo, NamesLongerThanFortyCharacters) {
  ScratchDir dir;
  const std::string name(70, 'h');
  dir.write(name + ".txt", kEditorHelp);
  dir.write(name, kEditorHelp);
  EXPECT_EQ(run_ravelo(dir, {name + ".txt"}).status, 0);
  EXPECT_EQ(dir.read(name + ".hnx").size(), 56u);
  EXPECT_EQ(run_ravelo(dir, {name}).status, 0);
  EXPECT_EQ(dir.read(name + ".hnx").size(), 56u);
  // The reserved name is found past the fortieth character too.
  dir.write(name + "LUMORA.TXT", kEditorHelp);
  EXPECT_EQ(run_ravelo(dir, {name + "LUMORA.TXT"}).output,
            "Ravelo... you can't recompile that one!\n");
}

TEST(Ravelo, HeaderErrorsAreShownAndTheCompileGoesOn) {
  ScratchDir dir;
  std::string text;
  for (int line = 1; line <= 12; ++line) {
    if (line == 7) text += "{{ Seven, 1, x, 2}";
    if (line == 12) text += "{{ Twelve, 1}";
    text += "Line of text.\r\n";
  }
  ASSERT_EQ(text.size(), 211u);  // progress step 4
  dir.write("errors.txt", text);
  // Marks before the first error cover lines 1 to 6 and the opening pair.
  // Each error blanks the progress row and ends its own; the pipe keeps
  // the rows and none of the marks. A run that showed a header error ends
  // with status 1, so that a build stops, with its index written.
  expect_runs(dir, {"errors.txt"}, 1,
              kProgressHead + std::string(23, ' ') + kBlank +
                  "Ravelo error... number expected on line            7\r\n" +
                  std::string(23, ' ') + kBlank +
                  "Ravelo error... incomplete description on line    12\r\n" +
                  std::string(7, ' ') + kDone + kEnd,
              "Ravelo error... number expected on line            7\n"
              "Ravelo error... incomplete description on line    12\n" +
                  kDoneRow);
  const std::string index = dir.read("errors.hnx");
  ASSERT_EQ(index.size(), 56u);
  // Both records have the header length 2 and the numbers 0.
  EXPECT_EQ(index.substr(0, 2), bytes({0, 0}));
  EXPECT_EQ(index.substr(20, 4), bytes({2, 0, 7, 0}));
  EXPECT_EQ(index.substr(28 + 20, 4), bytes({2, 0, 12, 0}));
  // The reports still print, and the status is still 1.
  RunOptions printing;
  printing.environment = {"RAVELO_PRINTER=" + dir.file("report.prn")};
  RunResult printed = run_ravelo(dir, {"errors.txt", "-pu", "-ps"}, printing);
  EXPECT_EQ(printed.status, 1);
  const std::string report = dir.read("report.prn");
  EXPECT_NE(report.find("Reference Index report, unsorted: errors.txt"), std::string::npos) << report;
  EXPECT_NE(report.find("Reference Index report,   sorted: errors.txt"), std::string::npos) << report;
}

TEST(Ravelo, ProgressMarksOfSmallFiles) {
  ScratchDir dir;
  // On a pipe the final row is what the screen shows: dots the marks did
  // not reach stay behind the final message, and marks that run past
  // column 80 complete the progress row and go on in the next one.
  const std::string wrapped = "Ravelo compiling\n" + kDoneRow;
  struct Case {
    size_t size;
    size_t marks;
    std::string on_pipe;
  } cases[] = {
      {1, 1, "Ravelo compiling, done." + std::string(43, '.') + "\n"},
      {49, 49, "Ravelo compiling, done." + std::string(42, ' ') + ".\n"},
      {50, 50, kDoneRow},
      {99, 99, wrapped},
      {100, 50, kDoneRow},
      {149, 75, wrapped},
      {150, 50, kDoneRow},
  };
  for (const Case& k : cases) {
    dir.write("p.txt", std::string(k.size, 'x'));
    expect_runs(dir, {"p.txt"}, 0, kProgressHead + std::string(k.marks, ' ') + kDone + kEnd, k.on_pipe);
    EXPECT_EQ(dir.read("p.hnx"), "") << k.size;
  }
}

TEST(Ravelo, FilesThatCannotBeCompiled) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.file("folder.txt").c_str(), 0755), 0);
  dir.write("empty.txt", "");
  dir.write("large.txt", std::string(65536, 'x'));
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"missing.txt", "Ravelo... help file not found."},
      {"folder.txt", "Ravelo... help file not found."},
      // A size of 0 obtains no memory block for the text.
      {"empty.txt", "Ravelo... not enough memory for text file."},
      {"large.txt", "Ravelo... help file too large, the limit is 65535 bytes."},
  };
  for (const Case& k : cases) expect_runs(dir, {k.name}, 1, k.message + kEnd, k.message + "\n");
  // Nothing was created.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"empty.txt", "folder.txt", "large.txt"}));

  dir.write("largest.txt", std::string(65535, 'x'));
  EXPECT_EQ(run_ravelo(dir, {"largest.txt"}).status, 0);
  EXPECT_EQ(dir.read("largest.hnx"), "");
}

TEST(Ravelo, TopicLimit) {
  ScratchDir dir;
  dir.write("full.txt", topics(250));
  EXPECT_EQ(run_ravelo(dir, {"full.txt"}).status, 0);
  EXPECT_EQ(dir.read("full.hnx").size(), 250u * 28);
}

TEST(Ravelo, AFailedRunKeepsThePreviousIndex) {
  ScratchDir dir;
  dir.write("help.txt", kEditorHelp);
  ASSERT_EQ(run_ravelo(dir, {"help.txt"}).status, 0);
  const std::string previous = dir.read("help.hnx");

  // A fatal message after the progress line blanks it first: on a pipe the
  // message is the only row.
  dir.write("help.txt", topics(251));
  const std::string message = "Ravelo... too many topics, the limit is 250.";
  RunResult terminal = run_ravelo(dir, {"help.txt"}, true);
  EXPECT_EQ(terminal.status, 1);
  ASSERT_GE(terminal.output.size(), message.size());
  EXPECT_EQ(terminal.output.rfind(kProgressHead, 0), 0u);
  EXPECT_EQ(terminal.output.substr(terminal.output.size() - message.size() - kBlank.size() - kEnd.size()),
            kBlank + message + kEnd);
  RunResult r = run_ravelo(dir, {"help.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, message + "\n");
  EXPECT_EQ(dir.read("help.hnx"), previous);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"help.hnx", "help.txt"}));

  // The index's place is taken by a directory: the new index cannot be put
  // there, and no temporary file stays behind.
  ASSERT_EQ(mkdir(dir.file("other.hnx").c_str(), 0755), 0);
  dir.write("other.txt", kEditorHelp);
  RunResult blocked = run_ravelo(dir, {"other.txt"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.output, "Ravelo... index file cannot be written.\n");
  EXPECT_EQ(dir.entries(),
            (std::vector<std::string>{"help.hnx", "help.txt", "other.hnx", "other.txt"}));
}

TEST(Ravelo, ReadOnlyHelpFileCompiles) {
  ScratchDir dir;
  dir.write("ro.txt", kEditorHelp);
  ASSERT_EQ(chmod(dir.file("ro.txt").c_str(), 0444), 0);
  EXPECT_EQ(run_ravelo(dir, {"ro.txt"}).status, 0);
  EXPECT_EQ(dir.read("ro.hnx").size(), 56u);
}

TEST(Ravelo, AHeaderErrorInALogIsTwoLines) {
  // As a help author's log shows it: a file with one broken header gives
  // its error and the final message, each a line of its own.
  ScratchDir dir;
  std::string text;
  for (int line = 1; line <= 9; ++line) text += line == 7 ? "{{ Seven, 1, x, 2}\n" : "Some text.\n";
  dir.write("h.txt", text);
  const int status = std::system(("cd '" + dir.path() + "' && " RAVELO_BINARY " h.txt > log </dev/null").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.read("log"),
            "Ravelo error... number expected on line            7\n"
            "Ravelo compiling, done.\n");
}

// --help and --version, as the only argument, answer on standard output
// with status 0. Every other command line is a compile as before: with an
// option after it, --help is a help file's name, and -h is one too.
TEST(Ravelo, HelpAndVersion) {
  ScratchDir dir;
  for (bool on_terminal : {false, true}) {
    const char* where = on_terminal ? "on a terminal" : "on a pipe";
    RunResult help = run_ravelo(dir, {"--help"}, on_terminal);
    EXPECT_EQ(help.status, 0) << where;
    const std::vector<std::string> lines = lines_of(help.output);
    ASSERT_FALSE(lines.empty()) << where;
    EXPECT_EQ(lines[0], "Usage: ravelo HELPFILE [-pu] [-ps]") << where;
    for (const char* option : {"-pu", "-ps", "--help", "--version"}) {
      const std::string line = std::string("\n  ") + option + " ";
      EXPECT_NE(help.output.find(line), std::string::npos) << where << " " << option;
    }
    RunResult version = run_ravelo(dir, {"--version"}, on_terminal);
    EXPECT_EQ(version.status, 0) << where;
    EXPECT_EQ(version.output, "ravelo " RAVELO_VERSION "\n") << where;
  }
  EXPECT_TRUE(dir.entries().empty());

  dir.write("--help", kEditorHelp);
  const std::string compiled = kProgressHead + std::string(63, ' ') + kDone + kEnd;
  expect_runs(dir, {"--help", "-Ps"}, 0, compiled, kDoneRow);
  EXPECT_EQ(dir.read("--help.hnx").size(), 56u);
  const std::string not_found = "Ravelo... help file not found.";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, std::vector<std::string>{"--HELP"},
                                                 std::vector<std::string>{"--version", "x"}}) {
    expect_runs(dir, args, 1, not_found + kEnd, not_found + "\n");
  }
  // Help that cannot be written is a failed run, said on standard error.
  EXPECT_EQ(command_output("'" RAVELO_BINARY "' --help 2>&1 >/dev/full; echo $?"),
            "Ravelo... standard output cannot be written.\n1\n");
}

}  // namespace
