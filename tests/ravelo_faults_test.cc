// ravelo when the system lets it down or the user is hostile: a directory it
// may not write, a file size limit reached half-way through the index, a
// help file it may not read, closed standard descriptors, FIFOs, a printer
// path that leads to the files being compiled, signals while the new index
// is pending. Each failing run must end with its message (or by its signal),
// leave the index from the run before byte for byte, and leave no temporary
// file behind; no run may hang.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ravelo_run.h"

namespace {

// A directory holding help.txt and the index an earlier, good run made of
// it; help.txt then changes, so that a run that wrongly replaced the index
// would be seen.
struct Compiled {
  ScratchDir dir;
  std::string index;
  Compiled() {
    dir.write("help.txt", topics(250, "Old"));
    RunResult first = run_ravelo(dir, {"help.txt"});
    EXPECT_EQ(first.status, 0);
    index = dir.read("help.hnx");
    EXPECT_EQ(index.size(), 250u * 28);
    dir.write("help.txt", topics(250, "New"));
  }
  void expect_untouched(const std::string& what) const {
    EXPECT_EQ(dir.read("help.hnx"), index) << what;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"help.hnx", "help.txt"})) << what;
  }
};

TEST(RaveloFaults, PermissionsTheUserLacks) {
  // Run as an unprivileged user, since root passes every permission check.
  // Each run ends with its message and keeps the index of the run before.
  const struct {
    const char* what;
    const char* file;  // in the directory; "" for the directory itself
    mode_t mode;
    const char* message;
  } kCases[] = {
      {"read-only directory", "", 0555, "Ravelo... index file cannot be created.\n"},
      // A read-only index owned by someone else, in a directory the user
      // may write: "wb" would fail on it, so it is kept.
      {"read-only index", "help.hnx", 0444, "Ravelo... index file cannot be created.\n"},
      // Found by its name and size, but it may not be opened.
      {"unreadable help file", "help.txt", 0, "Ravelo... help file cannot be opened.\n"},
  };
  for (const auto& k : kCases) {
    Compiled c;
    const std::string target = k.file[0] == '\0' ? c.dir.path() : c.dir.file(k.file);
    ASSERT_EQ(chmod(target.c_str(), k.mode), 0) << k.what;
    RunOptions options;
    options.unprivileged = true;
    RunResult r = run_ravelo(c.dir, {"help.txt"}, options);
    EXPECT_EQ(r.status, 1) << k.what;
    EXPECT_EQ(r.output, k.message) << k.what;
    c.expect_untouched(k.what);
  }
}

