// colorpick: choose a help window's colour and its bar's colour on a sample
// window in the bottom five rows of the screen, and read them off as
// attribute numbers.
//
// The PC text screen is held in memory and shown at the bottom-left corner
// of the controlling terminal, on its alternate screen, so the terminal
// shows what it showed before once the program ends. Keys are read there
// too; standard output only receives the result, the two numbers, once the
// terminal has been given back: `colorpick > colors.txt` and
// `w=$(colorpick)` keep them, and `eval "$(colorpick --shell)"` sets them
// as shell variables.
#include <cstdio>
#include <cstring>

#include "colorpick/colorpick.h"
#include "colorpick/result.h"
#include "platform/colors.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/program.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

// The program shows only screen rows 21 to 25, so five rows of 80 columns
// are enough; a taller terminal keeps the rows above blank.
constexpr uint16_t kNeededRows = 5;

int fail(const char* message) {
  std::fprintf(stderr, "colorpick: %s\n", message);
  return 1;
}

constexpr char kHelp[] =
    "Usage: colorpick [--shell[=cmd|=powershell]]\n"
    "\n"
    "Shows a sample help window with a highlighted bar in the bottom five rows of\n"
    "the terminal and lets you step the colour of each. Left and Right step the\n"
    "foreground, Up and Down the background, Tab or Return switches between the\n"
    "bar and the window, and Escape ends with the two colours shown, written to\n"
    "standard output as text-mode attribute numbers (0 to 127):\n"
    "\n"
    "  Window color = 7\n"
    "  Bar color = 2\n"
    "\n"
    "Options:\n"
    "  --shell    write WINDOW_COLOR=7 and BAR_COLOR=2 instead, for a shell:\n"
    "             eval \"$(colorpick --shell)\"\n"
    "  --shell=cmd         write set WINDOW_COLOR=7 and set BAR_COLOR=2, for cmd\n"
    "  --shell=powershell  write $WINDOW_COLOR = 7 and $BAR_COLOR = 2, for\n"
    "             PowerShell: colorpick --shell=powershell | Invoke-Expression\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "Other arguments are ignored. Keys are read and the window drawn on the\n"
    "controlling terminal, whatever standard input and output are. See colorpick(1).\n";

constexpr char kVersion[] = "colorpick " COLORPICK_VERSION "\n";

// What the command line asks for: the first --help or --version answers
// at once; --shell chooses how the result is written. A --shell= form that
// is not known is refused: a script would run lines written for another
// shell.
enum class Request : uint8_t { Choose, Help, Version, UnknownShell };

Request read_arguments(int argc, char** argv, ResultForm* form, const char** unknown_shell) {
  *form = ResultForm::Lines;
  Request request = Request::Choose;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return Request::Help;
    if (std::strcmp(argv[i], "--version") == 0) return Request::Version;
    if (std::strcmp(argv[i], "--shell") == 0) {
      *form = ResultForm::Shell;
    } else if (std::strcmp(argv[i], "--shell=cmd") == 0) {
      *form = ResultForm::Cmd;
    } else if (std::strcmp(argv[i], "--shell=powershell") == 0) {
      *form = ResultForm::PowerShell;
    } else if (std::strncmp(argv[i], "--shell=", 8) == 0 && request == Request::Choose) {
      request = Request::UnknownShell;
      *unknown_shell = argv[i] + 8;
    }
  }
  return request;
}

int run(int argc, char** argv) {
  open_standard_descriptors();
  ResultForm form = ResultForm::Lines;
  const char* unknown_shell = "";
  const Request request = read_arguments(argc, argv, &form, &unknown_shell);
  if (request == Request::UnknownShell) {
    std::fprintf(stderr, "colorpick: --shell= takes cmd or powershell, not '%s'\n", unknown_shell);
    return 1;
  }
  if (request != Request::Choose) {
    if (print_to_standard_output("%s", request == Request::Help ? kHelp : kVersion)) return 0;
    return fail("standard output could not be written");
  }
  signals_start();
  Display display{};
  display.terminal = terminal_open_controlling();
  if (display.terminal < 0) return fail("there is no controlling terminal to draw on");
  uint16_t columns = 0, rows = 0;
  // The keys are typed where the program draws, whatever standard input is.
  if (keys_open(display.terminal) != kKeysOk) return fail("cannot read keys from the terminal");
  if (terminal_size(&columns, &rows) != kTerminalOk) return fail("the terminal's size is not known");
  if (columns < kScreenColumns || rows < kNeededRows) {
    std::fprintf(stderr, "colorpick: the terminal has %u columns and %u rows; it needs at least 80 by 5\n",
                 unsigned{columns}, unsigned{rows});
    return 1;
  }

  display_init(&display, locale_uses_utf8(), rows, columns);
  terminal_set_strings(kFullScreenEnter, sizeof kFullScreenEnter - 1, kFullScreenLeave,
                       sizeof kFullScreenLeave - 1);
  if (terminal_enter_raw() != kTerminalOk) return fail("cannot set the terminal's modes");
  set_key_event_handler(display_terminal_event, &display);

  screen_reset();
  screen_attach_console();
  ColorPick pick;
  const ColorPickEnd end = run_colorpick(&pick, read_key_or_end, display_show, &display);
  terminal_restore();
  // Only Escape chooses: a terminal that hung up or failed chose nothing,
  // and a script reading the result must not take the colours shown then.
  if (end != ColorPickEnd::Chosen) {
    std::fprintf(stderr,
                 "colorpick: the terminal's input ended before Escape was pressed; "
                 "no colours were chosen\n");
    return 1;
  }

  // A colour whose text is its background's colour is chosen all the same,
  // with a word on standard error, which does not change the status.
  const struct {
    const char* what;
    const ColorSetting* setting;
  } chosen[2] = {{"window", &pick.window_color}, {"bar", &pick.bar_color}};
  for (const auto& c : chosen) {
    if (!text_unreadable(*c.setting)) continue;
    std::fprintf(stderr, "colorpick: note: the %s's text cannot be read: %s on %s (%u)\n", c.what,
                 color_name(c.setting->foreground), color_name(c.setting->foreground),
                 unsigned{c.setting->attribute});
  }

  // The result, once the terminal shows the shell's screen again. A result
  // that could not be written is a failed run.
  char result[kMaxResultBytes];
  format_colors(form, pick.window_color.attribute, pick.bar_color.attribute, result, sizeof result);
  if (!print_to_standard_output("%s", result)) {
    std::fprintf(stderr, "colorpick: the colours could not be written to standard output\n");
    return 1;
  }
  return 0;
}

}  // namespace

// Every way out, a return from run included, goes through exit_program,
// which runs the clean-up hooks.
int main(int argc, char** argv) { exit_program(run(argc, argv)); }
