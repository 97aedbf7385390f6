/*
 * Checks the file watch on real files in a scratch folder, with times handed in as plain numbers
 * instead of read from a clock. The fixture starts the watch on two names and takes a first look;
 * a test then changes files and asks file_watch_settled at chosen moments around the end of the
 * settling. The watch is state of the whole process, so a new file_watch_start replaces the
 * fixture's names, and TearDown stops whatever is followed. Each TEST_P runs once asking for
 * notifications and once for polling.
 */
#include "platform/file_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/test_support.h"

namespace {

// The watch is given its clock, so that the settling is tested on times
// the test chooses, not on how fast the machine runs.
class FileWatch : public testing::TestWithParam<FileWatchMode> {
 public:
  void SetUp() override {
    dir_.write("Help.txt", "first\n");
    dir_.write("Help.hnx", "index");
    // Both strings end with SetUp, so the tests hold only if the watch does not go on using these
    // pointers.
    const std::string help = dir_.file("Help.txt"), index = dir_.file("Help.hnx");
    const char* names[] = {help.c_str(), index.c_str()};
    ASSERT_TRUE(file_watch_start(names, 2, GetParam()));
#ifdef RAVELO_LINUX_FACILITIES
    EXPECT_EQ(file_watch_notified(), GetParam() == kWatchNotify);
#else
    EXPECT_FALSE(file_watch_notified());
#endif
    // The first look takes the stamps as they are.
    EXPECT_FALSE(file_watch_settled(now_));
  }
  void TearDown() override { file_watch_stop(); }

  // Whether the watch reports a change once the files have been still for
  // the settling time after `action`, and only then.
  bool reports(const std::function<void()>& action) {
    // The step is longer than kWatchPollMs, so a poll is due at the first look. With now_ at 2000,
    // the look at 2000 notices the change, 2049 is too early and 2050 must report it.
    now_ += 1000;
    action();
    if (file_watch_settled(now_)) return false;  // never before the settling
    if (file_watch_settled(now_ + kWatchSettleMs - 1)) return false;
    const bool settled = file_watch_settled(now_ + kWatchSettleMs);
    now_ += kWatchSettleMs;
    // Reported once.
    if (settled && file_watch_settled(now_ + 1000)) return false;
    now_ += 1000;
    return settled;
  }

  // Public like the fields below, because the save lambdas reach them through a FileWatch pointer,
  // which a derived test class may not do with protected members.
  std::string path(const char* name) const { return dir_.file(name); }
  ScratchDir dir_{"file_watch_test"};
  int64_t now_ = 1000;
};

TEST_P(FileWatch, EveryWayOfSavingIsReportedOnceWhenStill) {
  struct Case {
    const char* what;
    std::function<void(FileWatch*)> save;
  };
  // The order matters: each case starts from the files the one before left, so "made again" needs
  // "removed", and the read at the end expects the text of the last case that wrote Help.txt.
  const Case cases[] = {
      {"written in place", [](FileWatch* t) { t->dir_.write("Help.txt", "second, in place\n"); }},
      {"a new file renamed over it",
       [](FileWatch* t) {
         t->dir_.write("Help.txt.new", "third, renamed over it\n");
         ASSERT_EQ(std::rename(t->path("Help.txt.new").c_str(), t->path("Help.txt").c_str()), 0);
       }},
      {"removed", [](FileWatch* t) { ASSERT_EQ(unlink(t->path("Help.txt").c_str()), 0); }},
      {"made again", [](FileWatch* t) { t->dir_.write("Help.txt", "fourth, made again\n"); }},
      {"removed and made again at once",
       [](FileWatch* t) {
         // No look falls between the two steps, so polling never sees the name missing; the size,
         // 19 bytes before and 6 after, tells the files apart even if the inode number is used
         // again.
         ASSERT_EQ(unlink(t->path("Help.txt").c_str()), 0);
         t->dir_.write("Help.txt", "fifth\n");
       }},
      {"the second name renamed over",
       [](FileWatch* t) {
         t->dir_.write("new.hnx", "a new index");
         ASSERT_EQ(std::rename(t->path("new.hnx").c_str(), t->path("Help.hnx").c_str()), 0);
       }},
      {"its mode and time changed", [](FileWatch* t) {
         // A stamp holds no mode, so when polling it is the new modification time that shows; the
         // access time is left alone by UTIME_OMIT.
         ASSERT_EQ(chmod(t->path("Help.txt").c_str(), 0600), 0);
         const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, t->path("Help.txt").c_str(), times, 0), 0);
       }}};
  for (const Case& c : cases) EXPECT_TRUE(reports([&] { c.save(this); })) << c.what;

  // Other files of the folder, and a file only read, are no change.
  EXPECT_FALSE(reports([&] {
    dir_.write("Other.txt", "another file");
    ASSERT_EQ(std::rename(path("Other.txt").c_str(), path("Third.txt").c_str()), 0);
    EXPECT_EQ(dir_.read("Help.txt"), "fifth\n");
  }));
}

