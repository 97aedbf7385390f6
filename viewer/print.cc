// ravelo-view's output for review and scripts: the topics as their windows
// show them, and the menu tree.
#include <cstring>

#include "platform/cp437.h"
#include "viewer/view.h"


namespace {

// Writes code page 437 characters as shown_text gives them, then a line end.
void put_line(const uint8_t* characters, int count, FILE* out) {
  // Room for kScreenColumns characters of up to three UTF-8 bytes each, and the line end; callers
  // must not pass more characters than that.
  char line[kScreenColumns * 3 + 1];
  const size_t kept = shown_text(characters, count, line);
  line[kept] = '\n';
  std::fwrite(line, 1, kept + 1, out);
}

void put_name(const HelpBook& book, uint16_t topic, const char* before, FILE* out) {
  int length = 0;
  const uint8_t* name = topic_name(book, topic, &length);
  std::fputs(before, out);
  put_line(name, length, out);
}

// Shared by every print_topic call, each overwriting the last one's rows. At 65537 entries of 8
// bytes, about 512 KB, it is kept off the stack.
TextRow g_rows[kMaxTopicRows];

void print_topic(const HelpBook& book, uint16_t topic, FILE* out) {
  put_name(book, topic, "", out);
  const TopicSpan span = topic_span(book, topic);
  const uint32_t count = split_topic_rows(book, span, g_rows, kMaxTopicRows);
  uint8_t cells[kViewTextColumns];
  for (uint32_t i = 0; i < count; ++i) {
    // expand_row fills cells and gives the count put_line needs; columns past kViewTextColumns are
    // dropped.
    put_line(cells, expand_row(book.text + g_rows[i].start, g_rows[i].length, cells, kViewTextColumns),
             out);
  }
  // The cast turns a negative menu number into its unsigned byte, -1 into 255; 0 means the topic
  // leads to no menu.
  const uint8_t next = static_cast<uint8_t>(record_next_menu(record_at(book.index, topic)));
  if (next == 0) return;
  uint16_t entries[kMaxRecords];
  const uint16_t entry_count = menu_entries(book, next, entries);
  for (uint16_t i = 0; i < entry_count; ++i) put_name(book, entries[i], "> ", out);
}

void indent(int depth, FILE* out) {
  for (int i = 0; i < depth; ++i) std::fputs("  ", out);
}

struct PrintedOutline {
  const HelpBook* book;
  FILE* out;
};

void print_outline_topic(void* context, uint16_t topic, int depth) {
  const PrintedOutline* o = static_cast<const PrintedOutline*>(context);
  indent(depth, o->out);
  put_name(*o->book, topic, "", o->out);
}

// Prints one line in place of a menu's topics, so a menu that leads back to one already printed
// does not repeat it.
void print_menu_not_shown(void* context, int8_t menu, bool empty, int depth) {
  const PrintedOutline* o = static_cast<const PrintedOutline*>(context);
  indent(depth, o->out);
  std::fprintf(o->out, empty ? "(menu %d, which has no topics)\n" : "(menu %d, above)\n", menu);
}

void print_unreached(void* context, uint16_t topic, bool first) {
  const PrintedOutline* o = static_cast<const PrintedOutline*>(context);
  const HelpBook& book = *o->book;
  if (first) {
    // The blank line parts this list from the tree, so it is left out when there is no entry menu.
    std::fputs(book.entry_menu >= 0 ? "\nNot reached from the entry menu:\n" : "Not reached from the entry menu:\n",
               o->out);
  }
  int length = 0;
  const uint8_t* name = topic_name(book, topic, &length);
  std::fprintf(o->out, "  (menu %d) ", record_menu_number(record_at(book.index, topic)));
  put_line(name, length, o->out);
}

}  // namespace

bool print_topics(const HelpBook& book, int only_topic, FILE* out) {
  bool first = true;
  for (uint16_t topic = 0; topic < book.topic_count; ++topic) {
    if (only_topic >= 0 && topic != only_topic) continue;
    // Testing first, not topic > 0, keeps a blank line from preceding a single topic such as
    // number 2.
    if (!first) std::fputc('\n', out);
    first = false;
    print_topic(book, topic, out);
  }
  // Buffered output may fail only when flushed; ferror still reports failures of earlier writes.
  return std::fflush(out) == 0 && !std::ferror(out);
}

bool print_outline(const HelpBook& book, FILE* out) {
  // Lives on this stack frame, so the callbacks may use it only during the walk.
  PrintedOutline o{&book, out};
  walk_outline(book, OutlineVisitor{&o, print_outline_topic, print_menu_not_shown, print_unreached});
  return std::fflush(out) == 0 && !std::ferror(out);
}
