// ravelo-view's model on small help texts, compiled by the real scan: the
// topics' text as --print gives it, the outline, and the window drawn
// on the text screen model as keys walk the menus.
#include "viewer/view.h"

#include <gtest/gtest.h>

#include <cstdio>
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
       "A\nLine one\n\nLine three\n"},
      {"CR LF line ends, a lone CR kept", "{{ A, 1, 1, 0}\r\nLine one\r\n\r\na\rb\r\n",
       "A\nLine one\n\na♪b\n"},
      {"the rest of the header's line is the first row", "{{ A, 1, 1, 0} first\nsecond\n",
       "A\n first\nsecond\n"},
      {"tabs to the next multiple of 8", "{{ T, 1, 1, 0}\na\tb\t\tc\n\tx\n",
       "T\na       b               c\n        x\n"},
      {"code page 437 boxes and control characters",
       "{{ Box, 1, 1, 0}\n\xC9\xCD\xBB\x01\n\xC8\xCD\xBC\x1A\n", "Box\n╔═╗☺\n╚═╝→\n"},
      {"a row cut at the window's 78 columns", "{{ W, 1, 1, 0}\n" + std::string(77, 'x') + "yz\n",
       "W\n" + std::string(77, 'x') + "y\n"},
      {"a name cut to the 15 characters the index keeps",
       "{{ A very long topic name, 1, 1, 0}\nx\n", "A very long top\nx\n"},
      {"a topic at the end of the file, and one ended without a line end",
       "{{ A, 1, 1, 0}\r\nlast line{{ End, 1, 2, 0}", "A\nlast lin\n\nEnd\n"},
      {"CR LF before the next header: its CR is the line end", "{{ A, 1, 1, 0}\r\na\r\n{{ B, 1, 2, 0}\r\nb",
       "A\na\n\nB\nb\n"},
      // The first header's text runs on to the end of the file: Size is
      // 65,535 when the next header follows the "}" at once.
      {"two headers side by side", "{{ A, 1, 1, 0}{{ B, 1, 2, 0}\nb text\n",
       "A\n{{ B, 1, 2, 0}\nb text\n\nB\nb text\n"},
      // A header closed early fails to parse: its text starts right after
      // "{{" and it keeps the numbers of the header before it.
      {"a header closed early", "{{ Main, 1, 1, 2}\nm\n{{ Early, 1}\ntext\n{{ Sub, 2, 1, 0}\ns\n",
       "Main\nm\n> Sub\n\nEarly\n Early, 1}\ntext\n> Sub\n\nSub\ns\n"},
  };
  for (const Case& c : cases) {
    Compiled compiled(c.text);
    EXPECT_EQ(printed(compiled.book), c.printed) << c.what;
  }
}

TEST(ViewPrintTest, QuickStartTopicsWithTheirEntriesAndOneTopicAlone) {
  Compiled q(kQuickStartHelp);
  EXPECT_EQ(printed(q.book),
            "Contents\nMy program's help\n\n  Choose a subject and press Return.\n> Starting\n> Keys\n\n"
            "Starting\nStarting my program\n\n  Type myprog and the name of a file.\n\n"
            "Keys\nKeys\n\n  F1 shows this help; Esc leaves it.\n");
  ASSERT_EQ(find_topic(q.book, "Keys"), 2);
  EXPECT_EQ(find_topic(q.book, "Keys   "), 2);
  EXPECT_EQ(find_topic(q.book, "keys"), -1);
  EXPECT_EQ(printed(q.book, 2), "Keys\nKeys\n\n  F1 shows this help; Esc leaves it.\n");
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
  EXPECT_EQ(printed(c.book), "A\n\nB\n");
  set_record_header_length(record_at(c.table, 1), 14);
  set_record_size(record_at(c.table, 1), 500);
  EXPECT_EQ(topic_span(c.book, 1).problem, kTopicRunsPastEnd);
  EXPECT_EQ(printed(c.book, 1), "B\nxyz\n");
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
  EXPECT_EQ(row(25), "Esc or q quit  \x18\x19 select  Return open");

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
  EXPECT_EQ(row(25), "Esc back  q quit");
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
  EXPECT_EQ(row(25), "lines 1-19 of 40  Esc or q quit  \x18\x19 select  Return open  PgUp PgDn scroll");
  key(v, kPageDown);
  EXPECT_EQ(row(2, 2, 10), "line 20");
  key(v, kPageDown);  // the last page
  EXPECT_EQ(row(2, 2, 10), "line 22");
  EXPECT_EQ(row(25, 1, 17), "lines 22-40 of 40");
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
  EXPECT_EQ(row(10, 1, 41), "lines 22-25 of 40  Esc or q quit");  // what fits in 40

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
    EXPECT_EQ(row(25, 1, 13), "Esc or q quit") << start.topic;
    EXPECT_EQ(escapes, kMaxViewDepth - 1) << start.topic;
  }
}

TEST_F(ViewerTest, IndexProblemsAndEmptyMenusOnTheStatusRow) {
  Compiled c("{{ A, 1, 1, 0}{{ B, 1, 2, 5}\nb\n");
  Viewer* v = &g_viewer;
  start_viewer(v, &c.book, "x", 0, 7, 2, 80, 25);
  draw_viewer(*v, &g_text_screen);
  EXPECT_EQ(row(25), "index: the size runs past the end of the file  Esc or q quit");
  start_viewer(v, &c.book, "x", 1, 7, 2, 80, 25);
  draw_viewer(*v, &g_text_screen);
  EXPECT_EQ(row(25), "menu 5 has no topics  Esc or q quit");
}

}  // namespace
