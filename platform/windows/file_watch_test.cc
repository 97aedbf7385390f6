// The watch on Windows, run under Wine in CI: it polls, and every way of
// saving a file changes the stamp it polls. The clock is the test's, as in
// the POSIX tests.
#include "platform/file_watch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(WindowsFileWatch, EveryWayOfSavingIsPolledAndReportedOnceWhenStill) {
  ScratchDir dir("windows_file_watch_test");
  dir.write("Help.txt", "first\n");
  const std::string help = dir.file("Help.txt");
  const char* names[] = {help.c_str()};
  ASSERT_TRUE(file_watch_start(names, 1, kWatchNotify));
  // Notifications were asked for, but notify_open gives -1 on Windows, so the watch has to fall
  // back to polling, with no descriptor to wait on.
  EXPECT_FALSE(file_watch_notified());
  EXPECT_EQ(file_watch_descriptor(), -1);
  int64_t now = 1000;
  EXPECT_FALSE(file_watch_settled(now));
  EXPECT_LE(file_watch_timeout_ms(now), kWatchPollMs);
  struct Case {
    const char* what;
    std::function<void()> save;
    bool reported;
  } cases[] = {
      {"written in place", [&] { dir.write("Help.txt", "second, in place\n"); }, true},
      {"a new file moved over it",
       [&] {
         dir.write("Help.new", "third, moved over it\n");
         ASSERT_TRUE(MoveFileExA(dir.file("Help.new").c_str(), help.c_str(), MOVEFILE_REPLACE_EXISTING));
       },
       true},
      {"removed", [&] { ASSERT_TRUE(DeleteFileA(help.c_str())); }, true},
      {"made again", [&] { dir.write("Help.txt", "fourth\n"); }, true},
      {"another file of the folder", [&] { dir.write("Other.txt", "other"); }, false},
  };
  // The cases build on each other: the removal needs the file the move left, and the one made
  // again needs it gone. The first saves at 2000, must stay silent then, report at 2000 +
  // kWatchSettleMs and be silent again at 3000; the next saves at 4000.
  for (const Case& c : cases) {
    now += 1000;
    c.save();
    EXPECT_FALSE(file_watch_settled(now)) << c.what;
    EXPECT_EQ(file_watch_settled(now + kWatchSettleMs), c.reported) << c.what;
    EXPECT_FALSE(file_watch_settled(now + 1000)) << c.what;
    now += 1000;
  }
  file_watch_stop();
}

TEST(WindowsFileWatch, StampsTellFilesApart) {
  ScratchDir dir("windows_file_stamp_test");
  dir.write("a", "12345");
  dir.write("b", "12345");
  FileStamp a, b, again, missing;
  file_stamp(dir.file("a").c_str(), &a);
  file_stamp(dir.file("b").c_str(), &b);
  file_stamp(dir.file("a").c_str(), &again);
  file_stamp(dir.file("none").c_str(), &missing);
  EXPECT_TRUE(a.exists);
  EXPECT_EQ(a.size, 5u);
  EXPECT_TRUE(same_stamp(a, again));
  // Both files hold 5 bytes, so the size cannot tell them apart; the file index or the write time
  // has to.
  EXPECT_FALSE(same_stamp(a, b));
  // file_stamp resets the stamp before it opens the name, so a failed open leaves exists false
  // whatever was there before.
  EXPECT_FALSE(missing.exists);
}

}  // namespace
