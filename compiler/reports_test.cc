/*
 * Checks the printed report byte for byte, with a printer in memory and scripted keys in place of
 * the real ones. A PrintReport test fills table_ through set_record, calls print, and compares the
 * result with page_head plus literal rows. The key script lives in globals because ReportKeys
 * holds plain function pointers, which carry no state of their own. SetUp clears that script once
 * per test, so a test that prints several times with keys must reset it itself. The last test
 * calls run_reports with both report flags off.
 */
#include "compiler/reports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "compiler/report_flags.h"
#include "index/index_record.h"
#include "platform/printer.h"
#include "tests/support/test_support.h"

namespace {

// Keys the user presses while the report prints: keys_during_row[r] are
// typed while row r is printed and wait until the report looks.
std::vector<std::vector<KeyCode>> g_keys_during_row;
std::deque<KeyCode> g_pending;
size_t g_rows_looked = 0;

// The report asks once after each row, so each call stands for one row: it queues that row's keys
// and moves on. Past the end of the script no new keys arrive, but queued ones are still handed
// out.
bool fake_waiting() {
  if (g_rows_looked < g_keys_during_row.size()) {
    for (KeyCode key : g_keys_during_row[g_rows_looked]) g_pending.push_back(key);
  }
  ++g_rows_looked;
  return !g_pending.empty();
}

// Call only after fake_waiting has returned true, since front() on an empty deque is undefined.
// One key leaves per call, so of two keys typed in one row the second is read after the next row.
KeyCode fake_read() {
  KeyCode key = g_pending.front();
  g_pending.pop_front();
  return key;
}

constexpr KeyCode kArrowKey{kScanUp, 0};
constexpr KeyCode kLetterKey{45, 'x'};

struct Report {
  int16_t result;
  std::string bytes;
};

class PrintReport : public ::testing::Test {
 protected:
  void SetUp() override {
    g_keys_during_row.clear();
    g_pending.clear();
    g_rows_looked = 0;
    std::memset(table_, 0, sizeof table_);
  }

  // Fills record index with the given fields; topic is padded with spaces
  // to 15 bytes unless raw_topic is set, which copies 15 bytes as given.
  void set_record(uint16_t index, uint8_t menu, uint8_t order, const char* topic, uint8_t next,
                  uint16_t offset, int16_t line, int16_t count, uint16_t size,
                  const char* raw_topic = nullptr) {
    uint8_t* r = record_at(table_, index);
    r[kMenuNumberAt] = menu;
    r[kMenuOrderAt] = order;
    if (raw_topic != nullptr) {
      std::memcpy(r + kTopicAt, raw_topic, kTopicLength);
    } else {
      std::memset(r + kTopicAt, ' ', kTopicLength);
      // The length is not checked here: a topic of more than 15 characters would run over the
      // fields behind it.
      std::memcpy(r + kTopicAt, topic, std::strlen(topic));
    }
    r[kNextMenuAt] = next;
    put_u16(r, kOffsetAt, offset);
    put_u16(r, kHeaderLengthAt, 22);
    put_u16(r, kLineNumberAt, static_cast<uint16_t>(line));
    put_u16(r, kLineCountAt, static_cast<uint16_t>(count));
    put_u16(r, kSizeAt, size);
  }

  Report print(int16_t count, uint16_t sorted = 0, const char* name = "Myhelp.txt") {
    PrinterStream* printer = open_memory_printer();
    Report report;
    report.result = print_report_with_keys(sorted, printer, count, name, table_,
                                           ReportKeys{fake_waiting, fake_read});
    size_t size = 0;
    const char* bytes = memory_printer_bytes(printer, &size);
    report.bytes.assign(bytes, size);
    close_file(printer);
    return report;
  }

