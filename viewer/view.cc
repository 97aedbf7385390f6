#include "viewer/view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/header_parser.h"
#include "compiler/sort_topics.h"
#include "index/index_file.h"
#include "platform/cp437.h"

namespace {

// Code page 437's double-line box and the arrows of the status row.
constexpr uint8_t kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;
constexpr uint8_t kHorizontal = 205, kVertical = 186;
constexpr uint8_t kArrowUp = 24, kArrowDown = 25;
constexpr uint8_t kStatusAttribute = 7;

const uint8_t* record(const HelpBook& book, uint16_t topic) { return record_at(book.index, topic); }

// The window's size on the terminal: up to 80 columns, and up to 24 rows
// with the status row below them.
int window_columns(const Viewer& v) { return std::min(v.columns, kScreenColumns); }
int screen_rows(const Viewer& v) { return std::min(v.rows, kScreenRows); }
// Rows between the top and the bottom border.
int inner_rows(const Viewer& v) { return std::max(screen_rows(v) - 3, 0); }

ViewScreen& current(Viewer* v) { return v->stack[v->depth - 1]; }
const ViewScreen& current(const Viewer& v) { return v.stack[v.depth - 1]; }

// A blank row parts a topic's text from its entries.
int separator_rows(const Viewer& v) { return v.text_row_count > 0 && v.entry_count > 0 ? 1 : 0; }

// The text gets the rows it needs, leaving the entries at least half of
// the window when they need it; the entries get the rest.
void lay_out(Viewer* v) {
  const int inner = std::max(inner_rows(*v) - separator_rows(*v), 0);
  const int entries = v->entry_count;
  const int rows = static_cast<int>(std::min<uint32_t>(v->text_row_count, 0x7FFF));
  v->text_height = std::min(rows, inner - std::min(entries, inner / 2));
  v->entry_height = std::min(entries, inner - v->text_height);
}

uint32_t last_text_top(const Viewer& v) {
  const uint32_t height = static_cast<uint32_t>(v.text_height);
  return v.text_row_count > height ? v.text_row_count - height : 0;
}

// Keeps the text's first row and the bar in range, and the bar in sight.
void keep_in_view(Viewer* v) {
  ViewScreen& s = current(v);
  s.text_top = std::min(s.text_top, last_text_top(*v));
  if (v->entry_count == 0) {
    s.bar = 0;
    s.entry_top = 0;
    return;
  }
  if (s.bar >= v->entry_count) s.bar = static_cast<uint16_t>(v->entry_count - 1);
  const int height = std::max(v->entry_height, 1);
  if (s.bar < s.entry_top) s.entry_top = s.bar;
  if (s.bar >= s.entry_top + height) s.entry_top = static_cast<uint16_t>(s.bar - height + 1);
  const int last_top = std::max(v->entry_count - height, 0);
  if (s.entry_top > last_top) s.entry_top = static_cast<uint16_t>(last_top);
}

// Reads the current screen's text and menu from the book.
void load_screen(Viewer* v) {
  const HelpBook& book = *v->book;
  const ViewScreen& s = current(v);
  v->text_row_count = 0;
  v->problem = kTopicSound;
  v->menu = -1;
  if (s.topic < 0) {
    v->menu = book.entry_menu;
  } else {
    const uint16_t topic = static_cast<uint16_t>(s.topic);
    const TopicSpan span = topic_span(book, topic);
    v->problem = span.problem;
    v->text_row_count = split_topic_rows(book, span, v->text_rows, kMaxTopicRows);
    const uint8_t next = static_cast<uint8_t>(record_next_menu(record(book, topic)));
    if (next != 0) v->menu = next;
  }
  v->entry_count = v->menu >= 0 ? menu_entries(book, static_cast<uint8_t>(v->menu), v->entries) : 0;
  lay_out(v);
  keep_in_view(v);
}

void push(Viewer* v, const ViewScreen& screen) {
  if (v->depth == kMaxViewDepth) {
    // The oldest screen after the first is forgotten: Escape still comes
    // back to the first screen, and the way back is long enough.
    std::memmove(v->stack + 1, v->stack + 2, sizeof v->stack[0] * (kMaxViewDepth - 2));
    --v->depth;
  }
  v->stack[v->depth++] = screen;
  load_screen(v);
}

void push_screen(Viewer* v, int16_t topic) { push(v, ViewScreen{topic, 0, 0, 0, false, -1}); }

// The current topic's place in the menus' order; the entry menu's is the
// first topic's.
SearchPlace current_place(const Viewer& v) {
  const int topic = current(v).topic;
  for (uint16_t i = 0; i < v.book->topic_count; ++i) {
    if (v.book->sorted[i] == topic) return SearchPlace{i, -1};
  }
  return SearchPlace{0, -1};
}

// The screen that lists a topic as an entry: the entry menu (-1) when the
// topic is in it, else the first topic in the menus' order that leads to
// its menu; -2 for none.
int listing_screen(const HelpBook& book, uint16_t topic) {
  const uint8_t menu = static_cast<uint8_t>(record_menu_number(record(book, topic)));
  if (book.entry_menu >= 0 && menu == book.entry_menu) return -1;
  for (uint16_t i = 0; i < book.topic_count; ++i) {
    const uint8_t next = static_cast<uint8_t>(record_next_menu(record(book, book.sorted[i])));
    if (next != 0 && next == menu) return book.sorted[i];
  }
  return -2;
}

// Opens the screen that shows a match: a new screen, or in place of the
// one the last match opened.
void show_match(Viewer* v, SearchPlace match) {
  const HelpBook& book = *v->book;
  const uint16_t topic = book.sorted[match.place];
  ViewScreen screen{static_cast<int16_t>(topic), 0, 0, 0, true, match.row};
  if (match.row >= 0) {
    screen.text_top = static_cast<uint32_t>(match.row);
  } else if (const int owner = listing_screen(book, topic); owner != -2) {
    screen.topic = static_cast<int16_t>(owner);
    uint16_t entries[kMaxRecords];
    const uint16_t count =
        menu_entries(book, static_cast<uint8_t>(record_menu_number(record(book, topic))), entries);
    for (uint16_t i = 0; i < count; ++i) {
      if (entries[i] == topic) screen.bar = i;
    }
  }
  if (current(v).found) {
    current(v) = screen;
    load_screen(v);
  } else {
    push(v, screen);
  }
}

// Searches for the last search string: from the last match while its
// screen is shown and the search is not a new one, else from the current
// topic's name (forward, taking the name itself) or before it (backward).
void run_search(Viewer* v, bool forward, bool fresh) {
  if (v->search_length == 0) {
    v->note = "no search yet: / searches";
    return;
  }
  const bool from_match = current(*v).found && !fresh;
  const SearchPlace from = from_match ? v->match : current_place(*v);
  SearchPlace found{0, -1};
  bool wrapped = false;
  if (!search_book(*v->book, v->search, v->search_length, from, forward, !from_match && forward, &found,
                   &wrapped)) {
    std::snprintf(v->note_text, sizeof v->note_text, "not found: %.*s", v->search_length,
                  reinterpret_cast<const char*>(v->search));
    v->note = v->note_text;
    return;
  }
  v->match = found;
  show_match(v, found);
  if (wrapped) v->note = forward ? "search wrapped past the last topic" : "search wrapped past the first topic";
}

// A key while the prompt is open: a character is typed, Backspace takes
// the last one back (and closes an empty prompt), Return searches (for the
// last string again when nothing is typed), Escape closes it.
void prompt_key(Viewer* v, KeyCode key) {
  if (key.char_code == kEscapeKey.char_code && key.scan_code == kScanEscape) {
    v->prompt_open = false;
  } else if (key.char_code == kReturnKey.char_code && key.scan_code == kScanReturn) {
    v->prompt_open = false;
    if (v->prompt_length > 0) {
      std::memcpy(v->search, v->prompt, v->prompt_length);
      v->search_length = v->prompt_length;
    }
    // A new string starts from the current topic, not from the last match.
    run_search(v, true, v->prompt_length > 0);
  } else if (key.scan_code == kScanBackspace && key.char_code == 8) {
    if (v->prompt_length == 0) {
      v->prompt_open = false;
    } else {
      --v->prompt_length;
    }
  } else if (key.char_code >= ' ' && key.char_code != 127 && v->prompt_length < kMaxSearchLength) {
    v->prompt[v->prompt_length++] = key.char_code;
  }
}

void put_cell(TextScreen* screen, int row, int column, uint8_t character, uint8_t attribute) {
  screen->cells[row - 1][column - 1] = ScreenCell{character, attribute};
}

void put_text(TextScreen* screen, int row, int column, int last_column, const uint8_t* bytes,
              int length, uint8_t attribute) {
  for (int i = 0; i < length && column + i <= last_column; ++i) {
    put_cell(screen, row, column + i, bytes[i], attribute);
  }
}

// Where the screen comes from, for the status row: the topic's source line,
// and the whole name of the entry under the bar when the index cuts it.
template <typename Add>
void add_source_parts(const Viewer& v, Add add) {
  const ViewScreen& s = current(v);
  char part[kScreenColumns + 1];
  if (s.topic >= 0) {
    std::snprintf(part, sizeof part, "line %u", unsigned{topic_line(*v.book, static_cast<uint16_t>(s.topic))});
    add(part);
  }
  if (v.entry_count == 0) return;
  int length = 0;
  const uint8_t* full = topic_full_name(*v.book, v.entries[s.bar], &length);
  if (full == nullptr) return;
  // A NUL of the name is a blank, as the screen shows it.
  static const char kLabel[] = "full name: ";
  std::memcpy(part, kLabel, sizeof kLabel - 1);
  for (int i = 0; i < length; ++i) part[sizeof kLabel - 1 + i] = full[i] != 0 ? static_cast<char>(full[i]) : ' ';
  part[sizeof kLabel - 1 + length] = '\0';
  add(part);
}

// The status row's text: a search's note, the topic's index problem, the
// topic's source line, the whole name of a cut entry, where the text
// stands and the keys that work here, in that order; a part that does not
// fit whole is left out (the first is cut instead).
int status_text(const Viewer& v, char* out, int capacity) {
  int used = 0;
  auto add = [&](const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    if (used == 0) {
      used = std::min(length, capacity);
      std::memcpy(out, text, static_cast<size_t>(used));
    } else if (used + 2 + length <= capacity) {
      out[used] = out[used + 1] = ' ';
      std::memcpy(out + used + 2, text, static_cast<size_t>(length));
      used += 2 + length;
    }
  };
  const ViewScreen& s = current(v);
  // The viewer's notice on the whole file comes first of all.
  if (v.notice != nullptr && v.notice[0] != '\0') add(v.notice);
  const bool scrolls = v.text_row_count > static_cast<uint32_t>(v.text_height);
  char part[80];
  if (v.note != nullptr) add(v.note);
  if (v.problem != kTopicSound) add(topic_problem_text(v.problem));
  if (v.menu >= 0 && v.entry_count == 0) {
    std::snprintf(part, sizeof part, "menu %d has no topics", static_cast<int8_t>(v.menu));
    add(part);
  } else if (v.menu < 0 && s.topic < 0) {
    add("no topics");
  }
  add_source_parts(v, add);
  if (scrolls) {
    std::snprintf(part, sizeof part, "lines %u-%u of %u", s.text_top + 1,
                  s.text_top + static_cast<uint32_t>(v.text_height), v.text_row_count);
    add(part);
  }
  add(v.depth > 1 ? "Esc back  q quit" : "Esc or q quit");
  if (v.entry_count > 0) {
    const char select[] = {static_cast<char>(kArrowUp), static_cast<char>(kArrowDown), '\0'};
    add((std::string(select) + " select  Return open").c_str());
  }
  if (scrolls) add("PgUp PgDn scroll");
  add("/ search");
  add("? keys");
  return used;
}

void draw_border_row(TextScreen* screen, int row, int columns, uint8_t left, uint8_t right,
                     uint8_t attribute) {
  put_cell(screen, row, 1, left, attribute);
  for (int column = 2; column < columns; ++column) put_cell(screen, row, column, kHorizontal, attribute);
  put_cell(screen, row, columns, right, attribute);
}

// A row a search found: the window's colours the other way round (the
// blink bit left off), or the bar's where that is the window's own (one
// colour on itself).
uint8_t found_attribute(uint8_t window, uint8_t bar) {
  const uint8_t turned = static_cast<uint8_t>(((window & 0x0F) << 4 | window >> 4) & 0x7F);
  return turned != window ? turned : bar;
}

// The keys, in a window over the help's (? and F1).
const char* const kKeyLines[] = {
    "Up, Down     move the bar; scroll a topic without entries",
    "Return       open the entry under the bar",
    "PgUp, PgDn   scroll the text a page",
    "Home, End    the text's first or last page",
    "/            search every topic's name and text; Return searches",
    "n, N         the next, the previous match",
    "Esc          back to the screen before; on the first one, end",
    "? or F1      these keys",
    "q            end",
};

void draw_keys_window(const Viewer& v, TextScreen* screen) {
  const int columns = window_columns(v);
  const int inner = inner_rows(v);
  const uint8_t window = v.window_attribute;
  static const uint8_t kTitle[] = " Keys ";
  const int title_length = static_cast<int>(sizeof kTitle - 1);
  draw_border_row(screen, 1, columns, kTopLeft, kTopRight, window);
  put_text(screen, 1, 1 + (columns - title_length) / 2, columns - 1, kTitle, title_length, window);
  for (int i = 0; i < inner; ++i) {
    const int row = 2 + i;
    for (int column = 2; column < columns; ++column) put_cell(screen, row, column, ' ', window);
    if (i >= 1 && i - 1 < static_cast<int>(sizeof kKeyLines / sizeof kKeyLines[0])) {
      const char* line = kKeyLines[i - 1];
      put_text(screen, row, 3, columns - 1, reinterpret_cast<const uint8_t*>(line),
               static_cast<int>(std::strlen(line)), window);
    }
  }
  static const char kLeave[] = "Any key goes back to the help, q ends";
  const int rows = screen_rows(v);
  for (int column = 1; column <= columns; ++column) put_cell(screen, rows, column, ' ', kStatusAttribute);
  put_text(screen, rows, 1, columns, reinterpret_cast<const uint8_t*>(kLeave),
           static_cast<int>(sizeof kLeave - 1), kStatusAttribute);
}

// The prompt on the status row: "/" and the string typed, its end in
// sight, the cursor after it.
void draw_prompt(const Viewer& v, TextScreen* screen) {
  const int columns = window_columns(v);
  const int rows = screen_rows(v);
  const int room = columns - 2;  // beside the "/" and the cursor
  const int shown = std::min<int>(v.prompt_length, room);
  put_cell(screen, rows, 1, '/', kStatusAttribute);
  put_text(screen, rows, 2, columns, v.prompt + (v.prompt_length - shown), shown, kStatusAttribute);
  screen->cursor_row = static_cast<uint8_t>(rows);
  screen->cursor_column = static_cast<uint8_t>(2 + shown);
}

}  // namespace



