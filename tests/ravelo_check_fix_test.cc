// ravelo-check's repairs and CI output as a user meets them: the real
// binary run on files in a scratch folder (--fix, --diff, --format=github
// and --format=sarif), the SARIF logs validated against the published
// schema, and the pre-commit hook run by the real pre-commit.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "checker/check.h"
#include "tests/support/test_support.h"

namespace {

// What one run of the binary gives back. The two streams are kept apart because the tests hold
// them to different rules: a diff or a CI log must come on standard output, the report of a repair
// on standard error.
struct CheckRun {
  // The exit status as the shell saw it, or -1 when the shell printed none, a value that no test
  // here expects.
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Makes one shell word of any text, so that blanks, `$`, `%` or a line feed in a file name reach
// the program unchanged. Inside single quotes only the quote itself is special: it closes the
// string, adds an escaped quote and opens the string again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs ravelo-check with args in dir, its output and errors captured apart.
CheckRun run_check(const ScratchDir& dir, const std::vector<std::string>& args) {
  // The captured streams go to a folder of their own, not to dir, because a test may list dir
  // afterwards and expect nothing there but its help file.
  ScratchDir logs("ravelo_check_logs");
  // The run starts inside dir so that files can be named relatively; the expected messages then
  // hold "Book.txt" and not a scratch path that changes from run to run.
  std::string command = "cd " + quoted(dir.path()) + " && NO_COLOR= " + quoted(RAVELO_CHECK_BINARY);
  for (const std::string& a : args) command.append(" ").append(quoted(a));
  // The redirections belong to the checker alone. After the semicolon, printf writes its exit
  // status to the shell's own output, which is therefore all that command_output returns. Any exit
  // status is passed on this way, a failure included.
  command += " >" + quoted(logs.file("out")) + " 2>" + quoted(logs.file("err")) + "; printf %s $?";
  const std::string status = command_output(command);
  // The logs are read while building the result, before the scratch object that holds them goes
  // out of scope.
  return CheckRun{status.empty() ? -1 : std::stoi(status), logs.read("out"), logs.read("err")};
}

std::string source_path(const std::string& path) { return std::string(RAVELO_SOURCE_DIR) + "/" + path; }

// A macro rather than a constant, so that the compiler can join it to the literals beside it, as
// in TOPIC "text\n" or "\xEF\xBB\xBF" TOPIC.
#define TOPIC "{{ Main, 1, 1, 0}\n"

// One file with a mistake of each kind that --fix repairs.
const std::string kEveryRepair =
    "\xEF\xBB\xBF{{Main, 1, 1, 0}\nCaf\xC3\xA9 open {\n{ Keys, 1, 2, 0}\ntext\x1A";

TEST(RaveloCheckFix, RepairsTheFileSaysWhatAndChecksIt) {
  ScratchDir dir;
  dir.write("Book.txt", kEveryRepair);
  // A mode with no rights for others, which a newly created file would not normally get, so that a
  // repair that replaced the file without carrying its mode over would show below.
  ASSERT_EQ(chmod(dir.file("Book.txt").c_str(), 0640), 0);
  CheckRun run = run_check(dir, {"--fix", "--no-index", "Book.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "Book.txt: removed the byte-order mark; converted 1 character from UTF-8 to code page "
            "437; put a blank after \"{{\" in 1 header; opened 1 header with \"{{\"; put a blank "
            "after the \"{\" that ends 1 line; removed 1 Ctrl+Z\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dir.read("Book.txt"), "{{ Main, 1, 1, 0}\nCaf\x82 open { \n{{ Keys, 1, 2, 0}\ntext");
  struct stat st;
  ASSERT_EQ(stat(dir.file("Book.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No backup or temporary file may stay behind next to the repaired one.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Book.txt"});
  // Again: nothing left to repair, and nothing said.
  run = run_check(dir, {"--fix", "--no-index", "Book.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // A repair that brings another to light: both are made in one run.
  dir.write("Book.txt", "{{ Main, 1, 1, 0}\rtext\r{ Keys, 1, 2, 0}\rmore\r");
  // With CR alone the brace before Keys does not yet stand at the start of a line that the checker
  // sees. Only after the line ends are CR LF does it count as a one-brace header, so a single pass
  // over the original text would miss it.
  run = run_check(dir, {"--fix", "--no-index", "Book.txt"});
  EXPECT_EQ(run.err,
            "Book.txt: ended 4 lines with CR LF instead of CR alone; opened 1 header with \"{{\"\n");
  EXPECT_EQ(dir.read("Book.txt"), "{{ Main, 1, 1, 0}\r\ntext\r\n{{ Keys, 1, 2, 0}\r\nmore\r\n");
  // A second run that says nothing proves that the first went on until no repair was left.
  EXPECT_EQ(run_check(dir, {"--fix", "--no-index", "Book.txt"}).err, "");
  // The check after the repair looks at the index as without --fix: the
  // one ravelo wrote for the old text is out of date now.
  dir.write("Book.txt", kEveryRepair);
  // An index file has to exist for the check to judge it, so --no-index is left out of the next
  // run. Its message is searched for rather than compared whole, since the report of the repairs
  // goes to the same stream.
  dir.write("Book.hnx", "");
  run = run_check(dir, {"--fix", "Book.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Book.hnx is out of date"), std::string::npos) << run.err;
}

// Each text is repaired in two ways, by applying the printed diff with patch and by running --fix
// on a copy, and the two results must be the same bytes. That ties the diff to the real repair
// without spelling out each expected patch.
TEST(RaveloCheckFix, DiffIsThePatchOfTheRepair) {
  std::string far_apart = "{{Main, 1, 1, 0}\n";
  for (int i = 0; i < 20; ++i) far_apart += "line " + std::to_string(i) + "\n";
  // Copied before the second header is appended to far_apart, so that near gets its own second
  // header and has two repairs as well, not three.
  std::string near = far_apart;
  far_apart += "{ Keys, 1, 2, 0}\nlast\n";
  near.insert(near.find("line 5"), "{ Near, 1, 3, 0}\n");
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"every repair, the last line without its line feed", kEveryRepair},
      {"two repairs far apart: two hunks", far_apart},
      {"two repairs within six lines: one hunk", near},
      {"CR-only line ends", "{{ Main, 1, 1, 0}\rone\rtwo\r"},
      // Repairs in two rounds: the line ends made CR LF show a one-brace
      // header; the mark removed shows one at the start.
      {"CR-only line ends before a one-brace header",
       "{{ Main, 1, 1, 0}\rtext\r{ Keys, 1, 2, 0}\rmore\r"},
      {"a byte-order mark before a one-brace header",
       "\xEF\xBB\xBF{ Intro, 1, 1, 0}\ntext\n{{ Main, 1, 2, 0}\nmore\n"},
      {"Windows-1252", TOPIC "one\ntwo\nR\xE9sum\xE9\nthree\nfour\nfive\nsix\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("Book.txt", c.text);
    CheckRun diff = run_check(dir, {"--fix", "--diff", "Book.txt"});
    // Status 1 means that there is something to repair; the clean file at the end of this test
    // gives 0 and no output.
    EXPECT_EQ(diff.status, 1);
    // rfind with position 0 can match only at the very start, which makes this a test of the
    // prefix.
    EXPECT_EQ(diff.out.rfind("--- a/Book.txt\n+++ b/Book.txt\n@@ -", 0), 0u) << diff.out;
    // With --diff the file itself must stay as it was; patch also needs the original text below.
    EXPECT_EQ(dir.read("Book.txt"), c.text);
    // The copy has another name so that Book.txt keeps the text that the patch is made against.
    dir.write("Fixed.txt", c.text);
    ASSERT_EQ(run_check(dir, {"--fix", "--no-index", "Fixed.txt"}).status, 0);
    dir.write("diff.patch", diff.out);
    // The result goes to a new file through -o. The output of patch is not looked at: if it
    // refuses a hunk, the comparison on the next line shows it.
    command_output("cd " + quoted(dir.path()) + " && patch -s -o Patched.txt Book.txt diff.patch");
    EXPECT_EQ(dir.read("Patched.txt"), dir.read("Fixed.txt"));
  }
  ScratchDir dir;
  dir.write("Book.txt", std::string("{{Main, 1, 1, 0}\n") + "a\nb\nc\nd\n");
  EXPECT_EQ(run_check(dir, {"--fix", "--diff", "Book.txt"}).out,
            "--- a/Book.txt\n+++ b/Book.txt\n@@ -1,4 +1,4 @@\n-{{Main, 1, 1, 0}\n+{{ Main, 1, 1, 0}\n"
            " a\n b\n c\n");
  dir.write("Clean.txt", TOPIC "text\n");
  const CheckRun clean = run_check(dir, {"--fix", "--diff", "Clean.txt"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");
}

TEST(RaveloCheckFix, LeavesWhatItCannotRepairForCertain) {
  // The header stops after two numbers, which no repair can complete. The byte-order mark alone
  // could be removed, yet the file is expected back whole: an error that remains holds back the
  // other repairs too.
  const std::string broken = "\xEF\xBB\xBF{{ Main, 1, 1}\ntext\n";
  // The é has a code page 437 form but the curly quotes have none. The conversion is all or
  // nothing, so the é stays in UTF-8 as well, and only the three bytes of the mark go, hence
  // substr(3).
  const std::string quotes = "\xEF\xBB\xBF" TOPIC "Caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D\n";
  const std::string large = TOPIC + std::string(70000, 'x');
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> args;
    int status;
    std::string said;  // standard error begins with it
    std::string left;  // what Book.txt holds after
  } cases[] = {
      {"an error that no repair removes", broken, {"--fix", "Book.txt"}, 1,
       "Book.txt: not changed: it has errors that no repair removes\n", broken},
      {"the same with --diff", broken, {"--fix", "--diff", "Book.txt"}, 1,
       "Book.txt: not changed: it has errors that no repair removes\n", broken},
      {"a file larger than ravelo takes", large, {"--fix", "Book.txt"}, 1,
       "Book.txt: not changed: larger than 65,535 bytes, the most ravelo handles\n", large},
      {"a character without a code page 437 form keeps the encoding", quotes,
       {"--fix", "-Wno-utf8", "Book.txt"}, 0,
       "Book.txt: removed the byte-order mark\n", quotes.substr(3)},
      {"a turned-off warning is not repaired", "\xEF\xBB\xBF{{Main, 1, 1, 0}\ntext\n",
       {"--fix", "-Wno-bom", "Book.txt"}, 0, "Book.txt: put a blank after \"{{\" in 1 header\n",
       "\xEF\xBB\xBF{{ Main, 1, 1, 0}\ntext\n"},
      {"a link to the file", "link", {"--fix", "Link.txt"}, 0,
       "Link.txt: not changed: it is a link, or has other names; repair the file it leads to\n",
       "\xEF\xBB\xBF" TOPIC "text\n"},
      {"a file that is missing", "", {"--fix", "Missing.txt"}, 2,
       "ravelo-check: Missing.txt: No such file or directory\n", ""},
      {"--diff alone", TOPIC, {"--diff", "Book.txt"}, 2, "ravelo-check: --diff goes with --fix\n",
       TOPIC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // The text "link" is a marker, not content: Book.txt gets the text expected afterwards, and
    // the run is given a symbolic link to it. An empty text means that no file is written, and the
    // read below then has to give an empty string.
    if (c.text == "link") {
      dir.write("Book.txt", c.left);
      ASSERT_EQ(symlink("Book.txt", dir.file("Link.txt").c_str()), 0);
    } else if (!c.text.empty()) {
      dir.write("Book.txt", c.text);
    }
    const CheckRun run = run_check(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    // Only the beginning is compared, because the findings of the check that follows the repair
    // may come after it.
    EXPECT_EQ(run.err.substr(0, c.said.size()), c.said) << run.err;
    EXPECT_EQ(dir.read("Book.txt"), c.left);
  }
  // The conversion refused says where, and the other repairs are made.
  ScratchDir dir;
  dir.write("Book.txt", quotes);
  const CheckRun run = run_check(dir, {"--fix", "--no-index", "Book.txt"});
  EXPECT_EQ(run.err.substr(0, run.err.find("Book.txt:2:")),
            "Book.txt: removed the byte-order mark\nBook.txt: not converted from UTF-8: line 2, "
            "column 7 holds U+201C, which code page 437 has no character for\n");
  EXPECT_EQ(dir.read("Book.txt"), quotes.substr(3));
}

// --help, the manual page and the README name the options, and the
// README's example of a repair is what a run says.
TEST(RaveloCheckFix, DocumentsTheRepairsAndTheFormats) {
  const std::string manual = manual_text(source_path("docs/ravelo-check.1"));
  const std::string readme = read_file(source_path("README.md"));
  ScratchDir dir;
  const CheckRun help = run_check(dir, {"--help"});
  // An option has to appear in all three texts, so adding one to the help without the manual page
  // and the README fails here once it is listed.
  for (const char* option : {"--fix", "--diff", "--format=", "github", "sarif"}) {
    SCOPED_TRACE(option);
    EXPECT_NE(help.out.find(option), std::string::npos);
    EXPECT_NE(manual.find(option), std::string::npos);
    EXPECT_NE(readme.find(option), std::string::npos);
  }
  // Needs two repairs, the mark and the three accented letters, yet gives a one-line report.
  dir.write("Book.txt", "\xEF\xBB\xBF{{Caf\xC3\xA9s, 1, 1, 0}\nd\xC3\xA9j\xC3\xA0\n");
  const CheckRun run = run_check(dir, {"--fix", "--no-index", "Book.txt"});
  // The four blanks of the README's code block are put before the command and before the start of
  // the report only, so the example works as long as the report is a single line. Changing the
  // wording of a repair means changing the README too.
  EXPECT_NE(readme.find("    $ ravelo-check --fix --no-index Book.txt\n    " + run.err),
            std::string::npos)
      << run.err;
}

// The two parts of a command are escaped differently. In the file name a colon, a comma, a percent
// sign and a line feed become %3A, %2C, %25 and %0A; in the message the percent sign is escaped
// while the colon in "d:e" stays, since only properties end at a colon or comma.
TEST(RaveloCheckCi, GithubCommandsEscapeWhatTheFormatAsks) {
  ScratchDir dir;
  const struct {
    std::string name;
    std::string text;
    std::vector<std::string> options;
    std::string want;
  } cases[] = {
      {"a:b,c%.txt", "{{x%d:e, 1, 1, 0}\ntext\n", {},
       "::warning file=a%3Ab%2Cc%25.txt,line=1,col=3,title=lead-character::the character after "
       "\"{{\" is not examined: this topic is stored as \"%25d:e\"\n"},
      {"two\nlines.txt", "{{ Main, 1, 1}\n", {},
       "::error file=two%0Alines.txt,line=1,col=14,title=incomplete-description::incomplete "
       "description: \"}\" after two numbers; a \",\" and the next menu are missing (ravelo read "
       "the name \"Main\", menu number 1 and menu order 1)\n"},
      {"Order.txt", TOPIC "text\n{{ Keys, 1, 1, 0}\ntext\n", {"-Werror"},
       "::error file=Order.txt,line=3,col=13,title=duplicate-order::menu 1, order 1 is also given "
       "on line 1: the viewer's order of the two is left to their names\n"
       "::notice file=Order.txt,line=1,col=13,title=duplicate-order::menu 1, order 1 first given "
       "here\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(c.name, c.text);
    std::vector<std::string> args = c.options;
    // The file name comes last, after the options of the case, which may be none.
    args.insert(args.end(), {"--format=github", "--no-index", c.name});
    const CheckRun run = run_check(dir, args);
    EXPECT_EQ(run.out, c.want);
    // In this format the findings belong on standard output, where the CI service reads commands;
    // nothing may be repeated on the other stream.
    EXPECT_EQ(run.err, "");
  }
}

// The fixtures: the test data, the examples, the fuzzers' help texts, and
// every check's two examples.
std::vector<std::string> write_fixtures(const ScratchDir& dir) {
  std::vector<std::string> files;
  for (const char* path : {"checker/testdata/Mistakes.txt", "checker/testdata/Boxes.txt",
                           "examples/Texted.txt"}) {
    // Keeps what follows the last slash, so that all fixtures lie side by side in one folder.
    const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
    dir.write(name, read_file(source_path(path)));
    files.push_back(name);
  }
  for (const char* corpus : {"help_scan", "report", "ravelo_check"}) {
    const std::string folder = source_path(std::string("tests/fuzz/corpus/") + corpus);
    DIR* d = opendir(folder.c_str());
    // A corpus folder that cannot be opened is passed over, so the tests still run with the
    // fixtures that remain.
    if (d == nullptr) continue;
    while (const dirent* entry = readdir(d)) {
      // Leaves out "." and ".." along with hidden files.
      if (entry->d_name[0] == '.') continue;
      // The corpus name in front keeps apart entries that have the same name in two corpora.
      const std::string name = std::string(corpus) + "-" + entry->d_name + ".txt";
      dir.write(name, read_file(folder + "/" + entry->d_name));
      files.push_back(name);
    }
    closedir(d);
  }
  for (int id = 0; id < kCheckCount; ++id) {
    const CheckInfo& info = check_info(static_cast<CheckId>(id));
    for (const CheckExample* e : {&info.fires, &info.quiet}) {
      std::string text;
      // An example is stored as a piece of text and a count, so a long file can be described by a
      // short literal.
      for (int i = 0; i < e->times; ++i) text.append(e->text);
      std::string name = std::string(info.name) + (e == &info.fires ? "-fires.txt" : "-quiet.txt");
      // For this kind the example's text is a file name, not content. It goes into the name of the
      // fixture, and the content becomes a plain topic.
      if (info.example_kind == kExampleName) {
        name = std::string(info.name) + "-" + std::string(e->text);
        text = TOPIC "text\n";
      }
      dir.write(name, text);
      files.push_back(name);
    }
  }
  return files;
}

TEST(RaveloCheckCi, SarifOfEveryFixtureIsValid) {
  // The import is tried in a separate interpreter. Anything but "yes", whether Python or the
  // module is absent, skips the test instead of failing it.
  if (command_output("python3 -c 'import jsonschema' 2>/dev/null && echo yes") != "yes\n") {
    GTEST_SKIP() << "python3-jsonschema is not installed";
  }
  if (std::string(RAVELO_SARIF_SCHEMA).empty()) {
    GTEST_SKIP() << "the SARIF 2.1.0 schema is not at hand: put it in shared/sarif/ beside the "
                    "repository, or configure with -DRAVELO_SARIF_SCHEMA=FILE (tests/sarif/README.md)";
  }
  ScratchDir dir;
  const std::vector<std::string> files = write_fixtures(dir);
  std::vector<std::string> logs;
  for (const std::string& name : files) {
    // The "--" ends the options, so the name after it is taken as a file whatever its first
    // character is.
    const CheckRun run = run_check(dir, {"--format=sarif", "--no-index", "--", name});
    // Findings give status 1 and still a full log; 2 is what a run gives when it cannot do its
    // work, as for a missing file, and its output would not be worth validating.
    ASSERT_NE(run.status, 2) << name << ": " << run.err;
    dir.write(name + ".sarif", run.out);
    logs.push_back(name + ".sarif");
  }
  // One more log covers all the files in a single run, and without --no-index, so it can also hold
  // results about the index.
  std::vector<std::string> all = {"--format=sarif", "--"};
  all.insert(all.end(), files.begin(), files.end());
  dir.write("all.sarif", run_check(dir, all).out);
  logs.push_back("all.sarif");
  std::string command = "cd " + quoted(dir.path()) + " && python3 " +
                        quoted(source_path("tests/sarif/validate_sarif.py")) + " " +
                        quoted(RAVELO_SARIF_SCHEMA);
  for (const std::string& log : logs) command.append(" ").append(quoted(log));
  // The whole output is compared, error stream included, so the validator must succeed and also
  // print nothing; whatever it prints about a bad log appears in the failure message.
  EXPECT_EQ(command_output(command + " 2>&1; echo status $?"), "status 0\n");

  // The log says what --json says, and its rules are the table of checks.
  const CheckRun sarif = run_check(dir, {"--format=sarif", "--no-index", "Mistakes.txt"});
  const CheckRun json = run_check(dir, {"--json", "--no-index", "Mistakes.txt"});
  EXPECT_EQ(sarif.status, json.status);
  // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
  // the assertions below report as an ordinary failure.
  const nlohmann::json log = nlohmann::json::parse(sarif.out, nullptr, false);
  const nlohmann::json diagnostics = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(log.is_discarded());
  ASSERT_FALSE(diagnostics.is_discarded());
  const nlohmann::json& run = log["runs"][0];
  const nlohmann::json& rules = run["tool"]["driver"]["rules"];
  // Asserted before the loop because the loop indexes the rules by check number; the log must list
  // them in the order of the CheckId values.
  ASSERT_EQ(rules.size(), size_t{kCheckCount});
  for (int id = 0; id < kCheckCount; ++id) {
    const CheckInfo& info = check_info(static_cast<CheckId>(id));
    EXPECT_EQ(rules[id]["id"], info.name);
    EXPECT_EQ(rules[id]["shortDescription"]["text"], info.summary);
  }
  const nlohmann::json& results = run["results"];
  // Equal lengths let one index walk both lists, which means that both formats must also give the
  // findings in the same order.
  ASSERT_EQ(results.size(), diagnostics.size());
  for (size_t i = 0; i < results.size(); ++i) {
    const nlohmann::json& r = results[i];
    const nlohmann::json& d = diagnostics[i];
    EXPECT_EQ(r["ruleId"], d["check"]);
    // The result names its rule twice, by id and by position in the table; following the position
    // has to lead to the same check.
    EXPECT_EQ(rules[r["ruleIndex"].get<size_t>()]["id"], d["check"]);
    EXPECT_EQ(r["level"], d["severity"]);
    EXPECT_EQ(r["message"]["text"], d["message"]);
    const nlohmann::json& location = r["locations"][0]["physicalLocation"];
    EXPECT_EQ(location["artifactLocation"]["uri"], "Mistakes.txt");
    EXPECT_EQ(location["region"]["startLine"], d["line"]);
    EXPECT_EQ(location["region"]["startColumn"], d["column"]);
  }
}

// pre-commit, from Debian's package, runs the hooks the top folder offers
// on a repository of help files, as its user's configuration names them.
TEST(RaveloCheckCi, PreCommitHookFailsOnAMistakeAndPassesACleanFile) {
  if (command_output("pre-commit --version >/dev/null 2>&1 && git --version >/dev/null 2>&1 && "
                     "echo yes") != "yes\n") {
    GTEST_SKIP() << "pre-commit is not installed";
  }
  ScratchDir dir;
  const std::string hooks = dir.path() + "/hooks";
  const std::string work = dir.path() + "/work";
  const std::string binary(RAVELO_CHECK_BINARY);
  // What the hooks need: git identities for the commits, a cache of its
  // own, the ravelo-check just built first on the path.
  const std::string env = "HOME=" + quoted(dir.path()) + " PRE_COMMIT_HOME=" +
                          quoted(dir.path() + "/cache") + " GIT_CONFIG_NOSYSTEM=1 PATH=" +
                          quoted(binary.substr(0, binary.rfind('/'))) + ":\"$PATH\" ";
  const std::string git = env + "git -c user.name=test -c user.email=test@example.com ";
  ASSERT_EQ(mkdir(hooks.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  dir.write("hooks/.pre-commit-hooks.yaml", read_file(source_path(".pre-commit-hooks.yaml")));
  // pre-commit fetches hooks from a git repository at a given revision, so the hooks file has to
  // be committed before a configuration can point to it.
  command_output("cd " + quoted(hooks) + " && " + git + "init -q && " + git + "add . && " + git +
                 "commit -qm hooks");
  const std::string rev = command_output("cd " + quoted(hooks) + " && git rev-parse HEAD");
  // The output of rev-parse ends with a line feed, which is cut off here, as it would otherwise
  // end up inside the configuration.
  dir.write("work/.pre-commit-config.yaml",
            "repos:\n- repo: " + hooks + "\n  rev: " + rev.substr(0, rev.size() - 1) +
                "\n  hooks:\n  - id: ravelo-check\n    files: ^help/\n  - id: ravelo-check-fix\n"
                "    files: ^help/\n");
  ASSERT_EQ(mkdir((work + "/help").c_str(), 0755), 0);
  dir.write("work/README.txt", "Not a help file: the configuration's files: leaves it out.\n");
  dir.write("work/help/Book.txt", TOPIC "text\n");
  // Adding comes first in each run because --all-files covers the files that git tracks, and
  // because it stages what the test or a hook changed since the last run. The status echoed at the
  // end is that of the chain before it.
  const std::string run_hooks = "cd " + quoted(work) + " && " + git + "add . && " + env +
                                "pre-commit run --all-files 2>&1; echo status $?";
  // The repository must exist before the first use of run_hooks, which begins with git add.
  command_output("cd " + quoted(work) + " && " + git + "init -q");
  std::string out = command_output(run_hooks);
  EXPECT_NE(out.find("status 0"), std::string::npos) << out;
  // A broken header fails the check; a byte-order mark, which the fixing
  // hook removes, fails the run that changed the file and no other.
  dir.write("work/help/Book.txt", "\xEF\xBB\xBF" TOPIC "text\n{{ Keys, 1, 2}\n");
  out = command_output(run_hooks);
  EXPECT_NE(out.find("Book.txt:3:14: error: incomplete description"), std::string::npos) << out;
  EXPECT_NE(out.find("status 1"), std::string::npos) << out;
  // Without the broken header nothing holds the repair back. The hook removes the mark, and
  // pre-commit counts a changed file as a failure even when the repair went well.
  dir.write("work/help/Book.txt", "\xEF\xBB\xBF" TOPIC "text\n");
  out = command_output(run_hooks);
  EXPECT_NE(out.find("files were modified by this hook"), std::string::npos) << out;
  EXPECT_NE(out.find("status 1"), std::string::npos) << out;
  EXPECT_EQ(dir.read("work/help/Book.txt"), TOPIC "text\n");
  // This run stages the repaired text first, finds nothing more to change and passes, so the
  // failure before it came from the change alone.
  out = command_output(run_hooks);
  EXPECT_NE(out.find("status 0"), std::string::npos) << out;
}

}  // namespace