TEST(RaveloFaults, NewIndexTakesThePlaceOfWhatWasThere) {
  // It takes the permission bits of the index it replaces, never a set-ID
  // or sticky bit, and a link in the index's place is replaced, not written
  // through.
  struct Case {
    mode_t before;  // 0: the index is a link to another file
    mode_t after;
  } cases[] = {{06755, 0755}, {02640, 0640}, {01604, 0604}, {0, 0644}};
  for (const Case& k : cases) {
    Compiled c;
    const std::string other = topics(3, "Other");
    if (k.before == 0) {
      c.dir.write("other.dat", other);
      ASSERT_EQ(unlink(c.dir.file("help.hnx").c_str()), 0);
      ASSERT_EQ(symlink("other.dat", c.dir.file("help.hnx").c_str()), 0);
      ASSERT_EQ(chmod(c.dir.file("other.dat").c_str(), 0644), 0);
    } else {
      ASSERT_EQ(chmod(c.dir.file("help.hnx").c_str(), k.before), 0);
    }
    EXPECT_EQ(run_ravelo(c.dir, {"help.txt"}).status, 0) << std::oct << k.before;
    struct stat st;
    ASSERT_EQ(lstat(c.dir.file("help.hnx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << std::oct << k.before;
    EXPECT_EQ(st.st_mode & 07777, k.after) << std::oct << k.before;
    EXPECT_EQ(c.dir.read("help.hnx").size(), 250u * 28);
    EXPECT_NE(c.dir.read("help.hnx"), c.index);
    if (k.before == 0) {
      EXPECT_EQ(c.dir.read("other.dat"), other);
    }
  }
}

TEST(RaveloFaults, LinkedIndexLendsItsTargetNothing) {
  // A link planted at the index's name counts as no file: the new index is
  // made as a new file is (0666 less the umask), whatever the mode of the
  // file the link leads to, and a target the user may not write does not
  // stop the compile. The target keeps its bytes and its mode. As root and
  // as an unprivileged user (root passes every permission check).
  const mode_t mask = umask(0);
  umask(mask);
  const struct {
    const char* what;
    mode_t target_mode;
    bool unprivileged;
  } kCases[] = {
      {"link to a file anyone may write", 0777, false},
      {"link to a file anyone may write, as a user", 0777, true},
      {"link to a file the user may not write", 0444, true},
  };
  for (const auto& k : kCases) {
    Compiled c;
    c.dir.write("mine", "x");
    ASSERT_EQ(chmod(c.dir.file("mine").c_str(), k.target_mode), 0) << k.what;
    ASSERT_EQ(unlink(c.dir.file("help.hnx").c_str()), 0);
    ASSERT_EQ(symlink("mine", c.dir.file("help.hnx").c_str()), 0);
    RunOptions options;
    options.unprivileged = k.unprivileged;
    RunResult r = run_ravelo(c.dir, {"help.txt"}, options);
    EXPECT_EQ(r.status, 0) << k.what << ": " << r.output;
    struct stat st;
    ASSERT_EQ(lstat(c.dir.file("help.hnx").c_str(), &st), 0) << k.what;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << k.what;
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << k.what;
    EXPECT_EQ(c.dir.read("help.hnx").size(), 250u * 28) << k.what;
    ASSERT_EQ(stat(c.dir.file("mine").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, k.target_mode) << k.what;
    EXPECT_EQ(c.dir.read("mine"), "x") << k.what;
  }
}

// Creates the directories of a relative path of exactly length bytes under
// dir_fd and returns the path, a help file's name ending in ".txt".
std::string make_long_path(int dir_fd, size_t length) {
  std::string path;
  while (length - path.size() > 250) {
    path += std::string(200, 'd') + "/";
    if (mkdirat(dir_fd, path.c_str(), 0755) != 0) return "";
  }
  return path + std::string(length - path.size() - 4, 'h') + ".txt";
}

std::string read_at(int dir_fd, const std::string& name) {
  std::string bytes;
  int fd = openat(dir_fd, name.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

TEST(RaveloFaults, IndexPathsUpToTheLongestName) {
  // A temporary name beside an index of 4,089 bytes or more would not fit
  // in a path. The new index is named and renamed from its own directory,
  // so only its last component counts: the unnamed file and, where the file
  // system refuses those, the named temporary file both work.
  ScratchDir fresh;
  fresh.write("help.txt", topics(20, "Deep"));
  ASSERT_EQ(run_ravelo(fresh, {"help.txt"}).status, 0);
  const std::string want = fresh.read("help.hnx");
  for (bool refused : {false, true}) {
    for (size_t length = 4088; length <= 4095; ++length) {
      const std::string what = std::to_string(length) + (refused ? " bytes, named" : " bytes, unnamed");
      ScratchDir dir;
      int dir_fd = open(dir.path().c_str(), O_PATH | O_DIRECTORY);
      ASSERT_GE(dir_fd, 0);
      const std::string help = make_long_path(dir_fd, length);
      ASSERT_EQ(help.size(), length) << what;
      const std::string index = help.substr(0, length - 4) + ".hnx";
      int fd = openat(dir_fd, help.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(fd, 0) << what;
      const std::string text = topics(20, "Deep");
      ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      close(fd);
      RunOptions options;
      options.unnamed_files_refused = refused;
      RunResult r = run_ravelo(dir, {help}, options);
      EXPECT_EQ(r.status, 0) << what << ": " << r.output;
      EXPECT_EQ(read_at(dir_fd, index), want) << what;
      // Nothing else beside the help file and its index.
      const std::string folder = help.substr(0, help.rfind('/') + 1);
      int folder_fd = openat(dir_fd, folder.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(folder_fd, 0);
      DIR* d = fdopendir(folder_fd);
      int others = 0;
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != ".." && help.compare(folder.size(), std::string::npos, n) != 0 &&
            index.compare(folder.size(), std::string::npos, n) != 0) {
          ++others;
        }
      }
      closedir(d);
      EXPECT_EQ(others, 0) << what;
      close(dir_fd);
    }
  }
}

TEST(RaveloFaults, FileSizeLimitReachedWhileTheIndexIsWritten) {
  // No room at all, room for part of the first block, room for all but the
  // last byte; with the signal such a write raises left to end the process
  // (as a shell's limit leaves it) and ignored.
  for (long long limit : {0LL, 4096LL, 6999LL}) {
    for (bool ignored : {false, true}) {
      const std::string what = "limit " + std::to_string(limit) + (ignored ? ", ignored" : ", default");
      Compiled c;
      RunOptions options;
      options.file_size_limit = limit;
      options.file_size_signal_ignored = ignored;
      RunResult r = run_ravelo(c.dir, {"help.txt"}, options);
      EXPECT_EQ(r.status, 1) << what;
      // The message blanks the progress row: on the pipe it is the only row.
      EXPECT_EQ(r.output, "Ravelo... index file cannot be written.\n") << what;
      c.expect_untouched(what);
    }
  }
  // A limit the index just fits in is no fault. The new names are as long
  // as the old ones, so the new index differs from the old only in them.
  Compiled c;
  RunOptions options;
  options.file_size_limit = 7000;
  EXPECT_EQ(run_ravelo(c.dir, {"help.txt"}, options).status, 0);
  std::string want = c.index;
  for (size_t at = want.find("Old"); at != std::string::npos; at = want.find("Old", at)) want.replace(at, 3, "New");
  EXPECT_EQ(c.dir.read("help.hnx"), want);
}

TEST(RaveloFaults, HelpFileThatIsItsOwnIndex) {
  // The index's name leads to the help file itself: by its own name, or by
  // a link that the index's name is. The help text must survive.
  const std::string text = topics(3, "Old");
  ScratchDir dir;
  dir.write("own.hnx", text);
  dir.write("linked.txt", text);
  ASSERT_EQ(symlink("linked.txt", dir.file("linked.hnx").c_str()), 0);
  for (const char* name : {"own.hnx", "linked.txt"}) {
    RunResult r = run_ravelo(dir, {name});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.output, "Ravelo... help file and index file are the same file.\n") << name;
  }
  EXPECT_EQ(dir.read("own.hnx"), text);
  EXPECT_EQ(dir.read("linked.txt"), text);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"linked.hnx", "linked.txt", "own.hnx"}));
}

TEST(RaveloFaults, HelpFileShorterThanItsLookupSaid) {
  // Kernel attribute files give a size of a page and hold a few bytes: the
  // read comes up short, as for a file cut down between lookup and read.
  const char* candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling",
                              "/sys/kernel/uevent_seqnum"};
  std::string help;
  for (const char* name : candidates) {
    struct stat st;
    if (stat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 4096) {
      help = name;
      break;
    }
  }
  if (help.empty()) GTEST_SKIP() << "no kernel attribute file to read";
  ScratchDir dir;
  RunResult r = run_ravelo(dir, {help});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Ravelo... help file cannot be read.\n");
}

TEST(RaveloFaults, PrinterThatCannotTakeTheReport) {
  // A report that the printer did not take whole is a failed run: the
  // index is written and kept, and the message says the report is
  // incomplete, whether the device refuses every byte or the report file
  // reaches the size limit part-way.
  ScratchDir fresh;
  fresh.write("help.txt", topics(20, "New"));
  ASSERT_EQ(run_ravelo(fresh, {"help.txt"}).status, 0);
  const std::string want = fresh.read("help.hnx");
  struct Case {
    const char* printer;  // "@" for a file in the scratch directory
    long long limit;
  } cases[] = {{"/dev/full", -1}, {"@", 1024}};
  for (const Case& k : cases) {
    ScratchDir dir;
    dir.write("help.txt", topics(20, "New"));
    const std::string printer = k.printer[0] == '@' ? dir.file("report.prn") : k.printer;
    RunOptions options;
    options.file_size_limit = k.limit;
    options.environment = {"RAVELO_PRINTER=" + printer};
    RunResult r = run_ravelo(dir, {"help.txt", "-pu", "-ps"}, options);
    EXPECT_EQ(r.status, 1) << printer;
    EXPECT_EQ(r.output,
              "Ravelo compiling, done.\n"
              "Ravelo... printer error, the report was not printed in full.\n")
        << printer;
    EXPECT_EQ(dir.read("help.hnx"), want) << printer;
    if (k.limit >= 0) {
      EXPECT_EQ(dir.read("report.prn").size(), static_cast<size_t>(k.limit));
    }
  }
}

// A printer that cannot be opened: the prompt takes Return (try again) and
// Escape (give up), and no other key, on a UTF-8 terminal too: an accented
// letter, and the glyphs code page 437 has for CR and ESC (a note, a left
// arrow), are ignored. The end of the input gives up too.
TEST(RaveloFaults, PrinterPromptTakesOnlyReturnAndEscape) {
  const std::string prompt = "Ravelo... Printer error. Press escape to exit, return to retry.\n";  // its \r moves to column 1
  struct Case {
    const char* what;
    const char* keys;
    int prompts;
  } cases[] = {
      {"return then escape", "\r\x1b", 2},
      {"accented letter, note and left arrow, then escape", "\xc3\xa9\xe2\x99\xaa\xe2\x86\x90\x1b", 1},
      {"return, then the end of input", "x\r", 2},
  };
  for (const Case& k : cases) {
    ScratchDir dir;
    dir.write("help.txt", topics(3, "Topic"));
    RunOptions options;
    options.time_limit_seconds = 10;
    options.environment = {"LANG=C.UTF-8", "RAVELO_PRINTER=" + dir.file("missing/report.prn")};
    options.input = k.keys;
    RunResult r = run_ravelo(dir, {"help.txt", "-pu"}, options);
    EXPECT_EQ(r.status, 1) << k.what;
    std::string want;
    for (int i = 0; i < k.prompts; ++i) want += prompt;
    EXPECT_EQ(r.output, want) << k.what;
  }
}

// How a run holds its new index while it is pending, seen from its open
// descriptors: an unnamed file in dir, a temporary file named after the
// index beside it, or none yet.
enum class Pending { kNone, kUnnamed, kNamed };

Pending pending_index(const RunningRavelo& run, const ScratchDir& dir, const std::string& index) {
  const std::string fds = "/proc/" + std::to_string(run.pid) + "/fd";
  const std::string deleted = " (deleted)";
  DIR* d = opendir(fds.c_str());
  if (d == nullptr) return Pending::kNone;
  Pending found = Pending::kNone;
  while (dirent* e = readdir(d)) {
    char target[PATH_MAX];
    ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string t(target, static_cast<size_t>(n));
    if (t.rfind(dir.path() + "/", 0) != 0) continue;
    std::string name = t.substr(dir.path().size() + 1);
    if (name.rfind(index + ".", 0) == 0 && name.size() == index.size() + 7) found = Pending::kNamed;
    if (name.find('/') == std::string::npos && name.ends_with(deleted)) found = Pending::kUnnamed;
  }
  closedir(d);
  return found;
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Every signal whose default action ends the process, sent while the new
// index is pending: the run ends by that signal, and the old index stays
// with nothing beside it, whether the new one was an unnamed file or (on a
// file system without them) a named temporary file. SIGKILL cannot be
// caught, and leaves nothing behind only where the new index has no name.
class StoppedWhilePending : public testing::TestWithParam<bool> {};

TEST_P(StoppedWhilePending, EndsByTheSignalAndKeepsTheOldIndex) {
  const bool refused = GetParam();
  // Every header fails, and the messages fill the output pipe: the run
  // blocks with its new index unfinished until the signal comes. For
  // SIGPIPE the reader goes away instead.
  std::string text;
  for (int i = 0; i < 250; ++i) text += "{{ Broken, 1}\r\n";
  std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE,  SIGALRM,  SIGUSR1,
                              SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGTRAP,  SIGABRT,  SIGSYS,
                              SIGSTKFLT, SIGIO, SIGPWR,    SIGRTMIN, SIGRTMAX};
  // A sanitizer reports these itself, and ends the run its own way.
  if (!sanitized()) signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE, SIGILL});
  if (!refused) signals.push_back(SIGKILL);
  RunOptions options;
  options.unnamed_files_refused = refused;
  for (int signo : signals) {
    const std::string what = "signal " + std::to_string(signo);
    Compiled c;
    c.dir.write("help.txt", text);
    RunningRavelo run = start_ravelo(c.dir, {"help.txt"}, options);
    const Pending want = refused ? Pending::kNamed : Pending::kUnnamed;
    ASSERT_TRUE([&] {
      for (int tries = 0; tries < 1000; ++tries) {
        if (pending_index(run, c.dir, "help.hnx") == want) return true;
        usleep(10000);
      }
      return false;
    }()) << what << ": no new index was started";
    if (!refused) {
      EXPECT_EQ(c.dir.entries(), (std::vector<std::string>{"help.hnx", "help.txt"})) << what;
    }
    if (signo == SIGPIPE) {
      close(run.output);
      run.output = -1;
    } else {
      ASSERT_EQ(kill(run.pid, signo), 0);
    }
    EXPECT_EQ(finish_ravelo(&run).status, 128 + signo) << what;
    c.expect_untouched(what);
  }
}