uint32_t split_topic_rows(const HelpBook& book, TopicSpan span, TextRow* rows, uint32_t capacity) {
  const uint8_t* text = book.text;
  uint32_t count = 0;
  auto add = [&](uint32_t start, uint32_t end) {
    if (count < capacity) rows[count] = TextRow{start, end - start};
    ++count;
  };
  uint32_t row_start = span.start;
  for (uint32_t i = span.start; i < span.end; ++i) {
    uint32_t line_end;  // where the row's own bytes end
    if (text[i] == '\n') {
      line_end = i > row_start && text[i - 1] == '\r' ? i - 1 : i;
    } else if (text[i] == '\r' && i + 1 == span.end && i + 1 < book.text_size && text[i + 1] == '\n') {
      line_end = i;  // the CR of a CR LF whose LF the text leaves out
    } else {
      continue;
    }
    // A line end right after the header gives no row.
    if (!(row_start == span.start && line_end == span.start)) add(row_start, line_end);
    row_start = i + 1;
  }
  if (row_start < span.end) add(row_start, span.end);
  return count;
}

int expand_row(const uint8_t* bytes, uint32_t length, uint8_t* cells, int width) {
  int used = 0;
  for (uint32_t i = 0; i < length && used < width; ++i) {
    if (bytes[i] == '\t') {
      const int stop = std::min((used / kHelpTabWidth + 1) * kHelpTabWidth, width);
      while (used < stop) cells[used++] = ' ';
    } else {
      cells[used++] = bytes[i];
    }
  }
  return used;
}

