// The Linux side of the console comparison: runs a full-screen program in
// a tmux pane of 80 by 25, types the keys with send-keys (size=CxR resizes
// the window), and after each key writes what the pane shows in the record tests/windows/console_driver.cc
// writes of the Windows console: the 25 rows' text in UTF-8, then each
// cell's PC attribute in hexadecimal, taken back from the 24-bit colours
// the program sent (the PC's own colours, pc_color_rgb).
//
// Usage: screen_dump OUT_FILE STDOUT_FILE KEY,KEY,... PROGRAM [ARGS...]
// (the same as console_driver's, save=TARGET<SOURCE and remove=TARGET too:
// a new file beside TARGET renamed over it, and TARGET unlinked).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/colors.h"
#include "tests/tmux_pane.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kLookMs = 50;
constexpr int kChangeMs = 5000;  // as console_driver.cc
constexpr int kSettledMs = 200;

// A PC colour from a capture's colour; fallback for the default colour.
int pc_color(const std::string& color, int fallback) {
  for (int c = 0; c < 16; ++c) {
    const Rgb rgb = pc_color_rgb(static_cast<uint8_t>(c));
    if (color == std::to_string(rgb.red) + "," + std::to_string(rgb.green) + "," + std::to_string(rgb.blue)) {
      return c;
    }
  }
  return fallback;
}

std::string record_of(const Pane& pane) {
  std::string text, attributes;
  for (const std::vector<Cell>& row : pane) {
    for (const Cell& cell : row) {
      text += cell.text;
      char hex[3];
      // A blank shows no foreground (the presenter erases runs of them,
      // which leaves none): both records give a blank's as 0.
      const int foreground = cell.text == " " ? 0 : pc_color(cell.fg, 7);
      std::snprintf(hex, sizeof hex, "%02x", pc_color(cell.bg, 0) * 16 + foreground);
      attributes += hex;
    }
    text += '\n';
    attributes += '\n';
  }
  return text + attributes;
}

// tmux's names of the keys console_driver knows.
std::string tmux_key(const std::string& name) {
  if (name == "Return") return "Enter";
  if (name == "PageUp") return "PPage";
  if (name == "PageDown") return "NPage";
  return name;
}

// save=TARGET<SOURCE: SOURCE's bytes in TARGET.new, renamed over TARGET, as
// an editor saves; remove=TARGET: TARGET unlinked. 0 when it is no such
// step, 1 when it is done, -1 when it failed.
int change_file(const std::string& step) {
  if (step.rfind("remove=", 0) == 0) return unlink(step.c_str() + 7) == 0 ? 1 : -1;
  const size_t from = step.find('<');
  if (step.rfind("save=", 0) != 0 || from == std::string::npos) return 0;
  const std::string target = step.substr(5, from - 5);
  const std::string saving = target + ".new";
  FILE* in = std::fopen(step.substr(from + 1).c_str(), "rb");
  if (in == nullptr) return -1;
  FILE* out = std::fopen(saving.c_str(), "wb");
  bool written = out != nullptr;
  char buffer[4096];
  for (size_t n; written && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    written = std::fwrite(buffer, 1, n, out) == n;
  }
  std::fclose(in);
  if (out != nullptr && std::fclose(out) != 0) written = false;
  return written && std::rename(saving.c_str(), target.c_str()) == 0 ? 1 : -1;
}

std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: screen_dump OUT_FILE STDOUT_FILE KEY,KEY,... PROGRAM [ARGS...]\n");
    return 2;
  }
  if (!have_tmux()) return 2;
  std::vector<std::string> keys;
  for (const char* p = argv[3]; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    keys.push_back(end != nullptr ? std::string(p, end) : std::string(p));
    p = end != nullptr ? end + 1 : p + keys.back().size();
  }
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return 2;
  TmuxServer t("screen-dump");
  std::string command = "cd " + quoted(here) + " && env TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8";
  for (int i = 4; i < argc; ++i) command.append(" ").append(quoted(argv[i]));
  std::ofstream(t.dir() + "/run.sh") << command << " > " << quoted(argv[2]) << "\n"
                                     << "echo $? > " << t.dir() << "/status.tmp\n"
                                     << "mv " << t.dir() << "/status.tmp " << t.dir() << "/status\n"
                                     << kEndedTitle << "\nsleep 60\n";
  const auto ended = [&] { return t.has("status") && t.title() == "ended"; };
  const auto read_screen = [&] { return record_of(t.pane()); };
  const auto next_frame = [&](const std::string& before) {
    std::string screen = read_screen();
    for (int waited = 0; screen == before && waited < kChangeMs && !ended(); waited += kLookMs) {
      usleep(kLookMs * 1000);
      screen = read_screen();
    }
    for (;;) {
      usleep(kSettledMs * 1000);
      const std::string again = read_screen();
      if (again == screen) return screen;
      screen = again;
    }
  };
  std::ofstream record(argv[1], std::ios::binary);
  t.start(kColumns, kRows, "sh " + t.dir() + "/run.sh");
  std::string screen = next_frame(read_screen());
  record << "== first frame\n" << screen;
  for (const std::string& key : keys) {
    if (ended()) break;
    int columns = 0, rows = 0;
    const int changed = change_file(key);
    if (changed < 0) record << "== " << key << ": the file was not changed\n";
    if (changed != 0) {
      // The file changed: the screen is waited for as after a key.
    } else if (std::sscanf(key.c_str(), "size=%dx%d", &columns, &rows) == 2) {
      t.set_size(columns, rows);
    } else {
      t.tmux("send-keys " + tmux_key(key));
    }
    screen = next_frame(screen);
    if (ended()) break;
    record << "== " << key << "\n" << screen;
  }
  if (wait_for(ended)) {
    std::string status = t.file("status");
    record << "== status " << status;
  } else {
    record << "== still running\n";
  }
  return 0;
}
