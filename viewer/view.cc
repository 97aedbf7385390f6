#include "viewer/view.h"

#include <algorithm>
#include <cstring>
#include <string>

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

void push_screen(Viewer* v, int16_t topic) {
  if (v->depth == kMaxViewDepth) {
    // The oldest screen after the first is forgotten: Escape still comes
    // back to the first screen, and the way back is long enough.
    std::memmove(v->stack + 1, v->stack + 2, sizeof v->stack[0] * (kMaxViewDepth - 2));
    --v->depth;
  }
  v->stack[v->depth++] = ViewScreen{topic, 0, 0, 0};
  load_screen(v);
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

// The status row's text: the topic's index problem, where the text stands
// and the keys that work here, in that order; a part that does not fit
// whole is left out (the first is cut instead).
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
  const bool scrolls = v.text_row_count > static_cast<uint32_t>(v.text_height);
  char part[80];
  if (v.problem == kTopicStartsPastEnd) {
    add("index: the text starts past the end of the file");
  } else if (v.problem == kTopicRunsPastEnd) {
    add("index: the size runs past the end of the file");
  }
  if (v.menu >= 0 && v.entry_count == 0) {
    std::snprintf(part, sizeof part, "menu %d has no topics", static_cast<int8_t>(v.menu));
    add(part);
  } else if (v.menu < 0 && s.topic < 0) {
    add("no topics");
  }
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
  return used;
}

void draw_border_row(TextScreen* screen, int row, int columns, uint8_t left, uint8_t right,
                     uint8_t attribute) {
  put_cell(screen, row, 1, left, attribute);
  for (int column = 2; column < columns; ++column) put_cell(screen, row, column, kHorizontal, attribute);
  put_cell(screen, row, columns, right, attribute);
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
  viewer->columns = columns;
  viewer->rows = rows;
  viewer->depth = 0;
  push_screen(viewer, static_cast<int16_t>(start_topic));
}

void viewer_resize(Viewer* viewer, int columns, int rows) {
  viewer->columns = columns;
  viewer->rows = rows;
  lay_out(viewer);
  keep_in_view(viewer);
}

ViewAction viewer_key(Viewer* v, KeyCode key) {
  if (key.char_code == 'q' || key.char_code == 'Q') return kViewQuit;
  // While the terminal is too small the window is hidden: nothing changes
  // out of sight, and the window comes back as it was left.
  if (v->columns < kMinViewColumns || v->rows < kMinViewRows) return kViewGoOn;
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
      const TextRow& text_row = v.text_rows[s.text_top + static_cast<uint32_t>(i)];
      used = expand_row(v.book->text + text_row.start, text_row.length, cells, columns - 2);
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

  char status[kScreenColumns];
  const int length = status_text(v, status, columns);
  put_text(screen, rows, 1, columns, reinterpret_cast<const uint8_t*>(status), length, kStatusAttribute);
}