uint16_t topic_line(const HelpBook& book, uint16_t topic) {
  return static_cast<uint16_t>(record_line_number(record(book, topic)));
}

const uint8_t* topic_full_name(const HelpBook& book, uint16_t topic, int* length) {
  *length = 0;
  const uint32_t at = record_offset(record(book, topic));
  if (at + 2 > book.text_size || book.text[at] != '{' || book.text[at + 1] != '{') return nullptr;
  // The header parsed again, as the scan parses it, from its lead character.
  const uint8_t* lead = book.text + at + 2;
  uint8_t parsed_topic[kTopicLength];
  uint8_t menu_number = 0, menu_order = 0, next_menu = 0;
  uint16_t consumed = 0;
  HeaderDetail detail;
  if (parse_topic_header(parsed_topic, &menu_number, &menu_order, &next_menu, lead, book.text + book.text_size,
                         &consumed, &detail) != HeaderParsed ||
      std::memcmp(parsed_topic, record_topic(record(book, topic)), kTopicLength) != 0) {
    return nullptr;
  }
  int n = detail.name_length;
  while (n > 0 && lead[detail.name_at + n - 1] == ' ') --n;
  if (n <= kTopicLength) return nullptr;
  *length = n;
  return lead + detail.name_at;
}

const char* topic_problem_text(TopicProblem problem) {
  switch (problem) {
    case kTopicStartsPastEnd:
      return "index: the text starts past the end of the file";
    case kTopicRunsPastEnd:
      return "index: the size runs past the end of the file";
    case kTopicSound:
      break;
  }
  return "";
}

