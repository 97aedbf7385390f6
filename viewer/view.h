// ravelo-view: a help file as its reader meets it, from the index file
// exactly as the help viewer reads it, in the author's colours.
//
// Everything here works on plain memory: the help text and the index bytes
// are given whole, the window is drawn into a text screen (platform/
// screen.h) and keys are PC key codes, so the program runs the same on a
// terminal, in a test and in a fuzzer.
#ifndef RAVELO_VIEWER_VIEW_H_
#define RAVELO_VIEWER_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "index/index_file.h"
#include "index/index_record.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "viewer/book.h"
#include "viewer/help_window.h"

// The smallest terminal the window is drawn on.
constexpr int kMinViewColumns = 40;
constexpr int kMinViewRows = 10;

// Columns of a text row inside an 80-column window, as --print gives them.
constexpr int kViewTextColumns = kHelpTextColumns;
static_assert(kViewTextColumns == kScreenColumns - 2, "the text fills the window between its borders");


// One row of text: its bytes, without the line end.
struct TextRow {
  uint32_t start;
  uint32_t length;
};
// Enough for any text of an index: one row per byte, and one more.
constexpr uint32_t kMaxTopicRows = 65537;

// Splits a topic's text into its rows and gives their count (at most
// capacity are stored). Line ends are LF and CR LF; a lone CR is an
// ordinary character, but a CR that ends the text before the LF that
// follows it in the file is a line end. The rest of the header's line is
// the first row; a line end alone there gives none.
uint32_t split_topic_rows(const HelpBook& book, TopicSpan span, TextRow* rows, uint32_t capacity);

// Lays a row out in cells of code page 437 characters, tabs expanded to
// the next multiple of kHelpTabWidth columns; at most width cells. Gives the cells used.
int expand_row(const uint8_t* bytes, uint32_t length, uint8_t* cells, int width);


// The first topic, in source order, whose stored name is written as
// name's first 15 characters are (the 15 the index keeps), both as
// shown_text gives them: trailing blanks are ignored, and a NUL of the
// stored name, written as a blank, matches a blank. The name is read as
// UTF-8 (as --print and --outline write names), and failing that as the
// file's own code page 437 bytes. -1 for none.
int find_topic(const HelpBook& book, const char* name);


// --print: every topic (or only the one given, when not -1) as its window
// shows it, in UTF-8; --outline: the menu tree from the entry menu. Give
// false when the output could not be written.
bool print_topics(const HelpBook& book, int only_topic, FILE* out);
bool print_outline(const HelpBook& book, FILE* out);

// A screen the reader has been on: its topic (-1 for the entry menu) and
// where its bar and its text stood.
struct ViewScreen {
  int16_t topic;
  uint16_t bar;
  uint16_t entry_top;
  uint32_t text_top;
};
// The screens Escape goes back through: the first one always, and the
// latest ones after it.
constexpr int kMaxViewDepth = 512;

struct Viewer {
  const HelpBook* book;
  const char* title;  // the entry menu's title
  uint8_t window_attribute;
  uint8_t bar_attribute;
  int columns;  // the terminal's size
  int rows;
  ViewScreen stack[kMaxViewDepth];  // the screens before, the current one last
  int depth;
  // The current screen: its text rows, the entries of its menu and where
  // each has room.
  TextRow text_rows[kMaxTopicRows];
  uint32_t text_row_count;
  uint16_t entries[kMaxRecords];
  uint16_t entry_count;
  int menu;  // the menu shown, or -1
  TopicProblem problem;
  int text_height;
  int entry_height;
};

// The first screen: the entry menu, or the topic start_topic when it is
// not -1.
void start_viewer(Viewer* viewer, const HelpBook* book, const char* title, int start_topic,
                  uint8_t window_attribute, uint8_t bar_attribute, int columns, int rows);

// A new terminal size; the screen keeps its place.
void viewer_resize(Viewer* viewer, int columns, int rows);

enum ViewAction : uint8_t { kViewGoOn = 0, kViewQuit = 1 };

// One key: Up and Down move the bar (or scroll a topic without entries),
// Return opens the entry under the bar, Page Up, Page Down, Home and End
// scroll, Escape goes back (or ends on the first screen), q ends. While the
// terminal is smaller than 40 by 10 only q acts.
ViewAction viewer_key(Viewer* viewer, KeyCode key);

// Draws the window and the status row at the top-left of the screen, as
// much as the terminal's size has room for (on a terminal smaller than 40
// by 10, only what it needs); the cursor out of sight.
void draw_viewer(const Viewer& viewer, TextScreen* screen);

#endif  // RAVELO_VIEWER_VIEW_H_
