// The report through a real print spooler: the default destination of the
// local spooler, as setup-cups.sh in this directory makes it (a queue that
// turns plain text into PDF and keeps each job's document file). Without a
// running spooler these tests are skipped, except under CI, where they fail.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// included unless only those not yet done (queued, held or printing) are
// asked for. The spooler is shared with whatever else prints on this
// machine, the same tests run elsewhere included, so a test tells its own
// jobs by a title that no other run uses.
std::set<int> job_ids_titled(const std::string& title, bool active_only = false) {
  std::set<int> ids;
#ifdef RAVELO_SPOOLER_BUILT
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0,
                                 active_only ? CUPS_WHICHJOBS_ACTIVE : CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) {
    if (jobs[i].title != nullptr && title == jobs[i].title) ids.insert(jobs[i].id);
  }
  cupsFreeJobs(count, jobs);
#else
  (void)title;
  (void)active_only;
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
  static RunOptions options_for(const std::vector<std::pair<std::string, std::string>>& env,
                                const std::string& keys) {
    RunOptions options;
    options.unset_environment = {"RAVELO_PRINTER"};
    for (const auto& [name, value] : env) {
      options.environment.push_back(name + "=" + value);
      if (name == "RAVELO_PRINTER") options.unset_environment.clear();
    }
    options.input = keys;
    options.errors_with_output = true;
    // A run that hangs fails its test instead of holding it up.
    options.time_limit_seconds = 30;
    return options;
  }
  RunResult run(const std::vector<std::string>& args,
                const std::vector<std::pair<std::string, std::string>>& env, const std::string& keys) {
    return run_ravelo(dir_, args, options_for(env, keys));
  }

  ScratchDir dir_;
  std::string help_, index_, absent_;
};

