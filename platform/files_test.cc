#include "platform/files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

class Files : public testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.file(name); }
  void write(const char* name, const std::string& bytes) const { dir_.write(name, bytes); }
  std::string read(const char* name) const { return dir_.read(name); }
  int entries() const { return static_cast<int>(dir_.entries().size()); }
  ScratchDir dir_{"files_test"};
};

TEST_F(Files, FindsRegularFilesOnly) {
  write("a.txt", "12345");
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  uint32_t size = 0;
  EXPECT_TRUE(find_file(path("a.txt").c_str(), &size));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(find_file(path("sub").c_str(), &size));
  EXPECT_FALSE(find_file(path("missing").c_str(), &size));
  EXPECT_FALSE(find_file("/dev/null", &size));
}

TEST_F(Files, OpenedStreamTellsTypeAndSize) {
  // The open never waits (a FIFO without a writer), and the size and type
  // are those of the file opened; a file that is not regular has none.
  write("a.txt", "12345");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  uint32_t size = 0;
  FileStream* s = open_file(path("a.txt").c_str(), "rb");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(stream_file_size(s, &size));
  EXPECT_EQ(size, 5u);
  char buffer[8];
  EXPECT_EQ(read_block(buffer, sizeof buffer, s), 5);
  EXPECT_EQ(close_file(s), kFileOk);
  for (const std::string& name : {path("fifo"), std::string("/dev/null"), dir_.path()}) {
    s = open_file(name.c_str(), "rb");
    ASSERT_NE(s, nullptr) << name;
    EXPECT_FALSE(stream_file_size(s, &size)) << name;
    EXPECT_EQ(close_file(s), kFileOk) << name;
  }
  EXPECT_FALSE(stream_file_size(nullptr, &size));
}