TEST_P(FileWatch, ASaveInTwoWritesIsOneChangeAfterTheSecond) {
  now_ += 1000;
  // With now_ at 2000 the first look sets the end of the settling to 2050. Notifications show the
  // second write at 2040 and move the end to 2090, so 2089 is still too early; polling may find it
  // only at 2050, which moves the end to 2100. The look at 2150 is late enough for both.
  const int fd = open(path("Help.txt").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "half", 4), 4);
  EXPECT_FALSE(file_watch_settled(now_));
  ASSERT_EQ(write(fd, " and the rest\n", 14), 14);
  close(fd);
  // Seen at the end of the settling at the latest: the settling starts again.
  EXPECT_FALSE(file_watch_settled(now_ + kWatchSettleMs - 10));
  EXPECT_FALSE(file_watch_settled(now_ + kWatchSettleMs));
  EXPECT_FALSE(file_watch_settled(now_ + kWatchSettleMs + kWatchSettleMs - 11));
  EXPECT_TRUE(file_watch_settled(now_ + 3 * kWatchSettleMs));
  EXPECT_FALSE(file_watch_settled(now_ + 4 * kWatchSettleMs));
}

TEST_P(FileWatch, AReaderThatSawAChangeGetsItReportedAgain) {
  now_ += 1000;
  // No file is touched here: the call alone must start a settling, which ends at now_ + 50.
  file_watch_still_changing(now_);
  EXPECT_FALSE(file_watch_settled(now_ + kWatchSettleMs - 1));
  EXPECT_TRUE(file_watch_settled(now_ + kWatchSettleMs));
}

TEST_P(FileWatch, WaitsWithoutLimitOnNotificationsElseUntilTheNextPoll) {
  now_ += 1000;
  const int32_t idle = file_watch_timeout_ms(now_);
  if (file_watch_notified()) {
    EXPECT_EQ(idle, -1);
    EXPECT_GE(file_watch_descriptor(), 0);
  } else {
    EXPECT_EQ(file_watch_descriptor(), -1);
    EXPECT_GE(idle, 0);
    EXPECT_LE(idle, kWatchPollMs);
  }
  file_watch_still_changing(now_);
  // A pending settling sets the limit in both modes: 50 - 10 leaves 40 ms. Once the end has passed
  // the answer must be 0, since a negative one such as -1 would mean a wait without limit.
  EXPECT_EQ(file_watch_timeout_ms(now_ + 10), kWatchSettleMs - 10);
  EXPECT_EQ(file_watch_timeout_ms(now_ + 60), 0);
}

