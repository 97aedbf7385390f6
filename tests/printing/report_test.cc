// The printed report through the real program: the printer is a file named
// by RAVELO_PRINTER and the keys come from standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/printing/run_program.h"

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
    dir_ = make_temp_directory();
    ASSERT_FALSE(dir_.empty());
    write_file_bytes(dir_ + "/Myhelp.txt", help_text(kTopics));
    printer_ = dir_ + "/printer.txt";
  }
  void TearDown() override { remove_tree(dir_); }

  ProgramResult run(std::vector<std::string> options, const std::string& keys,
                    const std::string& printer) {
    ProgramSetup setup;
    setup.args = {RAVELO_BINARY, "Myhelp.txt"};
    for (std::string& o : options) setup.args.push_back(o);
    setup.directory = dir_;
    setup.set_env = {{"RAVELO_PRINTER", printer}};
    return run_program(setup, keys);
  }

  // The index file's records name their topics in source order.
  void expect_index_in_source_order() {
    const std::string index = read_file_bytes(dir_ + "/Myhelp.hnx");
    ASSERT_EQ(index.size(), kTopics.size() * 28);
    for (size_t i = 0; i < kTopics.size(); ++i) {
      EXPECT_EQ(index.substr(i * 28 + 2, std::string(kTopics[i].name).size()), kTopics[i].name);
    }
  }

  std::string dir_;
  std::string printer_;
};

TEST_F(ReportRun, BothReportsUnsortedFirstInEitherOptionOrder) {
  std::string first_bytes;
  for (const auto& options : {std::vector<std::string>{"-pu", "-ps"}, {"-ps", "-pu"}}) {
    ProgramResult result = run(options, "", printer_);
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string done = "\rRavelo compiling, done.";
    ASSERT_NE(result.output.find(done), std::string::npos) << result.output;
    EXPECT_EQ(result.output.substr(result.output.find(done) + done.size()),
              "\r\n" + kPrinting + "\r" + kPrinting);
    const std::string bytes = read_file_bytes(printer_);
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
  ProgramResult result = run({"-ps"}, "", printer_);
  EXPECT_EQ(result.status, 0);
  std::string bytes = read_file_bytes(printer_);
  EXPECT_EQ(bytes.find("unsorted"), std::string::npos);
  EXPECT_EQ(row_topics(bytes), (std::vector<std::string>{"Main menu", "Saving", "Printing", "Late"}));
  EXPECT_EQ(bytes.find('\f'), bytes.size() - 1);

  result = run({"-PU"}, "", printer_);
  EXPECT_EQ(result.status, 0);
  bytes = read_file_bytes(printer_);
  EXPECT_EQ(bytes.find("  sorted"), std::string::npos);
  EXPECT_EQ(row_topics(bytes), (std::vector<std::string>{"Printing", "Main menu", "Saving", "Late"}));
}

TEST_F(ReportRun, EscapeAfterTheFirstRowCancelsAndSkipsTheSortedReport) {
  ProgramResult result = run({"-pu", "-ps"}, "\033", printer_);
  EXPECT_EQ(result.status, 0);
  const std::string bytes = read_file_bytes(printer_);
  ASSERT_GE(bytes.size(), kCancel.size());
  EXPECT_EQ(bytes.substr(bytes.size() - kCancel.size()), kCancel);
  EXPECT_EQ(row_topics(bytes), (std::vector<std::string>{"Printing"}));
  EXPECT_EQ(bytes.find('\f'), bytes.size() - 1) << "nothing after the cancelled report";
  EXPECT_EQ(result.output.find(kPrinting), result.output.rfind(kPrinting));
  expect_index_in_source_order();
}

TEST_F(ReportRun, WithoutOptionsThePrinterIsNeverOpened) {
  ProgramResult result = run({}, "", printer_);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(file_exists(printer_));
  EXPECT_EQ(result.output.find("printing"), std::string::npos);
  expect_index_in_source_order();
}

TEST_F(ReportRun, PromptRetriesOnReturnIgnoresOtherKeysAndGivesUpOnEscape) {
  const std::string old_index = "an index from an earlier run";
  write_file_bytes(dir_ + "/Myhelp.hnx", old_index);
  const std::string unopenable = dir_ + "/missing-dir/printer.txt";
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
    ProgramResult result = run({"-ps"}, c.keys, unopenable);
    EXPECT_EQ(result.status, 0) << c.keys;
    std::string prompts;
    for (size_t i = 0; i < c.prompts; ++i) prompts += kPrompt;
    EXPECT_EQ(result.output, prompts) << "keys " << testing::PrintToString(std::string(c.keys));
    EXPECT_EQ(read_file_bytes(dir_ + "/Myhelp.hnx"), old_index);
  }
}

TEST_F(ReportRun, ReturnAtThePromptPrintsOnceThePrinterCanBeOpened) {
  const std::string later = dir_ + "/later/printer.txt";
  ProgramSetup setup;
  setup.args = {RAVELO_BINARY, "Myhelp.txt", "-pu"};
  setup.directory = dir_;
  setup.set_env = {{"RAVELO_PRINTER", later}};
  Child child;
  ASSERT_TRUE(start_child(setup, &child));
  ASSERT_TRUE(read_until(&child, kPrompt));
  ASSERT_EQ(mkdir((dir_ + "/later").c_str(), 0755), 0);
  send_input(&child, "\r");
  EXPECT_EQ(finish_child(&child), 0);
  EXPECT_EQ(child.collected.find(kPrompt), child.collected.rfind(kPrompt));
  EXPECT_EQ(row_topics(read_file_bytes(later)),
            (std::vector<std::string>{"Printing", "Main menu", "Saving", "Late"}));
  expect_index_in_source_order();
}

}  // namespace
