#include "tests/ravelo_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/ravelo_test.XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::string command = "chmod -R u+rwx '" + path_ + "' && rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) std::abort();
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(file(name), std::ios::binary) << bytes;
}

bool ScratchDir::exists(const std::string& name) const {
  struct stat st;
  return lstat(file(name).c_str(), &st) == 0;
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  DIR* d = opendir(path_.c_str());
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

[[noreturn]] void exec_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                              const RunOptions& options) {
  if (options.unprivileged && geteuid() == 0) {
    gid_t group = kUnprivilegedUser;
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(kUnprivilegedUser) != 0) _exit(125);
  }
  // The run starts as from a shell, whatever the test process has set: the
  // signals that end a run take their default action, none is blocked, and
  // a run ended by a signal leaves no core file in the directory.
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(signo, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(SIGXFSZ, options.file_size_signal_ignored ? SIG_IGN : SIG_DFL);
  if (options.file_size_limit >= 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  for (const std::string& setting : options.environment) putenv(const_cast<char*>(setting.c_str()));
  if (chdir(dir.path().c_str()) != 0) _exit(126);
  int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, STDIN_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(RAVELO_BINARY));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(RAVELO_BINARY, argv.data());
  _exit(127);
}

std::string drain(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a pseudo-terminal gives EIO once the child is gone
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

int wait_status(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An unprivileged run gets the scratch directory as its owner would.
void hand_over(const ScratchDir& dir, const RunOptions& options) {
  if (options.unprivileged && geteuid() == 0 &&
      chown(dir.path().c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) {
    std::abort();
  }
}

}  // namespace

RunResult run_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                     bool on_terminal) {
  RunOptions options;
  options.on_terminal = on_terminal;
  return run_ravelo(dir, args, options);
}

RunResult run_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                     const RunOptions& options) {
  RunResult result{0, ""};
  hand_over(dir, options);
  if (options.on_terminal) {
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) std::abort();
    if (child == 0) exec_ravelo(dir, args, options);
    result.output = drain(master);
    close(master);
    result.status = wait_status(child);
    return result;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDOUT_FILENO);
    exec_ravelo(dir, args, options);
  }
  close(pipe_fds[1]);
  result.output = drain(pipe_fds[0]);
  close(pipe_fds[0]);
  result.status = wait_status(child);
  return result;
}

RunningRavelo start_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                           const RunOptions& options) {
  hand_over(dir, options);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
  pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDOUT_FILENO);
    exec_ravelo(dir, args, options);
  }
  close(pipe_fds[1]);
  return RunningRavelo{child, pipe_fds[0]};
}

RunResult finish_ravelo(RunningRavelo* run) {
  RunResult result{0, ""};
  if (run->output >= 0) {
    result.output = drain(run->output);
    close(run->output);
    run->output = -1;
  }
  result.status = wait_status(run->pid);
  return result;
}
