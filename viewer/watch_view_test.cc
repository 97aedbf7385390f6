// --watch on texts in memory: which records a reading shows and what the
// status row says of it, and where the screens go when the help changes.
#include "viewer/watch_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/help_scan.h"
#include "tests/support/test_support.h"

namespace {

// One object serves every case: watched() overwrites its text, index and size, and the resulting
// book points into its index or table. What a case wants from the book has to be read before the
// next call.
WatchedBook g_watched;

enum IndexGiven { kCurrent, kStale, kMissing };

// Reads text into g_watched with an index that is what ravelo writes for
// it, one it wrote for another text, or none.
bool watched(const std::string& text, IndexGiven index) {
  // The text has to fit the buffer. Its length travels in text_size, so no terminating zero is
  // copied.
  std::memcpy(g_watched.text, text.data(), text.size());
  g_watched.text_size = static_cast<uint32_t>(text.size());
  // The stale index is a valid one, but its single record describes a topic named Other, which
  // none of the texts here contain.
  const std::string indexed = index == kStale ? std::string("{{ Other, 1, 1, 0}\nx\n") : text;
  uint16_t count = 0;
  scan_help_text(reinterpret_cast<const uint8_t*>(indexed.data()), static_cast<uint16_t>(indexed.size()),
                 g_watched.index, &count);
  // The size is in bytes, not records. For kMissing the scan has still filled the index array, so
  // only the zero size and the flag passed below say that there is none.
  g_watched.index_size = index == kMissing ? 0 : count * uint32_t{kRecordSize};
  return make_watched_book(&g_watched, index == kMissing ? kIndexMissing : kIndexRead);
}

std::string first_name(const HelpBook& book) {
  int length = 0;
  const uint8_t* name = topic_name(book, 0, &length);
  return std::string(reinterpret_cast<const char*>(name), static_cast<size_t>(length));
}

TEST(WatchedBookTest, TheIndexWhileCurrentElseTheScansRecordsAndWhatTheStatusRowSays) {
  const std::string clean = kQuickStartHelp;
  const std::string broken = "{{ Contents, 1, 1, 2}\ntext\n\n{{ Keys, 2, x}\nkeys\n";
  struct Case {
    const char* what;
    std::string text;
    IndexGiven index;
    // Whether the book uses the index as read or the table scanned from the text. It is checked by
    // address, since a current index and a fresh scan can hold equal records.
    bool from_index;
    const char* notice;
  } cases[] = {
      {"current", clean, kCurrent, true, ""},
      {"out of date", clean, kStale, false, "the index is out of date: shown as ravelo would write it"},
      {"no index file", clean, kMissing, false, "no index file: shown as ravelo would write it"},
      {"a header error, the index current", broken, kCurrent, true, "Ravelo error... number expected on line 4"},
      {"a header error, the index out of date", broken, kStale, false,
       "Ravelo error... number expected on line 4 (the index is out of date)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(watched(c.text, c.index)) << c.what;
    EXPECT_EQ(g_watched.book.index, c.from_index ? g_watched.index : g_watched.table) << c.what;
    // With the stale index in use this would be Other.
    EXPECT_EQ(first_name(g_watched.book), "Contents") << c.what;
    EXPECT_STREQ(g_watched.notice, c.notice) << c.what;
  }
  // Texts ravelo writes no index for give no book.
  EXPECT_FALSE(watched("", kMissing));
  EXPECT_STREQ(g_watched.notice, "the help file is empty: shown as last read");
  // One topic past the limit of 250 that the notice names.
  EXPECT_FALSE(watched(topics(251), kMissing));
  EXPECT_STREQ(g_watched.notice, "the help file has more than 250 topics: shown as last read");
}

// A help text scanned into a book of its own.
struct Book {
  std::string text;
  uint8_t table[kRecordTableSize];
  // Opened on pointers into text and table, so a Book has to stay where it was built while this is
  // in use.
  HelpBook book;
  // The body reads the member text, as the parameter has been moved from by then.
  explicit Book(std::string t) : text(std::move(t)) {
    uint16_t count = 0;
    scan_help_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()), table,
                   &count);
    open_help_book(&book, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), table,
                   count * uint32_t{kRecordSize});
  }
};

