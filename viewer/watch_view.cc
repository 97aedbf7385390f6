#include "viewer/watch_view.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/header_parser.h"
#include "platform/files.h"
#include "platform/io_helpers.h"

namespace {

// The first header error of a scan, as ravelo tells it.
struct FirstError {
  HeaderError error;
  uint16_t line;
};

void note_header(void* context, uint16_t, uint16_t line, HeaderError error, const HeaderDetail&) {
  FirstError* first = static_cast<FirstError*>(context);
  if (error != HeaderParsed && first->error == HeaderParsed) *first = FirstError{error, line};
}

// The menu a screen shows: the entry menu, or the topic's next menu; -1
// for none.
int shown_menu(const HelpBook& book, int16_t topic) {
  if (topic < 0) return book.entry_menu;
  const uint8_t next = static_cast<uint8_t>(record_next_menu(record_at(book.index, static_cast<uint16_t>(topic))));
  return next != 0 ? next : -1;
}

bool same_topic(const HelpBook& a, uint16_t ta, const HelpBook& b, uint16_t tb) {
  const uint8_t* ra = record_at(a.index, ta);
  const uint8_t* rb = record_at(b.index, tb);
  return record_menu_number(ra) == record_menu_number(rb) &&
         std::memcmp(record_topic(ra), record_topic(rb), kTopicLength) == 0;
}

// Among the count topics of list (or all topics of new_book when list is
// null), the one that is old_topic of old_book: the same name and menu,
// and the same one of several such in their order; else the first such;
// -1 for none.
int find_again(const HelpBook& old_book, uint16_t old_topic, const uint16_t* old_list, uint16_t old_count,
               const HelpBook& new_book, const uint16_t* list, uint16_t count) {
  int which = 0;
  for (uint16_t i = 0; i < old_count; ++i) {
    const uint16_t t = old_list != nullptr ? old_list[i] : i;
    if (t == old_topic) break;
    if (same_topic(old_book, t, old_book, old_topic)) ++which;
  }
  int first = -1;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t t = list != nullptr ? list[i] : i;
    if (!same_topic(new_book, t, old_book, old_topic)) continue;
    if (first < 0) first = i;
    if (which-- == 0) return i;
  }
  return first;
}

// The first topic whose menu is menu, for a screen that shows it: -1 for
// the entry menu, -2 for none.
int screen_of_menu(const HelpBook& book, int menu) {
  if (menu == book.entry_menu) return -1;
  for (uint16_t t = 0; t < book.topic_count; ++t) {
    if (shown_menu(book, static_cast<int16_t>(t)) == menu) return t;
  }
  return -2;
}

uint16_t g_old_entries[kMaxRecords];
uint16_t g_new_entries[kMaxRecords];

// The bar of a screen shown with new_book: on the entry it was on in
// old_book where that entry is still in the menu, else where it was.
uint16_t follow_bar(const HelpBook& old_book, const ViewScreen& old_screen, const HelpBook& new_book,
                    int16_t new_topic) {
  const int old_menu = shown_menu(old_book, old_screen.topic);
  const int new_menu = shown_menu(new_book, new_topic);
  if (old_menu < 0 || new_menu < 0) return old_screen.bar;
  const uint16_t old_count = menu_entries(old_book, static_cast<uint8_t>(old_menu), g_old_entries);
  if (old_screen.bar >= old_count) return old_screen.bar;
  const uint16_t new_count = menu_entries(new_book, static_cast<uint8_t>(new_menu), g_new_entries);
  const int found = find_again(old_book, g_old_entries[old_screen.bar], g_old_entries, old_count, new_book,
                               g_new_entries, new_count);
  return found >= 0 ? static_cast<uint16_t>(found) : old_screen.bar;
}

ViewScreen g_followed[kMaxViewDepth];

