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

// Runs ravelo with args in dir, standard input from /dev/null. With
// on_terminal, standard output is a pseudo-terminal instead of a pipe.
RunResult run_ravelo(const ScratchDir& dir, const std::vector<std::string>& args,
                     bool on_terminal = false);

#endif  // RAVELO_TESTS_RAVELO_RUN_H_
