// ravelo-view --watch: the help text followed as its author saves it. After
// each save the window shows the help anew, on the same topic with the bar
// on the same entry where they still exist.
//
// The records shown are the index file's own while it is what ravelo writes
// for the text now; otherwise those that ravelo's scan makes of the text in
// memory, and the status row says that the index on disk is out of date. A
// header error is named there as ravelo names it. A help file that cannot
// be read (gone, say) leaves the last view, and the status row says why.
#ifndef RAVELO_VIEWER_WATCH_VIEW_H_
#define RAVELO_VIEWER_WATCH_VIEW_H_

#include <cstdint>

#include "compiler/help_scan.h"
#include "index/index_file.h"
#include "platform/file_watch.h"
#include "viewer/view.h"

constexpr int kWatchNoticeSize = 96;

// One reading of the help file and its index, and the book made of them.
struct WatchedBook {
  uint8_t text[kMaxHelpFileSize];
  uint32_t text_size;
  uint8_t table[kRecordTableSize];  // the scan's records
  uint8_t index[kIndexReadCapacity];
  uint32_t index_size;
  HelpBook book;
  char notice[kWatchNoticeSize];  // what the status row says of it; "" for nothing
};

// Makes watched->book of its text (text_size bytes) and of the index as it
// was read (index_read, with index and index_size): from the index while it
// is what ravelo writes for the text now, else from the scan's records,
// and sets the notice. False, with the notice saying why, for a text that
// ravelo writes no index for (empty, more than 250 topics): then there is
// no book.
bool make_watched_book(WatchedBook* watched, IndexReadResult index_read);

// Moves the viewer's screens from the book it shows to new_book and shows
// that: each topic is found again by its name and menu number (the same
// one of several such), the bar by its entry's name, else it keeps its
// place; screens whose topic is gone are dropped. A current topic that is
// gone gives the screen that shows its menu, else the first screen.
void follow_screens(Viewer* viewer, const HelpBook* new_book);

// The program's watch: starts following help_name and index_name, with
// the text already read (size bytes), and gives the book to show first.
// Null, with nothing followed, when the names cannot be followed or the
// text gives no book.
const HelpBook* watch_view_open(const char* help_name, const char* index_name, FileWatchMode mode,
                                const uint8_t* text, uint32_t size);

// The notice of what is shown, for viewer->notice.
const char* watch_view_notice();

// How long the wait for a key may last (-1: no limit), and the descriptor
// that ends it (-1: none).
int32_t watch_view_timeout();
int watch_view_descriptor();

// Looks at the files; after a save that has settled, reads them again and
// moves the viewer to the new help. True when the window must be drawn
// again.
bool watch_view_update(Viewer* viewer);

#endif  // RAVELO_VIEWER_WATCH_VIEW_H_