TEST_F(Files, StreamsAreFewAndEachClosedOneIsTakenAgain) {
  // Opens that fail, of either kind, take no stream; when every stream is
  // open another open fails with EMFILE, and each one closed is free again.
  write("a.txt", "12345");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(open_file(path("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(open_file(path("no/such/dir/x.txt").c_str(), "wb"), nullptr);
  }
  std::vector<FileStream*> open;
  while (open.size() < 64) {
    FileStream* s = open_file(path("a.txt").c_str(), "rb");
    if (s == nullptr) break;
    open.push_back(s);
  }
  ASSERT_GE(open.size(), 2u);
  ASSERT_LT(open.size(), 64u);
  EXPECT_EQ(errno, EMFILE);
  EXPECT_EQ(open_file(path("new.txt").c_str(), "wb"), nullptr);
  for (size_t i : {size_t{1}, size_t{0}, open.size() - 1}) {
    EXPECT_EQ(close_file(open[i]), kFileOk);
    open[i] = open_file(i == 0 ? path("new.txt").c_str() : path("a.txt").c_str(), i == 0 ? "wb" : "rb");
    ASSERT_NE(open[i], nullptr) << i;
    EXPECT_EQ(open_file(path("a.txt").c_str(), "rb"), nullptr) << i;
  }
  for (FileStream* s : open) EXPECT_EQ(close_file(s), kFileOk);
  EXPECT_EQ(read("new.txt"), "");
}

TEST_F(Files, ReadsAReadOnlyFile) {
  write("ro.txt", "abc");
  ASSERT_EQ(chmod(path("ro.txt").c_str(), 0444), 0);
  FileStream* s = open_file(path("ro.txt").c_str(), "rb");
  ASSERT_NE(s, nullptr);
  char buffer[8];
  EXPECT_EQ(read_block(buffer, sizeof buffer, s), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(close_file(s), kFileOk);
}

// While a new version is written, the directory holds the old one and, on
// a system without unnamed files, the new one's temporary name.
#ifdef RAVELO_LINUX_FACILITIES
constexpr int kEntriesWhileWriting = 1;
#else
constexpr int kEntriesWhileWriting = 2;
#endif

TEST_F(Files, NewVersionReplacesTheFileOnlyWhenClosed) {
  // The new version takes the permission bits of the file it replaces, and
  // never its set-user-ID, set-group-ID or sticky bit.
  struct Case {
    mode_t before, after;
  } cases[] = {{0640, 0640}, {06755, 0755}, {01604, 0604}};
  for (const Case& c : cases) {
    write("x.hnx", "old");
    ASSERT_EQ(chmod(path("x.hnx").c_str(), c.before), 0);
    FileStream* s = open_file(path("x.hnx").c_str(), "wb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(write_block("new!", 4, s), 4);
    EXPECT_EQ(file_write_status(s), kFileOk);
    EXPECT_EQ(read("x.hnx"), "old");
    EXPECT_EQ(entries(), kEntriesWhileWriting);
    EXPECT_EQ(close_file(s), kFileOk);
    EXPECT_EQ(read("x.hnx"), "new!");
    EXPECT_EQ(entries(), 1);
    struct stat st;
    ASSERT_EQ(stat(path("x.hnx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
  }
}

TEST_F(Files, FailedReplaceLeavesNoTemporaryFile) {
  // A directory where the new file should go: the rename cannot happen.
  ASSERT_EQ(mkdir(path("x.hnx").c_str(), 0755), 0);
  FileStream* s = open_file(path("x.hnx").c_str(), "wb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(write_block("data", 4, s), 4);
  EXPECT_EQ(close_file(s), kFileFailed);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(open_file(path("nodir/x.hnx").c_str(), "wb"), nullptr);
  EXPECT_EQ(open_file(path("x.txt").c_str(), "r+b"), nullptr);
}

TEST_F(Files, StopSignalRemovesTheTemporaryFile) {
  write("x.hnx", "old");
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileStream* s = open_file(path("x.hnx").c_str(), "wb");
      if (s == nullptr) _exit(2);
      write_block("partial", 7, s);
      raise(signo);
      _exit(3);  // not reached: the signal still ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << signo;
    EXPECT_EQ(read("x.hnx"), "old");
    EXPECT_EQ(entries(), 1);
  }
}

// The whole-file reader on every kind of file, with a small buffer: what it
// gives, how many bytes are in the buffer, and that it never waits.
TEST_F(Files, ReadsWholeFilesIntoTheCallersBuffer) {
  write("fits", "12345678");
  write("one-over", "123456789");
  write("empty", "");
  // A sparse file far beyond any buffer is judged by its size alone.
  write("sparse", "");
  ASSERT_EQ(truncate(path("sparse").c_str(), 4LL << 30), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
  struct Case {
    std::string name;
    ReadFrom from;
    ReadResult result;
    uint32_t size;
    int error;  // errno, where it tells the reason
  } cases[] = {
      {path("fits"), kRegularFileOnly, kReadOk, 8, 0},
      {path("one-over"), kRegularFileOnly, kReadTooLarge, 8, 0},
      {path("empty"), kAnyFile, kReadOk, 0, 0},
      {path("sparse"), kRegularFileOnly, kReadTooLarge, 8, 0},
      {path("missing"), kAnyFile, kReadNotOpened, 0, ENOENT},
      // A FIFO without a writer: refused, or read as empty, at once.
      {path("fifo"), kRegularFileOnly, kReadNotRegular, 0, EINVAL},
      {path("fifo"), kAnyFile, kReadOk, 0, 0},
      {path("dir"), kAnyFile, kReadNotRegular, 0, EISDIR},
      {path("dir"), kRegularFileOnly, kReadNotRegular, 0, EISDIR},
      {"/dev/zero", kRegularFileOnly, kReadNotRegular, 0, EINVAL},
      {"/dev/zero", kAnyFile, kReadTooLarge, 8, 0},
      {"/dev/null", kAnyFile, kReadOk, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t buffer[9] = {};
    uint32_t size = 99;
    errno = 0;
    EXPECT_EQ(read_whole_file(c.name.c_str(), buffer, 8, &size, c.from), c.result) << c.name;
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error) << c.name;
    }
    EXPECT_EQ(size, c.size) << c.name;
    EXPECT_EQ(buffer[8], 0) << c.name << ": written past the capacity";
  }
  uint8_t buffer[8];
  uint32_t size = 0;
  ASSERT_EQ(read_whole_file(path("fits").c_str(), buffer, 8, &size, kRegularFileOnly), kReadOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "12345678");
}

TEST_F(Files, ReadsAPipeToOneBytePastTheBuffer) {
  for (const std::string& bytes : {std::string("1234567"), std::string("12345678"), std::string("123456789")}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
    const std::string name = "/proc/self/fd/" + std::to_string(fds[0]);
    uint8_t buffer[8];
    uint32_t size = 0;
    // Taken as a help text, a pipe is refused before anything is read.
    EXPECT_EQ(read_whole_file(name.c_str(), buffer, 8, &size, kRegularFileOnly), kReadNotRegular);
    EXPECT_EQ(read_whole_file(name.c_str(), buffer, 8, &size, kAnyFile),
              bytes.size() > 8 ? kReadTooLarge : kReadOk)
        << bytes;
    EXPECT_EQ(size, bytes.size() > 8 ? 8u : bytes.size());
    close(fds[0]);
  }
  // The same reader on a stream the caller opened, which stays open.
  write("a.txt", "abc");
  FileStream* s = open_file(path("a.txt").c_str(), "rb");
  ASSERT_NE(s, nullptr);
  uint8_t buffer[4];
  uint32_t size = 0;
  EXPECT_EQ(read_whole_stream(s, buffer, sizeof buffer, &size, kRegularFileOnly), kReadOk);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(close_file(s), kFileOk);
  EXPECT_EQ(read_whole_stream(nullptr, buffer, sizeof buffer, &size, kAnyFile), kReadFailed);
}

TEST_F(Files, ALinkAtTheTargetLendsNothingToTheNewVersion) {
  // The link is replaced, not written through, and the file it leads to
  // gives neither its mode nor its permission check: the new version is
  // made as a new file is.
  write("target", "x");
  ASSERT_EQ(chmod(path("target").c_str(), 0777), 0);
  ASSERT_EQ(symlink("target", path("x.hnx").c_str()), 0);
  write("ro-target", "y");
  ASSERT_EQ(chmod(path("ro-target").c_str(), 0444), 0);
  ASSERT_EQ(symlink("ro-target", path("ro.hnx").c_str()), 0);
  const mode_t mask = umask(022);
  for (const char* name : {"x.hnx", "ro.hnx"}) {
    FileStream* s = open_file(path(name).c_str(), "wb");
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(write_block("new!", 4, s), 4);
    EXPECT_EQ(close_file(s), kFileOk);
    struct stat st;
    ASSERT_EQ(lstat(path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
  }
  umask(mask);
  EXPECT_EQ(read("target"), "x");
  EXPECT_EQ(read("ro-target"), "y");
  struct stat st;
  ASSERT_EQ(stat(path("target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
}

TEST_F(Files, SameFile) {
  write("a.txt", "text");
  write("b.txt", "text");
  ASSERT_EQ(symlink("a.txt", path("link.hnx").c_str()), 0);
  EXPECT_TRUE(same_file(path("a.txt").c_str(), path("a.txt").c_str()));
  EXPECT_TRUE(same_file(path("link.hnx").c_str(), path("a.txt").c_str()));
  EXPECT_TRUE(same_file(path("a.txt").c_str(), (dir_.path() + "/./a.txt").c_str()));
  EXPECT_FALSE(same_file(path("a.txt").c_str(), path("b.txt").c_str()));
  EXPECT_FALSE(same_file(path("a.txt").c_str(), path("missing").c_str()));
}

// A file that a new version may take the place of without leaving another
// name with the old one: not a link of either kind, nor a directory.
TEST_F(Files, SoleNameOfFile) {
  write("a.txt", "text");
  write("linked.txt", "text");
  ASSERT_EQ(symlink("a.txt", path("symbolic.txt").c_str()), 0);
  ASSERT_EQ(link(path("linked.txt").c_str(), path("hard.txt").c_str()), 0);
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  const struct {
    const char* name;
    bool sole;
  } cases[] = {{"a.txt", true},       {"symbolic.txt", false}, {"linked.txt", false},
               {"hard.txt", false},   {"folder", false},       {"missing", false}};
  for (const auto& c : cases) EXPECT_EQ(is_sole_name_of_file(path(c.name).c_str()), c.sole) << c.name;
}

}  // namespace
