// The printer's file destination on POSIX: a file or a device opened for
// writing without waiting.
#include "platform/printer_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/io_helpers.h"
#include "platform/signals.h"

struct PrinterFile {
  int fd;
  bool regular;  // a regular file, emptied when the first line goes out
  bool started;  // the first bytes went out
  dev_t device;  // the opened file, as fstat gave it
  ino_t inode;
  // The path, when this run created the file; a file created and never
  // written is removed again at close, so a run that prints nothing leaves
  // no empty report behind. Empty when the file was there before.
  char created_path[PATH_MAX];
};

namespace {

// Removes the file this run created and never wrote, when its path still
// leads to that very file (and not to one put there since).
void remove_if_same(const PrinterFile* file) {
  struct stat st;
  if (lstat(file->created_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
      st.st_dev == file->device && st.st_ino == file->inode) {
    unlink(file->created_path);
  }
}

}  // namespace

const char* printer_file_variable() { return std::getenv("RAVELO_PRINTER"); }

// Opens the file or device at path for writing. Nothing is emptied yet,
// and the open never waits: a FIFO that nobody reads gives ENXIO, a
// printer that cannot be opened. The type comes from the opened
// descriptor, so the file checked is the file written.
PrinterFile* printer_file_open(const char* path) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  // Created here (O_EXCL tells), or there before: only a file of our own
  // may be removed again.
  bool created = true;
  int fd = ::open(path, kFlags | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(path, kFlags);
    // A link that leads nowhere: its target is created, as before.
    if (fd < 0 && errno == ENOENT) fd = ::open(path, kFlags | O_CREAT, 0666);
  }
  if (fd < 0) return nullptr;
  struct stat st;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  // A report file that reaches the file size limit must fail its write,
  // not end the program by SIGXFSZ in the middle of a page.
  signals_ignore(SIGXFSZ);
  PrinterFile* file = static_cast<PrinterFile*>(std::calloc(1, sizeof(PrinterFile)));
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  file->fd = fd;
  file->regular = S_ISREG(st.st_mode);
  file->device = st.st_dev;
  file->inode = st.st_ino;
  file->created_path[0] = '\0';
  if (created && std::strlen(path) < sizeof file->created_path) {
    std::memcpy(file->created_path, path, std::strlen(path) + 1);
  }
  return file;
}

// A regular file keeps what it held until the report's first line goes
// out: a run that ends earlier, or never prints, leaves it as it was.
bool printer_file_send(PrinterFile* file, const char* bytes, size_t count) {
  if (!file->started) {
    file->started = true;
    if (file->regular && ftruncate(file->fd, 0) != 0) return false;
  }
  return write_all(file->fd, bytes, count);
}

bool printer_file_close(PrinterFile* file) {
  const bool ok = ::close(file->fd) == 0;
  if (!file->started && file->created_path[0] != '\0') remove_if_same(file);
  std::free(file);
  return ok;
}

bool printer_file_is(const PrinterFile* file, const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && st.st_dev == file->device && st.st_ino == file->inode;
}

bool printer_file_is_standard_output(const PrinterFile* file) {
  if (!file->regular) return false;
  struct stat st;
  return fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file->device &&
         st.st_ino == file->inode;
}
