// ravelo-view's model on small help texts, compiled by the real scan: the
// topics' text as --print gives it, the outline, and the window drawn
// on the text screen model as keys walk the menus.
#include "viewer/view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "compiler/help_scan.h"
#include "platform/screen.h"
#include "tests/support/test_support.h"

namespace {

// A help text and the index ravelo writes for it, opened as a book.
struct Compiled {
  std::string text;
  uint8_t table[kRecordTableSize];
  uint16_t count = 0;
  HelpBook book;

  explicit Compiled(std::string t) : text(std::move(t)) {
    scan_help_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()),
                   table, &count);
    open_help_book(&book, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                   table, count * uint32_t{kRecordSize});
  }
};

std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

std::string printed(const HelpBook& book, int only = -1, bool outline = false) {
  static char buffer[1 << 20];
  FILE* out = fmemopen(buffer, sizeof buffer, "w");
  EXPECT_TRUE(outline ? print_outline(book, out) : print_topics(book, only, out));
  long length = std::ftell(out);
  std::fclose(out);
  return std::string(buffer, static_cast<size_t>(length));
}

TEST(ViewPrintTest, TopicsAsTheirWindowsShowThem) {
  struct Case {
    const char* what;
    std::string text;
    std::string printed;
  } cases[] = {
      {"LF line ends", "{{ A, 1, 1, 0}\nLine one\n\nLine three   \n",
       printed_rule("A", 1) + "Line one\n\nLine three\n"},
      {"CR LF line ends, a lone CR kept", "{{ A, 1, 1, 0}\r\nLine one\r\n\r\na\rb\r\n",
       printed_rule("A", 1) + "Line one\n\na♪b\n"},
      {"the rest of the header's line is the first row", "{{ A, 1, 1, 0} first\nsecond\n",
       printed_rule("A", 1) + " first\nsecond\n"},
      {"tabs to the next multiple of 8", "{{ T, 1, 1, 0}\na\tb\t\tc\n\tx\n",
       printed_rule("T", 1) + "a       b               c\n        x\n"},
      {"code page 437 boxes and control characters",
       "{{ Box, 1, 1, 0}\n\xC9\xCD\xBB\x01\n\xC8\xCD\xBC\x1A\n", printed_rule("Box", 1) + "╔═╗☺\n╚═╝→\n"},
      {"a row cut at the window's 78 columns", "{{ W, 1, 1, 0}\n" + std::string(77, 'x') + "yz\n",
       printed_rule("W", 1) + std::string(77, 'x') + "y\n"},
      {"a name cut to the 15 characters the index keeps",
       "{{ A very long topic name, 1, 1, 0}\nx\n", printed_rule("A very long top", 1) + "x\n"},
      {"a topic at the end of the file, and one ended without a line end",
       "{{ A, 1, 1, 0}\r\nlast line{{ End, 1, 2, 0}",
       printed_rule("A", 1) + "last lin\n\n" + printed_rule("End", 2)},
      {"CR LF before the next header: its CR is the line end", "{{ A, 1, 1, 0}\r\na\r\n{{ B, 1, 2, 0}\r\nb",
       printed_rule("A", 1) + "a\n\n" + printed_rule("B", 3) + "b\n"},
      // The first header's text runs on to the end of the file: Size is
      // 65,535 when the next header follows the "}" at once, past the end.
      {"two headers side by side", "{{ A, 1, 1, 0}{{ B, 1, 2, 0}\nb text\n",
       printed_rule("A", 1, "index: the size runs past the end of the file") + "{{ B, 1, 2, 0}\nb text\n\n" +
           printed_rule("B", 1) + "b text\n"},
      // A header closed early fails to parse: its text starts right after
      // "{{" and it keeps the numbers of the header before it.
      {"a header closed early", "{{ Main, 1, 1, 2}\nm\n{{ Early, 1}\ntext\n{{ Sub, 2, 1, 0}\ns\n",
       printed_rule("Main", 1) + "m\n> Sub\n\n" + printed_rule("Early", 3) + " Early, 1}\ntext\n> Sub\n\n" +
           printed_rule("Sub", 5) + "s\n"},
  };
  for (const Case& c : cases) {
    Compiled compiled(c.text);
    EXPECT_EQ(printed(compiled.book), c.printed) << c.what;
  }
}

