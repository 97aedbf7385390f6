#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/program.h"

struct FileStream {
  bool in_use;
  bool writing;
  bool failed;  // a write went wrong: the new version must not replace the old
  bool regular;  // "rb": the opened file is a regular file of size bytes
  uint32_t size;
  int fd;
  char target[PATH_MAX];
  char temp[PATH_MAX];  // "wb" only; empty once renamed or removed
};

namespace {

constexpr int kMaxStreams = 4;
FileStream g_streams[kMaxStreams];
bool g_hook_registered = false;

// The signals that end a run early: the keyboard's stop keys, a stop from
// outside, the terminal going away, and the reader of standard output going
// away. While a temporary file exists, their handler removes it and then
// lets the signal take its usual course.
constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];
struct sigaction g_previous[kStopSignalCount];
bool g_handler_installed[kStopSignalCount];
volatile sig_atomic_t g_signals_armed = 0;

void remove_temporary_files() {
  for (FileStream& s : g_streams) {
    if (s.in_use && s.writing && s.temp[0] != '\0') unlink(s.temp);
  }
}

void on_stop_signal(int signo) {
  // Only async-signal-safe calls here: unlink, sigaction, raise.
  remove_temporary_files();
  for (int i = 0; i < kStopSignalCount; ++i) {
    if (kStopSignals[i] == signo) sigaction(signo, &g_previous[i], nullptr);
  }
  raise(signo);
}

void arm_stop_signals() {
  if (g_signals_armed) return;
  for (int i = 0; i < kStopSignalCount; ++i) {
    struct sigaction current;
    g_handler_installed[i] = false;
    if (sigaction(kStopSignals[i], nullptr, &current) != 0) continue;
    // A signal the caller chose to ignore (nohup, background jobs) stays
    // ignored: it will not end the run, so there is nothing to clean up.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_handler = on_stop_signal;
    sigemptyset(&ours.sa_mask);
    for (int signo : kStopSignals) sigaddset(&ours.sa_mask, signo);
    if (sigaction(kStopSignals[i], &ours, &g_previous[i]) == 0) g_handler_installed[i] = true;
  }
  g_signals_armed = 1;
}

void disarm_stop_signals() {
  if (!g_signals_armed) return;
  for (FileStream& s : g_streams) {
    if (s.in_use && s.writing) return;  // another new version is still pending
  }
  for (int i = 0; i < kStopSignalCount; ++i) {
    if (g_handler_installed[i]) sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_handler_installed[i] = false;
  }
  g_signals_armed = 0;
}

void release_stream(FileStream* s) {
  s->in_use = false;
  s->writing = false;
  s->failed = false;
  s->regular = false;
  s->size = 0;
  s->fd = -1;
  s->target[0] = '\0';
  s->temp[0] = '\0';
}

// Clean-up at program end: a stream still open is closed, and a new version
// that was never completed is thrown away.
void abandon_open_streams() {
  for (FileStream& s : g_streams) {
    if (!s.in_use) continue;
    if (s.writing && s.temp[0] != '\0') unlink(s.temp);
    close(s.fd);
    release_stream(&s);
  }
  disarm_stop_signals();
}

FileStream* free_stream() {
  if (!g_hook_registered) {
    if (at_program_exit(abandon_open_streams) != 0) return nullptr;
    g_hook_registered = true;
  }
  for (FileStream& s : g_streams) {
    if (!s.in_use) return &s;
  }
  return nullptr;
}

// Builds the temporary name beside target: "<target>.XXXXXX", or, when the
// file name part would grow too long, ".XXXXXX" in the target's directory.
bool make_temp_template(const char* target, char* out) {
  const char* slash = std::strrchr(target, '/');
  size_t dir_length = slash ? static_cast<size_t>(slash - target) + 1 : 0;
  size_t base_length = std::strlen(target) - dir_length;
  const char suffix[] = ".XXXXXX";
  size_t keep = base_length + (sizeof suffix - 1) <= NAME_MAX ? base_length : 0;
  if (dir_length + keep + sizeof suffix > PATH_MAX) return false;
  std::memcpy(out, target, dir_length + keep);
  std::memcpy(out + dir_length + keep, suffix, sizeof suffix);
  return true;
}