// The report, whole or cancelled by Escape after its first row, is one job
// whose document holds the bytes a file receives.
TEST_F(SpoolerRun, ReportBecomesOneJobWithTheSameBytesAsAFile) {
  REQUIRE_SPOOLER();
  const struct {
    const char* keys;
    const char* pages;
  } kCases[] = {{"", "4"}, {"\033", "1"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys[0] == '\0' ? "whole" : "Escape");
    const std::set<int> before = job_ids_titled(help_);
    RunResult result = run({help_, "-pu", "-ps"}, {}, c.keys);
    ASSERT_EQ(result.status, 0) << result.output;
    std::set<int> added;
    for (int id : job_ids_titled(help_)) {
      if (before.count(id) == 0) added.insert(id);
    }
    ASSERT_EQ(added.size(), 1u) << "one job per run";
    const int id = *added.begin();
    ASSERT_TRUE(wait_until_done(id)) << "job " << id << " did not finish";

    RunResult to_file = run({help_, "-pu", "-ps"}, {{"RAVELO_PRINTER", dir_.file("file.txt")}}, c.keys);
    ASSERT_EQ(to_file.status, 0);
    char document[64];
    std::snprintf(document, sizeof document, "/var/spool/cups/d%05d-001", id);
    const std::string spooled = read_file(document);
    ASSERT_FALSE(spooled.empty()) << document << " missing: is PreserveJobFiles on?";
    EXPECT_TRUE(spooled == dir_.read("file.txt")) << "spooled document differs";
    EXPECT_EQ(spooled.ends_with("Print canceled by user.\f"), c.keys[0] != '\0');

    const std::string pdf = find_pdf(id);
    ASSERT_FALSE(pdf.empty()) << "no PDF for job " << id << " in " << pdf_directory();
    EXPECT_EQ(std::filesystem::path(pdf).filename().string().rfind("Spooled", 0), 0u) << pdf;
    const std::string info = command_output("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("\nPages:           " + std::string(c.pages) + "\n"), std::string::npos) << info;
  }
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

// What a stalled connection answers once a request has come in that it does
// not pass on.
enum class Stall {
  kSilent,    // nothing at all
  kTrickle,   // a status line, then "X-Slow: a a a..." one byte a second, no line end
  kLongLine,  // a status line, then one header line of 40 KB with no end
};

// Which connections a relay passes to the real spooler, and where it stalls.
struct RelayPlan {
  int passed_connections;  // the first ones, passed whole (the destination's look-up)
  int passed_requests;     // requests that the next connection passes before it stalls
  size_t passed_bytes;     // bytes of the request it stalls at that still pass
  Stall stall;
  bool later_passed;  // connections after that one: passed whole, or stalled from the start
};

// A relay on the loopback interface in front of the local spooler
// (127.0.0.1:631). A connection that stalls stops passing bytes at the
// first request it keeps back: it closes its side to the spooler, which so
// never sees that request, and answers the client as the plan says. The
// relay uses only 127.0.0.1 and stops by itself after a minute.
class SpoolerRelay {
 public:
  explicit SpoolerRelay(const RelayPlan& plan) : plan_(plan) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SpoolerRelay() {
    stop_ = true;
    thread_.join();
    for (const Link& link : links_) {
      if (link.client >= 0) close(link.client);
      if (link.spooler >= 0) close(link.spooler);
    }
    close(listener_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // True when the spooler takes connections where the relay passes them.
  static bool reaches_spooler() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in spooler = loopback(631);
    const bool reached =
        fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&spooler), sizeof spooler) == 0;
    if (fd >= 0) close(fd);
    return reached;
  }
  int connections() const { return accepted_; }
  // Connections that the client has not closed yet.
  int open_connections() const { return open_; }
  // Connections that have stalled.
  int stalled_connections() const { return stalled_; }

 private:
  static constexpr int kAll = 1 << 30;

  struct Link {
    int client;
    int spooler;       // -1 once the link stalls
    int passed;        // requests it passes before it stalls
    int requests;      // requests begun so far
    std::string tail;  // the last bytes from the client, for a request line split across reads
    size_t sent;       // bytes passed to the spooler
    size_t limit;      // where the stall begins, once the request it stalls at has begun
    bool answering;    // stalled, and its stall answer has begun
    size_t trickled;   // bytes of the trickle sent
  };

  static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }

  void open_link(int client) {
    const int number = accepted_;
    Link link{client, -1, 0, 0, "", 0, SIZE_MAX, false, 0};
    if (number < plan_.passed_connections) {
      link.passed = kAll;
    } else if (number == plan_.passed_connections) {
      link.passed = plan_.passed_requests;
    } else {
      link.passed = plan_.later_passed ? kAll : 0;
    }
    if (link.passed > 0) {
      link.spooler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in spooler = loopback(631);
      if (link.spooler >= 0 &&
          connect(link.spooler, reinterpret_cast<const sockaddr*>(&spooler), sizeof spooler) != 0) {
        close(link.spooler);
        link.spooler = -1;
        link.passed = 0;
      }
    }
    links_.push_back(link);
  }

  static void send_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
      const ssize_t n = send(fd, bytes, count, MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes += n;
      count -= static_cast<size_t>(n);
    }
  }

  void close_link(Link* link) {
    close(link->client);
    link->client = -1;
    if (link->spooler >= 0) close(link->spooler);
    link->spooler = -1;
  }

  // From the client: passed on until the stall begins, at the request that
  // the link keeps back (or so many bytes into it); from then on read and
  // dropped.
  void from_client(Link* link, const char* bytes, size_t count) {
    if (link->spooler < 0) {
      if (count > 0 && !link->answering) begin_answer(link);
      return;
    }
    const std::string seen = link->tail + std::string(bytes, count);
    for (size_t at = seen.find("POST "); at != std::string::npos && link->limit == SIZE_MAX;
         at = seen.find("POST ", at + 1)) {
      if (at + 5 <= link->tail.size()) continue;  // counted with the bytes before
      if (++link->requests > link->passed) {
        link->limit = link->sent + (at > link->tail.size() ? at - link->tail.size() : 0) + plan_.passed_bytes;
      }
    }
    link->tail = seen.substr(seen.size() > 4 ? seen.size() - 4 : 0);
    const size_t passed = std::min(count, link->limit - link->sent);
    send_all(link->spooler, bytes, passed);
    link->sent += passed;
    if (link->sent == link->limit) {
      close(link->spooler);
      link->spooler = -1;
      begin_answer(link);
    }
  }

  void begin_answer(Link* link) {
    link->answering = true;
    ++stalled_;
    std::string start;
    if (plan_.stall == Stall::kTrickle) start = "HTTP/1.1 200 OK\r\nX-Slow: ";
    if (plan_.stall == Stall::kLongLine) start = "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(40000, 'a');
    send(link->client, start.data(), start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  void serve() {
    // Bounded in time whatever the test does.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto next_byte = std::chrono::steady_clock::now();
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      std::vector<pollfd> ready(1 + 2 * links_.size());
      ready[0] = {listener_, POLLIN, 0};
      for (size_t i = 0; i < links_.size(); ++i) {
        ready[1 + 2 * i] = {links_[i].client, POLLIN, 0};
        ready[2 + 2 * i] = {links_[i].spooler, POLLIN, 0};
      }
      poll(ready.data(), ready.size(), 50);
      const bool byte_due = std::chrono::steady_clock::now() >= next_byte;
      if (byte_due) next_byte += std::chrono::seconds(1);
      for (size_t i = 0; i < links_.size(); ++i) {
        Link& link = links_[i];
        char bytes[16384];
        if (link.client >= 0 && (ready[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t n = recv(link.client, bytes, sizeof bytes, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            close_link(&link);
            continue;
          }
          if (n > 0) from_client(&link, bytes, static_cast<size_t>(n));
        }
        if (link.client >= 0 && link.spooler >= 0 &&
            (ready[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
          const ssize_t n = recv(link.spooler, bytes, sizeof bytes, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            close_link(&link);
            continue;
          }
          if (n > 0) send_all(link.client, bytes, static_cast<size_t>(n));
        }
        if (link.client >= 0 && link.answering && plan_.stall == Stall::kTrickle && byte_due) {
          send(link.client, link.trickled++ % 2 == 0 ? "a" : " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
      std::erase_if(links_, [](const Link& link) { return link.client < 0; });
      // A client that reconnects at once after each failure makes many.
      for (int fd;
           (ready[0].revents & POLLIN) && (fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        open_link(fd);
        ++accepted_;
      }
      open_ = static_cast<int>(links_.size());
    }
  }

  RelayPlan plan_;
  int listener_ = -1;
  int port_ = 0;
  std::vector<Link> links_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> open_{0};
  std::atomic<int> stalled_{0};
  std::thread thread_;
};

// Waits until the relay's clients have all gone, a little while at most.
void wait_until_closed(const SpoolerRelay& relay) {
  for (int i = 0; i < 100 && relay.open_connections() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
  } kCases[] = {{"one byte a second", Stall::kTrickle}, {"a 40 KB header line", Stall::kLongLine}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SpoolerRelay relay({0, 0, 0, c.stall, false});
    const auto start = std::chrono::steady_clock::now();
    RunResult result = run({help_, "-pu"}, {{"CUPS_SERVER", relay.address()}}, "\033");
    const double seconds = seconds_since(start);
    EXPECT_EQ(result.status, 1);  // gave up at the prompt
    EXPECT_EQ(result.output, kPrompt);
    EXPECT_LT(seconds, 15.0) << "the opening of the printer outlived its deadline";
    EXPECT_FALSE(dir_.exists(index_));
    EXPECT_GE(relay.connections(), 1) << "the server was never asked";
    // Whatever talked to the server ended with the run.
    wait_until_closed(relay);
    EXPECT_EQ(relay.open_connections(), 0);
  }
}

// The spooler goes quiet or slow once the destination has been looked up:
// whichever exchange of the job it stalls (creating the job, starting its
// document, a part of it, its end), silent or trickling, the run gives the
// printer error within a few seconds, keeps its console and its index, and
// leaves no job behind unless the spooler cannot be reached at all after
// creating one. Escape, read after each row, still ends the report.
TEST_F(SpoolerRun, SpoolerThatStallsDuringTheJobGivesThePrinterErrorWithinSeconds) {
  REQUIRE_SPOOLER();
  ASSERT_TRUE(SpoolerRelay::reaches_spooler()) << "the spooler does not listen on 127.0.0.1:631";
  // Creating the job takes three requests on the job's connection (the
  // destination again, its details, Create-Job); the fourth begins the
  // document.
  constexpr int kDocument = 3;
  // Both reports of 250 topics: more than the library keeps back before it
  // sends, so that parts go out, and answers are looked for, while the
  // report is written.
  const std::string run_tag = help_.substr(help_.find('-') + 1, help_.rfind('.') - help_.find('-') - 1);
  const std::string long_help = "Long-" + run_tag + ".txt";
  std::string text;
  for (int i = 0; i < 250; ++i) text += "{{ Topic " + std::to_string(i) + ",1,1,0}\r\nText.\r\n";
  dir_.write(long_help, text);
  const struct {
    const char* name;
    RelayPlan plan;
    const char* keys;
    bool long_report;
    bool job_left;  // the job was created and the spooler never answered again
  } kCases[] = {
      {"silent at the job's creation", {1, 0, 0, Stall::kSilent, false}, "", false, false},
      {"trickling at the job's creation", {1, 0, 0, Stall::kTrickle, false}, "", false, false},
      {"the same, Escape typed", {1, 0, 0, Stall::kTrickle, false}, "\033", false, false},
      {"silent at the document", {1, kDocument, 0, Stall::kSilent, true}, "", false, false},
      {"the same, Escape typed", {1, kDocument, 0, Stall::kSilent, true}, "\033", false, false},
      {"trickling at the document", {1, kDocument, 0, Stall::kTrickle, true}, "", false, false},
      {"silent part-way through the document", {1, kDocument, 2000, Stall::kSilent, true}, "", false, false},
      {"trickling part-way through it", {1, kDocument, 2000, Stall::kTrickle, true}, "", false, false},
      {"the same, a long document", {1, kDocument, 2000, Stall::kTrickle, true}, "", true, false},
      {"trickling at the document and after", {1, kDocument, 0, Stall::kTrickle, false}, "", false, true},
  };

  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string& help = c.long_report ? long_help : help_;
    const std::string index = help.substr(0, help.size() - 4) + ".hnx";
    SpoolerRelay relay(c.plan);
    const auto start = std::chrono::steady_clock::now();
    RunResult result = c.long_report ? run({help, "-pu", "-ps"}, {{"CUPS_SERVER", relay.address()}}, c.keys)
                                     : run({help, "-pu"}, {{"CUPS_SERVER", relay.address()}}, c.keys);
    const double seconds = seconds_since(start);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, kDoneRow + "Ravelo... printer error, the report was not printed in full.\n");
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(dir_.read(index).size(), (c.long_report ? 250u : 65u) * 28);
    EXPECT_GE(relay.connections(), 2) << "the job's connection never reached the relay";
    wait_until_closed(relay);
    EXPECT_EQ(relay.open_connections(), 0);
    const std::set<int> left = job_ids_titled(help, true);
    EXPECT_EQ(left.size(), c.job_left ? 1u : 0u);
#ifdef RAVELO_SPOOLER_BUILT
    // A job the run could not reach again must not wait in the shared queue.
    for (int id : left) cupsCancelJob2(CUPS_HTTP_DEFAULT, nullptr, id, 1);
#endif
    std::remove(dir_.file(index).c_str());
  }
}

// Ctrl+C while the job waits for the spooler ends the run, and the job's
// client, which the terminal's signal reaches too, stays the moment it
// takes to withdraw the job: no half job waits in the queue.
TEST_F(SpoolerRun, CtrlCWhileTheJobIsOpenWithdrawsIt) {
  REQUIRE_SPOOLER();
  ASSERT_TRUE(SpoolerRelay::reaches_spooler()) << "the spooler does not listen on 127.0.0.1:631";
  // The document goes nowhere and its end is never answered.
  SpoolerRelay relay({1, 3, 0, Stall::kSilent, true});
  RunningRavelo run = start_ravelo(dir_, {help_, "-pu"}, options_for({{"CUPS_SERVER", relay.address()}}, ""));
  for (int i = 0; i < 100 && relay.stalled_connections() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(relay.stalled_connections(), 1) << "the job's document never began";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // As the terminal sends it: to ravelo and to its child.
  const std::string children =
      read_file("/proc/" + std::to_string(run.pid) + "/task/" + std::to_string(run.pid) + "/children");
  kill(run.pid, SIGINT);
  for (size_t at = 0; at < children.size();) {
    kill(std::atoi(children.c_str() + at), SIGINT);
    at = children.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  RunResult result = finish_ravelo(&run);
  EXPECT_EQ(result.status, 128 + SIGINT);
  EXPECT_FALSE(children.empty());
  std::set<int> left = job_ids_titled(help_, true);
  for (int i = 0; i < 50 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    left = job_ids_titled(help_, true);
  }
  EXPECT_TRUE(left.empty()) << "the job was left in the queue";
#ifdef RAVELO_SPOOLER_BUILT
  for (int id : left) cupsCancelJob2(CUPS_HTTP_DEFAULT, nullptr, id, 1);
#endif
}

}  // namespace
