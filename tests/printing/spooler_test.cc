// The report through a real print spooler: the default destination of the
// local spooler, as setup-cups.sh in this directory makes it (a queue that
// turns plain text into PDF and keeps each job's document file). Without a
// running spooler these tests are skipped, except under CI, where they fail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "tests/ravelo_run.h"

namespace {

const std::string kPrompt = "Ravelo... Printer error. Press escape to exit, return to retry.\n\r";

std::string command_output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// Gives the reason why the spooler cannot be used, or "" when it can.
std::string spooler_missing() {
#ifndef RAVELO_SPOOLER_BUILT
  return "ravelo was built without the print spooler headers (libcups2-dev)";
#endif
  if (command_output("lpstat -r 2>&1").find("is running") == std::string::npos) {
    return "the print spooler is not running (run tests/printing/setup-cups.sh as root)";
  }
  if (command_output("lpstat -d 2>&1").find("system default destination:") == std::string::npos) {
    return "the print spooler has no default destination (run tests/printing/setup-cups.sh)";
  }
  if (access("/var/spool/cups", R_OK | X_OK) != 0) return "cannot read /var/spool/cups (not root)";
  return "";
}

#define REQUIRE_SPOOLER()                                                    \
  do {                                                                       \
    const std::string reason = spooler_missing();                            \
    if (!reason.empty()) {                                                   \
      const char* ci = std::getenv("CI");                                    \
      if (ci != nullptr && std::strcmp(ci, "true") == 0) FAIL() << reason;   \
      GTEST_SKIP() << reason;                                                \
    }                                                                        \
  } while (0)

// Ids of all jobs the spooler knows, finished ones included.
std::set<int> all_job_ids() {
  std::set<int> ids;
  const std::string text = command_output("lpstat -W all -o 2>/dev/null");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t word_end = line.find(' ');
    const size_t dash = line.rfind('-', word_end);
    if (word_end != std::string::npos && dash != std::string::npos) {
      ids.insert(std::atoi(line.c_str() + dash + 1));
    }
    at = end + 1;
  }
  return ids;
}

// A job is complete when it has left the list of jobs not yet done.
bool wait_until_done(int id) {
  // A plain buffer: g++ 12 at -O2 gives a false -Wrestrict warning when
  // this is built by std::string concatenation.
  char needle[24];
  std::snprintf(needle, sizeof needle, "-%d ", id);
  for (int i = 0; i < 600; ++i) {
    if (command_output("lpstat -o 2>/dev/null").find(needle) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Where cups-pdf puts its files.
std::string pdf_directory() {
  const std::string conf = read_file("/etc/cups/cups-pdf.conf");
  size_t at = conf.rfind("\nOut ");
  if (at == std::string::npos) return "";
  at += 5;
  return conf.substr(at, conf.find('\n', at) - at);
}

std::string find_pdf(int id) {
  const std::string suffix = "-job_" + std::to_string(id) + ".pdf";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(pdf_directory(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      return entry.path().string();
    }
  }
  return "";
}

class SpoolerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // 60 topics of one menu and 5 of another: 2 pages in each report.
    std::string text = "Spooler test help\r\n";
    for (int i = 0; i < 65; ++i) {
      text += "{{ Topic " + std::to_string(i) + "," + std::to_string(i < 60 ? 1 : 2) + "," +
              std::to_string(65 - i) + ",0}\r\nText.\r\n";
    }
    dir_.write("Spooled.txt", text);
  }

  // The keys are the whole of standard input; standard error goes with the
  // output. Without RAVELO_PRINTER in env the report goes to the spooler.
  RunResult run(const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env, const std::string& keys) {
    RunOptions options;
    options.unset_environment = {"RAVELO_PRINTER"};
    for (const auto& [name, value] : env) {
      options.environment.push_back(name + "=" + value);
      if (name == "RAVELO_PRINTER") options.unset_environment.clear();
    }
    options.input = keys;
    options.errors_with_output = true;
    return run_ravelo(dir_, args, options);
  }

  ScratchDir dir_;
};

TEST_F(SpoolerRun, ReportBecomesOneJobWithTheSameBytesAsAFile) {
  REQUIRE_SPOOLER();
  const std::set<int> before = all_job_ids();
  RunResult result = run({"Spooled.txt", "-pu", "-ps"}, {}, "");
  ASSERT_EQ(result.status, 0) << result.output;
  std::set<int> added;
  for (int id : all_job_ids()) {
    if (before.count(id) == 0) added.insert(id);
  }
  ASSERT_EQ(added.size(), 1u) << "one job per run";
  const int id = *added.begin();
  ASSERT_TRUE(wait_until_done(id)) << "job " << id << " did not finish";

  RunResult to_file = run({"Spooled.txt", "-pu", "-ps"}, {{"RAVELO_PRINTER", dir_.file("file.txt")}}, "");
  ASSERT_EQ(to_file.status, 0);
  char document[64];
  std::snprintf(document, sizeof document, "/var/spool/cups/d%05d-001", id);
  const std::string spooled = read_file(document);
  ASSERT_FALSE(spooled.empty()) << document << " missing: is PreserveJobFiles on?";
  EXPECT_TRUE(spooled == dir_.read("file.txt")) << "spooled document differs";

  const std::string pdf = find_pdf(id);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << id << " in " << pdf_directory();
  EXPECT_EQ(std::filesystem::path(pdf).filename().string().rfind("Spooled", 0), 0u) << pdf;
  EXPECT_NE(command_output("pdfinfo '" + pdf + "'").find("\nPages:           4\n"), std::string::npos)
      << command_output("pdfinfo '" + pdf + "'");
}

TEST_F(SpoolerRun, MissingQueuePromptsAndEscapeLeavesNoIndex) {
  REQUIRE_SPOOLER();
  const std::set<int> before = all_job_ids();
  RunResult result = run({"Spooled.txt", "-ps"}, {{"PRINTER", "NoSuchQueue"}}, "\033");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kPrompt);
  EXPECT_FALSE(dir_.exists("Spooled.hnx"));
  EXPECT_EQ(all_job_ids(), before);
}

TEST_F(SpoolerRun, RunEndingBeforeAnyReportLineLeavesNoJob) {
  REQUIRE_SPOOLER();
  const std::set<int> before = all_job_ids();
  // The printer opens, then the help file is not found: a fatal end.
  RunResult result = run({"Absent.txt", "-pu"}, {}, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Ravelo... help file not found."), std::string::npos) << result.output;
  EXPECT_EQ(all_job_ids(), before);
}

}  // namespace
