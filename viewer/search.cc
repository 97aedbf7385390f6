// ravelo-view's search: the lines of the book as the window shows them,
// walked in the order of the menus.
#include <algorithm>

#include "platform/cp437.h"
#include "viewer/view.h"

namespace {

TextRow g_search_rows[kMaxTopicRows];

// Whether the line numbered row (-1 the name) of the topic holds the
// string; its text rows are in g_search_rows.
bool place_holds(const HelpBook& book, uint16_t topic, int32_t row, const uint8_t* wanted, int wanted_length) {
  int length = 0;
  if (row < 0) {
    const uint8_t* name = topic_name(book, topic, &length);
    return line_holds(name, length, wanted, wanted_length);
  }
  uint8_t cells[kViewTextColumns];
  const TextRow& text_row = g_search_rows[row];
  length = expand_row(book.text + text_row.start, text_row.length, cells, kViewTextColumns);
  return line_holds(cells, length, wanted, wanted_length);
}

}  // namespace

bool line_holds(const uint8_t* cells, int count, const uint8_t* wanted, int wanted_length) {
  if (wanted_length <= 0) return false;
  // A NUL is the blank the screen shows for it.
  auto folded = [](uint8_t c) { return cp437_fold_case(c == 0 ? ' ' : c); };
  for (int at = 0; at + wanted_length <= count; ++at) {
    int k = 0;
    while (k < wanted_length && folded(cells[at + k]) == folded(wanted[k])) ++k;
    if (k == wanted_length) return true;
  }
  return false;
}

bool search_book(const HelpBook& book, const uint8_t* wanted, int wanted_length, SearchPlace from,
                 bool forward, bool inclusive, SearchPlace* found, bool* wrapped) {
  const int count = book.topic_count;
  if (count == 0 || wanted_length <= 0) return false;
  const int start = from.place % count;
  // The start topic is walked twice: its lines after the start line first,
  // and those before it (the start line itself, when not inclusive) after
  // all the others.
  for (int step = 0; step <= count; ++step) {
    const int place = forward ? (start + step) % count : ((start - step) % count + count) % count;
    const uint16_t topic = book.sorted[place];
    const uint32_t rows =
        std::min(split_topic_rows(book, topic_span(book, topic), g_search_rows, kMaxTopicRows), kMaxTopicRows);
    const int32_t last = static_cast<int32_t>(rows) - 1;
    for (int32_t i = 0; i <= last + 1; ++i) {
      const int32_t row = forward ? i - 1 : last - i;
      if (step == 0 && (forward ? row < from.row : row > from.row)) continue;
      if (step == 0 && row == from.row && !inclusive) continue;
      if (step == count && (forward ? row > from.row : row < from.row)) break;
      if (step == count && row == from.row && inclusive) break;
      if (!place_holds(book, topic, row, wanted, wanted_length)) continue;
      *found = SearchPlace{static_cast<uint16_t>(place), row};
      *wrapped = step == count || (forward ? start + step >= count : start - step < 0);
      return true;
    }
  }
  return false;
}
