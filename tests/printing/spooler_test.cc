// The report through a real print spooler: the default destination of the
// local spooler, as setup-cups.sh in this directory makes it (a queue that
// turns plain text into PDF and keeps each job's document file). Without a
// running spooler these tests are skipped, except under CI, where they fail.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/ravelo_run.h"

#ifdef RAVELO_SPOOLER_BUILT
#include <cups/cups.h>
#endif

namespace {

// The prompt as a pipe receives it: one row.
const std::string& kPrompt = kPrinterErrorRow;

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

// Ids of the jobs titled title that the spooler knows, finished ones
// included. The spooler is shared with whatever else prints on this
// machine, the same tests run elsewhere included, so a test tells its own
// jobs by a title that no other run uses.
std::set<int> job_ids_titled(const std::string& title) {
  std::set<int> ids;
#ifdef RAVELO_SPOOLER_BUILT
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) {
    if (jobs[i].title != nullptr && title == jobs[i].title) ids.insert(jobs[i].id);
  }
  cupsFreeJobs(count, jobs);
#else
  (void)title;
#endif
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
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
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
    // The help file's name, the jobs' title, is this run's own.
    const std::string run_tag = dir_.path().substr(dir_.path().rfind('.') + 1);
    help_ = "Spooled-" + run_tag + ".txt";
    index_ = "Spooled-" + run_tag + ".hnx";
    absent_ = "Absent-" + run_tag + ".txt";
    dir_.write(help_, text);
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
  std::string help_, index_, absent_;
};

TEST_F(SpoolerRun, ReportBecomesOneJobWithTheSameBytesAsAFile) {
  REQUIRE_SPOOLER();
  const std::set<int> before = job_ids_titled(help_);
  RunResult result = run({help_, "-pu", "-ps"}, {}, "");
  ASSERT_EQ(result.status, 0) << result.output;
  std::set<int> added;
  for (int id : job_ids_titled(help_)) {
    if (before.count(id) == 0) added.insert(id);
  }
  ASSERT_EQ(added.size(), 1u) << "one job per run";
  const int id = *added.begin();
  ASSERT_TRUE(wait_until_done(id)) << "job " << id << " did not finish";

  RunResult to_file = run({help_, "-pu", "-ps"}, {{"RAVELO_PRINTER", dir_.file("file.txt")}}, "");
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

// The destination comes with the options that the user's lpoptions give
// it: an instance that puts two pages on each sheet halves the PDF's pages.
TEST_F(SpoolerRun, OptionsOfTheUsersInstanceReachTheJob) {
  REQUIRE_SPOOLER();
  const std::string prefix = "system default destination: ";
  const std::string shown = command_output("lpstat -d 2>&1");
  const size_t at = shown.find(prefix);
  ASSERT_NE(at, std::string::npos) << shown;
  const std::string queue = shown.substr(at + prefix.size(), shown.find('\n', at) - at - prefix.size());
  ASSERT_EQ(mkdir(dir_.file(".cups").c_str(), 0755), 0);
  dir_.write(".cups/lpoptions", "Dest " + queue + "/twoup number-up=2\n");
  const std::set<int> before = job_ids_titled(help_);
  RunResult result =
      run({help_, "-pu", "-ps"}, {{"HOME", dir_.path()}, {"PRINTER", queue + "/twoup"}}, "");
  ASSERT_EQ(result.status, 0) << result.output;
  std::set<int> added;
  for (int id : job_ids_titled(help_)) {
    if (before.count(id) == 0) added.insert(id);
  }
  ASSERT_EQ(added.size(), 1u) << "one job per run: " << result.output;
  const int id = *added.begin();
  ASSERT_TRUE(wait_until_done(id)) << "job " << id << " did not finish";
  const std::string pdf = find_pdf(id);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << id << " in " << pdf_directory();
  EXPECT_NE(command_output("pdfinfo '" + pdf + "'").find("\nPages:           2\n"), std::string::npos)
      << command_output("pdfinfo '" + pdf + "'");
}

TEST_F(SpoolerRun, MissingQueuePromptsAndEscapeLeavesNoIndex) {
  REQUIRE_SPOOLER();
  const std::set<int> before = job_ids_titled(help_);
  RunResult result = run({help_, "-ps"}, {{"PRINTER", "NoSuchQueue"}}, "\033");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, kPrompt);
  EXPECT_FALSE(dir_.exists(index_));
  EXPECT_EQ(job_ids_titled(help_), before);
}

