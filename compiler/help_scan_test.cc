#include "compiler/help_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index/index_record.h"
#include "tests/support/test_support.h"

namespace {

// What an observer of the scan is told: every header with its position,
// line and result, the line feeds left uncounted, the header that found
// the table full, and (when asked for) each progress mark.
struct Observed {
  std::vector<std::string> events;
  int marks = 0;
  bool mark_events = false;  // marks among the events, or only counted
};

void observe_header(void* context, uint16_t offset, uint16_t line, HeaderError error,
                    const HeaderDetail& detail) {
  static_cast<Observed*>(context)->events.push_back(
      "header " + std::to_string(offset) + " line " + std::to_string(line) + " error " +
      std::to_string(error) + " stop " + std::to_string(detail.stop_at));
}
void observe_line_feed(void* context, uint16_t offset) {
  static_cast<Observed*>(context)->events.push_back("uncounted " + std::to_string(offset));
}
void observe_table_full(void* context, uint16_t offset, uint16_t line) {
  static_cast<Observed*>(context)->events.push_back("full " + std::to_string(offset) + " line " +
                                                    std::to_string(line));
}
void observe_mark(void* context) {
  Observed* seen = static_cast<Observed*>(context);
  ++seen->marks;
  if (seen->mark_events) seen->events.push_back("mark");
}

struct Scan {
  int result;
  uint16_t count;
  std::vector<uint8_t> table;
  Observed seen;
};

// Scans text with an observer that hears everything (or with none).
Scan scan(const std::string& text, bool observed = true, bool mark_events = false) {
  Scan s{0, 0, std::vector<uint8_t>(kRecordTableSize, 0xEE), Observed{}};
  s.seen.mark_events = mark_events;
  const ScanObserver observer = {&s.seen, observe_header, observe_line_feed, observe_table_full,
                                 observe_mark};
  // An exact-size copy, so that a read past the text shows under ASan.
  std::vector<uint8_t> bytes(text.begin(), text.end());
  s.result = scan_help_text(bytes.data(), static_cast<uint16_t>(bytes.size()), s.table.data(),
                            &s.count, observed ? &observer : nullptr);
  return s;
}

struct Fields {
  int menu_number, menu_order;
  std::string topic;
  int next_menu, offset, header_length, line_number, line_count, size;
};

Fields fields(const Scan& s, uint16_t i) {
  const uint8_t* r = record_at(s.table.data(), i);
  return {record_menu_number(r),
          record_menu_order(r),
          std::string(reinterpret_cast<const char*>(record_topic(r)), kTopicLength),
          record_next_menu(r),
          record_offset(r),
          record_header_length(r),
          record_line_number(r),
          record_line_count(r),
          record_size(r)};
}

void expect_record(const Scan& s, uint16_t i, const Fields& want) {
  Fields got = fields(s, i);
  SCOPED_TRACE(testing::Message() << "record " << i);
  EXPECT_EQ(got.menu_number, want.menu_number);
  EXPECT_EQ(got.menu_order, want.menu_order);
  EXPECT_EQ(got.topic, want.topic);
  EXPECT_EQ(got.next_menu, want.next_menu);
  EXPECT_EQ(got.offset, want.offset);
  EXPECT_EQ(got.header_length, want.header_length);
  EXPECT_EQ(got.line_number, want.line_number);
  EXPECT_EQ(got.line_count, want.line_count);
  EXPECT_EQ(got.size, want.size);
}

TEST(HelpScan, AdjacentHeadersAndAHeaderAtTheVeryEnd) {
  Scan s = scan("{{ A, 1, 1, 0}{{ B, 1, 2, 0}");
  ASSERT_EQ(s.count, 2);
  expect_record(s, 0, {1, 1, "A              ", 0, 0, 14, 1, 0, 65535});
  expect_record(s, 1, {1, 2, "B              ", 0, 14, 14, 1, 0, 0});
}

TEST(HelpScan, FailedHeaderKeepsTheLastNumbersAndIsRescanned) {
  // The failed header's own LF is counted, and a "{{" inside it opens the
  // next header.
  Scan s = scan("{{ One, 3, 4, 5}\n{{ Bad, 1\n{{ Two, 6, 7, 8}\n");
  ASSERT_EQ(s.count, 3);
  expect_record(s, 0, {3, 4, "One            ", 5, 0, 16, 1, 1, 0});
  expect_record(s, 1, {3, 4, "Bad            ", 5, 17, 2, 2, 1, 7});
  expect_record(s, 2, {6, 7, "Two            ", 8, 27, 16, 3, 1, 1});
}

TEST(HelpScan, FirstHeaderFailingGetsZeroNumbers) {
  Scan s = scan("{{ Lost}\r\n");
  ASSERT_EQ(s.count, 1);
  expect_record(s, 0, {0, 0, "Lost           ", 0, 0, 2, 1, 1, 8});
}

TEST(HelpScan, OpeningPairAtTheEndOfTheText) {
  Scan s = scan("text{{");
  ASSERT_EQ(s.count, 1);
  expect_record(s, 0, {0, 0, "               ", 0, 4, 2, 1, 0, 0});
  EXPECT_EQ(s.seen.events, std::vector<std::string>{"header 4 line 1 error 1 stop 0"});
  // A single "{" as the last byte opens nothing.
  EXPECT_EQ(scan("text{").count, 0);
  EXPECT_EQ(scan("").count, 0);
}

TEST(HelpScan, LineCounting) {
  // LF-only lines: the LF after a lone "{" is consumed unexamined, so the
  // line number falls one behind. With CR LF the CR takes that place.
  Scan lf = scan("a{\nb\n{{ X,1,1,1}\n");
  ASSERT_EQ(lf.count, 1);
  EXPECT_EQ(fields(lf, 0).line_number, 2);
  Scan crlf = scan("a{\r\nb\r\n{{ X,1,1,1}\r\n");
  ASSERT_EQ(crlf.count, 1);
  EXPECT_EQ(fields(crlf, 0).line_number, 3);
  // CR alone is ordinary text; the last topic counts LFs to the end.
  Scan cr = scan("\r\r{{ X,1,1,1}\nline\nno end");
  EXPECT_EQ(fields(cr, 0).line_number, 1);
  EXPECT_EQ(fields(cr, 0).line_count, 2);
}

// The line feeds between headers are counted in blocks of 16 and 8 bytes
// and then one at a time: every length of stretch and every place of a
// line feed in it, against a count made byte by byte.
TEST(HelpScan, LineFeedsCountedWhereverTheyFallInAStretch) {
  for (size_t length = 0; length <= 40; ++length) {
    for (size_t where = 0; where < std::max<size_t>(length, 1); ++where) {
      std::string stretch(length, 'x');
      for (size_t i = where; i < length; i += 7) stretch[i] = '\n';
      const std::string text = stretch + "{{ A,1,1,0}" + stretch + "{{ B,1,2,0}" + stretch;
      uint16_t expect_b = 1;
      for (size_t i = 0; i < text.find("{{ B"); ++i) expect_b = static_cast<uint16_t>(expect_b + (text[i] == '\n'));
      // Without an observer no progress mark cuts the stretches short.
      Scan result = scan(text, false);
      ASSERT_EQ(result.count, 2);
      EXPECT_EQ(fields(result, 1).line_number, expect_b) << "length " << length << " first line feed " << where;
      EXPECT_EQ(fields(result, 1).line_count,
                static_cast<uint16_t>(std::count(stretch.begin(), stretch.end(), '\n')))
          << "length " << length << " first line feed " << where;
    }
  }
}

TEST(HelpScan, ProgressMarks) {
  // One mark per character below 100 bytes (step 1), and never one after
  // the last character.
  for (size_t n : {1u, 20u, 49u, 50u, 99u}) EXPECT_EQ(scan(std::string(n, 'x')).seen.marks, n) << n;
  // 100 bytes: step 2, marks before characters 1, 3, 5, ..., 99.
  EXPECT_EQ(scan(std::string(100, 'x')).seen.marks, 50);
  // 149 bytes: step 2 still, 75 marks, more than the 50 dots.
  EXPECT_EQ(scan(std::string(149, 'x')).seen.marks, 75);
  EXPECT_EQ(scan("").seen.marks, 0);
  // The marks are told before the next character is examined, so ravelo's
  // console shows a header error between them; the characters consumed
  // without a turn of their own (the second "{" of a pair, a parsed
  // header) get their marks then, after the header's event.
  const std::string mark = "mark";
  std::vector<std::string> failed(3, mark);
  failed.push_back("header 2 line 1 error 1 stop 2");
  failed.insert(failed.end(), 5, mark);
  EXPECT_EQ(scan("ab{{ A}c", true, true).seen.events, failed);
  std::vector<std::string> parsed(2, mark);
  parsed.push_back("header 1 line 1 error 0 stop 8");
  parsed.insert(parsed.end(), 11, mark);
  EXPECT_EQ(scan("a{{ A,1,1,1}b", true, true).seen.events, parsed);
}

TEST(HelpScan, TooManyTopicsStopsAtTheTable) {
  std::string text;
  for (int i = 0; i < 250; ++i) text += "{{ T,1,1,1}";
  Scan full = scan(text);
  EXPECT_EQ(full.result, kScanDone);
  EXPECT_EQ(full.count, 250);
  text += "{{";
  std::vector<uint8_t> bytes(text.begin(), text.end());
  std::vector<uint8_t> exact(kRecordTableSize);
  uint16_t count = 0;
  EXPECT_EQ(scan_help_text(bytes.data(), static_cast<uint16_t>(bytes.size()), exact.data(), &count),
            kScanTooManyTopics);
  EXPECT_EQ(count, 250);
}

TEST(HelpScan, TellsAnObserverWhatItMeets) {
  const std::string text = "x{\n{{ A,1,2,3}\n{{\nB,1,2,3}{{ C,x}{\r\n{{";
  // The records are the same with and without an observer.
  Scan plain = scan(text, false);
  Scan s = scan(text);
  EXPECT_EQ(s.result, kScanDone);
  EXPECT_EQ(s.count, plain.count);
  EXPECT_EQ(s.table, plain.table);
  // The LF after the lone "{" and the one that is the lead character of B
  // are not counted; a CR after "{" is ordinary text.
  EXPECT_EQ(s.seen.events, (std::vector<std::string>{
                               "uncounted 2", "header 3 line 1 error 0 stop 8",
                               "header 15 line 2 error 0 stop 8", "uncounted 17",
                               "header 26 line 2 error 3 stop 3", "header 36 line 3 error 1 stop 0"}));

  std::string many;
  for (int i = 0; i < 251; ++i) many += "{{ T,1,1,1}\n";
  Scan full = scan(many);
  EXPECT_EQ(full.result, kScanTooManyTopics);
  ASSERT_EQ(full.seen.events.size(), 251u);
  EXPECT_EQ(full.seen.events.back(), "full 3000 line 251");
}

}  // namespace
