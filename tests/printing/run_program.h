// Runs a program as a child process for the end-to-end printing tests:
// arguments, environment changes, working directory and standard input
// chosen by the test; standard output and the exit status collected.
#ifndef RAVELO_TESTS_PRINTING_RUN_PROGRAM_H_
#define RAVELO_TESTS_PRINTING_RUN_PROGRAM_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ProgramSetup {
  std::vector<std::string> args;  // args[0] is the program's path
  std::string directory;          // where it runs
  std::vector<std::pair<std::string, std::string>> set_env;
  std::vector<std::string> unset_env;
};

// A running child with a pipe to its standard input and one from its
// standard output (standard error goes with it).
struct Child {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  std::string collected;  // standard output read so far
};

// early_input (at most a pipe's capacity) is in standard input before the
// program starts.
bool start_child(const ProgramSetup& setup, Child* child, const std::string& early_input = "");
void send_input(Child* child, const std::string& bytes);
void close_input(Child* child);
// Reads standard output until it contains text (true) or ends (false).
bool read_until(Child* child, const std::string& text);
// Closes standard input, reads the rest of standard output and gives the
// exit status (-1 when the child did not exit normally).
int finish_child(Child* child);

struct ProgramResult {
  int status;
  std::string output;
};

// Runs the program with input as its whole standard input and waits for
// its end.
ProgramResult run_program(const ProgramSetup& setup, const std::string& input);

std::string read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// A fresh, empty directory for one test.
std::string make_temp_directory();
void remove_tree(const std::string& path);

#endif  // RAVELO_TESTS_PRINTING_RUN_PROGRAM_H_