TEST(ViewPrintTest, QuickStartTopicsWithTheirEntriesAndOneTopicAlone) {
  Compiled q(kQuickStartHelp);
  EXPECT_EQ(printed(q.book), quick_start_printed());
  // The rule in full: 78 columns of "─" with the name and the line in it.
  EXPECT_EQ(printed_rule("Keys", 11), "── Keys " + repeated("─", 59) + " line 11 ──\n");
  ASSERT_EQ(find_topic(q.book, "Keys"), 2);
  EXPECT_EQ(find_topic(q.book, "Keys   "), 2);
  EXPECT_EQ(find_topic(q.book, "keys"), -1);
  EXPECT_EQ(printed(q.book, 2), printed_rule("Keys", 11) + "Keys\n\n  F1 shows this help; Esc leaves it.\n");
}

TEST(ViewPrintTest, TopicsNamedAsTheOutlineShowsThem) {
  // Stored names with NULs, which the outline shows as blanks (trailing
  // ones not at all), a code page 437 character and a name cut to 15.
  const char text[] =
      "{{ Tab\0le, 1, 1, 0}\n{{ End\0, 1, 2, 0}\n{{ \xC9\0x, 1, 3, 0}\n"
      "{{ A very long topic name, 1, 4, 0}\n{{ Keys, 1, 5, 0}\n";
  Compiled c(std::string(text, sizeof text - 1));
  ASSERT_EQ(c.count, 5);
  EXPECT_EQ(printed(c.book, -1, true), "Tab le\nEnd\n\u2554 x\nA very long top\nKeys\n");
  const struct {
    const char* name;
    int topic;
  } cases[] = {
      {"Tab le", 0},
      {"Tab le  ", 0},
      {"End", 1},
      {"End ", 1},
      {"\u2554 x", 2},  // UTF-8
      {"\xC9 x", 2},    // the file's own byte
      {"A very long topic name", 3},
      {"A very long top", 3},
      {"Keys", 4},
      {"Tab", -1},
      {"Table", -1},
      {"Tab  le", -1},
      {"End x", -1},
  };
  for (const auto& k : cases) EXPECT_EQ(find_topic(c.book, k.name), k.topic) << k.name;
}

TEST(ViewPrintTest, StartsPastTheEndOfTheTextAreEmptyTopics) {
  // Records that point outside the text, as a foreign or damaged index
  // holds them: nothing is read outside it.
  Compiled c("{{ A, 1, 1, 0}\nabc\n{{ B, 1, 2, 0}\nxyz\n");
  set_record_offset(record_at(c.table, 0), 60000);
  set_record_header_length(record_at(c.table, 1), 0x8000);  // negative
  EXPECT_EQ(topic_span(c.book, 0).problem, kTopicStartsPastEnd);
  EXPECT_EQ(topic_span(c.book, 1).problem, kTopicStartsPastEnd);
  const std::string past = "index: the text starts past the end of the file";
  EXPECT_EQ(printed(c.book), printed_rule("A", 1, past) + "\n" + printed_rule("B", 3, past));
  set_record_header_length(record_at(c.table, 1), 14);
  set_record_size(record_at(c.table, 1), 500);
  EXPECT_EQ(topic_span(c.book, 1).problem, kTopicRunsPastEnd);
  EXPECT_EQ(printed(c.book, 1), printed_rule("B", 3, "index: the size runs past the end of the file") + "xyz\n");
}

TEST(ViewOutlineTest, MenuTreeFromTheEntryMenu) {
  // Menu 1 leads to 2 and 3; a topic of 3 leads back to 1; menu 4 is
  // reached by nobody, and a next menu of 9 has no topics.
  Compiled c(
      "{{ Contents, 1, 1, 2}\n{{ More, 1, 2, 3}\n{{ Zeta, 2, 2, 0}\n{{ Alpha, 2, 1, 0}\n"
      "{{ Back, 3, 1, 1}\n{{ Nowhere, 3, 2, 9}\n{{ Lost, 4, 1, 2}\n");
  EXPECT_EQ(printed(c.book, -1, true),
            "Contents\n"
            "  Alpha\n"
            "  Zeta\n"
            "More\n"
            "  Back\n"
            "    (menu 1, above)\n"
            "  Nowhere\n"
            "    (menu 9, which has no topics)\n"
            "\n"
            "Not reached from the entry menu:\n"
            "  (menu 4) Lost\n");
  // Two menus that lead only to each other are not reached.
  Compiled cut("{{ Main, 1, 1, 0}\n{{ A, 5, 1, 6}\n{{ B, 6, 1, 5}\n");
  EXPECT_EQ(printed(cut.book, -1, true),
            "Main\n\nNot reached from the entry menu:\n  (menu 5) A\n  (menu 6) B\n");
  // The entry menu is that of the first header that parsed.
  Compiled broken("{{ Broken, 7}\n{{ Start, 2, 1, 0}\n");
  EXPECT_EQ(broken.book.entry_menu, 2);
  EXPECT_EQ(printed(broken.book, -1, true), "Start\n\nNot reached from the entry menu:\n  (menu 0) Broken\n");
}

