// Drives a full-screen program on the Windows console as a user would: the
// program runs on the console this driver shares with it, keys are put in
// the console's input with WriteConsoleInputW, and after each key the
// screen is read back with ReadConsoleOutputW, its characters and their
// attributes. screen_steps.txt (tests/windows/screen_dump.cc on Linux)
// writes the same record of a Linux program in a tmux pane, so that the
// two compare byte for byte.
//
// Usage: console_driver OUT_FILE STDOUT_FILE KEY,KEY,... PROGRAM [ARGS...]
//
// The program's standard output goes to STDOUT_FILE. OUT_FILE gets, for the
// first frame and after each key, "== NAME" then the window's rows of
// cells: their text in UTF-8, then their attributes in hexadecimal;
// once the program has ended, "== status N", and a line
// "== the console was not given back: ..." when the console's screen, its
// cursor or its input modes are not what they were before the program
// started. Keys: Up, Down, Left, Right,
// Tab, Return, Escape, PageUp, PageDown, Home, End, one lowercase letter,
// C-c (Ctrl+C, which the console makes a control event; the driver itself
// lives on), or size=COLUMNSxROWS, which makes the active screen buffer and
// its window that size, as a user resizing the window does. Two steps change
// a file instead, as an editor does while the program follows it:
// save=TARGET<SOURCE writes SOURCE's bytes to a new file beside TARGET and
// renames it over TARGET (MoveFileExW with MOVEFILE_REPLACE_EXISTING), and
// remove=TARGET deletes TARGET ("== STEP: the file was not changed" in the
// record when it fails). After either, the driver waits for the
// screen as after a key: until it changes (or kChangeMs passes), then until
// it stays the same.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kLookMs = 50;
constexpr DWORD kChangeMs = 5000;   // longest wait for a key to change the screen
constexpr DWORD kSettledMs = 200;   // the screen unchanged this long is the key's frame

struct Key {
  const char* name;
  WORD virtual_key;
  WORD scan;
  wchar_t character;
  DWORD state;
};

const Key kKeys[] = {
    {"Up", VK_UP, 72, 0, ENHANCED_KEY},         {"Down", VK_DOWN, 80, 0, ENHANCED_KEY},
    {"Left", VK_LEFT, 75, 0, ENHANCED_KEY},     {"Right", VK_RIGHT, 77, 0, ENHANCED_KEY},
    {"PageUp", VK_PRIOR, 73, 0, ENHANCED_KEY},  {"PageDown", VK_NEXT, 81, 0, ENHANCED_KEY},
    {"Home", VK_HOME, 71, 0, ENHANCED_KEY},     {"End", VK_END, 79, 0, ENHANCED_KEY},
    {"Tab", VK_TAB, 15, L'\t', 0},              {"Return", VK_RETURN, 28, L'\r', 0},
    {"Escape", VK_ESCAPE, 1, 27, 0},            {"C-c", 'C', 46, 3, LEFT_CTRL_PRESSED},
};

// The US layout's scan codes of the letters a to z.
constexpr WORD kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

bool key_named(const std::string& name, Key* key) {
  for (const Key& k : kKeys) {
    if (name == k.name) {
      *key = k;
      return true;
    }
  }
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    *key = {"", static_cast<WORD>(name[0] - 'a' + 'A'), kLetterScan[name[0] - 'a'], static_cast<wchar_t>(name[0]), 0};
    return true;
  }
  return false;
}

