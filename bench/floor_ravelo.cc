// The floor of ravelo's job: the least a program that does it must do, and
// nothing more. It reads the help file (open, fstat, one read), writes 7,000
// bytes (the index of 250 topics) into an unnamed file in the same folder,
// gives it a temporary name and renames it over the index, and writes the
// one console line. No checks, no report, no clean-up on a signal: the
// whole-process benchmark runs ravelo against it.
//
//   ravelo_floor Help.txt      (the index is Help.hnx beside it)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kIndexBytes = 7000;
char g_text[65536];

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* help = argv[1];
  char index[4096], temp[4200], dir[4096];
  const char* slash = std::strrchr(help, '/');
  const char* dot = std::strrchr(help, '.');
  size_t stem = dot != nullptr && (slash == nullptr || dot > slash) ? static_cast<size_t>(dot - help) : std::strlen(help);
  if (std::snprintf(index, sizeof index, "%.*s.hnx", static_cast<int>(stem), help) >= static_cast<int>(sizeof index)) return 2;
  if (std::snprintf(temp, sizeof temp, "%s.floor", index) >= static_cast<int>(sizeof temp)) return 2;
  if (slash == nullptr) {
    std::strcpy(dir, ".");
  } else {
    std::snprintf(dir, sizeof dir, "%.*s", static_cast<int>(slash - help + 1), help);
  }

  int in = open(help, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0 || st.st_size < static_cast<off_t>(kIndexBytes) ||
      st.st_size > static_cast<off_t>(sizeof g_text)) {
    return 1;
  }
  if (read(in, g_text, static_cast<size_t>(st.st_size)) != st.st_size) return 1;
  close(in);

  int out = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (out < 0 || write(out, g_text, kIndexBytes) != static_cast<ssize_t>(kIndexBytes)) return 1;
  char proc[32];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
  if (linkat(AT_FDCWD, proc, AT_FDCWD, temp, AT_SYMLINK_FOLLOW) != 0) return 1;
  if (rename(temp, index) != 0) return 1;
  close(out);

  static const char kLine[] = "Ravelo compiling, done.\n";
  if (write(STDOUT_FILENO, kLine, sizeof kLine - 1) != static_cast<ssize_t>(sizeof kLine - 1)) return 1;
  return 0;
}
