// ravelo-check as a user runs it: the real binary on help files with every
// kind of mistake, on clean ones before and after ravelo has compiled them,
// and on index files; its standard output and error captured apart.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "checker/check.h"
#include "index/index_record.h"
#include "tests/ravelo_run.h"
#include "tests/tmux_pane.h"

namespace {

struct CheckRun {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs ravelo-check in dir with args; environment settings "NAME=value"
// are added and NO_COLOR and TERM are taken away first, so that the run
// does not depend on the test's own environment.
// full_fd, when given, is standard output or error put on /dev/full,
// where every write fails.
CheckRun run_check(const ScratchDir& dir, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {}, int full_fd = -1) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    unsetenv("NO_COLOR");
    unsetenv("TERM");
    for (const std::string& s : environment) putenv(const_cast<char*>(s.c_str()));
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (full_fd >= 0) {
      int full = open("/dev/full", O_WRONLY);
      if (full < 0 || dup2(full, full_fd) < 0) _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(RAVELO_CHECK_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(RAVELO_CHECK_BINARY, argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  CheckRun run{0, "", ""};
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  run.status = wait_status(child);
  return run;
}

std::string source_file(const std::string& path) {
  return read_file(std::string(RAVELO_SOURCE_DIR) + "/" + path);
}

// The fixture with one planted mistake of each kind, and what ravelo-check
// says about each: line, column, severity, message and option.
struct Expected {
  int line, column;
  const char* text;
};

const Expected kMistakes[] = {
    {1, 1, "warning: a UTF-8 byte-order mark, which the help viewer shows as \"∩╗┐\" and iconv "
           "-f UTF-8 -t CP437 stops at; drop it with sed -i '1s/^\\xEF\\xBB\\xBF//' [-Wbom]"},
    {6, 3, "warning: the character after \"{{\" is not examined: this topic is stored as "
           "\"udgets\" [-Wlead-character]"},
    {8, 17, "warning: menu order 300 is above 255 and is stored modulo 256, as 44 "
            "[-Wnumber-too-large]"},
    {9, 16, "warning: menu order 200 reads as -56: the index and the report hold numbers as "
            "signed bytes, -128 to 127 [-Wnegative-number]"},
    {10, 19, "warning: next menu 7 has no topics: no topic has menu number 7 [-Wempty-menu]"},
    {11, 12, "warning: menu 6 is not reached: no topic has it as its next menu, and menu 1 is the "
             "entry menu: the menu of the first topic, line 2 [-Wunreachable-menu]"},
    {12, 14, "warning: menu 2, order 1 is also given on line 6: the viewer's order of the two is "
             "left to their names [-Wduplicate-order]"},
    {6, 15, "note: menu 2, order 1 first given here"},
    {13, 19, "warning: the topic name \"Colours and screen setup\" is longer than the 15 characters "
             "the index holds: the menus show \"Colours and scr\" [-Wlong-name]"},
    {14, 4, "warning: this topic is stored as \"Colours and scr\", like the one on line 13 in "
            "menu 3: stored names are cut to 15 characters [-Wduplicate-name]"},
    {13, 4, "note: the first topic stored as \"Colours and scr\""},
    {14, 19, "warning: the topic name \"Colours and screen savers\" is longer than the 15 "
             "characters the index holds: the menus show \"Colours and scr\" [-Wlong-name]"},
    {15, 8, "warning: a form feed in the topic name: it starts a new page of the printed report "
            "[-Wcontrol-character]"},
    {16, 2, "warning: UTF-8 text on 2 lines: the help viewer shows it as code page 437 "
            "characters; convert the file with iconv -f UTF-8 -t CP437 [-Wutf8]"},
    {17, 29, "warning: the line ends in \"{\", and ravelo does not count its line end: every "
             "later topic's line number is one lower; put a blank after the \"{\", or end the "
             "lines with CR LF [-Wuncounted-line]"},
    {20, 3, "warning: the byte 0xE9 in a word is \"é\" in Latin-1 and Windows text, but the "
            "help viewer shows \"Θ\" (code page 437); the rest of the file is UTF-8, and iconv "
            "-f UTF-8 stops here: write this letter in UTF-8 first [-Wlatin1]"},
    {21, 18, "warning: a zero byte in the text (1 in the file): a help viewer may take it as the "
             "end of the topic; delete it (tr -d '\\000' deletes them all) [-Wnul]"},
    {22, 1, "warning: a merge conflict marker \"<<<<<<<\": of the lines from \"<<<<<<<\" to "
            "\">>>>>>>\", keep the side you want and delete the rest, markers included "
            "[-Wconflict-marker]"},
    {24, 1, "warning: a merge conflict marker \"=======\": of the lines from \"<<<<<<<\" to "
            "\">>>>>>>\", keep the side you want and delete the rest, markers included "
            "[-Wconflict-marker]"},
    {26, 1, "warning: a merge conflict marker \">>>>>>>\": of the lines from \"<<<<<<<\" to "
            "\">>>>>>>\", keep the side you want and delete the rest, markers included "
            "[-Wconflict-marker]"},
    {27, 1, "warning: this line reads as a topic header but opens with one \"{\": ravelo takes "
            "it as text of the topic before; open the header with \"{{\" [-Wone-brace-header]"},
    {29, 1, "warning: the topic \"Empty\" has no text, and the help viewer shows it empty; write "
            "its text after the header, or remove the header [-Wempty-topic]"},
    {30, 20, "error: this header follows the one before with nothing between them: \"Close\" gets "
             "the Size 65,535, and the help viewer reads its text to the end of the file; write "
             "the topic's text between the headers"},
    {31, 72, "warning: the line is 87 columns wide (tabs expanded to 8), and the help window "
             "shows 78; break it before this character [-Wline-too-wide]"},
    {32, 37, "warning: a Ctrl+Z, the end-of-file mark that DOS editors add: ravelo counts it as "
             "text of the topic \"Open\", and the help viewer shows it as \"→\"; delete it "
             "[-Weof-marker]"},
    {33, 54, "error: number expected: the topic name is longer than 49 characters; ravelo ends it "
             "after its 50th character and reads the menu number from here"},
    {34, 15, "error: number expected: a letter (\"x\") in the menu order; only digits and spaces "
             "may stand there"},
    {35, 11, "error: number expected: a tab in the menu order; only digits and spaces may stand "
             "there"},
    {36, 20, "error: number expected: a sixth digit in the menu order; a number has at most five"},
    {37, 17, "error: incomplete description: \"}\" after two numbers; a \",\" and the next menu "
             "are missing (ravelo read the name \"Comma\", menu number 28 and menu order 0)"},
    {38, 18, "error: new line encountered: the line ends before the \"}\" that closes the header"},
    {39, 10, "error: new line encountered: the line ends inside the topic name"},
    {41, 10, "error: incomplete description: \"}\" in the topic name; a header needs a name and "
             "three numbers, separated by \",\""},
    {42, 13, "error: number expected: the menu order is empty"},
    {43, 18, "error: number expected: \",\" after the next menu; a header has three numbers and "
             "is closed by \"}\""},
    {44, 1, "error: incomplete description: the header is still open at the end of the file"},
};

std::string expected_line(const std::string& file, const Expected& e) {
  return file + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.text;
}

TEST(RaveloCheck, ReportsEveryPlantedMistakeWhereItStands) {
  ScratchDir dir;
  dir.write("Ledger.txt", source_file("checker/testdata/Mistakes.txt"));
  CheckRun r = run_check(dir, {"Ledger.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> got = lines_of(r.err);
  const size_t count = sizeof kMistakes / sizeof kMistakes[0];
  ASSERT_EQ(got.size(), count) << r.err;
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(got[i], expected_line("Ledger.txt", kMistakes[i]));
}

// The headers ravelo reports, in its words and in order, against the errors
// of ravelo-check on the same file.
TEST(RaveloCheck, FlagsTheHeadersRaveloFlags) {
  ScratchDir dir;
  dir.write("Ledger.txt", source_file("checker/testdata/Mistakes.txt"));
  RunResult compiled = run_ravelo(dir, {"Ledger.txt"});
  ASSERT_EQ(compiled.status, 1);  // header errors were shown
  std::vector<std::string> ravelo;
  for (size_t at = compiled.output.find("Ravelo error... "); at != std::string::npos;
       at = compiled.output.find("Ravelo error... ", at + 1)) {
    size_t start = at + 16;
    ravelo.push_back(compiled.output.substr(start, compiled.output.find(" on line", start) - start));
  }
  std::vector<std::string> checker;
  for (const std::string& line : lines_of(run_check(dir, {"-Wno-uncounted-line", "Ledger.txt"}).err)) {
    // The header errors, in ravelo's words; the file's other errors aside.
    size_t at = line.find(": error: ");
    if (at == std::string::npos) continue;
    std::string kind = line.substr(at + 9, line.find(':', at + 9) - at - 9);
    if (kind == "incomplete description" || kind == "new line encountered" ||
        kind == "number expected") {
      checker.push_back(kind);
    }
  }
  EXPECT_EQ(checker, ravelo);
  EXPECT_EQ(ravelo.size(), 11u);
}

// What ravelo refuses, and files that are no help text, are errors about
// the whole file.
TEST(RaveloCheck, WholeFileErrors) {
  const std::string help = source_file("examples/Texted.txt");
  std::string little = "\xFF\xFE", big;
  for (char c : help) {
    little += std::string(1, c) + '\0';
    big += std::string(1, '\0') + c;
  }
  std::string topics;
  for (int i = 0; i < 251; ++i) {
    // Menus 1 to 3 of 100 topics each; the first two topics lead to 2 and 3.
    topics += "{{ Topic " + std::to_string(i) + ", " + std::to_string(i / 100 + 1) + ", " +
              std::to_string(i % 100 + 1) + ", " + std::to_string(i < 2 ? i + 2 : 0) + "}\ntext\n";
  }
  std::string large = "first line\n" + std::string(65530, 'x') + "\nlast\n";
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"Empty.txt", "", "Empty.txt:1:1: error: the help file is empty, and ravelo refuses it"},
      // The first byte past 65,535 is the 65,536th: line 2, column 65,525.
      {"Large.txt", large,
       "Large.txt:2:65525: error: the help file is larger than 65,535 bytes, the most ravelo "
       "handles; this is the first byte past the limit"},
      {"Many.txt", topics,
       "Many.txt:501:1: error: too many topics: this is the 251st header, and an index holds at "
       "most 250; ravelo stops here and writes no index"},
      {"oldLumora.Txt", "{{ Main, 1, 1, 0}\n",
       "oldLumora.Txt:1:1: error: ravelo refuses to compile the help system's own help file (a "
       "name holding \"LUMORA.TXT\")"},
      {"Own.hnx", "{{ Main, 1, 1, 0}\n",
       "Own.hnx:1:1: error: the help file is its own index file \"Own.hnx\"; ravelo refuses to "
       "compile it"},
      // Files that are no help text: saved in a wide encoding, or without a header.
      {"Unicode.txt", little,
       "Unicode.txt:1:1: error: the help file is saved as UTF-16, not as code page 437 text, and "
       "ravelo finds no header in it; convert it with iconv -f UTF-16 -t CP437"},
      {"Big.txt", big,
       "Big.txt:1:1: error: the help file is saved as UTF-16, not as code page 437 text, and "
       "ravelo finds no header in it; convert it with iconv -f UTF-16BE -t CP437"},
      {"Notes.txt", "Notes for the help.\n Main, 1, 1, 0}\n",
       "Notes.txt:1:1: error: the file holds no topic header, so its index is empty: begin each "
       "topic with a header such as \"{{ Contents, 1, 1, 2}\""},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(c.name, c.text);
    CheckRun r = run_check(dir, {c.name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.want + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(RaveloCheck, CleanFileIsSilentBeforeAndAfterCompiling) {
  ScratchDir dir;
  const std::string help = source_file("examples/Texted.txt");
  dir.write("Texted.txt", help);
  CheckRun before = run_check(dir, {"Texted.txt"});
  EXPECT_EQ(before.status, 0);
  EXPECT_EQ(before.out + before.err, "");

  ASSERT_EQ(run_ravelo(dir, {"Texted.txt"}).status, 0);
  CheckRun after = run_check(dir, {"Texted.txt"});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out + after.err, "");

  // Text added after the compile: the last topic's Size no longer fits.
  dir.write("Texted.txt", help + "One more line.\r\n");
  CheckRun stale = run_check(dir, {"Texted.txt"});
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.err,
            "Texted.txt:82:1: error: Texted.hnx is out of date: run ravelo (its record for this "
            "topic differs)\n");
  // A topic added: the last record's Size ends at the new header now.
  dir.write("Texted.txt", help + "{{ New topic, 5, 3, 0}\r\nIts text.\r\n");
  EXPECT_EQ(run_check(dir, {"Texted.txt"}).err,
            "Texted.txt:82:1: error: Texted.hnx is out of date: run ravelo (its record for this "
            "topic differs)\n");
  ASSERT_EQ(run_ravelo(dir, {"Texted.txt"}).status, 0);
  EXPECT_EQ(run_check(dir, {"Texted.txt"}).status, 0);

  // The index is found beside the help file by ravelo's naming rule,
  // whatever the path, and a path longer than the name buffer on the
  // stack takes the same way.
  EXPECT_EQ(run_check(dir, {"./Texted.txt"}).err, "");
  std::string long_name;
  for (int i = 0; i < 200; ++i) long_name += "./";
  long_name += "Texted.txt";
  EXPECT_EQ(run_check(dir, {long_name}).err, "");
  dir.write("Texted.txt", help + "One more line.\r\n");
  CheckRun long_stale = run_check(dir, {long_name});
  EXPECT_EQ(long_stale.status, 1);
  EXPECT_NE(long_stale.err.find(long_name + ":82:1: error: "), std::string::npos) << long_stale.err;
  EXPECT_NE(long_stale.err.find(".hnx is out of date"), std::string::npos) << long_stale.err;
}

TEST(RaveloCheck, JsonHasOneObjectPerDiagnostic) {
  ScratchDir dir;
  dir.write("Ledger.txt", source_file("checker/testdata/Mistakes.txt"));
  dir.write("Clean.txt", source_file("examples/Texted.txt"));
  CheckRun r = run_check(dir, {"--json", "Clean.txt", "Ledger.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> got = lines_of(r.out);
  const size_t count = sizeof kMistakes / sizeof kMistakes[0];
  ASSERT_EQ(got.size(), count + 2) << r.out;
  EXPECT_EQ(got.front(), "[");
  EXPECT_EQ(got.back(), "]");
  EXPECT_EQ(got[2],
            "  {\"file\": \"Ledger.txt\", \"line\": 6, \"column\": 3, \"severity\": \"warning\", "
            "\"check\": \"lead-character\", \"message\": \"the character after \\\"{{\\\" is not "
            "examined: this topic is stored as \\\"udgets\\\"\"},");
  EXPECT_EQ(got[8],
            "  {\"file\": \"Ledger.txt\", \"line\": 6, \"column\": 15, \"severity\": \"note\", "
            "\"check\": \"duplicate-order\", \"message\": \"menu 2, order 1 first given here\"},");
  EXPECT_EQ(got[count],
            "  {\"file\": \"Ledger.txt\", \"line\": 44, \"column\": 1, \"severity\": \"error\", "
            "\"check\": \"incomplete-description\", \"message\": \"incomplete description: the "
            "header is still open at the end of the file\"}");

  CheckRun clean = run_check(dir, {"--json", "Clean.txt"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "[]\n");
  EXPECT_EQ(clean.err, "");
}

TEST(RaveloCheck, WarningOptions) {
  ScratchDir dir;
  dir.write("Warn.txt", "{{Setup, 1, 1, 0}\ntext\n{{ More, 1, 200, 0}\nmore\n");
  CheckRun plain = run_check(dir, {"Warn.txt"});
  EXPECT_EQ(plain.status, 0);  // warnings alone
  EXPECT_EQ(lines_of(plain.err).size(), 2u) << plain.err;

  CheckRun off = run_check(dir, {"-Wno-lead-character", "Warn.txt"});
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.err,
            "Warn.txt:3:13: warning: menu order 200 reads as -56: the index and the report hold "
            "numbers as signed bytes, -128 to 127 [-Wnegative-number]\n");
  EXPECT_EQ(run_check(dir, {"-Wno-lead-character", "-Wno-negative-number", "Warn.txt"}).err, "");
  // Options may follow the files.
  EXPECT_EQ(run_check(dir, {"Warn.txt", "-Wno-lead-character"}).err, off.err);
  EXPECT_EQ(run_check(dir, {"-Wno-negative-number", "-Wnegative-number", "-Wno-lead-character",
                            "Warn.txt"}).err, off.err);

  CheckRun werror = run_check(dir, {"-Werror", "-Wno-lead-character", "Warn.txt"});
  EXPECT_EQ(werror.status, 1);
  EXPECT_EQ(werror.err,
            "Warn.txt:3:13: error: menu order 200 reads as -56: the index and the report hold "
            "numbers as signed bytes, -128 to 127 [-Werror=negative-number]\n");
  EXPECT_EQ(run_check(dir, {"-Werror", "-Wno-error", "Warn.txt"}).status, 0);

  // The width of the lines, and the check turned off after it.
  dir.write("Wide.txt", "{{ Main, 1, 1, 0}\n" + std::string(50, 'x') + "\n");
  EXPECT_EQ(run_check(dir, {"Wide.txt"}).err, "");
  EXPECT_EQ(run_check(dir, {"-Wline-too-wide=40", "Wide.txt"}).err,
            "Wide.txt:2:41: warning: the line is 50 columns wide (tabs expanded to 8), and the help "
            "window shows 40; break it before this character [-Wline-too-wide]\n");
  EXPECT_EQ(run_check(dir, {"-Wline-too-wide=50", "Wide.txt"}).err, "");
  EXPECT_EQ(run_check(dir, {"-Wline-too-wide=40", "-Wno-line-too-wide", "Wide.txt"}).err, "");
}


TEST(RaveloCheck, UsageAndUnreadableFiles) {
  ScratchDir dir;
  dir.write("Good.txt", source_file("examples/Texted.txt"));
  dir.write("Bad.txt", "{{ A,1}\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "ravelo-check: no help file given\nTry 'ravelo-check --help' for more information.\n"},
      {{"--frobnicate", "Good.txt"},
       "ravelo-check: unknown option '--frobnicate'\nTry 'ravelo-check --help' for more "
       "information.\n"},
      {{"-Wno-spelling", "Good.txt"},
       "ravelo-check: unknown warning '-Wno-spelling'\nTry 'ravelo-check --help' for more "
       "information.\n"},
      // An error is named as such, not as an unknown warning.
      {{"-Wno-index-out-of-date", "Good.txt"},
       "ravelo-check: '-Wno-index-out-of-date': index-out-of-date is an error, not a warning, and is "
       "always checked; --no-index leaves the index out of the check\nTry 'ravelo-check --help' for more "
       "information.\n"},
      {{"-Wno-empty-file", "Good.txt"},
       "ravelo-check: '-Wno-empty-file': empty-file is an error, not a warning, and is always checked\n"
       "Try 'ravelo-check --help' for more information.\n"},
      {{"--color=sometimes", "Good.txt"},
       "ravelo-check: invalid colour choice '--color=sometimes'\nTry 'ravelo-check --help' for "
       "more information.\n"},
      {{"Missing.txt"}, "ravelo-check: Missing.txt: No such file or directory\n"},
      {{"."}, "ravelo-check: .: Is a directory\n"},
      // A file that cannot be read wins over the errors of another.
      {{"Bad.txt", "Missing.txt", "Good.txt"},
       "Bad.txt:1:7: error: incomplete description: \"}\" after one number; a \",\" and the menu "
       "order are missing (ravelo read the name \"A\" and menu number 1)\nravelo-check: "
       "Missing.txt: No such file or directory\n"},
      {{"-Wline-too-wide=0", "Good.txt"},
       "ravelo-check: invalid line width '-Wline-too-wide=0'\nTry 'ravelo-check --help' for "
       "more information.\n"},
      {{"-Wline-too-wide=8O", "Good.txt"},
       "ravelo-check: invalid line width '-Wline-too-wide=8O'\nTry 'ravelo-check --help' for "
       "more information.\n"},
      {{"-Wno-line-too-wide=80", "Good.txt"},
       "ravelo-check: unknown warning '-Wno-line-too-wide=80'\nTry 'ravelo-check --help' for "
       "more information.\n"},
      {{"--dump"}, "ravelo-check: --dump takes one index file\nTry 'ravelo-check --help' for more "
                   "information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    CheckRun r = run_check(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  CheckRun help = run_check(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: ravelo-check [OPTIONS] HELPFILE...\n", 0), 0u);
  EXPECT_NE(help.out.find("-Wno-NAME"), std::string::npos);
  CheckRun version = run_check(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ravelo-check ", 0), 0u);
  // "--" ends the options, so a file may begin with "-".
  dir.write("-odd.txt", "{{ A,1}\n");
  EXPECT_EQ(run_check(dir, {"--", "-odd.txt"}).status, 1);
}

// A help file that is not a regular file is refused at once, as ravelo
// refuses it: a FIFO with or without a writer, a pipe (what "<(cat f)"
// gives), a device. None of them is waited on or read.
TEST(RaveloCheck, RefusesWhatRaveloRefusesAndNeverWaits) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("Lonely.txt").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(dir.file("Fed.txt").c_str(), 0644), 0);
  // The test holds the FIFO open for writing, so the run has a writer.
  const int writer = open(dir.file("Fed.txt").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  int piped[2];
  ASSERT_EQ(pipe(piped), 0);  // inherited by the run, as a shell passes it
  const std::string text = source_file("examples/Texted.txt");
  ASSERT_EQ(write(piped[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  const std::string pipe_name = "/dev/fd/" + std::to_string(piped[0]);
  for (const std::string& name : {std::string("Lonely.txt"), std::string("Fed.txt"), pipe_name,
                                   std::string("/dev/zero")}) {
    CheckRun r = run_check(dir, {name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, "ravelo-check: " + name +
                         ": not a regular file; ravelo refuses it (\"help file not found\")\n");
  }
  // The index: a directory of that name, where ravelo cannot write it, is
  // said to be one; a FIFO, which ravelo replaces, is passed over unread.
  dir.write("Dir.txt", text);
  ASSERT_EQ(mkdir(dir.file("Dir.hnx").c_str(), 0755), 0);
  dir.write("Pipe.txt", text);
  ASSERT_EQ(mkfifo(dir.file("Pipe.hnx").c_str(), 0644), 0);
  CheckRun r = run_check(dir, {"Dir.txt", "Pipe.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ravelo-check: Dir.hnx: Is a directory\n");
  RunOptions options;
  options.time_limit_seconds = 10;
  EXPECT_EQ(run_ravelo(dir, {"Dir.txt"}, options).output, "Ravelo... index file cannot be written.\n");
  EXPECT_EQ(run_ravelo(dir, {"Lonely.txt"}, options).output, "Ravelo... help file not found.\n");
  close(writer);
  close(piped[0]);
  close(piped[1]);
}

// --dump reads no more than the largest index: a regular file is judged by
// the size it reports (a sparse 4 GiB file costs nothing), a pipe is read
// to one byte past 250 records.
TEST(RaveloCheck, DumpTakesNoMoreThanTheLargestIndex) {
  ScratchDir dir;
  dir.write("Huge.hnx", "");
  ASSERT_EQ(truncate(dir.file("Huge.hnx").c_str(), 4LL << 30), 0);
  dir.write("Over.hnx", std::string(251 * 28, '\0'));
  for (const char* name : {"Huge.hnx", "Over.hnx"}) {
    CheckRun r = run_check(dir, {"--dump", name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, std::string("ravelo-check: ") + name + ": too large to be an index file\n");
  }
  for (size_t records : {250u, 251u}) {
    int piped[2];
    ASSERT_EQ(pipe(piped), 0);
    const std::string bytes(records * 28 + (records > 250 ? 1 : 0), '\0');
    ASSERT_EQ(write(piped[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(piped[1]);
    CheckRun r = run_check(dir, {"--dump", "/dev/fd/" + std::to_string(piped[0])});
    close(piped[0]);
    EXPECT_EQ(r.status, records > 250 ? 2 : 0) << records << ": " << r.err;
    if (records == 250) {
      EXPECT_EQ(lines_of(r.out).size(), 251u);  // the heading and every record
    }
  }
}

// How the README's table reads an index: byte 0, 1 and 17 signed, the topic
// in bytes 2 to 16, the rest 16-bit little-endian.
std::string dump_as_the_table_reads_it(const std::string& index) {
  std::string json = "[";
  for (size_t at = 0; at < index.size(); at += 28) {
    const unsigned char* r = reinterpret_cast<const unsigned char*>(index.data() + at);
    auto u16 = [r](int i) { return std::to_string(r[i] | (r[i + 1] << 8)); };
    auto i8 = [r](int i) { return std::to_string(static_cast<signed char>(r[i])); };
    json += std::string(at == 0 ? "" : ",") + "\n  {\"menu_number\": " + i8(0) +
            ", \"menu_order\": " + i8(1) + ", \"next_menu\": " + i8(17) + ", \"topic\": \"" +
            index.substr(at + 2, 15) + "\", \"offset\": " + u16(18) + ", \"header_length\": " +
            u16(20) + ", \"line_number\": " + u16(22) + ", \"line_count\": " + u16(24) +
            ", \"size\": " + u16(26) + "}";
  }
  return json + "\n]\n";
}

TEST(RaveloCheck, DumpsTheIndexOfTheExample) {
  ScratchDir dir;
  dir.write("Texted.txt", source_file("examples/Texted.txt"));
  ASSERT_EQ(run_ravelo(dir, {"Texted.txt"}).status, 0);
  const std::string index = dir.read("Texted.hnx");
  ASSERT_EQ(index.size(), 13u * 28u);

  CheckRun json = run_check(dir, {"--dump", "--json", "Texted.hnx"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out, dump_as_the_table_reads_it(index));

  CheckRun table = run_check(dir, {"--dump", "Texted.hnx"});
  EXPECT_EQ(table.status, 0);
  std::vector<std::string> rows = lines_of(table.out);
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[0],
            "Menu number  Menu order  Topic            Next menu  Line number  Line count  "
            "Offset   Size  Header length");
  EXPECT_EQ(rows[1],
            "          1           1  Main menu                2            4           6     "
            "135    182             22");

  // Signed numbers, code page 437 and control bytes in the topic.
  std::string odd(28, '\0');
  odd[0] = static_cast<char>(200);
  odd[1] = 127;
  odd[17] = static_cast<char>(128);
  const std::string topic = "Men\x81 \t\"x\"      ";
  odd.replace(2, 15, topic);
  odd[26] = static_cast<char>(0xFF);
  odd[27] = static_cast<char>(0xFF);
  dir.write("Odd.hnx", odd);
  EXPECT_EQ(run_check(dir, {"--dump", "--json", "Odd.hnx"}).out,
            "[\n  {\"menu_number\": -56, \"menu_order\": 127, \"next_menu\": -128, \"topic\": "
            "\"Men\xC3\xBC \\u0009\\\"x\\\"      \", \"offset\": 0, \"header_length\": 0, "
            "\"line_number\": 0, \"line_count\": 0, \"size\": 65535}\n]\n");

  dir.write("Empty.hnx", "");
  EXPECT_EQ(run_check(dir, {"--dump", "--json", "Empty.hnx"}).out, "[]\n");
  dir.write("Short.hnx", std::string(30, 'x'));
  CheckRun bad = run_check(dir, {"--dump", "Short.hnx"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "ravelo-check: Short.hnx: not an index file: its length, 30 bytes, is not a multiple "
            "of 28\n");
}

TEST(RaveloCheck, ColoursWhenAsked) {
  ScratchDir dir;
  dir.write("Bad.txt", "{{ A,1}\n{{Setup, 1, 1, 0}\ntext\n");
  const std::string red = "\033[1;31merror:\033[m";
  const std::string magenta = "\033[1;35mwarning:\033[m";
  CheckRun always = run_check(dir, {"--color=always", "Bad.txt"});
  EXPECT_NE(always.err.find(red), std::string::npos) << always.err;
  EXPECT_NE(always.err.find(magenta), std::string::npos);
  EXPECT_NE(always.err.find("[\033[1;35m-Wlead-character\033[m]"), std::string::npos);
  EXPECT_EQ(always.err.find("\033["), 0u);  // the location is bold
  // Off a terminal there is no colour unless asked for; never is never.
  EXPECT_EQ(run_check(dir, {"Bad.txt"}).err.find('\033'), std::string::npos);
  EXPECT_EQ(run_check(dir, {"--color=never", "Bad.txt"}).err.find('\033'), std::string::npos);
  EXPECT_EQ(run_check(dir, {"--color=always", "Bad.txt"}, {"NO_COLOR=1"}).err, always.err);
}

// On a terminal, as a user sees it: coloured by default, plain with
// NO_COLOR or --color=never.
TEST(RaveloCheck, ColoursOnATerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxServer server("ravelo_check");
  server.write("Bad.txt", "{{ A,1}\n{{Setup, 1, 1, 0}\ntext\n");
  const std::string check = std::string("'") + RAVELO_CHECK_BINARY + "' ";
  server.write("run.sh", "unset NO_COLOR; export TERM=xterm\n" + check + "Bad.txt; echo status $? >done1\n" +
                             "NO_COLOR=1 " + check + "Bad.txt\n" + check + "--color=never Bad.txt\n" +
                             "echo finished >done2\n" + kEndedTitle + "\nexec sleep 60\n");
  server.start(200, 10, "cd '" + server.dir() + "' && sh run.sh");
  // The title comes after the three runs: the pane then shows all they wrote.
  ASSERT_TRUE(wait_for([&] { return server.has("done2") && server.title() == "ended"; }));
  EXPECT_EQ(server.file("done1"), "status 1\n");
  std::vector<std::string> rows = lines_of(server.capture());
  ASSERT_GE(rows.size(), 6u);
  // capture-pane -e gives the colours as the terminal holds them.
  EXPECT_NE(rows[0].find("\033[1m"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("\033[31m"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("Bad.txt:1:7:"), std::string::npos);
  EXPECT_NE(rows[1].find("\033[35m"), std::string::npos) << rows[1];
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(rows[i].find("\033["), std::string::npos) << rows[i];
    EXPECT_NE(rows[i].find("Bad.txt:"), std::string::npos) << rows[i];
  }
}

}  // namespace

namespace {

// The indented block of a Markdown document that begins with the line
// first (indent included), up to the first line that is not indented; the
// indent of four taken off.
std::string readme_block(const std::string& first) {
  const std::string readme = source_file("README.md");
  std::string block;
  bool in = false;
  for (const std::string& line : lines_of(readme)) {
    if (!in && line != first) continue;
    if (in && !line.empty() && line.rfind("    ", 0) != 0) break;
    in = true;
    block += (line.size() >= 4 ? line.substr(4) : "") + "\n";
  }
  while (block.size() >= 2 && block.compare(block.size() - 2, 2, "\n\n") == 0) block.pop_back();
  return block;
}

// Whether word stands in text on its own, not as part of a longer name.
bool names(const std::string& text, const std::string& word) {
  auto part_of_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !part_of_name(text[at - 1]);
    const size_t end = at + word.size();
    if (starts && (end == text.size() || !part_of_name(text[end]))) return true;
  }
  return false;
}

std::string repeated(const CheckExample& example) {
  std::string text;
  for (int i = 0; i < example.times; ++i) text += example.text;
  return text;
}

bool reports(const CheckRun& run, const char* name) {
  return run.out.find(std::string("\"check\": \"") + name + "\"") != std::string::npos;
}

}  // namespace

// Every check of the table on its own two examples, through the program:
// the one that gives it and the near miss that must not.
TEST(RaveloCheck, EveryCheckFiresOnItsExampleAndNotOnItsNearMiss) {
  const std::string clean = "{{ Main, 1, 1, 0}\ntext\n";
  for (int i = 0; i < kCheckCount; ++i) {
    const CheckInfo& info = check_info(static_cast<CheckId>(i));
    SCOPED_TRACE(info.name);
    ScratchDir dir;
    CheckRun fires, quiet;
    switch (info.example_kind) {
      case kExampleText:
        dir.write("Fires.txt", repeated(info.fires));
        dir.write("Quiet.txt", repeated(info.quiet));
        fires = run_check(dir, {"--json", "Fires.txt"});
        quiet = run_check(dir, {"--json", "Quiet.txt"});
        break;
      case kExampleName:
        dir.write(std::string(info.fires.text), clean);
        dir.write(std::string(info.quiet.text), clean);
        fires = run_check(dir, {"--json", std::string(info.fires.text)});
        quiet = run_check(dir, {"--json", std::string(info.quiet.text)});
        break;
      case kExampleIndex: {
        dir.write("Example.txt", repeated(info.quiet));
        ASSERT_EQ(run_ravelo(dir, {"Example.txt"}).status, 0);
        quiet = run_check(dir, {"--json", "Example.txt"});
        dir.write("Example.txt", repeated(info.fires));
        fires = run_check(dir, {"--json", "Example.txt"});
        // --no-index leaves it out.
        EXPECT_FALSE(reports(run_check(dir, {"--json", "--no-index", "Example.txt"}), info.name));
        break;
      }
    }
    EXPECT_TRUE(reports(fires, info.name)) << fires.out << fires.err;
    EXPECT_FALSE(reports(quiet, info.name)) << quiet.out;
    // An error gives status 1 whatever else was found; a warning alone does not.
    if (info.severity == kSeverityError) {
      EXPECT_EQ(fires.status, 1);
    }
  }
}

// The documents name every check, and --help and --list-checks list them
// from the same table.
TEST(RaveloCheck, DocumentsAndHelpNameEveryCheck) {
  const std::string manual = manual_text(RAVELO_SOURCE_DIR "/docs/ravelo-check.1");
  const std::string readme = source_file("README.md");
  ScratchDir dir;
  const CheckRun help = run_check(dir, {"--help"});
  const CheckRun list = run_check(dir, {"--list-checks"});
  const CheckRun json = run_check(dir, {"--list-checks", "--json"});
  EXPECT_EQ(list.status, 0);
  std::vector<std::string> rows = lines_of(list.out);
  ASSERT_EQ(rows.size(), size_t{kCheckCount} + 1) << list.out;
  EXPECT_EQ(rows[0].rfind("Check", 0), 0u);
  for (int i = 0; i < kCheckCount; ++i) {
    const CheckInfo& info = check_info(static_cast<CheckId>(i));
    SCOPED_TRACE(info.name);
    EXPECT_TRUE(names(manual, info.name));
    EXPECT_NE(readme.find(std::string("`") + info.name + "`"), std::string::npos);
    EXPECT_TRUE(names(help.out, info.name));
    // In --help the name stands apart from its summary.
    const size_t in_help = help.out.find(std::string("\n  ") + info.name);
    ASSERT_NE(in_help, std::string::npos) << help.out;
    const std::string after = help.out.substr(in_help + 3 + std::strlen(info.name), 2);
    EXPECT_TRUE(after == "  " || after[0] == '\n') << "\"" << after << "\"";
    EXPECT_EQ(rows[i + 1].rfind(info.name, 0), 0u);
    EXPECT_NE(rows[i + 1].find(info.severity == kSeverityError ? "  error  " : "  warning  "),
              std::string::npos);
    EXPECT_NE(json.out.find(std::string("{\"name\": \"") + info.name + "\", \"severity\": \"" +
                            (info.severity == kSeverityError ? "error" : "warning") + "\""),
              std::string::npos);
  }
  // Every option the program takes is in --help and in the manual page,
  // and --help fits a terminal of 80 columns.
  for (const char* option : {"-Wno-", "-Wall", "-Werror", "-Wno-error", "-Wline-too-wide=",
                             "--no-index", "--json", "--color", "--dump", "--list-checks", "-h",
                             "--help", "--version", "--", "--lsp"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(help.out.find(std::string(" ") + option), std::string::npos);
    EXPECT_NE(manual.find(option), std::string::npos);
  }
  for (const std::string& line : lines_of(help.out)) EXPECT_LE(line.size(), 80u) << line;
}

// Correct help text gives no alarm: the example, the README's files and
// code page 437 box art, before and after compiling.
TEST(RaveloCheck, CorrectFilesAreQuiet) {
  const std::string quick_start = readme_block("    cat > Myhelp.txt <<'EOF'");
  ASSERT_NE(quick_start.find("{{ Contents, 1, 1, 2}"), std::string::npos) << quick_start;
  std::string myhelp = quick_start.substr(quick_start.find('\n') + 1);
  myhelp.erase(myhelp.rfind("EOF\n"));
  ScratchDir dir;
  dir.write("Myhelp.txt", myhelp);
  dir.write("Texted.txt", source_file("examples/Texted.txt"));
  dir.write("Boxes.txt", source_file("checker/testdata/Boxes.txt"));
  // A menu topic with no text of its own: its screen shows its entries.
  dir.write("Menu.txt", "{{ Contents, 1, 1, 2}\n\n{{ Starting, 2, 1, 0}\nStart here.\n{{ Keys, 2, 2, 0}\nF1.\n");
  for (const char* name : {"Myhelp.txt", "Texted.txt", "Boxes.txt", "Menu.txt"}) {
    SCOPED_TRACE(name);
    CheckRun before = run_check(dir, {name});
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(before.err, "");
    ASSERT_EQ(run_ravelo(dir, {name}).status, 0);
    CheckRun after = run_check(dir, {name});
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.err, "");
  }
  EXPECT_EQ(dir.read("Myhelp.hnx").size(), 3u * kRecordSize);
}

// A header of 32,768 bytes or more (blanks among its digits) has a Header
// length that reads as negative when taken as signed: its topic's text is
// checked all the same, from Offset + Header length counted in bytes.
TEST(RaveloCheck, TopicAfterAHeaderOf32768BytesOrMoreIsChecked) {
  ScratchDir dir;
  const std::string header = "{{ First, 1, 1, 0}\nfirst\n{{ Huge, 1, 2" + std::string(40000, ' ') + ", 0}\n";
  dir.write("Wide.txt", header + std::string(80, 'x') + "\n{{ Last, 1, 3, 0}\nlast\n");
  dir.write("Empty.txt", header + "\n{{ Last, 1, 3, 0}\nlast\n");
  CheckRun run = run_check(dir, {"Wide.txt", "Empty.txt"});
  EXPECT_EQ(run.err,
            "Wide.txt:4:79: warning: the line is 80 columns wide (tabs expanded to 8), and the help window "
            "shows 78; break it before this character [-Wline-too-wide]\n"
            "Empty.txt:3:1: warning: the topic \"Huge\" has no text, and the help viewer shows it empty; "
            "write its text after the header, or remove the header [-Wempty-topic]\n");
  EXPECT_EQ(run.status, 0);
}

// A header opened with one "{" above the first header is text of no topic:
// the message says so, not that a topic before takes it.
TEST(RaveloCheck, OneBraceHeaderBeforeTheFirstHeader) {
  ScratchDir dir;
  dir.write("First.txt", "{ Contents, 1, 1, 2}\ntext\n{{ Keys, 2, 1, 0}\nkeys\n");
  CheckRun run = run_check(dir, {"--no-index", "First.txt"});
  EXPECT_EQ(run.err,
            "First.txt:1:1: warning: this line reads as a topic header but opens with one \"{\": it "
            "stands before the first header, and ravelo passes it over; open the header with \"{{\" "
            "[-Wone-brace-header]\n");
  EXPECT_EQ(run.status, 0);
}

// A diagnostic, a table or JSON that cannot be written ends with status 2,
// said on standard error when that can be written.
TEST(RaveloCheck, OutputThatCannotBeWrittenIsAFailure) {
  ScratchDir dir;
  dir.write("Good.txt", source_file("examples/Texted.txt"));
  dir.write("Warn.txt", "{{Setup, 1, 1, 0}\ntext\n");
  dir.write("Bad.txt", "{{ A,1}\ntext\n");
  dir.write("Good.hnx", std::string(28, '\0'));
  const std::string message = "ravelo-check: cannot write to standard output: No space left on device\n";
  struct Case {
    std::vector<std::string> args;
    int full_fd;
  } cases[] = {
      {{"--help"}, STDOUT_FILENO},        {{"--version"}, STDOUT_FILENO},
      {{"--list-checks"}, STDOUT_FILENO}, {{"--json", "Good.txt"}, STDOUT_FILENO},
      {{"--json", "Warn.txt"}, STDOUT_FILENO}, {{"--dump", "Good.hnx"}, STDOUT_FILENO},
      {{"Warn.txt"}, STDERR_FILENO},      {{"Bad.txt"}, STDERR_FILENO},
      {{"Missing.txt"}, STDERR_FILENO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") +
                 (c.full_fd == STDOUT_FILENO ? " >/dev/full" : " 2>/dev/full"));
    CheckRun r = run_check(dir, c.args, {}, c.full_fd);
    EXPECT_EQ(r.status, 2);
    if (c.full_fd == STDOUT_FILENO) {
      EXPECT_EQ(r.err, message);
    }
  }
  // Nothing to write is no failure.
  EXPECT_EQ(run_check(dir, {"Warn.txt"}, {}, STDOUT_FILENO).status, 0);
  dir.write("Clean.txt", source_file("examples/Texted.txt"));
  EXPECT_EQ(run_check(dir, {"Clean.txt"}, {}, STDERR_FILENO).status, 0);
}

namespace {

// Sets a file's times to seconds ago, so that make sees the order of the
// edits whatever the file system's clock resolution.
void age(const ScratchDir& dir, const std::string& name, int seconds) {
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  if (utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0) != 0) std::abort();
}

struct MakeRun {
  int status;
  std::string output;  // make's and the programs' standard output and error
};

// Runs make for target in dir, with ravelo and ravelo-check first on PATH.
MakeRun run_make(const ScratchDir& dir, const std::string& target) {
  const std::string out = command_output(
      "cd '" + dir.path() + "' && PATH='" + dir.file("bin") + "':\"$PATH\" make " + target +
      " 2>&1; echo \"status $?\"");
  const size_t at = out.rfind("status ");
  return MakeRun{std::atoi(out.c_str() + at + 7), out.substr(0, at)};
}

}  // namespace

// The README's make rule, run as a writer runs it: a first build, an edit,
// a broken header, a warning, and the repair. make stops at the broken
// header with the checker's diagnostic and leaves no index, shows the
// warning and writes the index, and builds again once the text is mended.
TEST(RaveloCheck, TheReadmesMakeRuleStopsAndRecovers) {
  if (command_output("command -v make").empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "make is not installed";
    GTEST_SKIP() << "make is not installed";
  }
  const std::string rule = readme_block("    .DELETE_ON_ERROR:");
  ASSERT_NE(rule.find("%.hnx: %.txt\n\t@rm -f $@\n\travelo-check --no-index $<\n\travelo $<\n"),
            std::string::npos)
      << rule;
  // The manual page gives the same rule.
  const std::string manual = manual_text(RAVELO_SOURCE_DIR "/docs/ravelo-check.1");
  EXPECT_NE(manual.find(rule), std::string::npos) << rule;

  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.file("bin").c_str(), 0755), 0);
  ASSERT_EQ(symlink(RAVELO_BINARY, dir.file("bin/ravelo").c_str()), 0);
  ASSERT_EQ(symlink(RAVELO_CHECK_BINARY, dir.file("bin/ravelo-check").c_str()), 0);
  dir.write("Makefile", rule);
  const std::string help =
      "{{ Contents, 1, 1, 2}\nMy program's help\n{{ Starting, 2, 1, 0}\nType myprog.\n"
      "{{ Keys, 2, 2, 0}\nF1 shows this help.\n";
  // Each edit is newer than the index before it.
  int clock = 1000;
  auto edit = [&](const std::string& text) {
    dir.write("Myhelp.txt", text);
    if (dir.exists("Myhelp.hnx")) age(dir, "Myhelp.hnx", clock);
    age(dir, "Myhelp.txt", clock - 10);
    clock -= 100;
  };
  auto up_to_date = [&] {
    CheckRun check = run_check(dir, {"Myhelp.txt"});
    return dir.exists("Myhelp.hnx") && check.status == 0 && check.err.empty();
  };

  edit(help);
  MakeRun first = run_make(dir, "Myhelp.hnx");
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_TRUE(up_to_date());
  MakeRun again = run_make(dir, "Myhelp.hnx");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.output.find("ravelo"), std::string::npos) << again.output;

  // An edit: the old index is out of date, which the check before the
  // compile leaves out.
  edit(help + "Esc leaves it.\n");
  MakeRun edited = run_make(dir, "Myhelp.hnx");
  EXPECT_EQ(edited.status, 0) << edited.output;
  EXPECT_TRUE(up_to_date());

  // A broken header stops make before ravelo runs, and the index is gone:
  // the next make tries again instead of taking it as up to date. A warning
  // is shown and the index written.
  struct Mistake {
    std::string text;
    const char* said;
    bool stops;
  } mistakes[] = {
      {"{{ Contents, 1, 1, 2}\nMy program's help\n{{ Starting, 2, x1, 0}\nType myprog.\n",
       "Myhelp.txt:3:17: error: number expected", true},
      {"{{Contents, 1, 1, 2}\nMy program's help\n{{ Starting, 2, 1, 0}\nType myprog.\n",
       "Myhelp.txt:1:3: warning: the character after \"{{\" is not examined: this topic is stored "
       "as \"ontents\" [-Wlead-character]",
       false},
  };
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(m.said);
    edit(m.text);
    MakeRun made = run_make(dir, "Myhelp.hnx");
    EXPECT_EQ(made.status != 0, m.stops) << made.output;
    EXPECT_NE(made.output.find(m.said), std::string::npos) << made.output;
    EXPECT_EQ(made.output.find("Ravelo error"), std::string::npos) << made.output;
    EXPECT_EQ(dir.exists("Myhelp.hnx"), !m.stops) << made.output;
    MakeRun again = run_make(dir, "Myhelp.hnx");
    EXPECT_EQ(again.status != 0, m.stops) << again.output;
    EXPECT_EQ(again.output.find(m.said) != std::string::npos, m.stops) << again.output;
  }

  // The repair builds again.
  edit(help);
  MakeRun repaired = run_make(dir, "Myhelp.hnx");
  EXPECT_EQ(repaired.status, 0) << repaired.output;
  EXPECT_TRUE(up_to_date());
}