// A screen of the new book: where it stands, and nothing else that the
// screen held of the old one.
ViewScreen new_screen(int16_t topic, uint16_t bar, uint16_t entry_top, uint32_t text_top) {
  ViewScreen screen{};
  screen.topic = topic;
  screen.bar = bar;
  screen.entry_top = entry_top;
  screen.text_top = text_top;
  return screen;
}

}  // namespace

bool make_watched_book(WatchedBook* w, IndexReadResult index_read) {
  w->notice[0] = '\0';
  if (w->text_size == 0) {
    std::snprintf(w->notice, sizeof w->notice, "the help file is empty: shown as last read");
    return false;
  }
  FirstError first{HeaderParsed, 0};
  ScanObserver observer{};
  observer.context = &first;
  observer.header = note_header;
  uint16_t count = 0;
  if (scan_help_text(w->text, static_cast<uint16_t>(w->text_size), w->table, &count, &observer) != kScanDone) {
    std::snprintf(w->notice, sizeof w->notice, "the help file has more than 250 topics: shown as last read");
    return false;
  }
  const bool current = index_read == kIndexRead &&
                       compare_index(w->table, count, w->index, w->index_size).state == kIndexUpToDate;
  if (current) {
    open_help_book(&w->book, w->text, w->text_size, w->index, w->index_size);
  } else {
    open_help_book(&w->book, w->text, w->text_size, w->table, static_cast<uint32_t>(count) * kRecordSize);
  }
  const char* index_word = index_read == kIndexMissing ? "no index file" : "the index is out of date";
  if (first.error != HeaderParsed) {
    // ravelo's own words for the error, as its message gives them.
    std::snprintf(w->notice, sizeof w->notice, "Ravelo error... %s on line %u%s%s%s",
                  header_error_words(first.error), first.line, current ? "" : " (", current ? "" : index_word,
                  current ? "" : ")");
  } else if (!current) {
    std::snprintf(w->notice, sizeof w->notice, "%s: shown as ravelo would write it", index_word);
  }
  return true;
}

void follow_screens(Viewer* v, const HelpBook* new_book) {
  const HelpBook& old_book = *v->book;
  const HelpBook& book = *new_book;
  int depth = 0;
  bool top_kept = false;
  for (int i = 0; i < v->depth; ++i) {
    const ViewScreen& s = v->stack[i];
    int16_t topic = -1;
    if (s.topic >= 0) {
      const int found = find_again(old_book, static_cast<uint16_t>(s.topic), nullptr, old_book.topic_count, book,
                                   nullptr, book.topic_count);
      if (found < 0) continue;
      topic = static_cast<int16_t>(found);
    }
    g_followed[depth++] = new_screen(topic, follow_bar(old_book, s, book, topic), s.entry_top, s.text_top);
    top_kept = i == v->depth - 1;
  }
  const ViewScreen& top = v->stack[v->depth - 1];
  if (!top_kept) {
    // The current topic is gone: the screen that shows its menu, with the
    // bar where the topic stood in it, else the first screen.
    const int menu = static_cast<uint8_t>(record_menu_number(record_at(old_book.index, static_cast<uint16_t>(top.topic))));
    const int screen = screen_of_menu(book, menu);
    const bool shown_below = depth > 0 && shown_menu(book, g_followed[depth - 1].topic) == menu;
    if (screen == -2) {
      depth = std::min(depth, 1);
    } else if (!shown_below) {
      uint16_t bar = 0;
      const uint16_t count = menu_entries(old_book, static_cast<uint8_t>(menu), g_old_entries);
      for (uint16_t i = 0; i < count; ++i) {
        if (g_old_entries[i] == top.topic) bar = i;
      }
      if (depth == kMaxViewDepth) --depth;
      g_followed[depth++] = new_screen(static_cast<int16_t>(screen), bar, 0, 0);
    }
  }
  if (depth == 0) g_followed[depth++] = new_screen(-1, 0, 0, 0);
  std::memcpy(v->stack, g_followed, sizeof g_followed[0] * static_cast<size_t>(depth));
  v->depth = depth;
  v->book = new_book;
  viewer_book_changed(v);
}

