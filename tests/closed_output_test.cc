// Every program whose standard output carries its product, run with that
// descriptor closed (a shell's ">&-"): the descriptor is given the null
// device at the start, so that no file lands on it, yet what would be
// written there counts as output that cannot be written, with the message
// and the status each manual page gives. ravelo's console is no product
// and goes on as with standard output open.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

struct ClosedRun {
  int status;
  std::string err;  // standard error
};

// Runs program in dir with args, standard input from /dev/null, standard
// error to a file, and standard output closed (or on /dev/null).
ClosedRun run_program(const ScratchDir& dir, const char* program, const std::vector<std::string>& args,
                      bool output_closed = true) {
  const std::string err = dir.file("err");
  pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    start_as_from_shell();
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    const int input = open("/dev/null", O_RDONLY);
    const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int output = open("/dev/null", O_WRONLY);
    if (input < 0 || errors < 0 || output < 0 || dup2(input, 0) < 0 || dup2(errors, 2) < 0 ||
        dup2(output, 1) < 0) {
      _exit(126);
    }
    close(input);
    close(errors);
    close(output);
    if (output_closed) close(1);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  const int status = wait_status(child);
  return ClosedRun{status, dir.read("err")};
}

TEST(ClosedOutput, TheProductCannotBeWrittenTheConsoleGoesOn) {
  ScratchDir dir("closed_output_test");
  dir.write("Texted.txt", read_file(RAVELO_SOURCE_DIR "/examples/Texted.txt"));
  ASSERT_EQ(run_program(dir, RAVELO_BINARY, {"Texted.txt"}, false).status, 0);
  const std::string view = "ravelo-view: cannot write to standard output: Bad file descriptor\n";
  const std::string check = "ravelo-check: cannot write to standard output: Bad file descriptor\n";
  const std::string ravelo = "Ravelo... standard output cannot be written.\n";
  const std::string colorpick = "colorpick: standard output could not be written\n";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    const std::string& err;
  } cases[] = {
      {RAVELO_VIEW_BINARY, {"--print", "Texted.txt"}, 1, view},
      {RAVELO_VIEW_BINARY, {"--outline", "Texted.txt"}, 1, view},
      {RAVELO_VIEW_BINARY, {"--help"}, 1, view},
      {RAVELO_VIEW_BINARY, {"--version"}, 1, view},
      {RAVELO_CHECK_BINARY, {"--json", "Texted.txt"}, 2, check},
      {RAVELO_CHECK_BINARY, {"--dump", "Texted.hnx"}, 2, check},
      {RAVELO_CHECK_BINARY, {"--help"}, 2, check},
      {RAVELO_CHECK_BINARY, {"--version"}, 2, check},
      {RAVELO_BINARY, {"--help"}, 1, ravelo},
      {RAVELO_BINARY, {"--version"}, 1, ravelo},
      {COLORPICK_BINARY, {"--help"}, 1, colorpick},
      {COLORPICK_BINARY, {"--version"}, 1, colorpick},
      // Nothing for standard output: its diagnostics go to standard error.
      {RAVELO_CHECK_BINARY, {"Texted.txt"}, 0, ""},
      // The console's rows are lost as before; the index is written.
      {RAVELO_BINARY, {"Texted.txt"}, 0, ""},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.program) + " " + testing::PrintToString(c.args);
    const ClosedRun run = run_program(dir, c.program, c.args);
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.err, c.err) << what;
  }
}

}  // namespace
