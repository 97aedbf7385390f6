/*
 * Runs a program with its standard streams on pipes, and offers small helpers for files and
 * scratch directories. Child carries the descriptors, the pid and the output gathered so far from
 * call to call. start_child comes first, send_input and read_until may then alternate, and
 * finish_child drains and reaps; run_program does it all in one call.
 */
#include "tests/printing/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

void send_input(Child* child, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(child->input, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Once no reader is left the remaining bytes are dropped without a report.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool start_child(const ProgramSetup& setup, Child* child, const std::string& early_input) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return false;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return false;
  child->input = in_pipe[1];
  // Input written before the start is there when the program first looks.
  send_input(child, early_input);
  std::vector<char*> argv;
  for (const std::string& arg : setup.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // dup2 clears close-on-exec on the copies only, so the originals vanish at execv; an inherited
    // write end of its own input would keep the program from seeing end of input.
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(out_pipe[1], STDERR_FILENO);
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : setup.set_env) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : setup.unset_env) unsetenv(name.c_str());
    execv(argv[0], argv.data());
    // Reached only when execv fails; finish_child then gives 127.
    _exit(127);
  }
  close(in_pipe[0]);
  // With this end still open here, read_some would never see the end of the output.
  close(out_pipe[1]);
  signal(SIGPIPE, SIG_IGN);  // a child that ends early must not end the test
  child->pid = pid;
  child->input = in_pipe[1];
  child->output = out_pipe[0];
  child->collected.clear();
  return true;
}

void close_input(Child* child) {
  if (child->input >= 0) close(child->input);
  child->input = -1;
}

namespace {

bool read_some(Child* child) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(child->output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    child->collected.append(buffer, static_cast<size_t>(n));
    return true;
  }
}

}  // namespace

bool read_until(Child* child, const std::string& text) {
  // The search covers everything collected, so text split over two reads is found and text that
  // came earlier returns at once.
  while (child->collected.find(text) == std::string::npos) {
    if (!read_some(child)) return false;
  }
  return true;
}

int finish_child(Child* child) {
  close_input(child);
  // Draining comes before waitpid, since a child blocked on a full output pipe would never exit.
  while (read_some(child)) {
  }
  close(child->output);
  int status = 0;
  while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramResult run_program(const ProgramSetup& setup, const std::string& input) {
  Child child;
  if (!start_child(setup, &child, input)) return {-1, ""};
  int status = finish_child(&child);
  return {status, child.collected};
}

std::string read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string make_temp_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/ravelo_print_XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}
