// ravelo-view: shows a compiled help file as its reader will see it, from
// the index file exactly as the help viewer reads it, in the colours chosen
// with colorpick; or prints its topics and its menu tree for review.
//
// The window is drawn on the controlling terminal (/dev/tty) and the keys
// are read there, so standard input stays free for the colours
// (`colorpick | ravelo-view --colors - Myhelp.txt`) and standard output for
// --print and --outline.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colorpick/result.h"
#include "compiler/help_scan.h"
#include "index/index_file.h"
#include "index/index_name.h"
#include "platform/colors.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/keys.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "viewer/view.h"
#include "viewer/watch_view.h"

namespace {

constexpr const char* kProgram = "ravelo-view";

enum ExitStatus : int { kDone = 0, kFailed = 1, kUsage = 2 };

void print_help() {
  std::printf(
      "Usage: %s [--window N] [--bar N] [--colors FILE] [--topic NAME]\n"
      "                   [--watch[=poll]] HELPFILE\n"
      "       %s --print [--topic NAME] HELPFILE\n"
      "       %s --outline HELPFILE\n"
      "\n"
      "Shows a help file compiled by ravelo as its reader will see it: the index\n"
      "file beside it read exactly as the help viewer reads it, the menus walked\n"
      "with the keys, in the colours chosen with colorpick. The window is drawn on\n"
      "the terminal; Up and Down move the bar, Return opens the entry under it,\n"
      "Page Up, Page Down, Home and End scroll, Escape goes back, q ends; / searches\n"
      "every topic's name and text (either case), n and N go to the next and the\n"
      "previous match, ? or F1 shows the keys. The status row tells the line of the\n"
      "help file each topic's header stands on.\n"
      "\n"
      "Options:\n"
      "  --window N           the window's colour attribute, 0 to 127 (default 7)\n"
      "  --bar N              the bar's colour attribute, 0 to 127 (default 2)\n"
      "  --colors FILE        read both from colorpick's output in FILE (- for\n"
      "                       standard input); --window and --bar win over it\n"
      "  --topic NAME         start at the topic NAME instead of the entry menu\n"
      "  --watch              follow the help file: show the help anew after each\n"
      "                       save, as ravelo would index it while the index is\n"
      "                       out of date; --watch=poll looks at the file every\n"
      "                       0.1 s instead of asking the system (network folders)\n"
      "  --print              write each topic (or the one named) as its window shows\n"
      "                       it, in UTF-8, to standard output, after a rule with its\n"
      "                       name and line; no terminal needed\n"
      "  --outline            write the menu tree as the reader walks it\n"
      "  -h, --help           show this help and exit\n"
      "  --version            show the version and exit\n"
      "\n"
      "Exit status: 0 when done, 1 when a file is missing, unreadable or out of date,\n"
      "2 for a usage error.\n",
      kProgram, kProgram, kProgram);
}

[[noreturn]] void usage_error(const char* what, const char* argument) {
  std::fprintf(stderr, "%s: %s '%s'\nTry '%s --help' for more information.\n", kProgram, what,
               argument, kProgram);
  exit_program(kUsage);
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  exit_program(kFailed);
}

// How a run that writes to standard output ends: a write that failed (a
// full disk, a standard output closed at the start) is a failed run, said
// on standard error.
int output_status(bool ok) {
  if (ok && flush_standard_output()) return kDone;
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", kProgram, std::strerror(error));
  return kFailed;
}

std::string quoted_topic(const HelpBook& book, uint16_t topic) {
  int length = 0;
  const uint8_t* name = topic_name(book, topic, &length);
  std::string text = "\"";
  for (int i = 0; i < length; ++i) {
    char glyph[3];
    text.append(glyph, static_cast<size_t>(cp437_to_utf8(name[i], glyph)));
  }
  return text + "\"";
}

// The file's name as a word a shell takes as it stands, for the commands
// the messages give: quoted when it holds anything but letters, digits and
// ./_-+,:=@%, and a leading "-" made a path, so that it is not an option.
std::string shell_word(const std::string& name) {
  const std::string path = name[0] == '-' ? "./" + name : name;
  bool plain = true;
  for (unsigned char c : path) {
    plain = plain && (std::isalnum(c) || c >= 0x80 || std::strchr("./_-+,:=@%", c) != nullptr);
  }
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

uint8_t g_text[kMaxHelpFileSize];
uint8_t g_index[kIndexReadCapacity];
uint8_t g_table[kRecordTableSize];
HelpBook g_book;
Viewer g_viewer;

// Reads the help file and its index, and refuses an index that is not what
// ravelo writes for the text now; while watching, the index is left to the
// watch, which shows the scan's records in its place (g_book holds them).
void open_book(const char* help_name, bool watching, std::string* index_file) {
  const std::string help = help_name;
  uint32_t size = 0;
  if (std::strcmp(help_name, "-") == 0) fail("the help file must be a file, not standard input");
  switch (read_whole_file(help_name, g_text, sizeof g_text, &size, kRegularFileOnly)) {
    case kReadOk:
      break;
    case kReadTooLarge:
      fail(help + " is larger than 65,535 bytes, the most ravelo compiles; it has no index to show");
    case kReadNotRegular:
      if (errno == EINVAL) fail(help + ": not a regular file");
      [[fallthrough]];
    case kReadNotOpened:
    case kReadFailed:
      fail(help + ": " + std::strerror(errno));
  }
  if (is_reserved_name(help_name)) {
    fail(help + " is the help system's own help file (a name holding \"" + kReservedName +
         "\"), which ravelo does not compile");
  }
  static IndexName index_name_storage;
  if (make_index_name(help_name, &index_name_storage) != kIndexNameReady) fail(help + ": no index name");
  const std::string index_name = index_name_storage.text;
  release_index_name(&index_name_storage);
  *index_file = index_name;
  if (same_file(help_name, index_name.c_str())) {
    fail(help + " is its own index file name; name the help file otherwise and run ravelo on it");
  }
  const std::string run = "run ravelo " + shell_word(help);
  uint32_t index_size = 0;
  switch (watching ? kIndexRead : read_index_file(index_name.c_str(), g_index, sizeof g_index, &index_size)) {
    case kIndexRead:
      break;
    case kIndexMissing:
      fail(index_name + ": no index file; " + run + " first");
    case kIndexNotRegular:
      if (errno == EINVAL) fail(index_name + ": not a regular file");
      [[fallthrough]];
    case kIndexUnreadable:
      fail(index_name + ": " + std::strerror(errno));
    case kIndexTooLarge:
      fail(index_name + ": too large to be an index file (more than 250 records); " + run);
    case kIndexNotRecords:
      fail(index_name + ": not an index file: its length, " + std::to_string(index_size) +
           " bytes, is not a multiple of 28; " + run);
  }
  if (size == 0) {
    fail(help + " is empty, and ravelo does not compile it; " + index_name + " is left from before");
  }
  uint16_t count = 0;
  const ScanResult scanned = scan_help_text(g_text, static_cast<uint16_t>(size), g_table, &count);
  if (scanned != kScanDone) {
    fail(help + " has more than 250 topics, and ravelo writes no index for it; " + index_name +
         " is left from before (ravelo-check " + shell_word(help) + " shows where)");
  }
  const IndexComparison comparison = compare_index(g_table, count, g_index, index_size);
  open_help_book(&g_book, g_text, size, g_table, static_cast<uint32_t>(count) * kRecordSize);
  if (watching) return;
  if (comparison.state != kIndexUpToDate) {
    std::string why;
    if (comparison.state == kIndexRecordsGone) {
      why = "it holds records for topics that are gone";
    } else {
      const uint16_t topic = comparison.first;
      // The line number as the count it is: above 32,767 it reads negative as signed.
      why = std::string(comparison.state == kIndexRecordDiffers ? "its record for " : "it has no record for ") +
            quoted_topic(g_book, topic) + " on line " +
            std::to_string(static_cast<uint16_t>(record_line_number(record_at(g_table, topic)))) +
            (comparison.state == kIndexRecordDiffers ? " differs" : "");
    }
    fail(index_name + " is out of date with the text (" + why + "): " + run);
  }
  // From here on the index file's own bytes are read, as the viewer reads them.
  open_help_book(&g_book, g_text, size, g_index, index_size);
}

// The window is drawn afresh for every frame, and laid out again for a new
// size.
void draw_window(void*) { draw_viewer(g_viewer, &g_text_screen); }

void resize_window(void*, uint16_t columns, uint16_t rows) { viewer_resize(&g_viewer, columns, rows); }

// --watch: keys and the file's changes, each drawn as it comes.
KeysResult watch_loop(Display* display) {
  KeyCode key;
  KeysResult result;
  for (;;) {
    result = read_key_within(&key, watch_view_timeout(), watch_view_descriptor());
    if (result == kKeysEnded || (result == kKeysOk && viewer_key(&g_viewer, key) == kViewQuit)) break;
    const bool changed = watch_view_update(&g_viewer);
    if (result == kKeysOk || changed) display_show(display);
  }
  return result;
}

int preview(const char* help_name, int start_topic, uint8_t window_attribute, uint8_t bar_attribute,
            const HelpBook* book) {
  Display display{};
  display.draw = draw_window;
  display.resized = resize_window;
  display.terminal = terminal_open_controlling();
  if (display.terminal < 0) {
    fail("there is no controlling terminal to draw on; --print writes the topics without one");
  }
  // The keys are typed where the window is drawn, whatever standard input is.
  if (keys_open(display.terminal) != kKeysOk) fail("cannot read keys from the terminal");
  uint16_t columns = 0, rows = 0;
  if (terminal_size(&columns, &rows) != kTerminalOk) fail("the terminal's size is not known");
  if (columns < kMinViewColumns || rows < kMinViewRows) {
    fail("the terminal has " + std::to_string(columns) + " columns and " + std::to_string(rows) +
         " rows; it needs at least 40 by 10");
  }
  display_init(&display, locale_uses_utf8(), rows, columns);
  display.presenter.at_top = true;
  terminal_set_strings(kFullScreenEnter, sizeof kFullScreenEnter - 1, kFullScreenLeave,
                       sizeof kFullScreenLeave - 1);
  if (terminal_enter_raw() != kTerminalOk) fail("cannot set the terminal's modes");
  set_key_event_handler(display_terminal_event, &display);

  // The entry menu's title: the file's name, which the system gives in
  // UTF-8, in the code page 437 characters the window draws (its bytes as
  // they are when it is not UTF-8).
  const char* base = help_name;
  for (const char* c = help_name; *c != '\0'; ++c) {
    if (ends_folder(*c)) base = c + 1;
  }
  static char title[256];
  const int count = utf8_to_cp437(base, std::strlen(base), reinterpret_cast<uint8_t*>(title), sizeof title - 1);
  if (count < 0) {
    std::snprintf(title, sizeof title, "%s", base);
  } else {
    title[std::min<size_t>(static_cast<size_t>(count), sizeof title - 1)] = '\0';
  }
  start_viewer(&g_viewer, book, title, start_topic, window_attribute, bar_attribute, columns, rows);
  const bool watching = book != &g_book;
  if (watching) g_viewer.notice = watch_view_notice();
  display_show(&display);
  KeyCode key;
  KeysResult result;
  if (watching) {
    result = watch_loop(&display);
  } else {
    while ((result = read_key_or_end(&key)) == kKeysOk && viewer_key(&g_viewer, key) == kViewGoOn) {
      display_show(&display);
    }
  }
  terminal_restore();
  if (result == kKeysEnded) fail("the terminal's input ended");
  return kDone;
}

// The colours from colorpick's output, read to the end of the input.
void read_colors(const char* name, uint8_t* window_attribute, uint8_t* bar_attribute) {
  static uint8_t text[4096];
  uint32_t size = 0;
  const bool standard_input = std::strcmp(name, "-") == 0;
  const std::string shown = standard_input ? "standard input" : name;
  // A pipe is read until its writer ends: colorpick has given the
  // terminal back by then.
  const ReadResult read = read_whole_file(standard_input ? "/dev/stdin" : name, text, sizeof text, &size, kAnyFile);
  if (read != kReadOk && read != kReadTooLarge) fail(shown + ": " + std::strerror(errno));
  if (read == kReadTooLarge || !parse_colors(reinterpret_cast<const char*>(text), size, window_attribute, bar_attribute)) {
    std::fprintf(stderr,
                 "%s: %s does not hold colorpick's two lines, \"Window color = N\" and \"Bar color = "
                 "N\" (N from 0 to 127)\nTry '%s --help' for more information.\n",
                 kProgram, shown.c_str(), kProgram);
    exit_program(kUsage);
  }
}

int run(int argc, char** argv) {
  open_standard_descriptors();
  signals_start();
  const char* help_name = nullptr;
  const char* topic_name_wanted = nullptr;
  const char* colors_file = nullptr;
  const char* window_option = nullptr;
  const char* bar_option = nullptr;
  const char* watch_option = nullptr;
  bool want_print = false, want_outline = false, options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (options_ended || a[0] != '-' || a[1] == '\0') {
      if (help_name != nullptr) usage_error("more than one help file given:", a);
      help_name = a;
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      print_help();
      return output_status(true);
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("%s %s\n", kProgram, RAVELO_VIEW_VERSION);
      return output_status(true);
    }
    if (std::strcmp(a, "--print") == 0) {
      want_print = true;
      continue;
    }
    if (std::strcmp(a, "--outline") == 0) {
      want_outline = true;
      continue;
    }
    if (std::strcmp(a, "--watch") == 0 || std::strncmp(a, "--watch=", 8) == 0) {
      watch_option = a;
      if (a[7] == '=' && std::strcmp(a + 8, "poll") != 0) {
        usage_error("--watch takes no value but =poll, not", a);
      }
      continue;
    }
    // The options with a value take it as the next argument or after "=".
    static const char* const kValued[] = {"--topic", "--window", "--bar", "--colors"};
    const char** targets[] = {&topic_name_wanted, &window_option, &bar_option, &colors_file};
    bool known = false;
    for (int k = 0; k < 4; ++k) {
      const size_t n = std::strlen(kValued[k]);
      if (std::strncmp(a, kValued[k], n) != 0 || (a[n] != '\0' && a[n] != '=')) continue;
      known = true;
      if (a[n] == '=') {
        *targets[k] = a + n + 1;
      } else if (i + 1 < argc) {
        *targets[k] = argv[++i];
      } else {
        usage_error("a value is needed after", a);
      }
    }
    if (!known) usage_error("unknown option", a);
  }
  if (help_name == nullptr) {
    std::fprintf(stderr, "%s: no help file given\nTry '%s --help' for more information.\n", kProgram,
                 kProgram);
    return kUsage;
  }
  if (want_print && want_outline) usage_error("--print and --outline go one at a time, not with", "--outline");
  if (watch_option != nullptr && (want_print || want_outline)) {
    usage_error("--watch follows the file in the window, so it goes without", want_print ? "--print" : "--outline");
  }
  if (want_outline && topic_name_wanted != nullptr) {
    usage_error("--outline shows every topic, so it takes no", "--topic");
  }
  uint8_t window_attribute = kFirstWindowColor, bar_attribute = kFirstBarColor;
  if (window_option != nullptr && !parse_attribute(window_option, &window_attribute)) {
    usage_error("the window colour must be a number from 0 to 127, not", window_option);
  }
  if (bar_option != nullptr && !parse_attribute(bar_option, &bar_attribute)) {
    usage_error("the bar colour must be a number from 0 to 127, not", bar_option);
  }
  if (colors_file != nullptr && colors_file[0] == '\0') {
    usage_error("--colors takes a file name, or - for standard input, not", colors_file);
  }
  // The colours first, before the help file and the terminal are touched.
  if (colors_file != nullptr) {
    uint8_t window_read = 0, bar_read = 0;
    read_colors(colors_file, &window_read, &bar_read);
    if (window_option == nullptr) window_attribute = window_read;
    if (bar_option == nullptr) bar_attribute = bar_read;
  }

  std::string index_name;
  open_book(help_name, watch_option != nullptr, &index_name);
  int start_topic = -1;
  if (topic_name_wanted != nullptr) {
    start_topic = find_topic(g_book, topic_name_wanted);
    if (start_topic < 0) {
      // The command in the hint is marked off with single quotes, or with
      // double quotes when the file's name needs single quotes of its own.
      const std::string word = shell_word(help_name);
      const char mark = word[0] == '\'' ? '"' : '\'';
      std::fprintf(stderr, "%s: %s has no topic named '%s'\nTry %c%s --outline %s%c to see its topics.\n",
                   kProgram, help_name, topic_name_wanted, mark, kProgram, word.c_str(), mark);
      return kUsage;
    }
  }
  if (want_print) return output_status(print_topics(g_book, start_topic, stdout));
  if (want_outline) return output_status(print_outline(g_book, stdout));
  const HelpBook* book = &g_book;
  if (watch_option != nullptr) {
    const FileWatchMode mode = watch_option[7] == '=' ? kWatchPoll : kWatchNotify;
    book = watch_view_open(help_name, index_name.c_str(), mode, g_text, g_book.text_size);
    if (book == nullptr) fail(std::string(help_name) + ": its name is too long to follow");
  }
  return preview(help_name, start_topic, window_attribute, bar_attribute, book);
}

}  // namespace

// Every way out, a return from run included, goes through exit_program,
// which runs the clean-up hooks.
int main(int argc, char** argv) { exit_program(run(argc, argv)); }
