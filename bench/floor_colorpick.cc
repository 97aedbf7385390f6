// The floor of colorpick's start: enter raw mode on the controlling
// terminal, draw the frame in one write, wait for a key and leave. The
// whole-process benchmark gives it colorpick's own first frame (its bytes
// from entering the alternate screen to the end of the first full frame)
// and what colorpick writes when it leaves, and runs colorpick against it.
//
//   colorpick_floor FRAME LEAVE
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios saved, raw;
  if (tty < 0 || tcgetattr(tty, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  if (tcsetattr(tty, TCSANOW, &raw) != 0) return 1;
  size_t frame = std::strlen(argv[1]), leave = std::strlen(argv[2]);
  bool ok = write(tty, argv[1], frame) == static_cast<ssize_t>(frame);
  char key;
  ok = ok && read(tty, &key, 1) == 1;
  ok = write(tty, argv[2], leave) == static_cast<ssize_t>(leave) && ok;
  tcsetattr(tty, TCSANOW, &saved);
  return ok ? 0 : 1;
}
