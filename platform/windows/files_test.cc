// The Windows file layer, run under Wine in CI: what the POSIX tests show
// with descriptors, shown here with the Windows calls.
#include "platform/files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/program.h"
#include "tests/support/test_support.h"

namespace {

class WindowsFiles : public testing::Test {
 protected:
  std::string path(const char* name) const { return dir_.file(name); }
  std::vector<std::string> entries() const { return dir_.entries(); }
  ScratchDir dir_{"windows_files_test"};
};

std::wstring wide(const std::string& utf8) {
  wchar_t out[1024];
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out, 1024);
  return out;
}

TEST_F(WindowsFiles, NewVersionReplacesTheTargetOnlyWhenClosed) {
  dir_.write("index.hnx", "old");
  FileStream* s = open_file(path("index.hnx").c_str(), "wb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(write_block("new bytes\n\x1a", 11, s), 11);
  // Until the close the target is the old one; the new version is beside
  // it under a name of its own.
  EXPECT_EQ(dir_.read("index.hnx"), "old");
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(close_file(s), kFileOk);
  EXPECT_EQ(dir_.read("index.hnx"), "new bytes\n\x1a");  // binary: no CR added, 0x1A kept
  EXPECT_EQ(entries(), (std::vector<std::string>{"index.hnx"}));
}

TEST_F(WindowsFiles, NewVersionNeverClosedLeavesNothing) {
  // The new version is marked for deletion from its creation: the handle's
  // close (at the program's end, or when the process is killed) takes it
  // away. Closed here by hand, as the system closes it.
  dir_.write("index.hnx", "old");
  FileStream* s = open_file(path("index.hnx").c_str(), "wb");
  ASSERT_NE(s, nullptr);
  write_block("partial", 7, s);
  std::string temp;
  for (const std::string& name : entries()) {
    if (name != "index.hnx") temp = name;
  }
  ASSERT_FALSE(temp.empty());
  // Nobody else can open the new version while it is pending.
  HANDLE other = CreateFileW(wide(path(temp.c_str())).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  run_exit_hooks();  // the clean-up exit_program runs
  EXPECT_EQ(dir_.read("index.hnx"), "old");
  EXPECT_EQ(entries(), (std::vector<std::string>{"index.hnx"}));
}

TEST_F(WindowsFiles, ReadOnlyTargetIsKept) {
  dir_.write("index.hnx", "old");
  const std::wstring name = wide(path("index.hnx"));
  ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(open_file(path("index.hnx").c_str(), "wb"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(entries(), (std::vector<std::string>{"index.hnx"}));
  SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(dir_.read("index.hnx"), "old");
}

TEST_F(WindowsFiles, HiddenTargetStaysHidden) {
  // The new version takes the old one's hidden attribute, and only that one
  // which it had.
  for (const bool hidden : {true, false}) {
    dir_.write("index.hnx", "old");
    const std::wstring name = wide(path("index.hnx"));
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL));
    FileStream* s = open_file(path("index.hnx").c_str(), "wb");
    ASSERT_NE(s, nullptr);
    write_block("new", 3, s);
    ASSERT_EQ(close_file(s), kFileOk);
    EXPECT_EQ(dir_.read("index.hnx"), "new");
    EXPECT_EQ((GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, hidden);
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(WindowsFiles, SameFileByVolumeAndIndex) {
  dir_.write("help.txt", "text");
  dir_.write("other.txt", "text");
  ASSERT_TRUE(CreateHardLinkW(wide(path("link.hnx")).c_str(), wide(path("help.txt")).c_str(), nullptr));
  EXPECT_TRUE(same_file(path("help.txt").c_str(), path("link.hnx").c_str()));
  EXPECT_TRUE(same_file(path("help.txt").c_str(), (dir_.path() + "\\.\\help.txt").c_str()));
  EXPECT_FALSE(same_file(path("help.txt").c_str(), path("other.txt").c_str()));
  EXPECT_FALSE(same_file(path("help.txt").c_str(), path("missing").c_str()));
  // Devices have no identity: two of them are not one file.
  EXPECT_FALSE(same_file("NUL", "NUL"));
}

TEST_F(WindowsFiles, WholeFileReadsAndRefusals) {
  const std::string bytes("a\r\nb\x1a" "c\n", 7);
  dir_.write("help.txt", bytes);
  uint8_t buffer[16];
  uint32_t size = 0;
  EXPECT_EQ(read_whole_file(path("help.txt").c_str(), buffer, sizeof buffer, &size, kRegularFileOnly), kReadOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), bytes);
  EXPECT_EQ(read_whole_file(path("help.txt").c_str(), buffer, 3, &size, kRegularFileOnly), kReadTooLarge);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(read_whole_file(path("missing").c_str(), buffer, sizeof buffer, &size, kAnyFile), kReadNotOpened);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(read_whole_file(dir_.path().c_str(), buffer, sizeof buffer, &size, kAnyFile), kReadNotRegular);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(read_whole_file("NUL", buffer, sizeof buffer, &size, kRegularFileOnly), kReadNotRegular);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(read_whole_file("NUL", buffer, sizeof buffer, &size, kAnyFile), kReadOk);
  EXPECT_EQ(size, 0u);
  uint32_t found = 0;
  EXPECT_TRUE(find_file(path("help.txt").c_str(), &found));
  EXPECT_EQ(found, 7u);
  EXPECT_FALSE(find_file("NUL", &found));
  EXPECT_FALSE(find_file(dir_.path().c_str(), &found));
}

TEST_F(WindowsFiles, DeviceNamesAreNoRegularFiles) {
  // Every device name, in any folder, case and with any extension, is the
  // device: refused as no regular file, whether or not it opens (CON without
  // a console, LPT1 without the port).
  uint8_t buffer[16];
  uint32_t size = 0;
  for (const char* name : {"CON", "con.txt", "CON .txt", "CONIN$", "conout$", "PRN", "aux.hnx", "NUL", "COM1",
                           "com9.a.b", "LPT1", "Lpt9.txt"}) {
    EXPECT_EQ(read_whole_file(path(name).c_str(), buffer, sizeof buffer, &size, kRegularFileOnly), kReadNotRegular)
        << name;
    EXPECT_EQ(errno, EINVAL) << name;
  }
  // Names that only look like one are files, missing here.
  for (const char* name : {"COM0", "LPT10", "CONX.txt", "NULL", "xCON", "console.txt"}) {
    EXPECT_EQ(read_whole_file(path(name).c_str(), buffer, sizeof buffer, &size, kRegularFileOnly), kReadNotOpened)
        << name;
    EXPECT_EQ(errno, ENOENT) << name;
  }
}

TEST_F(WindowsFiles, NamesOutsideAsciiAreTheSystemsNames) {
  // UTF-8 in, the W calls out: the file has the name the user gave.
  const std::string name = path("\xc3\x9c" "ber.hnx");  // "Über.hnx"
  FileStream* s = open_file(name.c_str(), "wb");
  ASSERT_NE(s, nullptr);
  write_block("x", 1, s);
  ASSERT_EQ(close_file(s), kFileOk);
  EXPECT_NE(GetFileAttributesW(wide(name).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(open_file("\xff\xfe.hnx", "wb"), nullptr);  // not UTF-8
}

}  // namespace
