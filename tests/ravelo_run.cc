#include "tests/ravelo_run.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#endif

// Makes every later open with O_TMPFILE fail with EOPNOTSUPP, as on a file
// system without unnamed files; the filter stays through exec.
bool refuse_unnamed_files() {
#ifndef O_TMPFILE
  return true;
#else
  constexpr uint32_t kTmpFile = O_TMPFILE & ~O_DIRECTORY;
  constexpr uint32_t kFlagsOfOpenat = offsetof(struct seccomp_data, args[2]);
  [[maybe_unused]] constexpr uint32_t kFlagsOfOpen = offsetof(struct seccomp_data, args[1]);
  struct sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
#ifdef __NR_open
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOfOpen),
      BPF_JUMP(BPF_JMP | BPF_JA, 3, 0, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsOfOpenat),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kTmpFile),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTmpFile, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#endif
}

// The child's standard input is input_fd, or /dev/null when it is -1.
[[noreturn]] void exec_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                              const RunOptions& options, int input_fd) {
  if (options.unprivileged && geteuid() == 0) {
    gid_t group = kUnprivilegedUser;
    if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(kUnprivilegedUser) != 0) _exit(125);
  }
  // A run ended by a signal leaves no core file in the directory.
  start_as_from_shell();
  signal(SIGXFSZ, options.file_size_signal_ignored ? SIG_IGN : SIG_DFL);
  if (options.file_size_limit >= 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (options.unnamed_files_refused && !refuse_unnamed_files()) _exit(125);
  for (const std::string& setting : options.environment) putenv(const_cast<char*>(setting.c_str()));
  for (const std::string& name : options.unset_environment) unsetenv(name.c_str());
  const std::string where = options.directory.empty() ? dir.path() : dir.file(options.directory);
  if (chdir(where.c_str()) != 0) _exit(126);
  dup2(input_fd >= 0 ? input_fd : open("/dev/null", O_RDONLY), STDIN_FILENO);
  if (options.errors_with_output) dup2(STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(RAVELO_BINARY));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (int fd : options.closed_descriptors) close(fd);
  signal(SIGALRM, SIG_DFL);
  alarm(options.time_limit_seconds);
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

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Standard input for the run: -1 (/dev/null) unless the options give input
// or keep it open; then a pipe already holding the input, its write end in
// *write_end. Both ends close on exec; the child gets the read end by dup2.
int open_input(const RunOptions& options, int* write_end) {
  *write_end = -1;
  if (options.input.empty() && !options.keep_input_open) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
  // A run that ends before reading all its input must not end the test.
  signal(SIGPIPE, SIG_IGN);
  write_all(fds[1], options.input);
  *write_end = fds[1];
  return fds[0];
}

// The parent keeps only the write end, and only while the run may read more.
int after_fork(int read_end, int write_end, bool keep_open) {
  if (read_end >= 0) close(read_end);
  if (write_end >= 0 && !keep_open) {
    close(write_end);
    return -1;
  }
  return write_end;
}

bool read_some(RunningRavelo* run) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(run->output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    run->collected.append(buffer, static_cast<size_t>(n));
    return true;
  }
}

// An unprivileged run gets the scratch directory as its owner would.
void hand_over(const ScratchDir& dir, const RunOptions& options) {
  if (options.unprivileged && geteuid() == 0 &&
      chown(dir.path().c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) {
    std::abort();
  }
}

// Starts the run with its standard output on a pipe. A run that is
// stopped half-way gets a pipe of a single page and may keep its input
// open; run_ravelo reads as the run writes and gives all input up front.
RunningRavelo start_on_pipe(const ScratchDir& dir, const std::vector<std::string>& args,
                            const RunOptions& options, bool half_way) {
  int input_end = -1;
  const int input = open_input(options, &input_end);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::abort();
  if (half_way) fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
  pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDOUT_FILENO);
    exec_ravelo(dir, args, options, input);
  }
  close(pipe_fds[1]);
  const int kept = after_fork(input, input_end, half_way && options.keep_input_open);
  return RunningRavelo{child, pipe_fds[0], kept, ""};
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
  hand_over(dir, options);
  if (options.on_terminal) {
    RunResult result{0, ""};
    int input_end = -1;
    const int input = open_input(options, &input_end);
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) std::abort();
    if (child == 0) {
      // No output processing: the capture is exactly the bytes ravelo
      // wrote, its "\n" not turned into "\r\n".
      struct termios modes;
      if (tcgetattr(STDOUT_FILENO, &modes) != 0) _exit(124);
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      if (tcsetattr(STDOUT_FILENO, TCSANOW, &modes) != 0) _exit(124);
      exec_ravelo(dir, args, options, input);
    }
    after_fork(input, input_end, false);
    result.output = drain(master);
    close(master);
    result.status = wait_status(child);
    return result;
  }
  RunningRavelo run = start_on_pipe(dir, args, options, false);
  return finish_ravelo(&run);
}

RunningRavelo start_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                           const RunOptions& options) {
  hand_over(dir, options);
  return start_on_pipe(dir, args, options, true);
}

void send_input(RunningRavelo* run, const std::string& bytes) {
  if (run->input >= 0) write_all(run->input, bytes);
}

void close_input(RunningRavelo* run) {
  if (run->input >= 0) close(run->input);
  run->input = -1;
}

bool read_until(RunningRavelo* run, const std::string& text) {
  while (run->collected.find(text) == std::string::npos) {
    if (run->output < 0 || !read_some(run)) return false;
  }
  return true;
}

RunResult finish_ravelo(RunningRavelo* run) {
  close_input(run);
  RunResult result{0, run->collected};
  if (run->output >= 0) {
    result.output += drain(run->output);
    close(run->output);
    run->output = -1;
  }
  result.status = wait_status(run->pid);
  return result;
}
