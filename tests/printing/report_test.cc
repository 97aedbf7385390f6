// The printed report through the real program: the printer is a file named
// by RAVELO_PRINTER and the keys come from standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ravelo_run.h"

namespace {

// The console's bytes as a terminal receives them, and the rows a pipe
// receives (each ended with "\n"); on a terminal a row left open is ended
// with "\r\n" at exit.
const std::string kPrompt = kPrinterErrorRow + "\r";
const std::string& kPromptRow = kPrinterErrorRow;
const std::string kPrintedRows = kDoneRow + kPrinting + "\n";

// Three menus given out of order, so that the sorted report differs.
const std::vector<Topic> kTopics = {
    {"Printing", 2, 1, 0}, {"Main menu", 1, 1, 2}, {"Saving", 2, 0, 0}, {"Late", 200, 1, 0}};

// Names of the topics in the order in which a report's rows show them.
std::vector<std::string> row_topics(const std::string& report) {
  std::vector<std::string> names;
  for (const Topic& t : kTopics) {
    size_t at = report.find(std::string("  ") + t.name + " ");
    if (at != std::string::npos) names.push_back(std::to_string(at) + ":" + t.name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::stoul(a) < std::stoul(b);
  });
  for (std::string& n : names) n = n.substr(n.find(':') + 1);
  return names;
}

class ReportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("Myhelp.txt", help_text(kTopics));
    printer_ = dir_.file("printer.txt");
  }

  // The keys are the whole of standard input; standard error goes with the
  // output, so that nothing the run writes is missed.
  static RunOptions printing_to(const std::string& printer, const std::string& keys) {
    RunOptions options;
    options.environment = {"RAVELO_PRINTER=" + printer};
    options.input = keys;
    options.errors_with_output = true;
    return options;
  }

  RunResult run(std::vector<std::string> options, const std::string& keys,
                const std::string& printer, bool on_terminal = false) {
    std::vector<std::string> args = {"Myhelp.txt"};
    for (std::string& o : options) args.push_back(o);
    RunOptions run_options = printing_to(printer, keys);
    run_options.on_terminal = on_terminal;
    return run_ravelo(dir_, args, run_options);
  }

  // What followed the final message of the compile on a terminal.
  static std::string after_done(const RunResult& result) {
    const size_t at = result.output.find(kDone);
    return at == std::string::npos ? "no final message in " + result.output
                                   : result.output.substr(at + kDone.size());
  }

  // The index file's records name their topics in source order.
  void expect_index_in_source_order() {
    const std::string index = dir_.read("Myhelp.hnx");
    ASSERT_EQ(index.size(), kTopics.size() * 28);
    for (size_t i = 0; i < kTopics.size(); ++i) {
      EXPECT_EQ(index.substr(i * 28 + 2, std::string(kTopics[i].name).size()), kTopics[i].name);
    }
  }

  ScratchDir dir_;
  std::string printer_;
};

TEST_F(ReportRun, BothReportsUnsortedFirstInEitherOptionOrder) {
  std::string first_bytes;
  for (const auto& options : {std::vector<std::string>{"-pu", "-ps"}, {"-ps", "-pu"}}) {
    RunResult terminal = run(options, "", printer_, true);
    EXPECT_EQ(terminal.status, 0) << terminal.output;
    EXPECT_EQ(after_done(terminal), "\r\n" + kPrinting + "\r" + kPrinting + kEnd);
    const std::string on_terminal = read_file(printer_);
    RunResult result = run(options, "", printer_);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, kPrintedRows);
    const std::string bytes = read_file(printer_);
    EXPECT_EQ(bytes, on_terminal);
    const size_t split = bytes.find('\f') + 1;
    ASSERT_EQ(bytes.size() > split ? bytes.back() : 0, '\f');
    const std::string unsorted = bytes.substr(0, split);
    const std::string sorted = bytes.substr(split);
    EXPECT_NE(unsorted.find("report, unsorted: Myhelp.txt        Page  1\r\n"), std::string::npos);
    EXPECT_NE(sorted.find("report,   sorted: Myhelp.txt        Page  1\r\n"), std::string::npos);
    EXPECT_EQ(row_topics(unsorted),
              (std::vector<std::string>{"Printing", "Main menu", "Saving", "Late"}));
    // 200 sorts after the small menu numbers and prints as -56.
    EXPECT_EQ(row_topics(sorted),
              (std::vector<std::string>{"Main menu", "Saving", "Printing", "Late"}));
    EXPECT_NE(sorted.find("\r\n      -56       1  Late   "), std::string::npos);
    expect_index_in_source_order();
    if (first_bytes.empty()) first_bytes = bytes;
    EXPECT_EQ(bytes, first_bytes);
  }
}