// The mode the finished file gets: that of the file it replaces, or what
// creating it anew would give.
mode_t mode_for_new_version(const char* target) {
  struct stat st;
  if (stat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

FileStream* open_for_writing(const char* name) {
  FileStream* s = free_stream();
  if (s == nullptr) return nullptr;
  if (!make_temp_template(name, s->temp)) return nullptr;
  std::memcpy(s->target, name, std::strlen(name) + 1);
  // A write past the file size limit raises SIGXFSZ, whose default action
  // ends the process half-way through, temporary file and all. Ignored, the
  // write fails with EFBIG instead and the caller sees the short count.
  signal(SIGXFSZ, SIG_IGN);
  arm_stop_signals();
  // The slot is marked in use before the file exists, so that a signal
  // arriving right after mkstemp still finds and removes it.
  s->in_use = true;
  s->writing = true;
  s->failed = false;
  s->fd = mkstemp(s->temp);
  if (s->fd < 0) {
    release_stream(s);
    disarm_stop_signals();
    return nullptr;
  }
  fchmod(s->fd, mode_for_new_version(name));
  return s;
}

// The size a stream gives for a file: sizes beyond 32 bits as 0xFFFFFFFF.
uint32_t size_of(const struct stat& st) {
  return st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
}

FileStream* open_for_reading(const char* name) {
  FileStream* s = free_stream();
  if (s == nullptr) return nullptr;
  // Opening a FIFO for reading waits for a writer, and a device may wait
  // too; non-blocking, the open returns at once, and the type and size come
  // from the opened descriptor, so they belong to the file that is read.
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  s->regular = S_ISREG(st.st_mode);
  s->size = s->regular ? size_of(st) : 0;
  s->in_use = true;
  s->writing = false;
  s->failed = false;
  s->fd = fd;
  std::memcpy(s->target, name, std::strlen(name) + 1);
  s->temp[0] = '\0';
  return s;
}

}  // namespace

bool find_file(const char* name, uint32_t* size) {
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = size_of(st);
  return true;
}

bool stream_file_size(FileStream* stream, uint32_t* size) {
  if (stream == nullptr || !stream->in_use || stream->writing || !stream->regular) return false;
  *size = stream->size;
  return true;
}

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

FileStream* open_file(const char* name, const char* mode) {
  if (std::strlen(name) >= PATH_MAX) return nullptr;
  if (std::strcmp(mode, "rb") == 0) return open_for_reading(name);
  if (std::strcmp(mode, "wb") == 0) return open_for_writing(name);
  return nullptr;
}

uint16_t read_block(void* buffer, uint16_t count, FileStream* stream) {
  if (stream == nullptr || !stream->in_use || stream->writing) return 0;
  uint8_t* at = static_cast<uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    ssize_t n = read(stream->fd, at + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return done;
}

uint16_t write_block(const void* buffer, uint16_t count, FileStream* stream) {
  if (stream == nullptr || !stream->in_use || !stream->writing) return 0;
  const uint8_t* at = static_cast<const uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    ssize_t n = write(stream->fd, at + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      stream->failed = true;
      break;
    }
    done = static_cast<uint16_t>(done + n);
  }
  return done;
}

int flush_file(FileStream* stream) {
  if (stream == nullptr || !stream->in_use) return 1;
  return stream->failed ? 1 : 0;
}

int close_file(FileStream* stream) {
  if (stream == nullptr || !stream->in_use) return 1;
  int result = 0;
  if (close(stream->fd) != 0) result = 1;
  if (stream->writing) {
    if (stream->failed) result = 1;
    if (result == 0 && rename(stream->temp, stream->target) != 0) result = 1;
    if (result != 0) unlink(stream->temp);
  }
  release_stream(stream);
  disarm_stop_signals();
  return result;
}

void* allocate_block(uint32_t count) {
  if (count == 0) return nullptr;
  return std::malloc(count);
}

void release_block(void* block) { std::free(block); }
