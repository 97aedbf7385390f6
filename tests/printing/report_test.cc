// The printed report through the real program: the printer is a file named
// by RAVELO_PRINTER and the keys come from standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ravelo_run.h"

namespace {

const std::string kPrompt = "Ravelo... Printer error. Press escape to exit, return to retry.\n\r";
const std::string kPrinting = "Ravelo printing... Press escape to quit...";
const std::string kCancel = "\r\n\r\nPrint canceled by user.\f";

struct Topic {
  const char* name;
  int menu, order, next;
};

std::string help_text(const std::vector<Topic>& topics) {
  std::string text = "Help for the tests\r\n";
  for (const Topic& t : topics) {
    text += "{{ " + std::string(t.name) + "," + std::to_string(t.menu) + "," +
            std::to_string(t.order) + "," + std::to_string(t.next) + "}\r\nText of " + t.name +
            ".\r\n";
  }
  return text;
}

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
                const std::string& printer) {
    std::vector<std::string> args = {"Myhelp.txt"};
    for (std::string& o : options) args.push_back(o);
    return run_ravelo(dir_, args, printing_to(printer, keys));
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
    RunResult result = run(options, "", printer_);
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string done = "\rRavelo compiling, done.";
    ASSERT_NE(result.output.find(done), std::string::npos) << result.output;
    EXPECT_EQ(result.output.substr(result.output.find(done) + done.size()),
              "\r\n" + kPrinting + "\r" + kPrinting);
    const std::string bytes = read_file(printer_);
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
  RunResult result = run({"-ps"}, "", printer_);
  EXPECT_EQ(result.status, 0);
  std::string bytes = read_file(printer_);
  EXPECT_EQ(bytes.find("unsorted"), std::string::npos);
  EXPECT_EQ(row_topics(bytes), (std::vector<std::string>{"Main menu", "Saving", "Printing", "Late"}));
  EXPECT_EQ(bytes.find('\f'), bytes.size() - 1);

  result = run({"-PU"}, "", printer_);
  EXPECT_EQ(result.status, 0);
  bytes = read_file(printer_);
  EXPECT_EQ(bytes.find("  sorted"), std::string::npos);
  EXPECT_EQ(row_topics(bytes), (std::vector<std::string>{"Printing", "Main menu", "Saving", "Late"}));
}

TEST_F(ReportRun, EscapeAfterTheFirstRowCancelsAndSkipsTheSortedReport) {
  RunResult result = run({"-pu", "-ps"}, "\033", printer_);
  EXPECT_EQ(result.status, 0);
  const std::string bytes = read_file(printer_);
  ASSERT_GE(bytes.size(), kCancel.size());
  EXPECT_EQ(bytes.substr(bytes.size() - kCancel.size()), kCancel);
  EXPECT_EQ(row_topics(bytes), (std::vector<std::string>{"Printing"}));
  EXPECT_EQ(bytes.find('\f'), bytes.size() - 1) << "nothing after the cancelled report";
  EXPECT_EQ(result.output.find(kPrinting), result.output.rfind(kPrinting));
  expect_index_in_source_order();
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
  for (const Case& c : cases) {
    RunResult result = run({"-ps"}, c.keys, unopenable);
    EXPECT_EQ(result.status, 0) << c.keys;
    std::string prompts;
    for (size_t i = 0; i < c.prompts; ++i) prompts += kPrompt;
    EXPECT_EQ(result.output, prompts) << "keys " << testing::PrintToString(std::string(c.keys));
    EXPECT_EQ(dir_.read("Myhelp.hnx"), old_index);
  }
}

TEST_F(ReportRun, ReturnAtThePromptPrintsOnceThePrinterCanBeOpened) {
  const std::string later = dir_.file("later/printer.txt");
  RunOptions options = printing_to(later, "");
  options.keep_input_open = true;
  RunningRavelo child = start_ravelo(dir_, {"Myhelp.txt", "-pu"}, options);
  ASSERT_TRUE(read_until(&child, kPrompt));
  ASSERT_EQ(mkdir(dir_.file("later").c_str(), 0755), 0);
  send_input(&child, "\r");
  const RunResult result = finish_ravelo(&child);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.find(kPrompt), result.output.rfind(kPrompt));
  EXPECT_EQ(row_topics(read_file(later)),
            (std::vector<std::string>{"Printing", "Main menu", "Saving", "Late"}));
  expect_index_in_source_order();
}

}  // namespace