TEST_F(ReportRun, OneReportPerOption) {
  // The sorted report alone starts its message at the left of the row that
  // holds the final message, and so overwrites it.
  RunResult terminal = run({"-ps"}, "", printer_, true);
  EXPECT_EQ(terminal.status, 0);
  EXPECT_EQ(after_done(terminal), "\r" + kPrinting + kEnd);
  RunResult result = run({"-ps"}, "", printer_);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kPrinting + "\n");
  std::string bytes = read_file(printer_);
  EXPECT_EQ(bytes.find("unsorted"), std::string::npos);
  EXPECT_EQ(row_topics(bytes), (std::vector<std::string>{"Main menu", "Saving", "Printing", "Late"}));
  EXPECT_EQ(bytes.find('\f'), bytes.size() - 1);

  result = run({"-PU"}, "", printer_);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kPrintedRows);
  bytes = read_file(printer_);
  EXPECT_EQ(bytes.find("  sorted"), std::string::npos);
  EXPECT_EQ(row_topics(bytes), (std::vector<std::string>{"Printing", "Main menu", "Saving", "Late"}));
}

TEST_F(ReportRun, EscapeAfterTheFirstRowCancelsAndSkipsTheSortedReport) {
  // The index was written, so a cancelled report is still a good run.
  for (bool on_terminal : {true, false}) {
    RunResult result = run({"-pu", "-ps"}, "\033", printer_, on_terminal);
    EXPECT_EQ(result.status, 0) << on_terminal;
    const std::string bytes = read_file(printer_);
    ASSERT_GE(bytes.size(), kCancel.size());
    EXPECT_EQ(bytes.substr(bytes.size() - kCancel.size()), kCancel);
    EXPECT_EQ(row_topics(bytes), (std::vector<std::string>{"Printing"}));
    EXPECT_EQ(bytes.find('\f'), bytes.size() - 1) << "nothing after the cancelled report";
    if (on_terminal) {
      EXPECT_EQ(after_done(result), "\r\n" + kPrinting + kEnd);
    } else {
      EXPECT_EQ(result.output, kPrintedRows);
    }
    expect_index_in_source_order();
  }
}

TEST_F(ReportRun, WithoutOptionsThePrinterIsNeverOpened) {
  RunResult result = run({}, "", printer_);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(dir_.exists("printer.txt"));
  EXPECT_EQ(result.output.find("printing"), std::string::npos);
  expect_index_in_source_order();
}

TEST_F(ReportRun, PromptRetriesOnReturnIgnoresOtherKeysAndGivesUpOnEscape) {
  const std::string old_index = "an index from an earlier run";
  dir_.write("Myhelp.hnx", old_index);
  const std::string unopenable = dir_.file("missing-dir/printer.txt");
  struct Case {
    const char* keys;
    size_t prompts;
  } cases[] = {
      {"\033", 1},
      {"x\r\033", 2},         // a letter changes nothing; Return tries again
      {"\r\r\033[A\r\033", 4},  // an arrow key is not Escape
      {"", 1},                // end of input counts as Escape
  };
  // Giving up compiles nothing and prints nothing: status 1.
  for (const Case& c : cases) {
    const std::string what = "keys " + testing::PrintToString(std::string(c.keys));
    std::string prompts, rows;
    for (size_t i = 0; i < c.prompts; ++i) {
      prompts += kPrompt;
      rows += kPromptRow;
    }
    RunResult terminal = run({"-ps"}, c.keys, unopenable, true);
    EXPECT_EQ(terminal.status, 1) << what;
    EXPECT_EQ(terminal.output, prompts + kEnd) << what;
    RunResult result = run({"-ps"}, c.keys, unopenable);
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_EQ(result.output, rows) << what;
    EXPECT_EQ(dir_.read("Myhelp.hnx"), old_index);
  }
}

TEST_F(ReportRun, ReturnAtThePromptPrintsOnceThePrinterCanBeOpened) {
  const std::string later = dir_.file("later/printer.txt");
  RunOptions options = printing_to(later, "");
  options.keep_input_open = true;
  RunningRavelo child = start_ravelo(dir_, {"Myhelp.txt", "-pu"}, options);
  // The prompt's row reaches the pipe before the run waits for a key.
  ASSERT_TRUE(read_until(&child, kPromptRow));
  ASSERT_EQ(mkdir(dir_.file("later").c_str(), 0755), 0);
  send_input(&child, "\r");
  const RunResult result = finish_ravelo(&child);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kPromptRow + kPrintedRows);
  EXPECT_EQ(row_topics(read_file(later)),
            (std::vector<std::string>{"Printing", "Main menu", "Saving", "Late"}));
  expect_index_in_source_order();
}

}  // namespace