TEST_P(FileWatch, TheFolderRemovedIsFollowedByPolling) {
  ScratchDir other("file_watch_folder");
  ASSERT_EQ(mkdir(other.file("sub").c_str(), 0755), 0);
  const std::string name = other.file("sub/Help.txt");
  other.write("sub/Help.txt", "text");
  const char* names[] = {name.c_str()};
  ASSERT_TRUE(file_watch_start(names, 1, GetParam()));
  EXPECT_FALSE(file_watch_settled(now_ += 1000));
  ASSERT_EQ(unlink(name.c_str()), 0);
  ASSERT_EQ(rmdir(other.file("sub").c_str()), 0);
  // The long step makes a poll due and lets the loss be noticed, and the short one ends the
  // settling. By then a watch that began with notifications must have gone over to polling, as the
  // folder it was told about is gone.
  EXPECT_FALSE(file_watch_settled(now_ += 1000));
  EXPECT_TRUE(file_watch_settled(now_ += kWatchSettleMs));
  EXPECT_FALSE(file_watch_notified());
  // Made again: the polling sees it.
  ASSERT_EQ(mkdir(other.file("sub").c_str(), 0755), 0);
  other.write("sub/Help.txt", "again");
  EXPECT_FALSE(file_watch_settled(now_ += 1000));
  EXPECT_TRUE(file_watch_settled(now_ += kWatchSettleMs));
}

TEST_P(FileWatch, ASymbolicLinkIsPolledAndFollowedToItsFile) {
  ASSERT_EQ(symlink(path("Help.txt").c_str(), path("Link.txt").c_str()), 0);
  const std::string link = path("Link.txt");
  const char* names[] = {link.c_str()};
  ASSERT_TRUE(file_watch_start(names, 1, GetParam()));
  // Holds even when notifications were asked for: a write to Help.txt is no event on the name
  // Link.txt, while a stamp follows the link and shows it.
  EXPECT_FALSE(file_watch_notified());
  EXPECT_FALSE(file_watch_settled(now_));
  EXPECT_TRUE(reports([&] { dir_.write("Help.txt", "through the link\n"); }));
}

TEST(FileWatchNames, TooManyOrTooLongNamesAreRefused) {
  // Exactly kWatchNameMax characters, the shortest length that is refused.
  const std::string long_name(kWatchNameMax, 'a');
  const char* three[] = {"a", "b", "c"};
  const char* too_long[] = {long_name.c_str()};
  EXPECT_FALSE(file_watch_start(three, 3, kWatchPoll));
  EXPECT_FALSE(file_watch_start(too_long, 1, kWatchPoll));
  // Polling would give a limit from 0 to kWatchPollMs, so -1 shows that the refused calls left
  // nothing to poll.
  EXPECT_EQ(file_watch_timeout_ms(0), -1);  // nothing followed
}

TEST(FileStamps, TellIdentitySizeAndTime) {
  ScratchDir dir("file_stamp_test");
  dir.write("a", "12345");
  FileStamp a, again, missing;
  file_stamp(dir.file("a").c_str(), &a);
  file_stamp(dir.file("a").c_str(), &again);
  file_stamp(dir.file("none").c_str(), &missing);
  EXPECT_TRUE(a.exists);
  EXPECT_EQ(a.size, 5u);
  EXPECT_TRUE(same_stamp(a, again));
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(same_stamp(a, missing));
  // The same size and time on another file is another stamp.
  dir.write("b", "12345");
  // Equal sizes and equal times leave only the identity to differ, and two files that exist
  // together on one device cannot share an inode number.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.file("a").c_str(), times, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, dir.file("b").c_str(), times, 0), 0);
  FileStamp b;
  file_stamp(dir.file("a").c_str(), &a);
  file_stamp(dir.file("b").c_str(), &b);
  EXPECT_EQ(a.modified_ns, b.modified_ns);
  EXPECT_FALSE(same_stamp(a, b));
}

INSTANTIATE_TEST_SUITE_P(Modes, FileWatch, testing::Values(kWatchNotify, kWatchPoll),
                         [](const testing::TestParamInfo<FileWatchMode>& info) {
                           return std::string(info.param == kWatchNotify ? "Notified" : "Polled");
                         });

}  // namespace