// Without the Linux facilities every new index has a temporary name.
#ifdef RAVELO_LINUX_FACILITIES
INSTANTIATE_TEST_SUITE_P(RaveloFaults, StoppedWhilePending, testing::Values(false, true),
#else
INSTANTIATE_TEST_SUITE_P(RaveloFaults, StoppedWhilePending, testing::Values(true),
#endif
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "NamedTemporaryFile" : "UnnamedFile";
                         });

// A signal at any moment of a run off a terminal (the console's hook writes
// the rows it holds): the run ends by it or, when it came too late, as
// usual; ended by it, the output is the rows shown when it took effect
// (the progress line with its marks so far, or the finished line), the old
// index stays or the new one is whole, and no temporary file is left.
TEST(RaveloFaults, SignalAtAnyMomentOffATerminal) {
  const std::string progress = "Ravelo compiling";
  int ended_by_it = 0;
  for (int i = 0; i < 60; ++i) {
    Compiled c;
    const int signo = i % 3 == 0 ? SIGINT : i % 3 == 1 ? SIGTERM : SIGHUP;
    RunningRavelo run = start_ravelo(c.dir, {"help.txt"}, RunOptions{});
    usleep(static_cast<useconds_t>(100 * (i % 20)));
    kill(run.pid, signo);
    RunResult r = finish_ravelo(&run);
    const std::string what = "run " + std::to_string(i);
    const std::string index = c.dir.read("help.hnx");
    EXPECT_TRUE(index == c.index || index.size() == 250u * 28) << what;
    EXPECT_EQ(c.dir.entries(), (std::vector<std::string>{"help.hnx", "help.txt"})) << what;
    if (r.status == 0) {
      EXPECT_EQ(r.output, "Ravelo compiling, done.\n") << what;
      continue;
    }
    ++ended_by_it;
    EXPECT_EQ(r.status, 128 + signo) << what;
    if (r.output.empty() || r.output == "Ravelo compiling, done.\n") continue;
    // The progress line: its marks (blanks) over the dots, one row.
    ASSERT_TRUE(r.output.rfind(progress, 0) == 0 && r.output.back() == '\n') << what << ": " << r.output;
    const std::string marks = r.output.substr(progress.size(), r.output.size() - progress.size() - 1);
    const size_t dots = marks.find_first_not_of(' ');
    EXPECT_TRUE(dots == std::string::npos || marks.find_first_not_of('.', dots) == std::string::npos)
        << what << ": " << r.output;
    // While marks remain to be made, the new index is not yet in place.
    if (dots != std::string::npos) {
      EXPECT_EQ(index, c.index) << what;
    }
  }
  EXPECT_GT(ended_by_it, 0);
}

