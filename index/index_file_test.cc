// The shared reading of index files: the read's results, the stale-index
// check and the entry menu, on indexes the real scan makes.
#include "index/index_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/help_scan.h"
#include "tests/support/test_support.h"

namespace {

// The length is passed on as 16 bits, so text must be shorter than 65536 bytes.
uint16_t compile(const std::string& text, uint8_t* table) {
  uint16_t count = 0;
  scan_help_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()), table,
                 &count);
  return count;
}

TEST(IndexFileTest, ReadsWholeRecordsAndTellsWhyNot) {
  ScratchDir dir("index_file_test");
  dir.write("good.hnx", std::string(56, 'x'));
  dir.write("odd.hnx", std::string(57, 'x'));
  // One record more than the buffer holds: of these 7056 bytes the buffer has room for 7028, and
  // the size reported is that capacity.
  dir.write("large.hnx", std::string(kIndexReadCapacity + kRecordSize, 'x'));
#ifndef _WIN32
  ASSERT_EQ(mkfifo(dir.file("fifo.hnx").c_str(), 0600), 0);  // no writer: must not wait
#endif
  static uint8_t buffer[kIndexReadCapacity];
  struct Case {
    const char* name;
    IndexReadResult result;
    uint32_t size;
  } cases[] = {
      {"good.hnx", kIndexRead, 56},        {"odd.hnx", kIndexNotRecords, 57},
      {"large.hnx", kIndexTooLarge, kIndexReadCapacity}, {"missing.hnx", kIndexMissing, 0},
      {".", kIndexNotRegular, 0},
#ifndef _WIN32
      {"fifo.hnx", kIndexNotRegular, 0},
#endif
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a size of 0 has to come from the read itself.
    uint32_t size = 99;
    EXPECT_EQ(read_index_file(dir.file(c.name).c_str(), buffer, sizeof buffer, &size), c.result) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
}

TEST(IndexFileTest, StaleIndexCheckNamesTheFirstTopicThatDiffers) {
  static uint8_t now[kRecordTableSize], before[kRecordTableSize];
  const uint16_t count = compile("{{ A, 1, 1, 2}\na\n{{ B, 2, 1, 0}\nb\n{{ C, 2, 2, 0}\nc\n", now);
  ASSERT_EQ(count, 3);
  const uint32_t size = count * uint32_t{kRecordSize};
  EXPECT_EQ(compare_index(now, count, now, size).state, kIndexUpToDate);

  // An edit in B's text moves C and changes B's size.
  ASSERT_EQ(compile("{{ A, 1, 1, 2}\na\n{{ B, 2, 1, 0}\nbb\n{{ C, 2, 2, 0}\nc\n", before), 3);
  // C's record has changed too, but the comparison stops at the first one that differs, topic 1.
  IndexComparison c = compare_index(now, count, before, size);
  EXPECT_EQ(c.state, kIndexRecordDiffers);
  EXPECT_EQ(c.first, 1);
  // The index loses its last 28 bytes: the records of A and B match, and topic 2 has none.
  c = compare_index(now, count, now, size - kRecordSize);
  EXPECT_EQ(c.state, kIndexRecordMissing);
  EXPECT_EQ(c.first, 2);
  // before still holds the edited text's records. It must match again, so that the record past the
  // count of 2 is the only thing left over.
  std::memcpy(before, now, size);
  c = compare_index(now, 2, before, size);
  EXPECT_EQ(c.state, kIndexRecordsGone);
  EXPECT_EQ(c.first, 2);
  EXPECT_EQ(compare_index(now, 0, now, 0).state, kIndexUpToDate);
}

TEST(IndexFileTest, EntryMenuIsThatOfTheFirstHeaderThatParsed) {
  static uint8_t table[kRecordTableSize];
  // The table is filled before entry_menu runs, because arguments are evaluated before the call.
  // The first topic in the file wins: menu 3, though B has the lower menu 1.
  EXPECT_EQ(entry_menu(table, compile("{{ A, 3, 1, 0}\n{{ B, 1, 1, 0}\n", table)), 3);
  // A broken first header holds 0 for its numbers; the entry is the next one's.
  uint16_t count = compile("{{ A, 3}\n{{ B, 200, 1, 0}\n", table);
  EXPECT_FALSE(record_header_parsed(record_at(table, 0)));
  EXPECT_TRUE(record_header_parsed(record_at(table, 1)));
  // Menu 200 has to come back as 200, not as the -56 it would be as a signed byte.
  EXPECT_EQ(entry_menu(table, count), 200);
  EXPECT_EQ(entry_topic(table, count), 1);
  EXPECT_EQ(entry_menu(table, compile("{{ A, 3}\n", table)), -1);
  // With a count of 0 no record is looked at, whatever the table still holds.
  EXPECT_EQ(entry_menu(table, 0), -1);
}

// The menus reached, as a string of their numbers, for a text.
std::string reached_menus(const std::string& text) {
  static uint8_t table[kRecordTableSize];
  bool reached[256];
  reachable_menus(table, compile(text, table), reached);
  std::string out;
  for (int m = 0; m < 256; ++m) {
    if (!reached[m]) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(m);
  }
  return out;
}

TEST(IndexFileTest, ReachableMenusAreThoseTheEntryMenuLeadsTo) {
  struct Case {
    const char* text;
    const char* reached;
  } cases[] = {
      // A chain from the entry menu, taken in any order of the records.
      {"{{ A, 1, 1, 3}\n{{ B, 2, 1, 0}\n{{ C, 3, 1, 2}\n", "1 2 3"},
      // Two menus that lead only to each other, and one nothing leads to.
      {"{{ A, 1, 1, 0}\n{{ B, 5, 1, 6}\n{{ C, 6, 1, 5}\n{{ D, 7, 1, 1}\n", "1"},
      // A next menu of 0 leads nowhere; one above 127 is its stored byte.
      {"{{ A, 1, 1, 0}\n{{ B, 0, 1, 0}\n", "1"},
      {"{{ A, 200, 1, 201}\n{{ B, 201, 1, 0}\n", "200 201"},
      // A broken header holds the numbers of the one before it.
      {"{{ A, 1, 1, 2}\n{{ B, 2, x}\n{{ C, 2, 1, 0}\n", "1 2"},
      {"{{ A, 3}\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reached_menus(c.text), c.reached);
  }
}

}  // namespace
