/*
 * Gives tests their files, processes and expected texts. A ScratchDir makes its directory on
 * construction, reads and writes below it through the free file functions, and on destruction
 * restores permissions before deleting. The process helpers work as a pair around a fork: the
 * child resets its signal state, and the parent turns the wait result into one number. The
 * remaining functions build help-file input and the printed output it should lead to, so the two
 * must be changed together.
 */
#include "tests/support/test_support.h"

#include <signal.h>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

// Binary mode keeps CR LF pairs as they are on Windows, so byte comparisons hold.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string manual_text(const std::string& path) {
  const std::string text = read_file(path);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // One pass from left to right: what an escape yields is not looked at again, so "\e-" gives
    // "\-" and not "-". A lone backslash at the end is copied as it is.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == 'e')) {
      out += text[i + 1] == '-' ? '-' : '\\';
      ++i;
    } else if (text.compare(i, 2, "\\&") == 0) {
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Returns "" when the pipe cannot be opened; the command's exit status is dropped, so a failing
// command shows only in its output.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A final "\n" adds no empty line, but empty lines between others stay: "a\n\nb\n" gives "a", ""
// and "b". A "\r" before the "\n" is kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

bool wait_for(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, for a condition that came true during the final sleep.
  return done();
}

// Processes are forked and waited for on POSIX only.
#ifndef _WIN32
void start_as_from_shell() {
  // SIGKILL and SIGSTOP refuse a new action, which does no harm here. Actions are reset before the
  // mask is cleared, so a signal already pending meets its default action and not an inherited
  // handler.
  for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

int wait_status(int child) {
  int status = 0;
  // A signal caught by the parent can interrupt the wait, so it is started again. A child ended by
  // SIGKILL (9) then gives 137.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

ScratchDir::ScratchDir(const std::string& name) {
  const char* tmpdir = getenv("TMPDIR");
#ifdef _WIN32
  // Windows has no mkdtemp: a fresh name is tried until one is free.
  (void)tmpdir;
  const fs::path base = fs::temp_directory_path();
  for (unsigned attempt = 0;; ++attempt) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path candidate = base / (name + "." + std::to_string(ticks % 1000000007 + attempt));
    std::error_code error;
    // False both for a name already taken and for an error; either way the next attempt adds one
    // to the number.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
    if (attempt == 1000) abort();
  }
#else
  std::string pattern = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/" + name + ".XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) abort();
  path_ = pattern;
#endif
}

namespace {

// Gives the owner every permission on dir and the directories below it, so
// that what a test made unreadable or unwritable can be removed.
void make_removable(const fs::path& dir) {
  std::error_code error;
  // Comes before the listing, since a directory without read and search permission cannot be
  // walked.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    // symlink_status does not follow links, so a link to a directory outside the scratch tree is
    // not entered and its target keeps its permissions.
    if (it->symlink_status(type_error).type() == fs::file_type::directory) make_removable(it->path());
  }
}

}  // namespace

ScratchDir::~ScratchDir() {
  // A process the test started may still be ending and writing here (a
  // shell in a tmux pane saves its history when its server goes away), so
  // a directory that fills again while it is removed is tried again. One
  // that cannot be removed is reported and left: aborting would lose the
  // test's own report.
  std::error_code error;
  // 50 tries 20 ms apart give a late writer at least a second.
  for (int attempt = 0; attempt < 50; ++attempt) {
    make_removable(path_);
    error.clear();
    fs::remove_all(path_, error);
    if (!error) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "scratch directory %s not removed: %s\n", path_.c_str(), error.message().c_str());
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(file(name), std::ios::binary) << bytes;
}

bool ScratchDir::exists(const std::string& name) const {
  std::error_code error;
  // A symbolic link counts as present even when its target is gone.
  return fs::symlink_status(file(name), error).type() != fs::file_type::not_found && !error;
}

std::string ScratchDir::read(const std::string& name) const { return read_file(file(name)); }

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(path_, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string topics(int count, const std::string& name) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "{{ " + name + ", 1, " + std::to_string(i % 100) + ", 0}\r\ntext\r\n";
  return text;
}

std::string help_text(const std::vector<Topic>& topics) {
  std::string text = "Help for the tests\r\n";
  for (const Topic& t : topics) {
    text += "{{ " + std::string(t.name) + "," + std::to_string(t.menu) + "," + std::to_string(t.order) + "," +
            std::to_string(t.next) + "}\r\nText of " + t.name + ".\r\n";
  }
  return text;
}

std::string printed_rule(const std::string& name, int line, const std::string& problem) {
  const std::string tail = (problem.empty() ? "" : problem + "  ") + "line " + std::to_string(line);
  int columns = 0;
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx).
  for (unsigned char c : name + tail) columns += (c & 0xC0) != 0x80 ? 1 : 0;
  // "── " name " " rule " " tail " ──"
  const int fill = std::max(78 - 3 - columns - 1 - 1 - 3, 2);
  std::string text = "── " + name + " ";
  for (int i = 0; i < fill; ++i) text += "─";
  return text + " " + tail + " ──\n";
}

// The numbers 1, 6 and 11 are the lines of the "{{" headers in kQuickStartHelp.
std::string quick_start_printed() {
  return printed_rule("Contents", 1) +
         "My program's help\n\n  Choose a subject and press Return.\n> Starting\n> Keys\n\n" +
         printed_rule("Starting", 6) + "Starting my program\n\n  Type myprog and the name of a file.\n\n" +
         printed_rule("Keys", 11) + "Keys\n\n  F1 shows this help; Esc leaves it.\n";
}
