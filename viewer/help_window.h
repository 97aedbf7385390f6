// How the help viewer lays a topic's text out in its window: rows of
// kHelpTextColumns columns between the borders, and a tab that moves to the
// next multiple of kHelpTabWidth. ravelo-view draws lines so, and
// ravelo-check measures them so.
#ifndef RAVELO_VIEWER_HELP_WINDOW_H_
#define RAVELO_VIEWER_HELP_WINDOW_H_

#include <cstdint>

constexpr uint16_t kHelpTextColumns = 78;
constexpr uint16_t kHelpTabWidth = 8;

#endif  // RAVELO_VIEWER_HELP_WINDOW_H_
