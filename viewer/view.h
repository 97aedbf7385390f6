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

// The line of the text the topic's header stands on, as ravelo counts
// lines (the index's Line number, read as the count it is).
uint16_t topic_line(const HelpBook& book, uint16_t topic);

// The topic's whole name as its header in the text writes it, trailing
// blanks removed, when the index keeps only its first 15 characters:
// null (and *length 0) when the name is not cut, or when the text at the
// record's Offset is not a header that parses to the record's name.
const uint8_t* topic_full_name(const HelpBook& book, uint16_t topic, int* length);

// What the status row and --print say of a topic's problem; "" for none.
const char* topic_problem_text(TopicProblem problem);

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

// A line of the book in the order a search walks it: the topic at place
// in the menus' order (HelpBook::sorted), and its name (row -1) or one of
// its text rows.
struct SearchPlace {
  uint16_t place;
  int32_t row;
};

// Whether a line, as the window shows it (a text row laid out by
// expand_row, a name as topic_name gives it), holds the string, letters
// of either case alike (cp437_fold_case) and a NUL as a blank.
bool line_holds(const uint8_t* cells, int count, const uint8_t* wanted, int wanted_length);

// Walks the book from a line to the next line that holds the string
// (forward) or to the one before it, through the topics in the menus'
// order and round from the last to the first; the line it starts on is
// taken first when inclusive is true, and last otherwise. Gives false
// when no line holds it (or the string is empty or the book has no
// topics); *wrapped tells that the walk went round.
bool search_book(const HelpBook& book, const uint8_t* wanted, int wanted_length, SearchPlace from,
                 bool forward, bool inclusive, SearchPlace* found, bool* wrapped);

// A screen the reader has been on: its topic (-1 for the entry menu) and
// where its bar and its text stood; and, on a screen a search opened, the
// text row it shows highlighted (-1 for none: the match was the name of
// the entry under the bar).
struct ViewScreen {
  int16_t topic;
  uint16_t bar;
  uint16_t entry_top;
  uint32_t text_top;
  bool found;
  int32_t found_row;
};
// The screens Escape goes back through: the first one always, and the
// latest ones after it.
constexpr int kMaxViewDepth = 512;

// The longest search string the prompt takes.
constexpr int kMaxSearchLength = 60;

struct Viewer {
  const HelpBook* book;
  const char* title;  // the entry menu's title
  uint8_t window_attribute;
  uint8_t bar_attribute;
  // A word on the whole file for the status row, shown before the rest
  // (--watch: the index out of date, a header error, the file gone); null
  // or "" for none. start_viewer sets none.
  const char* notice;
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
  // The search: the prompt while it is typed, the string searched last and
  // the line it found, and a note for the status row until the next key.
  bool prompt_open;
  uint8_t prompt_length;
  uint8_t prompt[kMaxSearchLength];
  uint8_t search_length;
  uint8_t search[kMaxSearchLength];
  SearchPlace match;
  const char* note;  // null for none
  char note_text[kScreenColumns + 1];
  bool keys_shown;  // the window of keys (? or F1) over the screen
};

// The first screen: the entry menu, or the topic start_topic when it is
// not -1.
void start_viewer(Viewer* viewer, const HelpBook* book, const char* title, int start_topic,
                  uint8_t window_attribute, uint8_t bar_attribute, int columns, int rows);

// A new terminal size; the screen keeps its place.
void viewer_resize(Viewer* viewer, int columns, int rows);

// The book or the screens changed under the viewer (viewer->book, stack
// and depth set anew): the current screen is read again from the book,
// its bar and text kept in range. What the viewer holds of the old book
// besides its screens is let go here.
void viewer_book_changed(Viewer* viewer);

enum ViewAction : uint8_t { kViewGoOn = 0, kViewQuit = 1 };

// One key: Up and Down move the bar (or scroll a topic without entries),
// Return opens the entry under the bar, Page Up, Page Down, Home and End
// scroll, Escape goes back (or ends on the first screen), q ends; / opens
// the search prompt, n and N go to the next and the previous match, ? and
// F1 show the keys. While the terminal is smaller than 40 by 10 only q acts
// (and the prompt, which takes every key until Return or Escape).
//
// A search walks the topics in the order of the menus (the sorted report's
// order) from the current topic's name onward, and round from the last
// topic to the first; a line that holds the string twice is one match. A
// match in a topic's text opens the topic with that row in sight and
// highlighted; a match in a name opens the menu that lists it (the entry
// menu, or the first topic in the menus' order that leads to it) with the
// bar on it, or the topic itself when no screen lists it. The first match
// of a search is a new screen, which Escape leaves; n and N replace it.
ViewAction viewer_key(Viewer* viewer, KeyCode key);

// Draws the window and the status row at the top-left of the screen, as
// much as the terminal's size has room for (on a terminal smaller than 40
// by 10, only what it needs); the cursor out of sight.
void draw_viewer(const Viewer& viewer, TextScreen* screen);

#endif  // RAVELO_VIEWER_VIEW_H_
