// A help file's topics as its reader meets them: the text and the index's
// records, the topics of each menu in the order of the sorted report, and
// the menu tree from the entry menu. ravelo-view shows them; ravelo-check's
// language server gives the editor the same tree over the records of the
// buffer's scan.
#ifndef RAVELO_VIEWER_BOOK_H_
#define RAVELO_VIEWER_BOOK_H_

#include <cstddef>
#include <cstdint>

#include "index/index_record.h"

// One help file as the reader sees it: the text, the index's records, and
// the topics in the order of the sorted report (menu number, menu order,
// topic, next menu), which is the order of every menu.
struct HelpBook {
  const uint8_t* text;
  uint32_t text_size;
  const uint8_t* index;
  uint16_t topic_count;
  uint16_t sorted[kMaxRecords];
  int entry_menu;  // -1: no topic's header parsed
};

// Takes the text and the index bytes (whole records; at most 250 are
// read). Both must stay in place while the book is used.
void open_help_book(HelpBook* book, const uint8_t* text, uint32_t text_size, const uint8_t* index,
                    uint32_t index_size);

// What is wrong with a topic's place in the text, as the status row tells.
enum TopicProblem : uint8_t {
  kTopicSound = 0,
  kTopicStartsPastEnd = 1,  // Offset + Header length lies past the end of the text: empty
  kTopicRunsPastEnd = 2,    // Size runs past the end of the text: cut there
};

// A topic's text: the Size characters from Offset + Header length, ended
// at the end of the text.
struct TopicSpan {
  uint32_t start;
  uint32_t end;
  TopicProblem problem;
};
TopicSpan topic_span(const HelpBook& book, uint16_t topic);

// The topic's name as the index holds it, trailing blanks removed.
const uint8_t* topic_name(const HelpBook& book, uint16_t topic, int* length);

// The topics of a menu, in menu order, into entries; gives their count.
uint16_t menu_entries(const HelpBook& book, uint8_t menu, uint16_t* entries);

// Code page 437 characters as --print and --outline write them: in UTF-8,
// a NUL as a blank (as the screen shows it), trailing blanks left off.
// out has room for 3 bytes a character; gives the bytes stored.
size_t shown_text(const uint8_t* characters, int count, char* out);

// The menu tree from the entry menu, as --outline shows it: each entry of
// a menu, then the menu it leads to under it, one level deeper, unless that
// menu was shown above or has no topics; then the topics that no menu
// reached from the entry menu. Every topic is told once.
struct OutlineVisitor {
  void* context;
  void (*topic)(void* context, uint16_t topic, int depth);
  // A topic's next menu that is not shown under it: shown above, or empty.
  void (*menu_not_shown)(void* context, int8_t menu, bool empty, int depth);
  // A topic that the tree from the entry menu does not reach.
  void (*unreached)(void* context, uint16_t topic, bool first);
};
void walk_outline(const HelpBook& book, const OutlineVisitor& visitor);

#endif  // RAVELO_VIEWER_BOOK_H_
