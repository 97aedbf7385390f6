#include "platform/files.h"
#include "platform/files_os.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/io_helpers.h"
#include "platform/signals.h"

namespace {

bool g_signal_hook_registered = false;
bool g_file_size_signal_ignored = false;

// A signal that ends the run takes the temporary files with it, so the
// previous version of each target stays as it was. An unnamed new version
// needs nothing: it goes when the process does. Async-signal-safe.
void remove_temporary_files() {
  for (int i = 0; i < kMaxStreams; ++i) {
    const FileStream& s = *stream_slot(i);
    if (s.in_use && s.writing && s.temp[0] != '\0') unlinkat(s.dir_fd, s.temp, 0);
  }
}

// A fresh temporary name beside the target: "<name>.XXXXXX", or ".XXXXXX"
// when that would be too long for a name, with six random characters.
void make_temp_name(const char* name, char* out) {
  size_t length = std::strlen(name);
  const size_t kSuffix = 7;
  if (length + kSuffix > NAME_MAX) length = 0;
  std::memcpy(out, name, length);
  // The name needs to be new, not secret: a name that exists already is
  // never followed, and is tried again. Where the stack lies (a new place
  // each run) and a count of the names made tell names apart, each try a
  // new one, without a system call.
  static uint64_t g_names_made = 0;
  const int here = 0;
  uint64_t mix = reinterpret_cast<uintptr_t>(&here) * 0x9E3779B97F4A7C15u ^ ++g_names_made * 0xBF58476D1CE4E5B9u;
  mix ^= mix >> 31;
  mix *= 0x94D049BB133111EBu;
  mix ^= mix >> 29;
  uint8_t bytes[6];
  for (uint8_t& b : bytes) {
    b = static_cast<uint8_t>(mix);
    mix = mix >> 8 | mix << 56;
  }
  out[length] = '.';
  for (size_t i = 0; i < sizeof bytes; ++i) {
    out[length + 1 + i] = kTempNameChars[bytes[i] % (sizeof kTempNameChars - 1)];
  }
  out[length + kSuffix] = '\0';
}

// What stands at the target's name now, the name itself and not what a
// link there leads to: the new version replaces the link, so the file it
// leads to must lend it neither its mode nor its permission check.
enum TargetKind : uint8_t { kTargetMissing, kTargetRegular, kTargetOther };

TargetKind target_kind(const char* target, struct stat* st) {
  if (lstat(target, st) != 0) return kTargetMissing;
  return S_ISREG(st->st_mode) ? kTargetRegular : kTargetOther;
}

// The mode the finished file gets: the permission bits of the regular file
// it replaces (never its set-user-ID, set-group-ID or sticky bit), or what
// creating it anew would give, also in place of a link.
mode_t mode_for_new_version(TargetKind kind, const struct stat& st) {
  if (kind == kTargetRegular) return st.st_mode & 0777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The new version without a name, on Linux: O_TMPFILE, named once complete
// through the descriptor's entry in /proc.
#ifdef RAVELO_LINUX_FACILITIES

// The unnamed file can be given a name later through its entry in /proc.
void proc_fd_path(int fd, char* out, size_t size) { std::snprintf(out, size, "/proc/self/fd/%d", fd); }

// Its entry leads to the file just opened: a regular file with no name
// and nothing in it yet (where /proc is missing, there is no entry). Gives
// the permission bits the file got in *mode.
bool can_be_named_later(int fd, mode_t* mode) {
  char path[32];
  proc_fd_path(fd, path, sizeof path);
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 0 || st.st_size != 0) return false;
  *mode = st.st_mode & 07777;
  return true;
}

// An unnamed file in the target's directory, where the file system has
// them and it can be given a name once complete; -1 otherwise. A crash or
// SIGKILL then leaves nothing behind. It is created with mode (which the
// umask or the directory's default ACL may narrow); *got gives what it has.
int open_unnamed(int dir_fd, mode_t mode, mode_t* got) {
  int fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0 && !can_be_named_later(fd, got)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// Gives the complete unnamed file a fresh temporary name. Called with the
// signals blocked, so that the name is recorded before a signal could need
// it.
bool name_unnamed(FileStream* s) {
  char path[32];
  proc_fd_path(s->fd, path, sizeof path);
  for (int tries = 0; tries < kNameTries; ++tries) {
    make_temp_name(s->name, s->temp);
    if (linkat(AT_FDCWD, path, s->dir_fd, s->temp, AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc, a process allowed to may name the file directly.
    if (errno == ENOENT && linkat(s->fd, "", s->dir_fd, s->temp, AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) break;
  }
  s->temp[0] = '\0';
  return false;
}

#else

// Other systems have no unnamed file that can be given a name later: every
// new version is a named temporary file (open_named).
int open_unnamed(int, mode_t, mode_t*) { return -1; }
bool name_unnamed(FileStream*) { return false; }

#endif

// A new file under a fresh temporary name, recorded in s->temp before the
// signals are let through again. Only a named temporary file needs the
// signal hook: an unnamed one goes with the process, and close_file names
// it and renames it with the signals blocked.
int open_named(FileStream* s) {
  if (!g_signal_hook_registered) {
    if (signals_add_hook(remove_temporary_files, kSignalEnding) != kSignalsOk) return -1;
    g_signal_hook_registered = true;
  }
  signals_block();
  int fd = -1;
  for (int tries = 0; tries < kNameTries && fd < 0; ++tries) {
    make_temp_name(s->name, s->temp);
    fd = openat(s->dir_fd, s->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) s->temp[0] = '\0';
  s->fd = fd;
  signals_unblock();
  return fd;
}

// The target's directory is opened only to name files in it: on Linux with
// O_PATH, which needs no permission to read it; elsewhere with O_SEARCH
// where the system has it, else for reading.
#if defined(RAVELO_LINUX_FACILITIES)
constexpr int kDirectoryOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kDirectoryOpen = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Splits target into its directory, opened as s->dir_fd, and its last
// component, s->name.
bool open_target_directory(const char* target, FileStream* s) {
  const char* slash = std::strrchr(target, '/');
  const char* name = slash != nullptr ? slash + 1 : target;
  size_t name_length = std::strlen(name);
  if (name_length == 0 || name_length > NAME_MAX) return false;
  char dir[PATH_MAX];
  if (slash == nullptr) {
    std::memcpy(dir, ".", 2);
  } else {
    size_t dir_length = static_cast<size_t>(slash - target) + 1;  // "/" included: "/x" is in "/"
    std::memcpy(dir, target, dir_length);
    dir[dir_length] = '\0';
  }
  s->dir_fd = open(dir, kDirectoryOpen);
  if (s->dir_fd < 0) return false;
  std::memcpy(s->name, name, name_length + 1);
  return true;
}

// The size a stream gives for a file: sizes beyond 32 bits as 0xFFFFFFFF.
uint32_t size_of(const struct stat& st) {
  return st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(st.st_size);
}

// Names are taken relative to the target's directory, so any name shorter
// than PATH_MAX works; a longer one fails with ENAMETOOLONG.
bool name_fits(const char* name) {
  if (std::strlen(name) < PATH_MAX) return true;
  errno = ENAMETOOLONG;
  return false;
}

}  // namespace

void release_stream_os(FileStream* s) {
  s->unnamed = false;
  s->fd = -1;
  s->dir_fd = -1;
  s->name[0] = '\0';
  s->temp[0] = '\0';
}

void abandon_stream(FileStream* s) {
  if (s->writing && s->temp[0] != '\0') unlinkat(s->dir_fd, s->temp, 0);
  close(s->fd);
  if (s->writing) close(s->dir_fd);
}

FileStream* open_stream_for_writing(const char* name) {
  if (!name_fits(name)) return nullptr;
  // "wb" fails on an existing file that the user may not write: a
  // read-only index is kept, not replaced through the directory's
  // permission. A link there is no such file, whatever it leads to.
  struct stat st;
  const TargetKind kind = target_kind(name, &st);
  if (kind == kTargetRegular && access(name, W_OK) != 0) return nullptr;
  FileStream* s = free_stream(true);
  if (s == nullptr) return nullptr;
  if (!g_file_size_signal_ignored) {
    // A write past the file size limit raises SIGXFSZ, whose default action
    // ends the process half-way through. Ignored from now on, such a write
    // fails with EFBIG instead and the caller sees the short count.
    signals_ignore(SIGXFSZ);
    g_file_size_signal_ignored = true;
  }
  release_stream(s);
  if (!open_target_directory(name, s)) return nullptr;
  s->writing = true;
  // An unnamed file replacing a regular one is created with its mode
  // straight away, which the file keeps unless the umask narrows it; no
  // one can open a file without a name meanwhile. Anything else starts
  // private and gets its mode below.
  mode_t got = 0;
  const mode_t start_mode = kind == kTargetRegular ? (st.st_mode & 0777) : 0600;
  s->fd = open_unnamed(s->dir_fd, start_mode, &got);
  s->unnamed = s->fd >= 0;
  // The slot is in use before a named file exists, so that a signal arriving
  // right after its creation finds and removes it.
  s->in_use = true;
  if (!s->unnamed && open_named(s) < 0) {
    close(s->dir_fd);
    release_stream(s);
    return nullptr;
  }
  if (!(s->unnamed && kind == kTargetRegular && got == start_mode)) fchmod(s->fd, mode_for_new_version(kind, st));
  return s;
}

FileStream* open_stream_for_reading(const char* name) {
  if (!name_fits(name)) return nullptr;
  FileStream* s = free_stream(false);
  if (s == nullptr) return nullptr;
  // Opening a FIFO for reading waits for a writer, and a device may wait
  // too; non-blocking, the open returns at once, and the type and size come
  // from the opened descriptor, so they belong to the file that is read.
  // Reads of a regular file ignore O_NONBLOCK; any other file is read
  // blocking, as it is meant to be.
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    int flags = fcntl(fd, F_GETFL);
    ok = flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }
  if (!ok) {
    close(fd);
    return nullptr;
  }
  s->regular = S_ISREG(st.st_mode);
  s->directory = S_ISDIR(st.st_mode);
  s->size = s->regular ? size_of(st) : 0;
  s->device = st.st_dev;
  s->inode = st.st_ino;
  s->in_use = true;
  s->writing = false;
  s->failed = false;
  s->fd = fd;
  s->temp[0] = '\0';
  return s;
}

bool find_file(const char* name, uint32_t* size) {
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = size_of(st);
  return true;
}

bool is_sole_name_of_file(const char* name) {
  struct stat st;
  return lstat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool stream_names_file(FileStream* stream, const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && st.st_dev == stream->device && st.st_ino == stream->inode;
}

uint16_t stream_read_block(void* buffer, uint16_t count, FileStream* stream) {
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

uint16_t stream_write_block(const void* buffer, uint16_t count, FileStream* stream) {
  size_t done = 0;
  if (!write_all(stream->fd, buffer, count, &done)) stream->failed = true;
  return static_cast<uint16_t>(done);
}

bool stream_read_up_to(FileStream* stream, uint8_t* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  const int fd = stream->fd;
  while (*done < count) {
    ssize_t n = read(fd, buffer + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *done += static_cast<uint32_t>(n);
  }
  return true;
}


FileResult stream_close(FileStream* stream) {
  if (!stream->writing) {
    FileResult result = close(stream->fd) != 0 ? kFileFailed : kFileOk;
    release_stream(stream);
    return result;
  }
  // From naming the new version to its replacing the target, a signal waits:
  // the temporary name is either taken away again or renamed.
  signals_block();
  bool ok = !stream->failed;
  if (ok && stream->unnamed) ok = name_unnamed(stream);
  if (close(stream->fd) != 0) ok = false;
  if (ok && renameat(stream->dir_fd, stream->temp, stream->dir_fd, stream->name) != 0) ok = false;
  if (!ok && stream->temp[0] != '\0') unlinkat(stream->dir_fd, stream->temp, 0);
  stream->temp[0] = '\0';
  close(stream->dir_fd);
  release_stream(stream);
  signals_unblock();
  return ok ? kFileOk : kFileFailed;
}
