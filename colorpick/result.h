// colorpick's result: the two lines it writes once the colours are chosen,
// which ravelo-view reads back (--colors), and the pair it starts from,
// which is also the viewer's pair when none is given.
#ifndef RAVELO_COLORPICK_RESULT_H_
#define RAVELO_COLORPICK_RESULT_H_

#include <cstddef>
#include <cstdint>

// The colours colorpick shows first: the window's attribute and the bar's.
constexpr uint8_t kFirstWindowColor = 7;
constexpr uint8_t kFirstBarColor = 2;

// How the result is written: "Window color = N" and "Bar color = M"; for a
// POSIX shell (colorpick --shell) "WINDOW_COLOR=N" and "BAR_COLOR=M"; for
// cmd (--shell=cmd) "set WINDOW_COLOR=N" and "set BAR_COLOR=M"; for
// PowerShell (--shell=powershell) "$WINDOW_COLOR = N" and "$BAR_COLOR = M".
enum class ResultForm : uint8_t { Lines, Shell, Cmd, PowerShell };

// Room enough for either form with any two attributes.
constexpr size_t kMaxResultBytes = 64;

// Writes the two lines, each ended by a newline, into out, which has room
// for capacity bytes (kMaxResultBytes suffices), with a terminating NUL;
// gives their length, or 0 when they do not fit.
size_t format_colors(ResultForm form, uint8_t window_attribute, uint8_t bar_attribute, char* out,
                     size_t capacity);

// Reads an attribute number as colorpick gives it: 0 to 127.
bool parse_attribute(const char* text, uint8_t* attribute);

// Reads the two result lines, in any of the forms, in any order, each ended by
// a newline or CR LF (or the end of the text). Gives false when either is
// missing or out of range.
bool parse_colors(const char* text, size_t length, uint8_t* window_attribute, uint8_t* bar_attribute);

#endif  // RAVELO_COLORPICK_RESULT_H_