  uint8_t table_[kRecordTableSize];
  ConsoleCapture console_;
};

// The parentheses matter: with braces the list constructor would be chosen and give a string of
// two characters.
const std::string kRule(80, '-');

std::string page_head(const char* word, const char* name_field, const char* page) {
  // Line ends are \r\n here although the report writes \n, because the expected bytes are those
  // the printer stream delivers. The page number comes as two characters, such as " 1", to match
  // %2d.
  return kRule + "\r\n" + "Ravelo v1.0        Reference Index report, " + word + ": " + name_field +
         "      Page " + page + "\r\n" + kRule + "\r\n\r\n" +
         "   Menu    Menu                     Next    Line    Line\r\n"
         "   number  order   Topic            menu    number  count   Offset   Size\r\n"
         "   ------  ------  ---------------  ------  ------  ------  -------  -------\r\n";
}

// Splits the output into pages at each form feed.
std::vector<std::string> pages_of(const std::string& bytes) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t at = bytes.find('\f'); at != std::string::npos; at = bytes.find('\f', start)) {
    pages.push_back(bytes.substr(start, at - start));
    start = at + 1;
  }
  // Text behind the last form feed would not appear in the result, so it is reported here instead
  // of being lost.
  EXPECT_EQ(start, bytes.size()) << "bytes after the last form feed";
  return pages;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(PrintReport, PageHeadAndRowsByteForByte) {
  set_record(0, 1, 1, "Main menu", 2, 21, 2, 2, 18);
  // Menu and order are printed as signed bytes: 200 - 256 = -56 and 255 - 256 = -1. Offset and
  // size stay unsigned at 65535.
  set_record(1, 200, 255, "", 5, 65535, -3, 32767, 65535, "Full fifteen ch");
  // A next menu of 0 prints as six spaces, since %6.0d gives no digits for zero. The topic ends at
  // its zero byte and is not padded, so the later columns of this row move left.
  set_record(2, 200, 128, "", 0, 0, 0, 0, 0, "Cut\0after zero");
  Report report = print(3);
  EXPECT_EQ(report.result, 1);
  const std::string title_line =
      "Ravelo v1.0        Reference Index report, unsorted: Myhelp.txt        Page  1";
  EXPECT_EQ(title_line.size(), 78u);
  EXPECT_EQ(report.bytes,
            page_head("unsorted", "Myhelp.txt  ", " 1") +
                "        1       1  Main menu             2       2       2       21       18\r\n"
                "\r\n"
                "      -56      -1  Full fifteen ch       5      -3   32767    65535    65535\r\n"
                "      -56    -128  Cut               0       0        0        0\r\n"
                "\f");
  EXPECT_EQ(console_.text(), "Ravelo printing... Press escape to quit...");
}

TEST_F(PrintReport, ReportWordAndNameField) {
  struct Case {
    uint16_t sorted;
    const char* name;
    const char* word;
    const char* field;
  } cases[] = {
      {0, "", "unsorted", "            "},
      {1, "A.TXT", "  sorted", "A.TXT       "},
      {7, "exactly12.tx", "  sorted", "exactly12.tx"},
      {0, "../some/dir/Myhelp.txt", "unsorted", "../some/dir/"},
  };
  // Without records the report is still one page: the head and a form feed. Any sorted value but 0
  // selects "sorted", so 7 acts like 1, and the path is cut to its first 12 characters.
  for (const Case& c : cases) {
    EXPECT_EQ(print(0, c.sorted, c.name).bytes, page_head(c.word, c.field, " 1") + "\f") << c.name;
  }
}

TEST_F(PrintReport, OneMenuFillsPagesWith55Rows) {
  for (uint16_t i = 0; i < 111; ++i) set_record(i, 3, static_cast<uint8_t>(i), "Same", 0, i, 1, 1, 1);
  Report report = print(111);
  EXPECT_EQ(report.result, 1);
  std::vector<std::string> pages = pages_of(report.bytes);
  ASSERT_EQ(pages.size(), 3u);
  const char* numbers[] = {" 1", " 2", " 3"};
  const size_t rows[] = {55, 55, 1};
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::string head = page_head("unsorted", "Myhelp.txt  ", numbers[p]);
    ASSERT_EQ(pages[p].compare(0, head.size(), head), 0) << "page " << p + 1;
    // All rows share menu 3, so no empty lines come between them and the line ends count the rows:
    // 55 + 55 + 1 = 111.
    EXPECT_EQ(count_of(pages[p].substr(head.size()), "\r\n"), rows[p]) << "page " << p + 1;
  }
}