namespace {

// The first topic whose stored name is shown as the length characters of
// wanted are, cut to the 15 the index keeps; -1 for none.
int find_shown_name(const HelpBook& book, const uint8_t* wanted, size_t length) {
  char wanted_text[kTopicLength * 3];
  const size_t wanted_size =
      shown_text(wanted, static_cast<int>(std::min<size_t>(length, kTopicLength)), wanted_text);
  for (uint16_t i = 0; i < book.topic_count; ++i) {
    int stored_length = 0;
    const uint8_t* stored = topic_name(book, i, &stored_length);
    char stored_text[kTopicLength * 3];
    const size_t stored_size = shown_text(stored, stored_length, stored_text);
    if (stored_size == wanted_size && std::memcmp(stored_text, wanted_text, wanted_size) == 0) return i;
  }
  return -1;
}

}  // namespace

int find_topic(const HelpBook& book, const char* name) {
  const size_t length = std::strlen(name);
  uint8_t characters[kTopicLength];
  const int count = utf8_to_cp437(name, length, characters, sizeof characters);
  const int found = count >= 0 ? find_shown_name(book, characters, static_cast<size_t>(count)) : -1;
  if (found >= 0) return found;
  return find_shown_name(book, reinterpret_cast<const uint8_t*>(name), length);
}

