#include "index/index_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads up to capacity bytes of a file; false with errno set when it
// cannot be read. *more tells whether bytes were left over.
bool read_whole(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t* size, bool* more) {
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  const bool stated = fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    int saved = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = saved;
    return false;
  }
  uint32_t done = 0;
  bool ended = false;
  while (done < capacity) {
    ssize_t n = read(fd, buffer + done, capacity - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      close(fd);
      errno = saved;
      return false;
    }
    if (n == 0) {
      ended = true;
      break;
    }
    done += static_cast<uint32_t>(n);
  }
  *more = false;
  if (!ended) {
    uint8_t probe;
    ssize_t n;
    while ((n = read(fd, &probe, 1)) < 0 && errno == EINTR) {
    }
    *more = n > 0;
  }
  close(fd);
  *size = done;
  return true;
}

}  // namespace

IndexReadResult read_index_file(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t* size) {
  bool more = false;
  *size = 0;
  if (!read_whole(name, buffer, capacity, size, &more)) {
    return errno == ENOENT ? kIndexMissing : kIndexUnreadable;
  }
  if (more) return kIndexTooLarge;
  if (*size % kRecordSize != 0) return kIndexNotRecords;
  return kIndexRead;
}

IndexComparison compare_index(const uint8_t* table, uint16_t record_count, const uint8_t* index,
                              uint32_t index_size) {
  const uint32_t count = record_count;
  const uint32_t index_count = index_size / kRecordSize;
  if (index_size == count * kRecordSize && std::memcmp(index, table, index_size) == 0) {
    return IndexComparison{kIndexUpToDate, 0};
  }
  uint32_t first = 0;
  while (first < count && first < index_count &&
         std::memcmp(index + first * kRecordSize, record_at(table, static_cast<uint16_t>(first)),
                     kRecordSize) == 0) {
    ++first;
  }
  const IndexState state = first >= count               ? kIndexRecordsGone
                           : (first + 1) * kRecordSize <= index_size ? kIndexRecordDiffers
                                                                     : kIndexRecordMissing;
  return IndexComparison{state, static_cast<uint16_t>(first)};
}

bool record_header_parsed(const uint8_t* record) { return get_i16(record, kHeaderLengthAt) != 2; }

int entry_menu(const uint8_t* table, uint16_t record_count) {
  for (uint16_t i = 0; i < record_count; ++i) {
    const uint8_t* record = record_at(table, i);
    if (record_header_parsed(record)) return record[kMenuNumberAt];
  }
  return -1;
}