// A row's expected text, put together by appending, as g++ 12 at -O3 warns
// falsely about a character literal added in front of a std::string.
std::string joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) text.append(part);
  return text;
}

class ViewerTest : public ScreenFixture {
 protected:
  static std::string row(int r, int from = 1, int length = 0) {
    std::string text = text_at(from, r, length > 0 ? length : kScreenColumns + 1 - from);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  void key(Viewer* v, KeyCode k) {
    EXPECT_EQ(viewer_key(v, k), kViewGoOn);
    draw_viewer(*v, &g_text_screen);
  }
};

constexpr KeyCode kUp = {kScanUp, 0}, kDown = {kScanDown, 0}, kPageDown = {kScanPageDown, 0},
                  kEnd = {kScanEnd, 0}, kHome = {kScanHome, 0}, kQ = {16, 'q'};

Viewer g_viewer;

TEST_F(ViewerTest, QuickStartWalkedWithTheKeys) {
  Compiled q(kQuickStartHelp);
  Viewer* v = &g_viewer;
  start_viewer(v, &q.book, "Myhelp.txt", -1, 23, 3, 80, 25);
  draw_viewer(*v, &g_text_screen);
  // The entry menu: its one entry in the bar colour across the inner width.
  EXPECT_EQ(row(1), joined({"\xC9", std::string(33, '\xCD'), " Myhelp.txt ", std::string(33, '\xCD'), "\xBB"}));
  EXPECT_EQ(row(2), joined({"\xBA Contents", std::string(69, ' '), "\xBA"}));
  EXPECT_EQ(attr_at(2, 2), 3);
  EXPECT_EQ(attr_at(79, 2), 3);
  EXPECT_EQ(attr_at(1, 2), 23);
  EXPECT_EQ(attr_at(2, 3), 23);
  EXPECT_EQ(row(24), joined({"\xC8", std::string(78, '\xCD'), "\xBC"}));
  EXPECT_EQ(row(25), "Esc or q quit  \x18\x19 select  Return open  / search  ? keys");

  key(v, kReturnKey);
  EXPECT_EQ(row(1, 35, 12), "\xCD Contents \xCD");
  EXPECT_EQ(row(2, 2, 78), "My program's help");
  EXPECT_EQ(row(3, 2, 78), "");
  EXPECT_EQ(row(4, 2, 78), "  Choose a subject and press Return.");
  EXPECT_EQ(row(5, 2, 78), "");  // a blank row before the entries
  EXPECT_EQ(row(6, 3, 10), "Starting");
  EXPECT_EQ(row(7, 3, 10), "Keys");
  EXPECT_EQ(attr_at(10, 6), 3);
  EXPECT_EQ(attr_at(10, 7), 23);

  key(v, kDown);
  key(v, kDown);  // stops at the last entry
  EXPECT_EQ(attr_at(10, 6), 23);
  EXPECT_EQ(attr_at(10, 7), 3);
  key(v, kReturnKey);
  EXPECT_EQ(row(4, 2, 40), "  F1 shows this help; Esc leaves it.");
  EXPECT_EQ(row(25), "line 11  Esc back  q quit  / search  ? keys");  // the header's line
  key(v, kReturnKey);  // no entries: nothing opens
  EXPECT_EQ(row(4, 2, 40), "  F1 shows this help; Esc leaves it.");

  key(v, kEscapeKey);  // back, the bar where it was
  EXPECT_EQ(row(7, 3, 10), "Keys");
  EXPECT_EQ(attr_at(10, 7), 3);
  key(v, kUp);
  key(v, kUp);  // stops at the first entry
  EXPECT_EQ(attr_at(10, 6), 3);
  key(v, kEscapeKey);
  EXPECT_EQ(row(2), joined({"\xBA Contents", std::string(69, ' '), "\xBA"}));
  EXPECT_EQ(viewer_key(v, kEscapeKey), kViewQuit);  // Escape on the first screen ends
  key(v, kReturnKey);
  EXPECT_EQ(viewer_key(v, kQ), kViewQuit);  // q ends anywhere
}

TEST_F(ViewerTest, LongTextScrollsAndSmallTerminalsHoldTheWindow) {
  std::string text = "{{ Long, 1, 1, 2}\n";
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  text += "{{ One, 2, 1, 0}\n{{ Two, 2, 2, 0}\n";
  Compiled c(text);
  Viewer* v = &g_viewer;
  start_viewer(v, &c.book, "x", 0, 7, 2, 80, 25);
  draw_viewer(*v, &g_text_screen);
  // 22 inner rows: 19 of text, a blank one, the two entries.
  EXPECT_EQ(row(2, 2, 10), "line 1");
  EXPECT_EQ(row(20, 2, 10), "line 19");
  EXPECT_EQ(row(21, 2, 10), "");
  EXPECT_EQ(row(22, 3, 10), "One");
  EXPECT_EQ(row(23, 3, 10), "Two");
  // The parts that do not fit whole are left out.
  EXPECT_EQ(row(25), "line 1  lines 1-19 of 40  Esc or q quit  \x18\x19 select  Return open  / search");
  key(v, kPageDown);
  EXPECT_EQ(row(2, 2, 10), "line 20");
  key(v, kPageDown);  // the last page
  EXPECT_EQ(row(2, 2, 10), "line 22");
  EXPECT_EQ(row(25, 1, 25), "line 1  lines 22-40 of 40");
  key(v, kHome);
  EXPECT_EQ(row(2, 2, 10), "line 1");
  key(v, kEnd);
  EXPECT_EQ(row(20, 2, 10), "line 40");
  key(v, kDown);  // the bar, not the text
  EXPECT_EQ(attr_at(3, 23), 2);
  EXPECT_EQ(row(20, 2, 10), "line 40");

  // 40 by 10: 7 inner rows (4 of text), the window 40 wide, nothing
  // drawn beyond; the text keeps its place.
  viewer_resize(v, 40, 10);
  draw_viewer(*v, &g_text_screen);
  EXPECT_EQ(row(1), joined({"\xC9", std::string(16, '\xCD'), " Long ", std::string(16, '\xCD'), "\xBB"}));
  EXPECT_EQ(row(9), joined({"\xC8", std::string(38, '\xCD'), "\xBC"}));
  EXPECT_EQ(row(7, 3, 10), "One");
  EXPECT_EQ(row(8, 3, 10), "Two");
  EXPECT_EQ(attr_at(3, 8), 2);
  EXPECT_EQ(row(11), "");
  EXPECT_EQ(row(2, 2, 10), "line 22");
  EXPECT_EQ(row(10, 1, 41), "line 1  lines 22-25 of 40  Esc or q quit");  // what fits in 40

  // Below 40 by 10 it says what it needs, and keys other than q change
  // nothing out of sight; grown again, the window is back as it was.
  viewer_resize(v, 30, 10);
  draw_viewer(*v, &g_text_screen);
  EXPECT_EQ(row(1), "The terminal is too small: rav");
  EXPECT_EQ(row(2), "");
  const KeyCode hidden_keys[] = {kDown, kPageDown, kHome, kEnd, kReturnKey, kEscapeKey};
  for (KeyCode k : hidden_keys) EXPECT_EQ(viewer_key(v, k), kViewGoOn);
  EXPECT_EQ(viewer_key(v, kQ), kViewQuit);
  viewer_resize(v, 40, 10);
  draw_viewer(*v, &g_text_screen);
  EXPECT_EQ(row(7, 3, 10), "One");
  EXPECT_EQ(attr_at(3, 8), 2);
  EXPECT_EQ(row(2, 2, 10), "line 22");

  // A topic without entries: Up and Down scroll it.
  Compiled plain(text.substr(0, text.find("{{ One")));
  start_viewer(v, &plain.book, "x", 0, 7, 2, 80, 25);
  key(v, kDown);
  key(v, kDown);
  EXPECT_EQ(row(2, 2, 10), "line 3");
  key(v, kUp);
  EXPECT_EQ(row(2, 2, 10), "line 2");
}

TEST_F(ViewerTest, EscapeEndsOnTheFirstScreenAfterAnyNumberOfSteps) {
  // A topic that leads to its own menu: every Return opens it again, more
  // times than the way back keeps.
  Compiled c("{{ Top, 1, 1, 1}\nself\n");
  Viewer* v = &g_viewer;
  struct Start {
    int topic;
    const char* title;
  } starts[] = {{-1, " Loop.txt "}, {0, " Top "}};  // the entry menu, and --topic Top
  for (const Start& start : starts) {
    start_viewer(v, &c.book, "Loop.txt", start.topic, 7, 2, 80, 25);
    for (int i = 0; i < 600; ++i) key(v, kReturnKey);
    EXPECT_NE(row(1).find(" Top "), std::string::npos);
    int escapes = 0;
    draw_viewer(*v, &g_text_screen);
    while (viewer_key(v, kEscapeKey) == kViewGoOn && escapes < 700) {
      ++escapes;
      draw_viewer(*v, &g_text_screen);
    }
    // The screen the last Escape ended on is the first one.
    EXPECT_NE(row(1).find(start.title), std::string::npos) << start.topic;
    EXPECT_NE(row(25).find("Esc or q quit"), std::string::npos) << start.topic;
    EXPECT_EQ(escapes, kMaxViewDepth - 1) << start.topic;
  }
}

TEST_F(ViewerTest, IndexProblemsAndEmptyMenusOnTheStatusRow) {
  Compiled c("{{ A, 1, 1, 0}{{ B, 1, 2, 5}\nb\n");
  Viewer* v = &g_viewer;
  start_viewer(v, &c.book, "x", 0, 7, 2, 80, 25);
  draw_viewer(*v, &g_text_screen);
  EXPECT_EQ(row(25), "index: the size runs past the end of the file  line 1  Esc or q quit  / search");
  start_viewer(v, &c.book, "x", 1, 7, 2, 80, 25);
  draw_viewer(*v, &g_text_screen);
  EXPECT_EQ(row(25), "menu 5 has no topics  line 1  Esc or q quit  / search  ? keys");
}

// Four topics whose menus' order (Contents, Opening, Saving, École) is not
// their order in the text, with letters of both cases, code page 437's
// among them (É 0x90, é 0x82, Ñ 0xA5, ñ 0xA4, ú 0xA3).
constexpr char kSearchHelp[] =
    "{{ Contents, 1, 1, 2}\nWelcome to the Caf\x82\n"
    "{{ Saving, 2, 2, 0}\nSave with F2.\nsaving twice: save, save\n"
    "{{ Opening, 2, 1, 0}\nOpen a file; SAVE it later.\n"
    "{{ \x90" "COLE, 3, 1, 0}\n\x82" "cole et \xA5" "and\xA3\n";

TEST(ViewSearchTest, LinesInTheMenusOrderLettersOfEitherCaseAlike) {
  Compiled c(kSearchHelp);
  ASSERT_EQ(c.count, 4);
  const struct {
    const char* what;
    const char* wanted;
    SearchPlace from;
    bool forward, inclusive;
    bool found;
    SearchPlace at;
    bool wrapped;
  } cases[] = {
      {"Opening comes before Saving in the menus", "save", {0, -1}, true, true, true, {1, 0}, false},
      {"then Saving's first row", "save", {1, 0}, true, false, true, {2, 0}, false},
      {"a row that holds it three times is one match", "save", {2, 0}, true, false, true, {2, 1}, false},
      {"round from the last topic to the first", "save", {2, 1}, true, false, true, {1, 0}, true},
      {"backward, round from the first topic to the last", "save", {1, 0}, false, false, true, {2, 1}, true},
      {"backward", "save", {2, 0}, false, false, true, {1, 0}, false},
      {"a start line taken when inclusive", "SAVE", {2, 1}, true, true, true, {2, 1}, false},
      {"the only match, found again after the whole way round", "welcome", {0, 0}, true, false, true, {0, 0}, true},
      {"a name", "\x82" "col", {0, -1}, true, true, true, {3, -1}, false},
      {"an accented capital and its small letter", "\x90" "COLE ET", {3, -1}, true, false, true, {3, 0}, false},
      {"\xA4 finds \xA5", "\xA4" "and\xA3", {0, -1}, true, true, true, {3, 0}, false},
      {"an accent is not its plain letter", "cafe", {0, -1}, true, true, false, {0, 0}, false},
      {"not in the book", "print", {0, -1}, true, true, false, {0, 0}, false},
      {"the empty string", "", {0, -1}, true, true, false, {0, 0}, false},
  };
  for (const auto& k : cases) {
    SearchPlace at{99, 99};
    bool wrapped = false;
    const bool found = search_book(c.book, reinterpret_cast<const uint8_t*>(k.wanted),
                                   static_cast<int>(std::strlen(k.wanted)), k.from, k.forward, k.inclusive, &at,
                                   &wrapped);
    ASSERT_EQ(found, k.found) << k.what;
    if (!found) continue;
    EXPECT_EQ(at.place, k.at.place) << k.what;
    EXPECT_EQ(at.row, k.at.row) << k.what;
    EXPECT_EQ(wrapped, k.wrapped) << k.what;
  }
}

TEST(ViewSearchTest, TheWholeNameOfACutTopicFromItsHeader) {
  const char text[] =
      "{{ Printing the whole book  , 1, 1, 0}\nx\n{{ Keys, 1, 2, 0}\n{{ Exactly fifteen, 1, 3, 0}\n"
      "{{ Sixteen letters!, 1, 4, 0}\n{{ A\0long\0name with NULs, 1, 5, 0}\n";
  Compiled c(std::string(text, sizeof text - 1));
  ASSERT_EQ(c.count, 5);
  const char* const expected[] = {"Printing the whole book", nullptr, nullptr, "Sixteen letters!",
                                  "A\x01long\x01name with NULs"};
  for (uint16_t topic = 0; topic < 5; ++topic) {
    int length = -1;
    const uint8_t* name = topic_full_name(c.book, topic, &length);
    if (expected[topic] == nullptr) {
      EXPECT_EQ(name, nullptr) << topic;
      EXPECT_EQ(length, 0) << topic;
      continue;
    }
    ASSERT_NE(name, nullptr) << topic;
    std::string got(reinterpret_cast<const char*>(name), static_cast<size_t>(length));
    for (char& ch : got) ch = ch == '\0' ? '\x01' : ch;
    EXPECT_EQ(got, expected[topic]) << topic;
  }
  EXPECT_EQ(topic_line(c.book, 3), 5);
  // An index whose Offset points elsewhere than at the topic's own header
  // gives no name.
  set_record_offset(record_at(c.table, 0), static_cast<uint16_t>(std::string(text, sizeof text - 1).find("{{ Sixteen")));
  int length = -1;
  EXPECT_EQ(topic_full_name(c.book, 0, &length), nullptr);
  set_record_offset(record_at(c.table, 0), 3);
  EXPECT_EQ(topic_full_name(c.book, 0, &length), nullptr);
  set_record_offset(record_at(c.table, 0), 60000);
  EXPECT_EQ(topic_full_name(c.book, 0, &length), nullptr);
}

// Types the characters of a string as keys.
void type(Viewer* v, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) viewer_key(v, KeyCode{0x10, static_cast<uint8_t>(*p)});
}

