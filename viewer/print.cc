// ravelo-view's output for review and scripts: the topics as their windows
// show them, and the menu tree.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "viewer/view.h"


namespace {

// The most characters put_line writes: a topic's first line, with its
// name, its problem and its line.
constexpr int kMaxLineCharacters = 160;

// Writes code page 437 characters as shown_text gives them, then a line end.
void put_line(const uint8_t* characters, int count, FILE* out) {
  char line[kMaxLineCharacters * 3 + 1];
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

TextRow g_rows[kMaxTopicRows];

// A topic's first line: a rule of code page 437's "─" as wide as the
// window's text that names the topic and its header's line in the text,
// and its index problem, as the status row tells it:
//   ── Keys ──────── ... ──────── line 11 ──
void put_topic_rule(const HelpBook& book, uint16_t topic, TopicProblem problem, FILE* out) {
  constexpr uint8_t kRule = 0xC4;
  uint8_t cells[kMaxLineCharacters];
  int used = 0;
  auto add = [&](const uint8_t* bytes, int length) {
    for (int i = 0; i < length && used < kMaxLineCharacters; ++i) cells[used++] = bytes[i];
  };
  const uint8_t lead[] = {kRule, kRule, ' '};
  add(lead, 3);
  int name_length = 0;
  const uint8_t* name = topic_name(book, topic, &name_length);
  add(name, name_length);
  char tail[96];
  const char* problem_text = topic_problem_text(problem);
  const int tail_length = std::snprintf(tail, sizeof tail, " %s%sline %u %c%c", problem_text,
                                        problem_text[0] != '\0' ? "  " : "", unsigned{topic_line(book, topic)},
                                        static_cast<char>(kRule), static_cast<char>(kRule));
  const uint8_t blank = ' ';
  add(&blank, 1);
  const int fill = std::max(kViewTextColumns - used - tail_length, 2);
  for (int i = 0; i < fill; ++i) add(&kRule, 1);
  add(reinterpret_cast<const uint8_t*>(tail), tail_length);
  put_line(cells, used, out);
}

void print_topic(const HelpBook& book, uint16_t topic, FILE* out) {
  const TopicSpan span = topic_span(book, topic);
  put_topic_rule(book, topic, span.problem, out);
  const uint32_t count = split_topic_rows(book, span, g_rows, kMaxTopicRows);
  uint8_t cells[kViewTextColumns];
  for (uint32_t i = 0; i < count; ++i) {
    put_line(cells, expand_row(book.text + g_rows[i].start, g_rows[i].length, cells, kViewTextColumns),
             out);
  }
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

void print_menu_not_shown(void* context, int8_t menu, bool empty, int depth) {
  const PrintedOutline* o = static_cast<const PrintedOutline*>(context);
  indent(depth, o->out);
  std::fprintf(o->out, empty ? "(menu %d, which has no topics)\n" : "(menu %d, above)\n", menu);
}

void print_unreached(void* context, uint16_t topic, bool first) {
  const PrintedOutline* o = static_cast<const PrintedOutline*>(context);
  const HelpBook& book = *o->book;
  if (first) {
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
    if (!first) std::fputc('\n', out);
    first = false;
    print_topic(book, topic, out);
  }
  return std::fflush(out) == 0 && !std::ferror(out);
}

bool print_outline(const HelpBook& book, FILE* out) {
  PrintedOutline o{&book, out};
  walk_outline(book, OutlineVisitor{&o, print_outline_topic, print_menu_not_shown, print_unreached});
  return std::fflush(out) == 0 && !std::ferror(out);
}
