// ravelo when the system lets it down: a directory it may not write, a file
// size limit reached half-way through the index, a help file it may not
// read. Each run must end with its message and status 1, leave the index
// from the run before byte for byte, and leave no temporary file behind.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ravelo_run.h"

namespace {

// A help text of count one-line topics; 250 of them make a 7000-byte index.
std::string topics(int count, const std::string& name) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "{{ " + name + ", 1, " + std::to_string(i % 100) + ", 0}\r\ntext\r\n";
  return text;
}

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

TEST(RaveloFaults, DirectoryNotWritable) {
  Compiled c;
  ASSERT_EQ(chmod(c.dir.path().c_str(), 0555), 0);
  RunOptions options;
  options.unprivileged = true;
  RunResult r = run_ravelo(c.dir, {"help.txt"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Ravelo... index file cannot be created.\n");
  c.expect_untouched("read-only directory");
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

TEST(RaveloFaults, HelpFileUnreadable) {
  // Found by its name and size, but it may not be opened.
  Compiled c;
  ASSERT_EQ(chmod(c.dir.file("help.txt").c_str(), 0), 0);
  RunOptions options;
  options.unprivileged = true;
  RunResult r = run_ravelo(c.dir, {"help.txt"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Ravelo... help file cannot be opened.\n");
  c.expect_untouched("unreadable help file");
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

TEST(RaveloFaults, StoppedWhileTheNewIndexIsPending) {
  // Every header fails, and the messages fill the output pipe: the run
  // blocks with its new index unfinished until the signal comes. For
  // SIGPIPE the reader goes away instead.
  std::string text;
  for (int i = 0; i < 250; ++i) text += "{{ Broken, 1}\r\n";
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    const std::string what = "signal " + std::to_string(signo);
    Compiled c;
    c.dir.write("help.txt", text);
    RunningRavelo run = start_ravelo(c.dir, {"help.txt"}, RunOptions{});
    ASSERT_TRUE([&] {
      for (int tries = 0; tries < 1000; ++tries) {
        if (c.dir.entries().size() == 3) return true;
        usleep(10000);
      }
      return false;
    }()) << what << ": no new index was started";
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

}  // namespace
