// Runs the real ravelo binary in a scratch directory and captures what it
// writes, byte for byte.
#ifndef RAVELO_TESTS_RAVELO_RUN_H_
#define RAVELO_TESTS_RAVELO_RUN_H_

#include <string>
#include <vector>

struct RunResult {
  int status;          // exit status, or 128 + signal
  std::string output;  // standard output as written
};

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  bool exists(const std::string& name) const;
  std::string read(const std::string& name) const;
  // Names of all entries, sorted.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// How the child is set up before ravelo starts.
struct RunOptions {
  bool on_terminal = false;  // standard output a pseudo-terminal, not a pipe
  // Root passes every permission check, so a test of permissions makes the
  // child give up root: it runs as the unprivileged user (65534), and the
  // scratch directory is handed to that user first. Not root: no change.
  bool unprivileged = false;
  // A limit in bytes on the size of any file the child writes
  // (RLIMIT_FSIZE); negative for none.
  long long file_size_limit = -1;
  // What the child starts with for SIGXFSZ, the signal that a write past
  // the limit raises: its default action (ending the process), as a shell's
  // "ulimit -f" leaves it, or ignored.
  bool file_size_signal_ignored = false;
  std::vector<std::string> environment;  // "NAME=value", set in the child
};

// Runs ravelo with args in dir, standard input from /dev/null. With
// on_terminal, standard output is a pseudo-terminal instead of a pipe.
RunResult run_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                     bool on_terminal = false);
RunResult run_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                     const RunOptions& options);

// A run that is still going, for tests that stop it half-way. Its standard
// output is a pipe that holds a single page, so a run that writes more than
// that blocks until output is read.
struct RunningRavelo {
  int pid;
  int output;  // read end of the pipe; -1 once the test has closed it
};
RunningRavelo start_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                           const RunOptions& options);
// Reads the rest of the output (unless closed) and waits for the end.
RunResult finish_ravelo(RunningRavelo* run);

// The user id the unprivileged child runs as.
constexpr int kUnprivilegedUser = 65534;

#endif  // RAVELO_TESTS_RAVELO_RUN_H_
