// ravelo as a user runs it: the real binary on small files, its standard
// output captured byte for byte.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ravelo_run.h"

namespace {

const std::string kDots(50, '.');
const std::string kProgressHead = "Ravelo compiling" + kDots + "\rRavelo compiling";
const std::string kDone = "\rRavelo compiling, done.";
const std::string kBlank = "\r" + std::string(70, ' ') + "\r";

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

// A help text of count one-line topics.
std::string topics(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "{{ Topic, 1, " + std::to_string(i % 100) + ", 0}\r\ntext\r\n";
  return text;
}

TEST(Ravelo, CompilesTheEditorExample) {
  ScratchDir dir;
  ASSERT_EQ(kEditorHelp.size(), 125u);
  dir.write("Myhelp.txt", kEditorHelp);
  RunResult r = run_ravelo(dir, {"Myhelp.txt"});
  EXPECT_EQ(r.status, 0);
  // Progress step 2: a mark before the first character and one for every
  // two characters consumed after it, none after the last.
  EXPECT_EQ(r.output, kProgressHead + std::string(63, ' ') + kDone);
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
  const std::string compiled = kProgressHead + std::string(63, ' ') + kDone;

  RunResult usage = run_ravelo(dir, {});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.output, "Ravelo... <usage> Ravelo Myhelp.txt [-pu] [-ps]");

  for (const char* reserved : {"lumora.txt", "oldLumora.Txt"}) {
    RunResult r = run_ravelo(dir, {reserved});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Ravelo... you can't recompile that one!");
  }
  EXPECT_FALSE(dir.exists("lumora.hnx"));
  EXPECT_FALSE(dir.exists("oldLumora.hnx"));
  EXPECT_EQ(run_ravelo(dir, {"lumora"}).output, compiled);
  EXPECT_TRUE(dir.exists("lumora.hnx"));

  // Options that ask for no report: no printer is prepared, the compile is
  // the same. An option typed first is the help file's name.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help.txt", "-Ps", "-pU"},
        std::vector<std::string>{"help.txt", "x", "y", "-ps"},
        std::vector<std::string>{"-pu", "help.txt"}}) {
    RunResult r = run_ravelo(dir, args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.output, compiled) << args[0];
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
            "Ravelo... you can't recompile that one!");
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
  RunResult r = run_ravelo(dir, {"errors.txt"});
  EXPECT_EQ(r.status, 0);
  // Marks before the first error cover lines 1 to 6 and the opening pair.
  EXPECT_EQ(r.output, kProgressHead + std::string(23, ' ') + kBlank +
                          "Ravelo error... number expected on line            7\r\n" +
                          std::string(23, ' ') + kBlank +
                          "Ravelo error... incomplete description on line    12\r\n" +
                          std::string(7, ' ') + kDone);
  const std::string index = dir.read("errors.hnx");
  ASSERT_EQ(index.size(), 56u);
  // Both records have the header length 2 and the numbers 0.
  EXPECT_EQ(index.substr(0, 2), bytes({0, 0}));
  EXPECT_EQ(index.substr(20, 4), bytes({2, 0, 7, 0}));
  EXPECT_EQ(index.substr(28 + 20, 4), bytes({2, 0, 12, 0}));
}

TEST(Ravelo, ProgressMarksOfSmallFiles) {
  ScratchDir dir;
  struct Case {
    size_t size;
    size_t marks;
  } cases[] = {{1, 1}, {49, 49}, {50, 50}, {99, 99}, {100, 50}, {149, 75}, {150, 50}};
  for (const Case& k : cases) {
    dir.write("p.txt", std::string(k.size, 'x'));
    RunResult r = run_ravelo(dir, {"p.txt"});
    EXPECT_EQ(r.output, kProgressHead + std::string(k.marks, ' ') + kDone) << k.size;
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
    const char* message;
  } cases[] = {
      {"missing.txt", "Ravelo... help file not found."},
      {"folder.txt", "Ravelo... help file not found."},
      {"empty.txt", "Ravelo... not enough memory for text file."},
      {"large.txt", "Ravelo... help file too large, the limit is 65535 bytes."},
  };
  for (const Case& k : cases) {
    RunResult r = run_ravelo(dir, {k.name});
    EXPECT_EQ(r.status, 1) << k.name;
    EXPECT_EQ(r.output, k.message) << k.name;
  }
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

  dir.write("help.txt", topics(251));
  RunResult r = run_ravelo(dir, {"help.txt"});
  EXPECT_EQ(r.status, 1);
  const std::string message = "Ravelo... too many topics, the limit is 250.";
  ASSERT_GE(r.output.size(), message.size());
  EXPECT_EQ(r.output.substr(r.output.size() - message.size() - kBlank.size()), kBlank + message);
  EXPECT_EQ(dir.read("help.hnx"), previous);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"help.hnx", "help.txt"}));

  // The index's place is taken by a directory: the new index cannot be put
  // there, and no temporary file stays behind.
  ASSERT_EQ(mkdir(dir.file("other.hnx").c_str(), 0755), 0);
  dir.write("other.txt", kEditorHelp);
  RunResult blocked = run_ravelo(dir, {"other.txt"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.output.substr(blocked.output.size() - 39), "Ravelo... index file cannot be written.");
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

TEST(Ravelo, TerminalRowIsEndedAtExit) {
  ScratchDir dir;
  dir.write("help.txt", kEditorHelp);
  RunResult missing = run_ravelo(dir, {"missing.txt"}, true);
  EXPECT_EQ(missing.status, 1);
  // The terminal turns the line feed into CR LF.
  EXPECT_EQ(missing.output, "Ravelo... help file not found.\r\r\n");
  RunResult done = run_ravelo(dir, {"help.txt"}, true);
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.output, kProgressHead + std::string(63, ' ') + kDone + "\r\r\n");
}

}  // namespace
