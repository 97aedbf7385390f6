// ravelo-check: finds the mistakes in help text files that ravelo reports
// or accepts without a word, each where an editor can jump to it, and
// shows what an index file holds.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checker/check.h"
#include "checker/report.h"
#include "compiler/index_name.h"
#include "index/index_file.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"

namespace {

constexpr const char* kProgram = "ravelo-check";

enum ExitStatus : int { kClean = 0, kErrorsFound = 1, kTrouble = 2 };

void print_help() {
  std::printf(
      "Usage: %s [OPTIONS] HELPFILE...\n"
      "       %s --dump [--json] INDEXFILE\n"
      "\n"
      "Checks help text files for the mistakes that ravelo reports and for those it\n"
      "accepts without a word. Diagnostics go to standard error as\n"
      "FILE:LINE:COLUMN: SEVERITY: MESSAGE, as editors and build tools read them.\n"
      "An index file beside a help file (named as ravelo names it) must hold exactly\n"
      "what ravelo would write now.\n"
      "\n"
      "Options:\n"
      "  --json               print the diagnostics as one JSON array on standard output\n"
      "  --color=WHEN         colour the severities: auto (on a terminal, the default),\n"
      "                       always or never; NO_COLOR turns auto off\n"
      "  -Wno-NAME            turn the warning NAME off (-WNAME turns it on again)\n"
      "  -Werror              count warnings as errors\n"
      "  --dump               print the records of INDEXFILE as a table (as JSON with --json)\n"
      "  --help               show this help and exit\n"
      "  --version            show the version and exit\n"
      "\n"
      "Warnings:\n"
      "  lead-character       the character after \"{{\" is not a blank and is dropped\n"
      "  number-too-large     a number above 255, stored modulo 256\n"
      "  negative-number      a number from 128 to 255, which reads as negative\n"
      "  empty-menu           a next menu that no topic belongs to\n"
      "  unreachable-menu     a menu that no topic leads to (other than the entry menu)\n"
      "  duplicate-order      two topics with the same menu number and menu order\n"
      "  duplicate-name       two topics of one menu stored under the same 15 characters\n"
      "  utf8                 UTF-8 text, which the viewer shows as code page 437\n"
      "  uncounted-line       a line ending in \"{\", whose line end ravelo does not count\n"
      "  control-character    a control character in a topic name\n"
      "\n"
      "Exit status: 0 without errors, 1 when errors were found, 2 for a usage error\n"
      "or a file that cannot be read.\n",
      kProgram, kProgram);
}

[[noreturn]] void usage_error(const char* what, const char* argument) {
  std::fprintf(stderr, "%s: %s '%s'\nTry '%s --help' for more information.\n", kProgram, what,
               argument, kProgram);
  std::exit(kTrouble);
}

void cannot_read(const char* name) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, std::strerror(errno));
}

// Why a file was not read, as ravelo-check says it: a FIFO, a device or a
// socket is refused, as ravelo refuses it; a directory and everything else
// in the system's words.
void cannot_take(const char* name, ReadResult result) {
  if (result == kReadNotRegular && errno != EISDIR) {
    std::fprintf(stderr, "%s: %s: not a regular file; ravelo refuses it (\"help file not found\")\n",
                 kProgram, name);
  } else {
    cannot_read(name);
  }
}

// Whether everything written to out has left: a full disk or a closed
// pipe is a failure, not a success.
bool written(FILE* out) { return std::fflush(out) == 0 && !std::ferror(out); }

bool color_wanted(const char* when) {
  if (std::strcmp(when, "always") == 0) return true;
  if (std::strcmp(when, "never") == 0) return false;
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && no_color[0] != '\0') return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return shows_escape_colors(STDERR_FILENO);
}

uint8_t g_text[kMaxCheckedSize];
uint8_t g_index[kIndexReadCapacity];
FileCheck g_check;

// Checks one help file and writes what was found. Returns the number of
// errors, or -1 when a file cannot be read.
long check_file(const char* name, const ReportOptions& options, bool* first_json_object) {
  FileCheck* check = &g_check;
  int index_unreadable = 0;
  std::string index_name(name);
  index_name.resize(index_name.size() + sizeof kIndexExtension);
  if (prepare_index_name(&index_name[0]) == kIndexNameReserved) {
    begin_check(check, g_text, 0);
    add_file_finding(check, kCheckReservedName);
  } else {
    // A text larger than ravelo takes is read to one byte past the limit,
    // so that the finding can point there.
    uint32_t size = 0;
    const ReadResult read = read_whole_file(name, g_text, sizeof g_text, &size, kRegularFileOnly);
    if (read != kReadOk && read != kReadTooLarge) {
      cannot_take(name, read);
      return -1;
    }
    begin_check(check, g_text, size);
    if (size <= kMaxHelpFileSize && same_file(name, index_name.c_str())) {
      add_file_finding(check, kCheckOwnIndex);
    } else {
      check_help_text(check);
    }
    uint32_t index_size = 0;
    if (check->scanned && check->scan_result == kScanDone) {
      // No index yet is no finding; one larger than any ravelo writes, or
      // not of whole records, is out of date whatever it holds.
      switch (read_index_file(index_name.c_str(), g_index, sizeof g_index, &index_size)) {
        case kIndexMissing:
        case kIndexNotRegular:
          break;
        case kIndexUnreadable:
          index_unreadable = errno;
          break;
        case kIndexRead:
        case kIndexTooLarge:
        case kIndexNotRecords:
          check_index(check, g_index, index_size);
          break;
      }
    }
  }
  sort_findings(check);
  FILE* out = options.json ? stdout : stderr;
  uint32_t errors = write_findings(*check, name, index_name.c_str(), options, first_json_object, out);
  // The help file's findings stand; the index that could not be read says so after them.
  if (index_unreadable != 0) {
    errno = index_unreadable;
    cannot_read(index_name.c_str());
    return -1;
  }
  return errors;
}