namespace {

// The two readings: the one shown, and the one the next save is read into,
// so that a reading that fails leaves the view as it was.
WatchedBook g_books[2];
int g_shown = 0;
const char* g_help_name = nullptr;
const char* g_index_name = nullptr;

struct Stamps {
  FileStamp help, index;
};

void take_stamps(Stamps* stamps) {
  file_stamp(g_help_name, &stamps->help);
  file_stamp(g_index_name, &stamps->index);
}

// The last view stays; the status row says why.
void keep_last_view(const char* why, const char* detail) {
  const std::string notice = std::string("the help file ") + why + detail + ": shown as last read";
  const size_t length = std::min(notice.size(), size_t{kWatchNoticeSize - 1});
  std::memcpy(g_books[g_shown].notice, notice.data(), length);
  g_books[g_shown].notice[length] = '\0';
}

}  // namespace

const HelpBook* watch_view_open(const char* help_name, const char* index_name, FileWatchMode mode,
                                const uint8_t* text, uint32_t size) {
  const char* names[] = {help_name, index_name};
  if (size > sizeof g_books[0].text || !file_watch_start(names, 2, mode)) return nullptr;
  g_help_name = help_name;
  g_index_name = index_name;
  g_shown = 0;
  WatchedBook* w = &g_books[0];
  std::memcpy(w->text, text, size);
  w->text_size = size;
  const IndexReadResult index_read = read_index_file(index_name, w->index, sizeof w->index, &w->index_size);
  if (!make_watched_book(w, index_read)) {
    file_watch_stop();
    return nullptr;
  }
  return &w->book;
}

const char* watch_view_notice() { return g_books[g_shown].notice; }

int32_t watch_view_timeout() { return file_watch_timeout_ms(monotonic_ms()); }

int watch_view_descriptor() { return file_watch_descriptor(); }

bool watch_view_update(Viewer* viewer) {
  if (!file_watch_settled(monotonic_ms())) return false;
  WatchedBook* next = &g_books[1 - g_shown];
  Stamps before, after;
  take_stamps(&before);
  uint32_t size = 0;
  const ReadResult read = read_whole_file(g_help_name, next->text, sizeof next->text, &size, kRegularFileOnly);
  const int read_error = errno;
  const IndexReadResult index_read = read_index_file(g_index_name, next->index, sizeof next->index, &next->index_size);
  take_stamps(&after);
  if (!same_stamp(before.help, after.help) || !same_stamp(before.index, after.index)) {
    // Written while it was read: read again once it is still.
    file_watch_still_changing(monotonic_ms());
    return false;
  }
  switch (read) {
    case kReadOk:
      break;
    case kReadTooLarge:
      keep_last_view("is larger than 65,535 bytes", "");
      viewer->notice = g_books[g_shown].notice;
      return true;
    case kReadNotRegular:
      keep_last_view("is not a regular file", "");
      viewer->notice = g_books[g_shown].notice;
      return true;
    case kReadNotOpened:
    case kReadFailed:
      if (read == kReadNotOpened && read_error == ENOENT) {
        keep_last_view("is gone", "");
      } else {
        char detail[64];
        std::snprintf(detail, sizeof detail, " (%s)", std::strerror(read_error));
        keep_last_view("cannot be read", detail);
      }
      viewer->notice = g_books[g_shown].notice;
      return true;
  }
  next->text_size = size;
  if (!make_watched_book(next, index_read)) {
    std::memcpy(g_books[g_shown].notice, next->notice, kWatchNoticeSize);
    viewer->notice = g_books[g_shown].notice;
    return true;
  }
  follow_screens(viewer, &next->book);
  g_shown = 1 - g_shown;
  viewer->notice = g_books[g_shown].notice;
  return true;
}
