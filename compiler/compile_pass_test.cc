#include "compiler/compile_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/index_record.h"
#include "tests/support/test_support.h"

namespace {

struct Scan {
  int result;
  uint16_t count;
  std::vector<uint8_t> table;
  std::string console;
};

Scan scan(const std::string& text) {
  ConsoleCapture console;
  Scan s{0, 0, std::vector<uint8_t>(kRecordTableSize, 0xEE), ""};
  // An exact-size copy, so that a read past the text shows under ASan.
  std::vector<uint8_t> bytes(text.begin(), text.end());
  s.result = scan_help_text(bytes.data(), static_cast<uint16_t>(bytes.size()), s.table.data(),
                            &s.count);
  s.console = console.text();
  return s;
}

struct Fields {
  int menu_number, menu_order;
  std::string topic;
  int next_menu, offset, header_length, line_number, line_count, size;
};

Fields fields(const Scan& s, uint16_t i) {
  const uint8_t* r = record_at(s.table.data(), i);
  return {get_i8(r, kMenuNumberAt),
          get_i8(r, kMenuOrderAt),
          std::string(reinterpret_cast<const char*>(r + kTopicAt), kTopicLength),
          get_i8(r, kNextMenuAt),
          get_u16(r, kOffsetAt),
          get_i16(r, kHeaderLengthAt),
          get_i16(r, kLineNumberAt),
          get_i16(r, kLineCountAt),
          get_u16(r, kSizeAt)};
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

TEST(CompilePass, AdjacentHeadersAndAHeaderAtTheVeryEnd) {
  Scan s = scan("{{ A, 1, 1, 0}{{ B, 1, 2, 0}");
  ASSERT_EQ(s.count, 2);
  expect_record(s, 0, {1, 1, "A              ", 0, 0, 14, 1, 0, 65535});
  expect_record(s, 1, {1, 2, "B              ", 0, 14, 14, 1, 0, 0});
}

TEST(CompilePass, FailedHeaderKeepsTheLastNumbersAndIsRescanned) {
  // The failed header's own LF is counted, and a "{{" inside it opens the
  // next header.
  Scan s = scan("{{ One, 3, 4, 5}\n{{ Bad, 1\n{{ Two, 6, 7, 8}\n");
  ASSERT_EQ(s.count, 3);
  expect_record(s, 0, {3, 4, "One            ", 5, 0, 16, 1, 1, 0});
  expect_record(s, 1, {3, 4, "Bad            ", 5, 17, 2, 2, 1, 7});
  expect_record(s, 2, {6, 7, "Two            ", 8, 27, 16, 3, 1, 1});
}

TEST(CompilePass, FirstHeaderFailingGetsZeroNumbers) {
  Scan s = scan("{{ Lost}\r\n");
  ASSERT_EQ(s.count, 1);
  expect_record(s, 0, {0, 0, "Lost           ", 0, 0, 2, 1, 1, 8});
}

TEST(CompilePass, OpeningPairAtTheEndOfTheText) {
  Scan s = scan("text{{");
  ASSERT_EQ(s.count, 1);
  expect_record(s, 0, {0, 0, "               ", 0, 4, 2, 1, 0, 0});
  EXPECT_NE(s.console.find("incomplete description on line     1\r\n"), std::string::npos);
  // A single "{" as the last byte opens nothing.
  EXPECT_EQ(scan("text{").count, 0);
  EXPECT_EQ(scan("").count, 0);
}

TEST(CompilePass, LineCounting) {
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

TEST(CompilePass, HeaderErrorDisplay) {
  std::string text;
  for (int line = 1; line <= 12; ++line) {
    if (line == 7) text += "{{ Bad, 1, x, 2}";
    if (line == 12) text += "{{ Cut, 1}";
    text += "filler text\r\n";
  }
  Scan s = scan(text);
  // Built by append: g++ 12 at -O3 gives a false -Wrestrict warning when
  // a string literal is put before a std::string with "+".
  const std::string blank = std::string("\r").append(70, ' ').append("\r");
  size_t first = s.console.find(blank);
  ASSERT_NE(first, std::string::npos);
  std::string tail = s.console.substr(first);
  // Strip the progress marks (spaces) that fall between the two messages.
  std::string want1 = blank + "Ravelo error... number expected on line            7\r\n";
  std::string want2 = blank + "Ravelo error... incomplete description on line    12\r\n";
  ASSERT_EQ(tail.compare(0, want1.size(), want1), 0) << tail;
  size_t second = tail.find(blank, want1.size());
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(tail.find_first_not_of(' ', want1.size()), second);
  EXPECT_EQ(tail.compare(second, want2.size(), want2), 0) << tail;
  // Each error has its own message, with the line the header is on.
  struct Case {
    const char* text;
    std::string message;
  } cases[] = {
      {"x\r\n{{ A, 1, x, 2}", "number expected on line            2"},
      {"x\r\n{{ A, 1\r\n", "new line encountered on line       2"},
      {"x\r\n{{ A, 1}", "incomplete description on line     2"},
  };
  for (const Case& k : cases) {
    const std::string console = scan(k.text).console;
    EXPECT_NE(console.find(std::string(blank).append("Ravelo error... ").append(k.message).append("\r\n")),
              std::string::npos)
        << k.text << ": " << console;
  }
}

TEST(CompilePass, ProgressMarks) {
  const std::string head =
      "Ravelo compiling..................................................\rRavelo compiling";
  // One mark per character below 100 bytes (step 1), and never one after
  // the last character.
  for (size_t n : {1u, 20u, 49u, 50u, 99u}) {
    Scan s = scan(std::string(n, 'x'));
    EXPECT_EQ(s.console, head + std::string(n, ' ')) << n;
  }
  // 100 bytes: step 2, marks before characters 1, 3, 5, ..., 99.
  EXPECT_EQ(scan(std::string(100, 'x')).console, head + std::string(50, ' '));
  // 149 bytes: step 2 still, 75 marks, more than the 50 dots.
  EXPECT_EQ(scan(std::string(149, 'x')).console, head + std::string(75, ' '));
}

TEST(CompilePass, TooManyTopicsStopsAtTheTable) {
  std::string text;
  for (int i = 0; i < 250; ++i) text += "{{ T,1,1,1}";
  Scan full = scan(text);
  EXPECT_EQ(full.result, kScanDone);
  EXPECT_EQ(full.count, 250);
  text += "{{";
  std::vector<uint8_t> bytes(text.begin(), text.end());
  std::vector<uint8_t> exact(kRecordTableSize);
  uint16_t count = 0;
  {
    ConsoleCapture console;
    EXPECT_EQ(scan_help_text(bytes.data(), static_cast<uint16_t>(bytes.size()), exact.data(), &count),
              kScanTooManyTopics);
  }
  EXPECT_EQ(count, 250);
}

// What an observer of the scan is told: every header with its position,
// line and result, the line feeds left uncounted, and the header that
// found the table full. The records and the console are as without one.
struct Observed {
  std::vector<std::string> events;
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

TEST(CompilePass, TellsAnObserverWhatItMeets) {
  const std::string text = "x{\n{{ A,1,2,3}\n{{\nB,1,2,3}{{ C,x}{\r\n{{";
  Scan plain = scan(text);
  Observed seen;
  ScanObserver observer = {&seen, observe_header, observe_line_feed, observe_table_full};
  std::vector<uint8_t> bytes(text.begin(), text.end());
  std::vector<uint8_t> table(kRecordTableSize, 0xEE);
  uint16_t count = 0;
  std::string observed_console;
  {
    ConsoleCapture console;
    EXPECT_EQ(scan_help_text(bytes.data(), static_cast<uint16_t>(bytes.size()), table.data(), &count,
                             &observer),
              kScanDone);
    observed_console = console.text();
  }
  EXPECT_EQ(count, plain.count);
  EXPECT_EQ(table, plain.table);
  EXPECT_EQ(observed_console, plain.console);
  // The LF after the lone "{" and the one that is the lead character of B
  // are not counted; a CR after "{" is ordinary text.
  EXPECT_EQ(seen.events, (std::vector<std::string>{
                             "uncounted 2", "header 3 line 1 error 0 stop 8",
                             "header 15 line 2 error 0 stop 8", "uncounted 17",
                             "header 26 line 2 error 3 stop 3", "header 36 line 3 error 1 stop 0"}));

  std::string many;
  for (int i = 0; i < 251; ++i) many += "{{ T,1,1,1}\n";
  std::vector<uint8_t> full(many.begin(), many.end());
  seen.events.clear();
  {
    ConsoleCapture console;
    EXPECT_EQ(scan_help_text(full.data(), static_cast<uint16_t>(full.size()), table.data(), &count,
                             &observer),
              kScanTooManyTopics);
  }
  ASSERT_EQ(seen.events.size(), 251u);
  EXPECT_EQ(seen.events.back(), "full 3000 line 251");
}

}  // namespace
