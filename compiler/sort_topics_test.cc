/*
 * Checks the order sort_topics gives, its stability and its bounds. Most tests build records with
 * make_record, each with a tag outside the sort key, and pass them to sorted_tags, which sorts
 * them in a full-size table and returns the tags in their new order. Comparing tags shows where
 * each record went, even among records with equal keys.
 */
#include "compiler/sort_topics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "index/index_record.h"

namespace {

using Record = std::array<uint8_t, kRecordSize>;

// A record with the given key fields; the tag lands in Offset so that
// records with equal keys can be told apart after the sort.
Record make_record(uint8_t menu, uint8_t order, const char* topic, uint8_t next, uint16_t tag) {
  Record r{};
  r[kMenuNumberAt] = menu;
  r[kMenuOrderAt] = order;
  std::memset(r.data() + kTopicAt, ' ', kTopicLength);
  std::memcpy(r.data() + kTopicAt, topic, std::min<size_t>(std::strlen(topic), kTopicLength));
  r[kNextMenuAt] = next;
  put_u16(r.data(), kOffsetAt, tag);
  return r;
}

std::vector<uint16_t> sorted_tags(const std::vector<Record>& records) {
  // The bytes behind the records hold 0xEE, so a write past the given count shows up below. The
  // caller may pass at most kMaxRecords records, or the copy would leave the table.
  std::vector<uint8_t> table(kRecordTableSize, 0xEE);
  for (size_t i = 0; i < records.size(); ++i) {
    std::memcpy(record_at(table.data(), static_cast<uint16_t>(i)), records[i].data(), kRecordSize);
  }
  sort_topics(static_cast<int16_t>(records.size()), table.data());
  std::vector<uint16_t> tags;
  for (size_t i = 0; i < records.size(); ++i) {
    tags.push_back(get_u16(record_at(table.data(), static_cast<uint16_t>(i)), kOffsetAt));
  }
  // Nothing behind the sorted records is touched.
  for (size_t i = records.size() * kRecordSize; i < table.size(); ++i) EXPECT_EQ(table[i], 0xEE);
  return tags;
}

TEST(SortTopics, OrdersByMenuOrderTopicThenNextMenu) {
  const std::vector<Record> records = {
      make_record(2, 1, "Zeta", 0, 0),  make_record(1, 2, "Alpha", 0, 1),
      make_record(1, 1, "Beta", 3, 2),  make_record(1, 1, "Beta", 2, 3),
      make_record(1, 1, "Alpha", 9, 4), make_record(0, 7, "Omega", 0, 5),
  };
  // Menu 0 comes first. In menu 1, order 1 precedes order 2, so both Beta records stand before the
  // Alpha with tag 1; the two Betas are then settled by next menu, 2 before 3.
  EXPECT_EQ(sorted_tags(records), (std::vector<uint16_t>{5, 4, 3, 2, 1, 0}));
}

TEST(SortTopics, BytesCompareUnsignedSo200FollowsAnd127PrecedesNegative) {
  const std::vector<Record> records = {
      make_record(200, 1, "Late", 0, 0), make_record(100, 1, "Mid", 0, 1),
      make_record(127, 1, "Top", 0, 2), make_record(1, 255, "One", 0, 3),
      make_record(1, 0, "One", 0, 4),
  };
  // Signed bytes would give 0, 3, 4, 1, 2 instead, as 200 would count as -56 and 255 as -1.
  EXPECT_EQ(sorted_tags(records), (std::vector<uint16_t>{4, 3, 1, 2, 0}));
}

TEST(SortTopics, EqualKeysKeepSourceOrder) {
  // Only the bytes after the 18-byte key differ (Offset holds the tag).
  const std::vector<Record> records = {
      make_record(3, 1, "Same", 0, 0), make_record(1, 1, "Same", 0, 1),
      make_record(3, 1, "Same", 0, 2), make_record(1, 1, "Same", 0, 3),
      make_record(3, 1, "Same", 0, 4),
  };
  // Tag 3 shows the rule at work: when its turn comes the table holds tags 1, 0, 2. Halving finds
  // tag 0 greater and tag 1 equal, so it goes directly behind tag 1.
  EXPECT_EQ(sorted_tags(records), (std::vector<uint16_t>{1, 3, 0, 2, 4}));
}

TEST(SortTopics, OneRecordAndZeroCountChangeNothing) {
  EXPECT_EQ(sorted_tags({make_record(9, 9, "Only", 9, 7)}), (std::vector<uint16_t>{7}));
  EXPECT_EQ(sorted_tags({}), (std::vector<uint16_t>{}));
}

TEST(SortTopics, MatchesStableSortOnRandomFullTables) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 20; ++round) {
    std::vector<Record> records;
    for (uint16_t i = 0; i < kMaxRecords; ++i) {
      Record r{};
      for (auto& byte : r) byte = static_cast<uint8_t>(rng());
      // Few distinct keys, so that ties are common.
      for (int k = 0; k < kSortKeyLength; ++k) r[k] = static_cast<uint8_t>(rng() % 3 * 100);
      // Offset lies behind the key, so the source position can be stored there without changing
      // the order.
      put_u16(r.data(), kOffsetAt, i);
      records.push_back(r);
    }
    std::vector<Record> expected = records;
    // memcmp compares unsigned bytes and stable_sort keeps ties in place, the same two rules
    // sort_topics must follow.
    std::stable_sort(expected.begin(), expected.end(), [](const Record& a, const Record& b) {
      return std::memcmp(a.data(), b.data(), kSortKeyLength) < 0;
    });
    std::vector<uint16_t> expected_tags;
    for (const Record& r : expected) expected_tags.push_back(get_u16(r.data(), kOffsetAt));
    EXPECT_EQ(sorted_tags(records), expected_tags);
  }
}

TEST(SortTopics, CountAboveTheTableIsTakenAsTheTable) {
  std::vector<uint8_t> table(kRecordTableSize);
  // The first bytes run from 250 down to 1, so every record after the first has to move to the
  // front.
  for (uint16_t i = 0; i < kMaxRecords; ++i) record_at(table.data(), i)[0] = static_cast<uint8_t>(kMaxRecords - i);
  sort_topics(INT16_MAX, table.data());  // must not reach past 7000 bytes
  for (uint16_t i = 0; i < kMaxRecords; ++i) EXPECT_EQ(record_at(table.data(), i)[0], i + 1);
}

}  // namespace