HANDLE open_screen() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// The active screen buffer's window, as the record gives it; empty when
// it cannot be read.
std::string read_screen() {
  HANDLE out = open_screen();
  if (out == INVALID_HANDLE_VALUE) return "";
  CONSOLE_SCREEN_BUFFER_INFO info;
  std::vector<CHAR_INFO> cells;
  int columns = 0, rows = 0;
  bool read = false;
  if (GetConsoleScreenBufferInfo(out, &info)) {
    SMALL_RECT region = info.srWindow;
    columns = region.Right - region.Left + 1;
    rows = region.Bottom - region.Top + 1;
    cells.resize(static_cast<size_t>(columns * rows));
    read = ReadConsoleOutputW(out, cells.data(), COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)},
                              COORD{0, 0}, &region) != 0;
  }
  CloseHandle(out);
  if (!read) return "";
  std::string text, attributes;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const CHAR_INFO& cell = cells[static_cast<size_t>(row * columns + column)];
      char utf8[8];
      const wchar_t c = cell.Char.UnicodeChar == 0 ? L' ' : cell.Char.UnicodeChar;
      const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, utf8, sizeof utf8, nullptr, nullptr);
      text.append(utf8, n > 0 ? static_cast<size_t>(n) : 0);
      char hex[3];
      // A blank's foreground cannot be seen; the Linux record gives it
      // as 0 (see screen_dump.cc), and so does this one.
      std::snprintf(hex, sizeof hex, "%02x", c == L' ' ? cell.Attributes & 0xF0 : cell.Attributes & 0xFF);
      attributes += hex;
    }
    text += '\n';
    attributes += '\n';
  }
  return text + attributes;
}

// What the program must give back: the active buffer's cells, cursor and
// the input's modes.
struct ConsoleState {
  std::string screen;
  DWORD input_mode;
  bool cursor_visible;
  COORD cursor;
};

ConsoleState console_state(HANDLE input) {
  ConsoleState state = {read_screen(), 0, false, {0, 0}};
  GetConsoleMode(input, &state.input_mode);
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  CONSOLE_CURSOR_INFO cursor = {};
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (out != INVALID_HANDLE_VALUE) {
    GetConsoleCursorInfo(out, &cursor);
    GetConsoleScreenBufferInfo(out, &info);
    CloseHandle(out);
  }
  state.cursor_visible = cursor.bVisible != 0;
  state.cursor = info.dwCursorPosition;
  return state;
}

// The driver stays when Ctrl+C is typed for the program.
BOOL WINAPI stay(DWORD) { return TRUE; }

bool ended(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }

// Waits until the screen differs from before (or the program ends, or the
// time runs out), then until it stays the same for a while.
std::string next_frame(const std::string& before, HANDLE process) {
  std::string screen = read_screen();
  for (DWORD waited = 0; screen == before && waited < kChangeMs && !ended(process); waited += kLookMs) {
    Sleep(kLookMs);
    screen = read_screen();
  }
  for (;;) {
    Sleep(kSettledMs);
    const std::string again = read_screen();
    if (again == screen) return screen;
    screen = again;
  }
}

// The active screen buffer and its window made columns by rows.
void set_size(int columns, int rows) {
  HANDLE out = open_screen();
  if (out == INVALID_HANDLE_VALUE) return;
  const SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  // The window may not be larger than the buffer, nor the buffer smaller
  // than the window: the window shrinks first, the buffer grows first.
  SMALL_RECT smallest = {0, 0, 0, 0};
  SetConsoleWindowInfo(out, TRUE, &smallest);
  SetConsoleScreenBufferSize(out, COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)});
  SetConsoleWindowInfo(out, TRUE, &window);
  CloseHandle(out);
}

void put_key(HANDLE input, const Key& key) {
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
    k.bKeyDown = i == 0;
    k.wRepeatCount = 1;
    k.wVirtualKeyCode = key.virtual_key;
    k.wVirtualScanCode = key.scan;
    k.uChar.UnicodeChar = key.character;
    k.dwControlKeyState = key.state;
  }
  DWORD written = 0;
  WriteConsoleInputW(input, records, 2, &written);
}