int dump(const char* name, bool json) {
  // An index file of this system holds at most 250 records: a regular file
  // is judged by the size it reports, anything else is read to one byte
  // past that.
  static uint8_t bytes[kRecordTableSize];
  uint32_t size = 0;
  const ReadResult read = read_whole_file(name, bytes, sizeof bytes, &size, kAnyFile);
  if (read == kReadTooLarge) {
    std::fprintf(stderr, "%s: %s: too large to be an index file\n", kProgram, name);
    return kTrouble;
  }
  if (read != kReadOk) {
    cannot_read(name);
    return kTrouble;
  }
  if (size % kRecordSize != 0) {
    std::fprintf(stderr, "%s: %s: not an index file: its length, %u bytes, is not a multiple of %d\n",
                 kProgram, name, size, kRecordSize);
    return kTrouble;
  }
  write_dump(bytes, size, json, !json && locale_uses_utf8(), stdout);
  return std::fflush(stdout) == 0 ? kClean : kTrouble;
}

}  // namespace

int main(int argc, char** argv) {
  use_binary_standard_streams();
  use_utf8_arguments(&argc, &argv);
  ReportOptions options;
  for (bool& on : options.enabled) on = true;
  const char* color = "auto";
  bool want_dump = false;
  // Options may stand before or after the files, as with most tools; "--"
  // ends them, and "-" alone is a file name.
  std::vector<const char*> files;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (options_ended || a[0] != '-' || a[1] == '\0') {
      files.push_back(a);
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      print_help();
      return written(stdout) ? kClean : kTrouble;
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("%s %s\n", kProgram, RAVELO_CHECK_VERSION);
      return written(stdout) ? kClean : kTrouble;
    }
    if (std::strcmp(a, "--json") == 0) {
      options.json = true;
    } else if (std::strcmp(a, "--dump") == 0) {
      want_dump = true;
    } else if (std::strcmp(a, "--color") == 0) {
      color = "always";
    } else if (std::strncmp(a, "--color=", 8) == 0) {
      color = a + 8;
      if (std::strcmp(color, "auto") != 0 && std::strcmp(color, "always") != 0 &&
          std::strcmp(color, "never") != 0) {
        usage_error("invalid colour choice", a);
      }
    } else if (std::strcmp(a, "-Werror") == 0) {
      options.warnings_are_errors = true;
    } else if (std::strcmp(a, "-Wno-error") == 0) {
      options.warnings_are_errors = false;
    } else if (std::strcmp(a, "-Wall") == 0) {
      for (int c = kFirstWarning; c < kCheckCount; ++c) options.enabled[c] = true;
    } else if (std::strncmp(a, "-W", 2) == 0) {
      const bool off = std::strncmp(a, "-Wno-", 5) == 0;
      int check = find_warning(a + (off ? 5 : 2));
      if (check < 0) usage_error("unknown warning", a);
      options.enabled[check] = !off;
    } else {
      usage_error("unknown option", a);
    }
  }

  if (want_dump) {
    if (files.size() != 1) {
      std::fprintf(stderr, "%s: --dump takes one index file\nTry '%s --help' for more information.\n",
                   kProgram, kProgram);
      return kTrouble;
    }
    return dump(files[0], options.json);
  }
  if (files.empty()) {
    std::fprintf(stderr, "%s: no help file given\nTry '%s --help' for more information.\n",
                 kProgram, kProgram);
    return kTrouble;
  }
  options.color = !options.json && color_wanted(color);

  // Diagnostics leave in blocks, not one write each.
  static char error_buffer[1 << 16];
  std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
  int status = kClean;
  bool first_json_object = true;
  if (options.json) std::fputc('[', stdout);
  for (const char* file : files) {
    long errors = check_file(file, options, &first_json_object);
    if (errors < 0) {
      status = kTrouble;
    } else if (errors > 0 && status == kClean) {
      status = kErrorsFound;
    }
  }
  if (options.json) std::fputs(first_json_object ? "]\n" : "\n]\n", stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) status = kTrouble;
  std::fflush(stderr);
  return status;
}