void start_viewer(Viewer* viewer, const HelpBook* book, const char* title, int start_topic,
                  uint8_t window_attribute, uint8_t bar_attribute, int columns, int rows) {
  viewer->book = book;
  viewer->title = title;
  viewer->window_attribute = window_attribute;
  viewer->bar_attribute = bar_attribute;
  viewer->notice = nullptr;
  viewer->columns = columns;
  viewer->rows = rows;
  viewer->depth = 0;
  viewer->prompt_open = false;
  viewer->prompt_length = 0;
  viewer->search_length = 0;
  viewer->match = SearchPlace{0, -1};
  viewer->note = nullptr;
  viewer->keys_shown = false;
  push_screen(viewer, static_cast<int16_t>(start_topic));
}

void viewer_resize(Viewer* viewer, int columns, int rows) {
  viewer->columns = columns;
  viewer->rows = rows;
  lay_out(viewer);
  keep_in_view(viewer);
}

void viewer_book_changed(Viewer* viewer) { load_screen(viewer); }

ViewAction viewer_key(Viewer* v, KeyCode key) {
  v->note = nullptr;  // a note stands until the next key
  if (v->prompt_open) {
    prompt_key(v, key);
    return kViewGoOn;
  }
  if (key.char_code == 'q' || key.char_code == 'Q') return kViewQuit;
  // While the terminal is too small the window is hidden: nothing changes
  // out of sight, and the window comes back as it was left.
  if (v->columns < kMinViewColumns || v->rows < kMinViewRows) return kViewGoOn;
  if (v->keys_shown) {  // any key but q leaves the keys' window
    v->keys_shown = false;
    return kViewGoOn;
  }
  if (key.char_code == '?' || (key.char_code == 0 && key.scan_code == kScanF1)) {
    v->keys_shown = true;
    return kViewGoOn;
  }
  if (key.char_code == '/') {
    v->prompt_open = true;
    v->prompt_length = 0;
    return kViewGoOn;
  }
  if (key.char_code == 'n' || key.char_code == 'N') {
    run_search(v, key.char_code == 'n', false);
    return kViewGoOn;
  }
  ViewScreen& s = current(v);
  const bool scrolls = v->text_row_count > static_cast<uint32_t>(v->text_height);
  const uint32_t page = static_cast<uint32_t>(std::max(v->text_height, 1));
  const uint16_t entry_page = static_cast<uint16_t>(std::max(v->entry_height, 1));
  if (key.char_code == kEscapeKey.char_code && key.scan_code == kScanEscape) {
    if (v->depth == 1) return kViewQuit;
    --v->depth;
    load_screen(v);
    return kViewGoOn;
  }
  if (key.char_code == kReturnKey.char_code && key.scan_code == kScanReturn) {
    if (v->entry_count > 0) push_screen(v, static_cast<int16_t>(v->entries[s.bar]));
    return kViewGoOn;
  }
  if (key.char_code != 0) return kViewGoOn;
  const bool bar_moves = v->entry_count > 0;
  switch (key.scan_code) {
    case kScanUp:
      if (bar_moves) {
        if (s.bar > 0) --s.bar;
      } else if (s.text_top > 0) {
        --s.text_top;
      }
      break;
    case kScanDown:
      if (bar_moves) {
        if (s.bar + 1 < v->entry_count) ++s.bar;
      } else {
        ++s.text_top;
      }
      break;
    // The page keys scroll the text; where it has nothing to scroll they
    // move the bar by a page, to the first or to the last entry.
    case kScanPageUp:
      if (scrolls || !bar_moves) {
        s.text_top = s.text_top > page ? s.text_top - page : 0;
      } else {
        s.bar = s.bar > entry_page ? static_cast<uint16_t>(s.bar - entry_page) : 0;
      }
      break;
    case kScanPageDown:
      if (scrolls || !bar_moves) {
        s.text_top += page;
      } else {
        s.bar = static_cast<uint16_t>(s.bar + entry_page);
      }
      break;
    case kScanHome:
      if (scrolls || !bar_moves) {
        s.text_top = 0;
      } else {
        s.bar = 0;
      }
      break;
    case kScanEnd:
      if (scrolls || !bar_moves) {
        s.text_top = last_text_top(*v);
      } else {
        s.bar = static_cast<uint16_t>(v->entry_count - 1);
      }
      break;
    default:
      break;
  }
  keep_in_view(v);
  return kViewGoOn;
}

