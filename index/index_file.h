// The reading side of the index file, shared by the programs that read one
// beside its help text file (ravelo-check and ravelo-view): reading the file
// whole, the check that it still holds what ravelo would write for the text
// now, and which menu a reader meets first.
//
// The record layout is in index/index_record.h; the records to compare
// with are those ravelo's scan makes of the text (scan_help_text), so "up
// to date" means exactly "what ravelo writes".
#ifndef RAVELO_INDEX_INDEX_FILE_H_
#define RAVELO_INDEX_INDEX_FILE_H_

#include <cstdint>

#include "index/index_record.h"
#include "platform/files.h"

// An index file of this system: at most 250 records; one record more of
// room tells a larger file.
constexpr uint32_t kIndexReadCapacity = kRecordTableSize + kRecordSize;

enum IndexReadResult : uint8_t {
  kIndexRead = 0,
  kIndexMissing = 1,     // no file of that name
  kIndexUnreadable = 2,  // it cannot be opened or read (errno tells why)
  kIndexNotRegular = 3,  // a directory (errno EISDIR), FIFO, device or socket (EINVAL)
  kIndexTooLarge = 4,    // more than capacity bytes: the buffer holds the first capacity
  kIndexNotRecords = 5,  // its length is not a multiple of 28
};

// Reads the index file name whole into buffer, which has room for capacity
// bytes, and sets *size, through the file layer's whole-file reader: never
// waits on a FIFO or a device, and reads only a regular file, or with
// kAnyFile anything but a directory (a pipe to its end, as --dump does).
IndexReadResult read_index_file(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                                ReadFrom from = kRegularFileOnly);

enum IndexState : uint8_t {
  kIndexUpToDate = 0,
  kIndexRecordDiffers = 1,  // the record of topic `first` is not the one ravelo makes now
  kIndexRecordMissing = 2,  // the index ends before topic `first`
  kIndexRecordsGone = 3,    // the index holds records past the last topic
};

struct IndexComparison {
  IndexState state;
  uint16_t first;  // the first topic whose record differs or is missing
};

// The stale-index check: compares the record_count records the scan
// made of the text now (table) with the bytes of an index file.
IndexComparison compare_index(const uint8_t* table, uint16_t record_count, const uint8_t* index,
                              uint32_t index_size);

// True when the record's header parsed. A header that failed to parse is
// recorded with a header length of 2 ("{{" alone) and the numbers of the
// header before it, so it says nothing about menus.
bool record_header_parsed(const uint8_t* record);

// The entry topic: the first topic in the file whose header parsed, or -1
// when there is none. Its menu is the entry menu, where a reader starts
// (-1 when there is no entry topic).
int entry_topic(const uint8_t* table, uint16_t record_count);
int entry_menu(const uint8_t* table, uint16_t record_count);

// The menus a reader can reach, by their stored byte 0 to 255: the entry
// menu, and the next menu of each topic in a menu reached (a next menu of
// 0 leads nowhere). Every record takes part, as the viewer's menus show
// them; none is reached when there is no entry menu.
void reachable_menus(const uint8_t* table, uint16_t record_count, bool reached[256]);

#endif  // RAVELO_INDEX_INDEX_FILE_H_
