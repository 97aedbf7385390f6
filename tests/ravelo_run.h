// Runs the real ravelo binary in a scratch directory and captures what it
// writes, byte for byte: to the end in one call, or step by step for tests
// that answer its prompts or stop it half-way.
#ifndef RAVELO_TESTS_RAVELO_RUN_H_
#define RAVELO_TESTS_RAVELO_RUN_H_

#include <string>
#include <vector>

#include "tests/support/test_support.h"

struct RunResult {
  int status;          // exit status, or 128 + signal
  std::string output;  // standard output as written
};

// How the child is set up before ravelo starts.
struct RunOptions {
  // Standard output a pseudo-terminal, not a pipe. Its output processing is
  // off, so that what is captured is byte for byte what ravelo wrote.
  bool on_terminal = false;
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
  std::vector<std::string> unset_environment;  // names removed in the child
  // Standard input: /dev/null, or, when input is given or kept open, a pipe
  // that holds input (at most a pipe's capacity) when the run starts.
  // run_ravelo then closes it, so the run sees the end of input after it;
  // with keep_input_open, start_ravelo leaves it open for send_input.
  std::string input;
  bool keep_input_open = false;
  bool errors_with_output = false;  // standard error goes where output goes
  // Standard descriptors (0 to 2) closed just before ravelo starts, as a
  // shell's "<&-" or ">&-" leaves them.
  std::vector<int> closed_descriptors;
  // The run is ended by SIGALRM after this many seconds (0: no limit), so
  // that a run that hangs fails its test instead of holding it up.
  unsigned time_limit_seconds = 0;
  // A folder inside the scratch directory to run in; "" for the directory.
  std::string directory;
  // The file system refuses unnamed files, as some do: opening one (open
  // with O_TMPFILE) fails with EOPNOTSUPP in the child.
  bool unnamed_files_refused = false;
};

// Runs ravelo with args in dir to its end, standard input from /dev/null.
// With on_terminal, standard output is a pseudo-terminal instead of a pipe.
RunResult run_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                     bool on_terminal = false);
RunResult run_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                     const RunOptions& options);

// A run that is still going, for tests that stop it half-way. Its standard
// output is a pipe that holds a single page, so a run that writes more than
// that blocks until output is read.
struct RunningRavelo {
  int pid;
  int output;      // read end of the pipe; -1 once the test has closed it
  int input = -1;  // write end of standard input, with keep_input_open
  std::string collected = "";  // output read so far by read_until
};
RunningRavelo start_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                           const RunOptions& options);
void send_input(RunningRavelo* run, const std::string& bytes);
void close_input(RunningRavelo* run);
// Reads output until what was collected contains text (true) or the output
// ends (false).
bool read_until(RunningRavelo* run, const std::string& text);
// Closes standard input, reads the rest of the output (unless closed) and
// waits for the end. The result's output includes what was collected.
RunResult finish_ravelo(RunningRavelo* run);

// The user id the unprivileged child runs as.
constexpr int kUnprivilegedUser = 65534;

#endif  // RAVELO_TESTS_RAVELO_RUN_H_