TEST_F(SpoolerRun, RunEndingBeforeAnyReportLineLeavesNoJob) {
  REQUIRE_SPOOLER();
  const std::set<int> before = job_ids_titled(absent_);
  // The printer opens, then the help file is not found: a fatal end.
  RunResult result = run({absent_, "-pu"}, {}, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("Ravelo... help file not found."), std::string::npos) << result.output;
  EXPECT_EQ(job_ids_titled(absent_), before);
}

// A server on the loopback interface that takes every connection and, once
// a request has come in, answers in a way that never ends.
enum class Stall {
  kTrickle,   // a status line, then one byte every half second, no line end
  kLongLine,  // a status line, then one header line of 40 KB with no end
};

class StallingServer {
 public:
  explicit StallingServer(Stall stall) : stall_(stall) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StallingServer() {
    stop_ = true;
    thread_.join();
    for (const Client& client : clients_) close(client.fd);
    close(listener_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int connections() const { return accepted_; }
  // Connections that the other side has not closed yet.
  int open_connections() const { return open_; }

 private:
  struct Client {
    int fd;
    bool answering;  // its request has come in
  };

  void serve() {
    // Bounded in time whatever the test does.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto next_byte = std::chrono::steady_clock::now();
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      std::vector<pollfd> ready(1 + clients_.size());
      ready[0] = {listener_, POLLIN, 0};
      for (size_t i = 0; i < clients_.size(); ++i) ready[i + 1] = {clients_[i].fd, POLLIN, 0};
      poll(ready.data(), ready.size(), 50);
      if (ready[0].revents & POLLIN) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          clients_.push_back({fd, false});
          ++accepted_;
        }
      }
      const bool byte_due = std::chrono::steady_clock::now() >= next_byte;
      if (byte_due) next_byte += std::chrono::milliseconds(500);
      for (size_t i = 0; i < ready.size() - 1; ++i) {
        Client& client = clients_[i];
        if (client.fd < 0) continue;
        if (ready[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
          char junk[4096];
          const ssize_t n = recv(client.fd, junk, sizeof junk, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            close(client.fd);
            client.fd = -1;
            continue;
          }
          if (n > 0 && !client.answering) {
            client.answering = true;
            std::string start = "HTTP/1.1 200 OK\r\n";
            if (stall_ == Stall::kLongLine) start += "X-Filler: " + std::string(40000, 'a');
            send(client.fd, start.data(), start.size(), MSG_NOSIGNAL);
          }
        }
        if (stall_ == Stall::kTrickle && client.answering && byte_due) {
          send(client.fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
      int open = 0;
      for (const Client& client : clients_) open += client.fd >= 0 ? 1 : 0;
      open_ = open;
    }
  }

  Stall stall_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<Client> clients_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> open_{0};
  std::thread thread_;
};

// A server that starts to answer and never finishes holds the opening of the
// printer no longer than its deadline (about 3 s): the run reaches the
// printer prompt, Escape ends it, and no connection is left behind.
TEST_F(SpoolerRun, ServerThatNeverFinishesAnsweringGivesThePrompt) {
#ifndef RAVELO_SPOOLER_BUILT
  GTEST_SKIP() << "ravelo was built without the print spooler headers (libcups2-dev)";
#endif
  const struct {
    const char* name;
    Stall stall;
  } kCases[] = {{"one byte every half second", Stall::kTrickle},
                {"a 40 KB header line", Stall::kLongLine}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    StallingServer server(c.stall);
    const auto start = std::chrono::steady_clock::now();
    RunResult result = run({help_, "-pu"}, {{"CUPS_SERVER", server.address()}}, "\033");
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.status, 1);  // gave up at the prompt
    EXPECT_EQ(result.output, kPrompt);
    EXPECT_LT(seconds, 15.0) << "the opening of the printer outlived its deadline";
    EXPECT_FALSE(dir_.exists(index_));
    EXPECT_GE(server.connections(), 1) << "the server was never asked";
    // Whatever talked to the server ended with the run.
    for (int i = 0; i < 100 && server.open_connections() != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(server.open_connections(), 0);
  }
}

}  // namespace