std::wstring wide(const char* text) {
  std::wstring out(std::strlen(text) * 2 + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return out;
}

// The steps that change a file rather than type a key.
bool is_file_step(const std::string& name) {
  return (name.rfind("save=", 0) == 0 && name.find('<') != std::string::npos) || name.rfind("remove=", 0) == 0;
}

// save=TARGET<SOURCE: SOURCE's bytes in TARGET.new, renamed over TARGET, as
// an editor saves; remove=TARGET: TARGET deleted. False when it fails.
bool change_file(const std::string& step) {
  if (step.rfind("remove=", 0) == 0) return DeleteFileW(wide(step.c_str() + 7).c_str()) != 0;
  const size_t from = step.find('<');
  const std::string target = step.substr(5, from - 5);
  const std::string source = step.substr(from + 1);
  const std::string saving = target + ".new";
  FILE* in = std::fopen(source.c_str(), "rb");
  if (in == nullptr) return false;
  FILE* out = std::fopen(saving.c_str(), "wb");
  bool written = out != nullptr;
  char buffer[4096];
  for (size_t n; written && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    written = std::fwrite(buffer, 1, n, out) == n;
  }
  std::fclose(in);
  if (out != nullptr && std::fclose(out) != 0) written = false;
  return written && MoveFileExW(wide(saving.c_str()).c_str(), wide(target.c_str()).c_str(),
                                MOVEFILE_REPLACE_EXISTING) != 0;
}

// A command-line word as the C run-time splits it back.
std::wstring quoted(const std::wstring& word) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: console_driver OUT_FILE STDOUT_FILE KEY,KEY,... PROGRAM [ARGS...]\n");
    return 2;
  }
  std::vector<Key> keys;
  std::vector<std::string> names;
  for (const char* p = argv[3]; *p != '\0';) {
    const char* end = std::strchr(p, ',');
    const std::string name = end != nullptr ? std::string(p, end) : std::string(p);
    Key key = {"", 0, 0, 0, 0};
    int columns = 0, rows = 0;
    if (std::sscanf(name.c_str(), "size=%dx%d", &columns, &rows) == 2 && columns > 0 && rows > 0) {
      key.scan = static_cast<WORD>(columns);  // a size, not a key: no virtual key
      key.state = static_cast<DWORD>(rows);
    } else if (is_file_step(name)) {
      key.scan = 0;  // a file's change: no virtual key and no size
    } else if (!key_named(name, &key)) {
      std::fprintf(stderr, "console_driver: unknown key %s\n", name.c_str());
      return 2;
    }
    keys.push_back(key);
    names.push_back(name);
    p = end != nullptr ? end + 1 : p + name.size();
  }
  FILE* record = std::fopen(argv[1], "wb");
  if (record == nullptr) return 2;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE program_out = CreateFileW(wide(argv[2]).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (program_out == INVALID_HANDLE_VALUE) return 2;
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return 2;

  std::wstring command = quoted(wide(argv[4]));
  for (int i = 5; i < argc; ++i) command += L" " + quoted(wide(argv[i]));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = program_out;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  SetConsoleCtrlHandler(stay, TRUE);
  const ConsoleState before = console_state(input);
  const std::string& shell_screen = before.screen;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "console_driver: cannot start the program (error %lu)\n", GetLastError());
    return 2;
  }
  CloseHandle(program_out);
  std::string screen = next_frame(shell_screen, process.hProcess);
  std::fprintf(record, "== first frame\n%s", screen.c_str());
  for (size_t i = 0; i < keys.size() && !ended(process.hProcess); ++i) {
    if (is_file_step(names[i])) {
      if (!change_file(names[i])) std::fprintf(record, "== %s: the file was not changed\n", names[i].c_str());
    } else if (keys[i].virtual_key == 0) {
      set_size(keys[i].scan, static_cast<int>(keys[i].state));
    } else {
      put_key(input, keys[i]);
    }
    screen = next_frame(screen, process.hProcess);
    if (ended(process.hProcess)) break;
    std::fprintf(record, "== %s\n%s", names[i].c_str(), screen.c_str());
  }
  DWORD status = 1;
  if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &status);
    std::fprintf(record, "== status %lu\n", status);
    const ConsoleState after = console_state(input);
    if (after.screen != before.screen) std::fprintf(record, "== the console was not given back: its screen\n");
    if (after.input_mode != before.input_mode) {
      std::fprintf(record, "== the console was not given back: input modes %lx, not %lx\n", after.input_mode,
                   before.input_mode);
    }
    if (after.cursor_visible != before.cursor_visible || after.cursor.X != before.cursor.X ||
        after.cursor.Y != before.cursor.Y) {
      std::fprintf(record, "== the console was not given back: its cursor\n");
    }
  } else {
    TerminateProcess(process.hProcess, 1);
    std::fprintf(record, "== still running\n");
  }
  std::fclose(record);
  return 0;
}