TEST_F(PrintReport, EmptyLinesBetweenMenusCountTowardThePage) {
  // Every row starts a new menu, so each but the last is followed by an
  // empty line: 28 rows take the 56 lines after the page head.
  for (uint16_t i = 0; i < 30; ++i) set_record(i, static_cast<uint8_t>(i), 1, "T", 0, 0, 1, 1, 1);
  std::vector<std::string> pages = pages_of(print(30).bytes);
  ASSERT_EQ(pages.size(), 2u);
  const std::string head = page_head("unsorted", "Myhelp.txt  ", " 1");
  const std::string body = pages[0].substr(head.size());
  EXPECT_EQ(count_of(body, "\r\n"), 56u);
  // The empty line after the 28th row closes the earlier page.
  EXPECT_EQ(body.substr(body.size() - 4), "\r\n\r\n");
  EXPECT_NE(body.find("      27       1  T"), std::string::npos);
  const std::string head2 = page_head("unsorted", "Myhelp.txt  ", " 2");
  EXPECT_EQ(pages[1].substr(head2.size()),
            "       28       1  T                             1       1        0        1\r\n"
            "\r\n"
            "       29       1  T                             1       1        0        1\r\n");
}

TEST_F(PrintReport, EscapeCancelsAndOtherKeysAreDropped) {
  for (uint16_t i = 0; i < 5; ++i) set_record(i, 1, static_cast<uint8_t>(i), "T", 0, 0, 1, 1, 1);
  const std::string head = page_head("unsorted", "Myhelp.txt  ", " 1");
  // The spaces before order are fixed, so this matches %6d only for a single digit.
  auto row = [](int order) {
    return std::string("        1       ") + std::to_string(order) +
           "  T                             1       1        0        1\r\n";
  };
  const std::string cancel = "\r\n\r\nPrint canceled by user.\f";

  // In the third case the letter and Escape both arrive during row 1: the look after row 1 takes
  // the letter and the look after row 2 takes Escape, so three rows are printed. In the last case
  // every row is out, yet the result is 0, because the look comes before the test for more rows.
  struct Case {
    const char* what;
    std::vector<std::vector<KeyCode>> keys;
    int16_t result;
    std::string bytes;
  } cases[] = {
      {"escape after the first row", {{kEscapeKey}}, 0, head + row(0) + cancel},
      {"other keys change nothing",
       {{kArrowKey}, {kLetterKey}, {}, {kArrowKey, kLetterKey}},
       1,
       head + row(0) + row(1) + row(2) + row(3) + row(4) + "\f"},
      {"escape behind another key acts one row later",
       {{}, {kLetterKey, kEscapeKey}},
       0,
       head + row(0) + row(1) + row(2) + cancel},
      {"escape waiting after the last row",
       {{}, {}, {}, {}, {kEscapeKey}},
       0,
       head + row(0) + row(1) + row(2) + row(3) + row(4) + cancel},
  };
  for (const Case& c : cases) {
    g_keys_during_row = c.keys;
    g_pending.clear();
    // Without this reset the next script would start at the row where the last case stopped.
    g_rows_looked = 0;
    Report report = print(5);
    EXPECT_EQ(report.result, c.result) << c.what;
    EXPECT_EQ(report.bytes, c.bytes) << c.what;
  }
}

TEST_F(PrintReport, CountOutsideTheTableIsClamped) {
  // The last record of a full table has no neighbour to compare with; a
  // count beyond the table must not read past it.
  for (uint16_t i = 0; i < kMaxRecords; ++i) set_record(i, static_cast<uint8_t>(i), 1, "T", 0, 0, 1, 1, 1);
  std::vector<std::string> full = pages_of(print(kMaxRecords).bytes);
  // INT16_MAX is taken as kMaxRecords, so both runs give the same pages; -5 is taken as 0 and
  // gives the report without rows.
  EXPECT_EQ(pages_of(print(INT16_MAX).bytes), full);
  EXPECT_EQ(print(-5).bytes, page_head("unsorted", "Myhelp.txt  ", " 1") + "\f");
}

TEST(RunReports, WithoutFlagsPrintsNothing) {
  // The flags are program-wide, so both are set here rather than left to what ran before.
  want_sorted_report = 0;
  want_unsorted_report = 0;
  uint8_t table[kRecordTableSize] = {};
  // Menus 9 and 2 are out of order, so the sort, which runs even without a report, has a swap to
  // make; it must write nothing to the console.
  record_at(table, 0)[kMenuNumberAt] = 9;
  record_at(table, 1)[kMenuNumberAt] = 2;
  std::string written;
  {
    ConsoleCapture console;
    run_reports(nullptr, 2, "x.txt", table);
    written = console.text();
  }
  EXPECT_EQ(written, "");
}

}  // namespace