TEST_F(ViewerTest, SearchFromThePromptThenNextAndPrevious) {
  Compiled c(std::string(kSearchHelp) + "{{ Printing the whole book, 2, 3, 0}\nPrint.\n");
  Viewer* v = &g_viewer;
  start_viewer(v, &c.book, "Search.txt", -1, 0x17, 0x03, 80, 25);
  const KeyCode kBackspace = {kScanBackspace, 8};
  const KeyCode kF1 = {kScanF1, 0};

  // The prompt: typed, Backspace, Escape leaves it and nothing moved.
  key(v, KeyCode{0x35, '/'});
  type(v, "sax");
  key(v, kBackspace);
  EXPECT_EQ(row(25), "/sa");
  EXPECT_EQ(g_text_screen.cursor_row, 25);
  EXPECT_EQ(g_text_screen.cursor_column, 4);
  key(v, kEscapeKey);
  EXPECT_EQ(row(25).substr(0, 13), "Esc or q quit");
  EXPECT_EQ(g_text_screen.cursor_row, kScreenRows + 1);  // out of sight again

  // A name: the menu that lists it, the bar on it; n the next match, in
  // the text.
  key(v, KeyCode{0x35, '/'});
  type(v, "OPEN");
  key(v, kReturnKey);
  EXPECT_NE(row(1).find(" Contents "), std::string::npos);
  EXPECT_EQ(row(4, 3, 10), "Opening");
  EXPECT_EQ(attr_at(3, 4), 0x03);
  EXPECT_EQ(attr_at(2, 2), 0x17);  // no text row highlighted

  struct Step {
    const char* keys;  // typed, then Return when they open the prompt
    const char* title;
    int row;  // the screen row shown highlighted
    const char* text;
    const char* status;  // how the status row begins
  } steps[] = {
      {"n", " Opening ", 2, "Open a file; SAVE it later.", "line 6  Esc back"},
      // A new string from the current topic, its name first.
      {"/save", " Opening ", 2, "Open a file; SAVE it later.", "line 6  Esc back"},
      {"n", " Saving ", 2, "Save with F2.", "line 3  Esc back"},
      {"n", " Saving ", 3, "saving twice: save, save", "line 3"},
      {"n", " Opening ", 2, "Open a file; SAVE it later.", "search wrapped past the last topic  line 6"},
      {"N", " Saving ", 3, "saving twice: save, save", "search wrapped past the first topic  line 3"},
      {"N", " Saving ", 2, "Save with F2.", "line 3"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    type(v, step.keys);
    if (step.keys[0] == '/') viewer_key(v, kReturnKey);
    draw_viewer(*v, &g_text_screen);
    EXPECT_NE(row(1).find(step.title), std::string::npos);
    EXPECT_EQ(row(25).substr(0, std::strlen(step.status)), step.status);
    EXPECT_EQ(row(step.row, 2, 78), step.text);
    // The row in the window's colours the other way round, across the
    // window, and only that row.
    EXPECT_EQ(attr_at(2, step.row), 0x71);
    EXPECT_EQ(attr_at(79, step.row), 0x71);
    EXPECT_EQ(attr_at(2, step.row == 2 ? 3 : 2), 0x17);
  }
  // The matches replaced each other: one Escape goes back to the entry menu.
  key(v, kEscapeKey);
  EXPECT_NE(row(1).find(" Search.txt "), std::string::npos);

  // A new string starts from the current topic; one that is not there says so.
  key(v, KeyCode{0x35, '/'});
  type(v, "F2");
  key(v, kReturnKey);
  EXPECT_NE(row(1).find(" Saving "), std::string::npos);
  EXPECT_EQ(attr_at(2, 2), 0x71);
  key(v, KeyCode{0x35, '/'});
  type(v, "nowhere");
  key(v, kReturnKey);
  EXPECT_EQ(row(25).substr(0, 27), "not found: nowhere  line 3 ");
  EXPECT_NE(row(1).find(" Saving "), std::string::npos);
  key(v, kDown);  // the note stands until the next key
  EXPECT_EQ(row(25).substr(0, 7), "line 3 ");
  // A window of one colour on itself has the found row in the bar's.
  start_viewer(v, &c.book, "Search.txt", -1, 0x11, 0x03, 80, 25);
  key(v, KeyCode{0x35, '/'});
  type(v, "F2");
  key(v, kReturnKey);
  EXPECT_EQ(attr_at(2, 2), 0x03);
  EXPECT_EQ(attr_at(2, 3), 0x11);

  // The whole name of a cut entry, on the status row while the bar is on it.
  start_viewer(v, &c.book, "Search.txt", 0, 0x17, 0x03, 80, 25);
  key(v, kEnd);
  EXPECT_EQ(row(6, 3, 20), "Printing the wh");
  EXPECT_EQ(row(25).substr(0, 43), "line 1  full name: Printing the whole book ");
  key(v, kUp);
  EXPECT_EQ(row(25).substr(0, 14), "line 1  Esc or");

  // The keys' window: ? or F1, any key goes back, q still ends.
  for (KeyCode show : {KeyCode{0x35, '?'}, kF1}) {
    key(v, show);
    EXPECT_NE(row(1).find(" Keys "), std::string::npos);
    EXPECT_EQ(row(7, 3, 38), "/            search every topic's name");
    EXPECT_EQ(row(25), "Any key goes back to the help, q ends");
    key(v, kDown);
    EXPECT_NE(row(1).find(" Contents "), std::string::npos);
    EXPECT_EQ(attr_at(3, 5), 0x03);  // Down went to the keys' window, not to the bar
  }
  key(v, KeyCode{0x35, '?'});
  EXPECT_EQ(viewer_key(v, kQ), kViewQuit);
}

}  // namespace
