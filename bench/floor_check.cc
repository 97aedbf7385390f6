// The floor of ravelo-check's job: read the help file (open, fstat, one
// read) and write nothing. The whole-process benchmark runs ravelo-check
// against it.
//
//   ravelo_check_floor Help.txt
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char g_text[65536];

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0 || st.st_size > static_cast<off_t>(sizeof g_text)) return 1;
  if (read(in, g_text, static_cast<size_t>(st.st_size)) != st.st_size) return 1;
  close(in);
  return 0;
}