void draw_viewer(const Viewer& v, TextScreen* screen) {
  for (auto& row : screen->cells) {
    for (ScreenCell& cell : row) cell = ScreenCell{' ', kStatusAttribute};
  }
  screen->cursor_row = kScreenRows + 1;  // out of sight
  screen->cursor_column = 1;
  const int columns = window_columns(v);
  const int rows = screen_rows(v);
  if (v.columns < kMinViewColumns || v.rows < kMinViewRows) {
    // Shrunk below the least size while shown: what it needs, as far as
    // it fits; the window comes back when the terminal grows again.
    static const char kTooSmall[] = "The terminal is too small: ravelo-view needs 40 by 10.";
    put_text(screen, 1, 1, columns, reinterpret_cast<const uint8_t*>(kTooSmall),
             static_cast<int>(sizeof kTooSmall - 1), kStatusAttribute);
    return;
  }
  const uint8_t window = v.window_attribute;
  const ViewScreen& s = current(v);

  // The top border and the name centred in it.
  draw_border_row(screen, 1, columns, kTopLeft, kTopRight, window);
  int name_length = 0;
  const uint8_t* name;
  if (s.topic >= 0) {
    name = topic_name(*v.book, static_cast<uint16_t>(s.topic), &name_length);
  } else {
    name = reinterpret_cast<const uint8_t*>(v.title);
    name_length = static_cast<int>(std::strlen(v.title));
  }
  name_length = std::min(name_length, columns - 6);
  if (name_length > 0) {
    const int at = 1 + (columns - name_length - 2) / 2;
    put_cell(screen, 1, at, ' ', window);
    put_text(screen, 1, at + 1, columns - 1, name, name_length, window);
    put_cell(screen, 1, at + 1 + name_length, ' ', window);
  }

  // The text rows, then the entries.
  const int inner = inner_rows(v);
  uint8_t cells[kScreenColumns];
  for (int i = 0; i < inner; ++i) {
    const int row = 2 + i;
    put_cell(screen, row, 1, kVertical, window);
    put_cell(screen, row, columns, kVertical, window);
    uint8_t attribute = window;
    int used = 0;
    if (i < v.text_height) {
      const uint32_t text_index = s.text_top + static_cast<uint32_t>(i);
      const TextRow& text_row = v.text_rows[text_index];
      used = expand_row(v.book->text + text_row.start, text_row.length, cells, columns - 2);
      if (s.found && s.found_row >= 0 && text_index == static_cast<uint32_t>(s.found_row)) {
        attribute = found_attribute(window, v.bar_attribute);
      }
    } else if (i - v.text_height - separator_rows(v) >= 0 &&
               i - v.text_height - separator_rows(v) < v.entry_height) {
      const int entry = s.entry_top + (i - v.text_height - separator_rows(v));
      int length = 0;
      const uint8_t* entry_name = topic_name(*v.book, v.entries[entry], &length);
      cells[0] = ' ';
      used = 1 + std::min(length, columns - 3);
      std::memcpy(cells + 1, entry_name, static_cast<size_t>(used - 1));
      if (entry == s.bar) attribute = v.bar_attribute;
    }
    for (int column = 2; column < columns; ++column) {
      const int k = column - 2;
      put_cell(screen, row, column, k < used ? cells[k] : ' ', attribute);
    }
  }
  draw_border_row(screen, rows - 1, columns, kBottomLeft, kBottomRight, window);

  if (v.keys_shown) {
    draw_keys_window(v, screen);
    return;
  }
  if (v.prompt_open) {
    draw_prompt(v, screen);
    return;
  }
  char status[kScreenColumns];
  const int length = status_text(v, status, columns);
  put_text(screen, rows, 1, columns, reinterpret_cast<const uint8_t*>(status), length, kStatusAttribute);
}