// Shared by the tests, and left pointing at a book that ends with its case, so each use begins
// with start_viewer.
Viewer g_viewer;

// The way back as "name:bar" for each screen, "*" for the entry menu, the
// current one last.
std::string screens(const Viewer& v) {
  std::string out;
  for (int i = 0; i < v.depth; ++i) {
    if (i > 0) out += " ";
    // A negative topic has no record, and the cast below would turn -1 into 65535.
    if (v.stack[i].topic < 0) {
      out += "*";
    } else {
      int length = 0;
      // Names come from the viewer's present book, so after a change of book an index still
      // counted in the old one would show up as a wrong name.
      const uint8_t* name = topic_name(*v.book, static_cast<uint16_t>(v.stack[i].topic), &length);
      out.append(reinterpret_cast<const char*>(name), static_cast<size_t>(length));
    }
    out += ':';
    out += std::to_string(v.stack[i].bar);
  }
  return out;
}

constexpr KeyCode kDown = {kScanDown, 0};

TEST(FollowScreensTest, TopicsByNameAndMenuTheBarByItsEntryGoneScreensDropped) {
  // In a header the first number is the menu that lists the topic and the last the menu its own
  // screen shows: Contents shows menu 2, where Starting and Keys are listed.
  const std::string contents = "{{ Contents, 1, 1, 2}\nMy program's help\n";
  const std::string starting = "{{ Starting, 2, 1, 0}\nStarting\n";
  const std::string keys = "{{ Keys, 2, 2, 0}\nKeys\n";
  // Put ahead of Starting, More takes entry 0 and moves Keys from 1 to 2. Deeper is in menu 3 and
  // doesn't count among the entries of Contents.
  const std::string more = "{{ More, 2, 0, 3}\nMore\n{{ Deeper, 3, 1, 0}\nd\n";
  struct Case {
    const char* what;
    int start;                  // --topic, or -1
    // Return, Down, Return goes from "*:0" to "*:0 Contents:0", then "*:0 Contents:1", then "*:0
    // Contents:1 Keys:0".
    std::vector<KeyCode> keys;  // walked before the save
    std::string before, after;  // the way back before and after the save
    // When Keys moves to menu 4, Contents has only Starting left and the bar goes from 1 to 0.
    // When Keys is merely renamed, entry 1 still exists and the bar stays there.
    std::string saved;          // the text saved
    std::string text = "";      // the text before, when not the Quick start's
  } cases[] = {
      {"the text changed, not the topics", -1, {kReturnKey, kDown, kReturnKey}, "*:0 Contents:1 Keys:0",
       "*:0 Contents:1 Keys:0", contents + starting + "{{ Keys, 2, 2, 0}\nNew keys text\n"},
      {"an entry put before the bar's: the bar stays on its entry", -1, {kReturnKey, kDown},
       "*:0 Contents:1", "*:0 Contents:2", contents + more + starting + keys},
      {"the current topic renamed: the screen of its menu, the bar where it stood", -1,
       {kReturnKey, kDown, kReturnKey}, "*:0 Contents:1 Keys:0", "*:0 Contents:1",
       contents + starting + "{{ Keyboard, 2, 2, 0}\nKeys\n"},
      {"the current topic moved to another menu: the screen of its old menu", -1, {kReturnKey, kDown, kReturnKey},
       "*:0 Contents:1 Keys:0", "*:0 Contents:0", contents + starting + "{{ Keys, 4, 2, 0}\nKeys\n"},
      {"started on a topic renamed: the screen that shows its menu", 2, {}, "Keys:0", "Contents:1",
       contents + starting + "{{ Keyboard, 2, 2, 0}\nKeys\n"},
      {"started on a topic of the entry menu renamed: the entry menu", 0, {}, "Contents:0", "*:0",
       "{{ Index, 1, 1, 2}\nx\n" + starting + keys},
      {"its menu gone too: the first screen", -1, {kReturnKey, kDown, kReturnKey}, "*:0 Contents:1 Keys:0",
       "*:0", "{{ Contents, 1, 1, 5}\nx\n{{ Starting, 5, 1, 0}\nx\n{{ Keyboard, 5, 2, 0}\nx\n"},
      {"a screen between gone: the way back skips it", -1, {kReturnKey, kDown, kReturnKey},
       "*:0 Contents:1 Keys:0", "*:0 Keys:0", "{{ Index, 1, 1, 2}\nx\n" + starting + keys},
      {"the second of two topics of one name and menu stays the second", -1,
       {kReturnKey, kDown, kDown, kReturnKey}, "*:0 Contents:2 Keys:0", "*:0 Contents:3 Keys:0",
       contents + "{{ Keys, 2, 0, 0}\nfirst\n" + more + starting + "{{ Keys, 2, 2, 0}\nsecond, changed\n",
       contents + "{{ Keys, 2, 0, 0}\nfirst\n" + starting + "{{ Keys, 2, 2, 0}\nsecond\n"},
  };
  const std::string quick_start = contents + starting + keys;
  for (const Case& c : cases) {
    // Both books live to the end of the round: the screens hold topic indexes into the old one
    // until follow_screens has moved them to the new.
    Book before(c.text.empty() ? quick_start : c.text), after(c.saved);
    start_viewer(&g_viewer, &before.book, "Myhelp.txt", c.start, 7, 2, 80, 25);
    for (KeyCode key : c.keys) viewer_key(&g_viewer, key);
    // If the walk ended elsewhere, the way back after the save would prove nothing, so the test
    // stops here.
    ASSERT_EQ(screens(g_viewer), c.before) << c.what;
    follow_screens(&g_viewer, &after.book);
    EXPECT_EQ(screens(g_viewer), c.after) << c.what;
    EXPECT_EQ(g_viewer.book, &after.book) << c.what;
    // Compares pointers, which works because c refers to the array's own elements. The 8 is the
    // position of the last row and has to follow it if rows are added before it or removed.
    if (c.what == cases[8].what) {  // the second one's text
      EXPECT_EQ(g_viewer.text_row_count, 1u);
      // Both topics read "Keys:0" in the way back, so only the text tells the second from the
      // first.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.book.text) + g_viewer.text_rows[0].start,
                            g_viewer.text_rows[0].length),
                "second, changed");
    }
  }
}

// The current screen is read again from the new book: its text, its
// entries and the status row's notice.
class FollowedWindowTest : public ScreenFixture {};

TEST_F(FollowedWindowTest, ShowsTheNewTextWithTheNotice) {
  Book before(kQuickStartHelp);
  // The added line falls to the last topic of the text, which is why the viewer starts on topic 2.
  Book after(std::string(kQuickStartHelp) + "  A line added.\n");
  start_viewer(&g_viewer, &before.book, "Myhelp.txt", 2, 7, 2, 80, 25);
  follow_screens(&g_viewer, &after.book);
  // Set by hand, as the books here don't come from make_watched_book.
  g_viewer.notice = "the index is out of date: shown as ravelo would write it";
  draw_viewer(g_viewer, &g_text_screen);
  EXPECT_EQ(text_at(1, 5, 16), "\xBA  A line added.");
  // The notice is 56 characters long; the two blanks after it check that nothing else follows
  // directly on the bottom row.
  EXPECT_EQ(text_at(1, 25, 58), "the index is out of date: shown as ravelo would write it  ");
}

}  // namespace