TEST(RaveloFaults, FileSizeSignalWhileTheIndexIsPendingIsIgnored) {
  // Ignored while the index is written, so that a write past the limit
  // fails with a message: sent from outside, it ends nothing either.
  std::string text;
  for (int i = 0; i < 250; ++i) text += "{{ Broken, 1}\r\n";
  Compiled c;
  c.dir.write("help.txt", text);
  RunningRavelo run = start_ravelo(c.dir, {"help.txt"}, RunOptions{});
  ASSERT_TRUE(read_until(&run, "Ravelo compiling"));
  ASSERT_EQ(kill(run.pid, SIGXFSZ), 0);
  RunResult r = finish_ravelo(&run);
  EXPECT_EQ(r.status, 1);  // the broken headers
  EXPECT_TRUE(r.output.ends_with("\nRavelo compiling, done.\n")) << r.output;
  EXPECT_EQ(c.dir.read("help.hnx").size(), 250u * 28);
  EXPECT_NE(c.dir.read("help.hnx"), c.index);
}

}  // namespace

namespace {

const std::string& kPrompt = kPrinterErrorRow;

TEST(RaveloFaults, ClosedStandardDescriptors) {
  // Each run is compared with the same run with every descriptor open: the
  // same status, index and report. Nothing the program opens may take the
  // place of a closed one: console text would go into the index or the
  // report, and the printer prompt would wait on the terminal's own pipe.
  std::string broken;
  for (int i = 0; i < 40; ++i) broken += "{{ Broken}\n";
  struct Case {
    std::vector<int> closed;
    const char* help;
    const char* printer;  // "" for no report
  } cases[] = {
      {{0, 1}, "e40.txt", ""},
      {{1}, "e40.txt", ""},
      {{0, 1, 2}, "e40.txt", ""},
      {{0}, "h.txt", "somedir"},
      {{0, 1, 2}, "h.txt", "somedir"},
      {{1}, "h.txt", "report.prn"},
      {{0, 1, 2}, "h.txt", "report.prn"},
  };
  for (const Case& k : cases) {
    // Built by append: g++ 12 at -O3 gives a false -Wrestrict warning when
    // a string literal is put before a std::string with "+".
    std::string what = std::string(k.help).append(" printer '").append(k.printer).append("' closed");
    for (int fd : k.closed) what.append(" ").append(std::to_string(fd));
    RunResult results[2];
    std::string index[2], report[2];
    for (int closed = 0; closed < 2; ++closed) {
      ScratchDir dir;
      dir.write("e40.txt", broken);
      dir.write("h.txt", topics(20, "Topic"));
      ASSERT_EQ(mkdir(dir.file("somedir").c_str(), 0755), 0);
      RunOptions options;
      options.time_limit_seconds = 10;
      if (closed) options.closed_descriptors = k.closed;
      std::vector<std::string> args = {k.help};
      if (k.printer[0] != '\0') {
        options.environment = {std::string("RAVELO_PRINTER=") + k.printer};
        args.push_back("-pu");
      }
      results[closed] = run_ravelo(dir, args, options);
      std::string stem = std::string(k.help).substr(0, 1) == "e" ? "e40" : "h";
      index[closed] = dir.read(stem + ".hnx");
      report[closed] = dir.read("report.prn");
    }
    EXPECT_EQ(results[1].status, results[0].status) << what;
    EXPECT_EQ(index[1], index[0]) << what;
    EXPECT_EQ(report[1], report[0]) << what;
    bool output_closed = false;
    for (int fd : k.closed) output_closed = output_closed || fd == 1;
    EXPECT_EQ(results[1].output, output_closed ? "" : results[0].output) << what;
  }
}

TEST(RaveloFaults, IndexNameStaysInTheHelpFilesDirectory) {
  // A dot in a directory's name, or in "." or "..", does not begin an
  // extension: the index lands beside the help file, and the index of
  // another help file is left alone.
  struct Case {
    const char* run_in;  // "" for the scratch directory
    const char* help;    // as typed, from run_in
    const char* index;   // from the scratch directory
  } cases[] = {
      {"", "q.d/x", "q.d/x.hnx"},
      {"", "./ab", "ab.hnx"},
      {"sub", "../a", "a.hnx"},
  };
  for (const Case& k : cases) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("q.d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    dir.write("q.txt", topics(2, "Mine"));
    ASSERT_EQ(run_ravelo(dir, {"q.txt"}).status, 0);
    const std::string other = dir.read("q.hnx");
    const std::string help = std::string(k.run_in).empty() ? k.help : std::string(k.run_in) + "/" + k.help;
    dir.write(help, "{{ Other, 9, 9, 9}\n");
    RunOptions options;
    options.directory = k.run_in;
    RunResult r = run_ravelo(dir, {k.help}, options);
    EXPECT_EQ(r.status, 0) << k.help;
    EXPECT_EQ(dir.read(k.index).size(), 28u) << k.help;
    EXPECT_EQ(dir.read("q.hnx"), other) << k.help;
    EXPECT_FALSE(dir.exists(".hnx")) << k.help;
    EXPECT_FALSE(dir.exists("sub/..hnx")) << k.help;
  }
}

TEST(RaveloFaults, PrinterPathThatIsTheHelpFileOrItsIndex) {
  // By its name, by another path, by a hard link or by a symbolic link:
  // refused before anything is written, and both files stay as they were.
  for (const char* printer : {"help.txt", "./help.txt", "hard.txt", "soft.txt", "help.hnx", "hard.hnx",
                              "soft.hnx"}) {
    Compiled c;
    const std::string text = c.dir.read("help.txt");
    ASSERT_EQ(link(c.dir.file("help.txt").c_str(), c.dir.file("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("help.txt", c.dir.file("soft.txt").c_str()), 0);
    ASSERT_EQ(link(c.dir.file("help.hnx").c_str(), c.dir.file("hard.hnx").c_str()), 0);
    ASSERT_EQ(symlink("help.hnx", c.dir.file("soft.hnx").c_str()), 0);
    for (const char* options : {"-pu", "-ps"}) {
      RunOptions run;
      run.environment = {std::string("RAVELO_PRINTER=") + printer};
      RunResult r = run_ravelo(c.dir, {"help.txt", options}, run);
      EXPECT_EQ(r.status, 1) << printer;
      EXPECT_EQ(r.output, "Ravelo... the printer file is the help file or its index.\n") << printer;
      EXPECT_EQ(c.dir.read("help.txt"), text) << printer;
      EXPECT_EQ(c.dir.read("help.hnx"), c.index) << printer;
      EXPECT_EQ(c.dir.entries(), (std::vector<std::string>{"hard.hnx", "hard.txt", "help.hnx", "help.txt",
                                                           "soft.hnx", "soft.txt"}))
          << printer;
    }
  }
}

TEST(RaveloFaults, PrinterFileThatIsStandardOutput) {
  // Standard output is a file, and the printer path leads to it: the
  // console's rows and the report would overwrite each other there, and the
  // report's start would empty a log written with ">>". Refused before
  // anything is printed; the console's message is all the file gets.
  struct Case {
    const char* printer;
    const char* redirect;
    std::string before;  // the file's bytes before the run
  } cases[] = {
      {"/dev/stdout", ">", ""},
      {"out.txt", ">", ""},
      {"./out.txt", ">>", "earlier log\n"},
      {"/dev/stdout", ">>", "earlier log\n"},
  };
  for (const Case& k : cases) {
    const std::string what = std::string(k.printer) + " " + k.redirect;
    Compiled c;
    c.dir.write("out.txt", k.before);
    const std::string status =
        command_output("cd '" + c.dir.path() + "' && RAVELO_PRINTER='" + k.printer + "' '" + RAVELO_BINARY +
                       "' help.txt -pu -ps < /dev/null " + k.redirect + " out.txt; echo $?");
    EXPECT_EQ(status, "1\n") << what;
    EXPECT_EQ(c.dir.read("out.txt"), k.before + "Ravelo... the printer file is the standard output file.\n")
        << what;
    EXPECT_EQ(c.dir.read("help.hnx"), c.index) << what;
  }
  // A pipe is no file to overwrite: the report and then the rows.
  Compiled c;
  const std::string out = command_output("cd '" + c.dir.path() + "' && RAVELO_PRINTER=/dev/stdout '" +
                                         RAVELO_BINARY + "' help.txt -pu < /dev/null | cat");
  EXPECT_TRUE(out.ends_with("\f" + kDoneRow + kPrinting + "\n")) << out;
}

TEST(RaveloFaults, PrinterFileKeptUntilTheReportGoesOut) {
  // The printer file holds other bytes, more than a report. A run that ends
  // before its report leaves them as they were; a run that prints replaces
  // them with the report alone.
  const std::string before(100000, 'x');
  ScratchDir fresh;
  fresh.write("help.txt", topics(20, "New"));
  RunOptions plain;
  plain.environment = {"RAVELO_PRINTER=" + fresh.file("report.prn")};
  ASSERT_EQ(run_ravelo(fresh, {"help.txt", "-pu"}, plain).status, 0);
  const std::string report = fresh.read("report.prn");
  ASSERT_FALSE(report.empty());

  struct Case {
    const char* help;
    std::string text;  // written to help.txt
    int status;
    bool printed;
  } cases[] = {
      {"missing.txt", topics(20, "New"), 1, false},
      {"help.txt", topics(251, "New"), 1, false},
      {"help.txt", std::string(70000, 'y'), 1, false},
      {"help.txt", topics(20, "New"), 0, true},
  };
  for (const Case& k : cases) {
    ScratchDir dir;
    dir.write("help.txt", k.text);
    dir.write("report.prn", before);
    RunOptions options;
    options.environment = {"RAVELO_PRINTER=report.prn"};
    RunResult r = run_ravelo(dir, {k.help, "-pu"}, options);
    EXPECT_EQ(r.status, k.status) << k.help << ": " << r.output;
    EXPECT_EQ(dir.read("report.prn"), k.printed ? report : before) << k.help << ": " << r.output;
  }
  // A printer file that was not there before and received nothing is not
  // left behind as an empty file.
  for (const Case& k : cases) {
    ScratchDir dir;
    dir.write("help.txt", k.text);
    RunOptions options;
    options.environment = {"RAVELO_PRINTER=report.prn"};
    RunResult r = run_ravelo(dir, {k.help, "-pu"}, options);
    EXPECT_EQ(r.status, k.status) << k.help << ": " << r.output;
    if (k.printed) {
      EXPECT_EQ(dir.read("report.prn"), report) << k.help;
    } else {
      EXPECT_FALSE(dir.exists("report.prn")) << k.help << ": " << r.output;
    }
  }
}

TEST(RaveloFaults, FifosNeverHoldTheRunUp) {
  // A printer FIFO that nobody reads is a printer that cannot be opened:
  // the prompt, and Escape at the end of input. A help file that is a FIFO
  // is not found. The time limit ends a run that hangs.
  ScratchDir dir;
  dir.write("help.txt", topics(3, "New"));
  ASSERT_EQ(mkfifo(dir.file("printer").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo.txt").c_str(), 0644), 0);
  RunOptions options;
  options.time_limit_seconds = 10;
  RunResult r = run_ravelo(dir, {"fifo.txt"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Ravelo... help file not found.\n");
  options.environment = {"RAVELO_PRINTER=printer"};
  r = run_ravelo(dir, {"help.txt", "-ps"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, kPrompt);
  EXPECT_FALSE(dir.exists("help.hnx"));
}

TEST(RaveloFaults, HelpFileSwappedWithAFifo) {
  // Another process swaps the help file's name between a regular file and
  // a FIFO as fast as it can, so that the name is looked up as one and
  // opened as the other. Every run ends, done or with "not found".
  ScratchDir dir;
  const std::string text = topics(3, "New");
  dir.write("help.txt", text);
  pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    const std::string help = dir.file("help.txt"), regular = dir.file("regular.tmp"), fifo = dir.file("fifo.tmp");
    for (;;) {
      int fd = open(regular.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        if (write(fd, text.data(), text.size()) < 0) _exit(1);
        close(fd);
        rename(regular.c_str(), help.c_str());
      }
      if (mkfifo(fifo.c_str(), 0644) == 0) rename(fifo.c_str(), help.c_str());
    }
  }
  int done = 0, not_found = 0;
  for (int i = 0; i < 60; ++i) {
    RunOptions options;
    options.time_limit_seconds = 10;
    RunResult r = run_ravelo(dir, {"help.txt"}, options);
    if (r.status == 0 && r.output.ends_with("Ravelo compiling, done.\n")) {
      ++done;
    } else if (r.status == 1 && r.output == "Ravelo... help file not found.\n") {
      ++not_found;
    } else {
      ADD_FAILURE() << "run " << i << " status " << r.status << ": " << r.output;
    }
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(done + not_found, 60);
}

TEST(RaveloFaults, PrinterFifoWhoseReaderGoesAway) {
  // The reader takes a few bytes of the report and goes away. The run does
  // not die of SIGPIPE: the index is written, the console output is all
  // there, and the run ends with the printer error.
  Compiled c;
  ASSERT_EQ(mkfifo(c.dir.file("printer").c_str(), 0644), 0);
  int reader = open(c.dir.file("printer").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // A small FIFO fills long before the reports are out.
  fcntl(reader, F_SETPIPE_SZ, 4096);
  RunOptions options;
  options.time_limit_seconds = 20;
  options.environment = {"RAVELO_PRINTER=printer"};
  RunningRavelo run = start_ravelo(c.dir, {"help.txt", "-pu", "-ps"}, options);
  struct pollfd ready = {reader, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10000), 1);
  char bytes[100];
  EXPECT_GT(read(reader, bytes, sizeof bytes), 0);
  close(reader);
  RunResult r = finish_ravelo(&run);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(r.output, "Ravelo compiling, done.\nRavelo... printer error, the report was not printed in full.\n");
  EXPECT_EQ(c.dir.read("help.hnx").size(), 250u * 28);
  EXPECT_NE(c.dir.read("help.hnx"), c.index);
}

TEST(RaveloFaults, SignalWhileTheReportPrintsKeepsTheConsoleRows) {
  // The printer is a FIFO whose reader holds it open and reads nothing: the
  // run waits with its report part-way out until the signal ends it. The
  // rows the screen showed by then (the header error, the compile's end
  // and the printing line) still reach the pipe, as at a normal end.
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) {
    const std::string what = "signal " + std::to_string(signo);
    ScratchDir dir;
    dir.write("help.txt", "{{ Bad, 1, x, 0}\r\n" + topics(249, "New"));
    ASSERT_EQ(mkfifo(dir.file("printer").c_str(), 0644), 0);
    int reader = open(dir.file("printer").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);
    RunOptions options;
    options.time_limit_seconds = 20;
    options.environment = {"RAVELO_PRINTER=printer"};
    RunningRavelo run = start_ravelo(dir, {"help.txt", "-pu", "-ps"}, options);
    // The report has begun: the console has written all it will.
    struct pollfd ready = {reader, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1) << what;
    ASSERT_EQ(kill(run.pid, signo), 0);
    RunResult r = finish_ravelo(&run);
    close(reader);
    EXPECT_EQ(r.status, 128 + signo) << what;
    EXPECT_EQ(r.output, "Ravelo error... number expected on line            1\n" + kDoneRow + kPrinting + "\n")
        << what;
    EXPECT_EQ(dir.read("help.hnx").size(), 250u * 28) << what;
  }
}

}  // namespace
