// ravelo-check: finds the mistakes in help text files that ravelo reports
// or accepts without a word, each where an editor can jump to it, and
// shows what an index file holds.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checker/check.h"
#include "checker/fix_file.h"
#include "checker/lsp_server.h"
#include "checker/report.h"
#include "index/index_file.h"
#include "index/index_name.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/program.h"

namespace {

constexpr const char* kProgram = "ravelo-check";

enum ExitStatus : int { kClean = 0, kErrorsFound = 1, kTrouble = 2 };

// The options that shape the check itself; ReportOptions shape its output.
struct CheckOptions {
  bool use_index = true;                   // --no-index leaves the index out
  uint16_t line_width = kDefaultLineWidth;  // -Wline-too-wide=N
  bool fix = false;                         // --fix repairs each file first
  bool diff = false;                        // --diff shows the repairs instead
};

// The checks of one severity from the table, a line each; a name that
// fills its column stands on a line of its own, so that it never runs
// into its summary.
void print_checks(Severity severity) {
  constexpr size_t kNameWidth = 21;
  for (int i = 0; i < kCheckCount; ++i) {
    const CheckInfo& info = check_info(static_cast<CheckId>(i));
    if (info.severity != severity) continue;
    if (std::strlen(info.name) > kNameWidth) {
      std::printf("  %s\n  %-22s %s\n", info.name, "", info.summary);
    } else {
      std::printf("  %-22s %s\n", info.name, info.summary);
    }
  }
}

void print_help() {
  std::printf(
      "Usage: %s [OPTIONS] HELPFILE...\n"
      "       %s --dump [--json] INDEXFILE\n"
      "       %s --list-checks [--json]\n"
      "       %s --lsp [OPTIONS]\n"
      "\n"
      "Checks help text files for the mistakes that ravelo reports and for those it\n"
      "accepts without a word. Diagnostics go to standard error as\n"
      "FILE:LINE:COLUMN: SEVERITY: MESSAGE, as editors and build tools read them.\n"
      "An index file beside a help file (named as ravelo names it) must hold exactly\n"
      "what ravelo would write now, unless --no-index is given.\n"
      "\n"
      "Options:\n"
      "  -Wno-NAME            turn the warning NAME off\n"
      "  -WNAME               turn the warning NAME on again\n"
      "  -Wall                turn every warning on (they all are at the start)\n"
      "  -Werror              count warnings as errors\n"
      "  -Wno-error           count warnings as warnings again\n"
      "  -Wline-too-wide=N    let text lines be N columns wide (%u without it)\n"
      "  --no-index           leave the index file out of the check: for a check\n"
      "                       before ravelo has compiled the help file\n"
      "  --json               print the diagnostics as one JSON array on standard\n"
      "                       output instead\n"
      "  --format=FORMAT      text (the default), json (as --json), github (GitHub\n"
      "                       workflow commands) or sarif (a SARIF 2.1.0 log); the\n"
      "                       last three on standard output\n"
      "  --fix                first make the repairs that are certain in each file,\n"
      "                       saying on standard error what was changed, then check it\n"
      "  --diff               with --fix: print the repairs as a unified diff on\n"
      "                       standard output and change nothing\n"
      "  --color[=WHEN]       colour the severities: auto (on a terminal, the default),\n"
      "                       always (--color alone) or never; NO_COLOR turns auto off\n"
      "  --dump               print the records of INDEXFILE as a table\n"
      "                       (as JSON with --json)\n"
      "  --list-checks        print every check with its severity and summary\n"
      "                       (as JSON with --json)\n"
      "  --lsp                serve an editor: a language server on stdin and stdout\n"
      "  -h, --help           show this help and exit\n"
      "  --version            show the version and exit\n"
      "  --                   end the options: every argument after it is a file\n"
      "\n"
      "Errors (they cannot be turned off):\n",
      kProgram, kProgram, kProgram, kProgram, unsigned{kDefaultLineWidth});
  print_checks(kSeverityError);
  std::printf("\nWarnings:\n");
  print_checks(kSeverityWarning);
  std::printf(
      "\n"
      "Exit status: 0 without errors, 1 when errors were found, 2 for a usage error,\n"
      "a file that cannot be read or written or output that cannot be written.\n"
      "With --fix --diff: 0 when nothing is to be repaired, 1 when a repair is\n"
      "shown or a file has errors that no repair removes, 2 as above.\n");
}

[[noreturn]] void usage_error(const char* what, const char* argument) {
  std::fprintf(stderr, "%s: %s '%s'\nTry '%s --help' for more information.\n", kProgram, what,
               argument, kProgram);
  exit_program(kTrouble);
}

// -WNAME or -Wno-NAME where NAME is no warning: an error of that name is
// said to be one (it is always checked), anything else is unknown.
[[noreturn]] void refuse_warning_name(const char* argument, const char* name) {
  for (int id = 0; id < kCheckCount; ++id) {
    const CheckInfo& info = check_info(static_cast<CheckId>(id));
    if (info.severity != kSeverityError || std::strcmp(info.name, name) != 0) continue;
    std::fprintf(stderr,
                 "%s: '%s': %s is an error, not a warning, and is always checked%s\nTry '%s --help' for "
                 "more information.\n",
                 kProgram, argument, name,
                 id == kCheckIndexOutOfDate ? "; --no-index leaves the index out of the check" : "",
                 kProgram);
    exit_program(kTrouble);
  }
  usage_error("unknown warning", argument);
}

// A width of 1 to 65,535 columns, in decimal digits.
bool read_width(const char* digits, uint16_t* width) {
  uint32_t value = 0;
  if (digits[0] == '\0') return false;
  for (const char* p = digits; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*p - '0');
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  *width = static_cast<uint16_t>(value);
  return true;
}

// --format's name of a format.
bool read_format(const char* name, ReportFormat* format) {
  constexpr struct {
    const char* name;
    ReportFormat format;
  } kFormats[] = {{"text", ReportFormat::Text},
                  {"json", ReportFormat::Json},
                  {"github", ReportFormat::Github},
                  {"sarif", ReportFormat::Sarif}};
  for (const auto& f : kFormats) {
    if (std::strcmp(name, f.name) == 0) {
      *format = f.format;
      return true;
    }
  }
  return false;
}

void cannot_read(const char* name) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, std::strerror(errno));
}

// The status once everything written has left: output that cannot be
// written (a full disk, a closed pipe) is a failure, said on standard error
// while that can still be written.
int finish(int status) {
  const bool earlier_failure = std::ferror(stdout) != 0;
  if (std::fflush(stdout) != 0 || earlier_failure) {
    if (earlier_failure) {
      std::fprintf(stderr, "%s: cannot write to standard output\n", kProgram);
    } else {
      std::fprintf(stderr, "%s: cannot write to standard output: %s\n", kProgram,
                   std::strerror(errno));
    }
    status = kTrouble;
  }
  if (std::fflush(stderr) != 0 || std::ferror(stderr)) status = kTrouble;
  return status;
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

// The text of the file being checked, its check, and the index beside it.
uint8_t g_text[kMaxCheckedSize];
FileCheck g_check;
uint8_t g_index[kIndexReadCapacity];
IndexName g_index_name;

// Checks the help file name, whose index is index_name, and writes what
// was found. Returns the number of errors, or -1 when a file cannot be
// read.
long check_named_file(const char* name, const char* index_name, const CheckOptions& options,
                      FindingWriter* writer) {
  FileCheck* check = &g_check;
  int index_unreadable = 0;
  // A text larger than ravelo takes is read to one byte past the limit,
  // so that the finding can point there.
  uint32_t size = 0;
  FileStream* help = open_file(name, "rb");
  const ReadResult read =
      help == nullptr ? kReadNotOpened : read_whole_stream(help, g_text, sizeof g_text, &size, kRegularFileOnly);
  // The file read is the one compared with the index, while it is open.
  const bool own_index = (read == kReadOk || read == kReadTooLarge) && size <= kMaxHelpFileSize &&
                         stream_is_file(help, index_name);
  const int read_errno = errno;
  if (help != nullptr) close_file(help);
  errno = read_errno;
  if (read != kReadOk && read != kReadTooLarge) {
    cannot_take(name, read);
    return -1;
  }
  begin_check(check, g_text, size);
  check->line_width = options.line_width;
  if (own_index) {
    add_file_finding(check, kCheckOwnIndex);
  } else {
    check_help_text(check);
  }
  uint32_t index_size = 0;
  if (options.use_index && check->scanned && check->scan_result == kScanDone) {
    // No index yet is no finding, nor a FIFO or device of its name, which
    // ravelo replaces unread; a directory there ravelo cannot replace.
    // One larger than any ravelo writes, or not of whole records, is out
    // of date whatever it holds.
    switch (read_index_file(index_name, g_index, sizeof g_index, &index_size)) {
      case kIndexMissing:
        break;
      case kIndexNotRegular:
        if (errno == EISDIR) index_unreadable = errno;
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
  sort_findings(check);
  uint32_t errors = write_findings(writer, *check, name, index_name);
  // The help file's findings stand; the index that could not be read says so after them.
  if (index_unreadable != 0) {
    errno = index_unreadable;
    cannot_read(index_name);
    return -1;
  }
  return errors;
}

// Checks one help file and writes what was found. Returns the number of
// errors, or -1 when a file cannot be read.
long check_file(const char* name, const CheckOptions& options, FindingWriter* writer) {
  FileCheck* check = &g_check;
  const IndexNameResult named = make_index_name(name, &g_index_name);
  if (named == kIndexNameNoMemory) {
    std::fprintf(stderr, "%s: %s: not enough memory for the index file's name\n", kProgram, name);
    return -1;
  }
  long errors = -1;
  if (named == kIndexNameReserved) {
    begin_check(check, g_text, 0);
    add_file_finding(check, kCheckReservedName);
    sort_findings(check);
    errors = write_findings(writer, *check, name, name);
  } else {
    errors = check_named_file(name, g_index_name.text, options, writer);
  }
  release_index_name(&g_index_name);
  return errors;
}

int dump(const char* name, bool json) {
  // An index file of this system holds at most 250 records: a regular file
  // is judged by the size it reports, anything else is read to one byte
  // past that.
  static uint8_t bytes[kRecordTableSize];
  uint32_t size = 0;
  switch (read_index_file(name, bytes, sizeof bytes, &size, kAnyFile)) {
    case kIndexRead:
      break;
    case kIndexTooLarge:
      std::fprintf(stderr, "%s: %s: too large to be an index file\n", kProgram, name);
      return kTrouble;
    case kIndexNotRecords:
      std::fprintf(stderr, "%s: %s: not an index file: its length, %u bytes, is not a multiple of %d\n",
                   kProgram, name, size, kRecordSize);
      return kTrouble;
    case kIndexMissing:
    case kIndexUnreadable:
    case kIndexNotRegular:
      cannot_read(name);
      return kTrouble;
  }
  write_dump(bytes, size, json, !json && locale_uses_utf8(), stdout);
  return finish(kClean);
}

int run(int argc, char** argv) {
  use_binary_standard_streams();
  // Standard output leaves in blocks large enough for the help, so that a
  // failed write is found when finish flushes it, with its cause.
  static char output_buffer[1 << 16];
  std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  use_utf8_arguments(&argc, &argv);
  ReportOptions options;
  for (bool& on : options.enabled) on = true;
  CheckOptions check_options;
  const char* color = "auto";
  bool want_dump = false;
  bool want_check_list = false;
  bool want_lsp = false;
  // Options may stand before or after the files, as with most tools; "--"
  // ends them, and "-" alone is a file name.
  // The files are gathered at the front of argv, each at or before its own
  // place, so that no list is allocated.
  char** const files = argv;
  int file_count = 0;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    char* a = argv[i];
    if (options_ended || a[0] != '-' || a[1] == '\0') {
      files[file_count++] = a;
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      print_help();
      return finish(kClean);
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("%s %s\n", kProgram, RAVELO_CHECK_VERSION);
      return finish(kClean);
    }
    if (std::strcmp(a, "--json") == 0) {
      options.json = true;
      options.format = ReportFormat::Json;
    } else if (std::strncmp(a, "--format=", 9) == 0) {
      if (!read_format(a + 9, &options.format)) usage_error("invalid format", a);
      options.json = options.format == ReportFormat::Json;
    } else if (std::strcmp(a, "--fix") == 0) {
      check_options.fix = true;
    } else if (std::strcmp(a, "--diff") == 0) {
      check_options.diff = true;
    } else if (std::strcmp(a, "--dump") == 0) {
      want_dump = true;
    } else if (std::strcmp(a, "--list-checks") == 0) {
      want_check_list = true;
    } else if (std::strcmp(a, "--lsp") == 0) {
      want_lsp = true;
    } else if (std::strcmp(a, "--no-index") == 0) {
      check_options.use_index = false;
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
      for (bool& on : options.enabled) on = true;
    } else if (std::strncmp(a, "-Wline-too-wide=", 16) == 0) {
      if (!read_width(a + 16, &check_options.line_width)) usage_error("invalid line width", a);
      options.enabled[kCheckLineTooWide] = true;
    } else if (std::strncmp(a, "-W", 2) == 0) {
      const bool off = std::strncmp(a, "-Wno-", 5) == 0;
      const char* name = a + (off ? 5 : 2);
      int check = find_warning(name);
      if (check < 0) refuse_warning_name(a, name);
      options.enabled[check] = !off;
    } else {
      usage_error("unknown option", a);
    }
  }

  if (want_check_list) {
    write_check_list(options.json, stdout);
    return finish(kClean);
  }
  if (want_dump) {
    if (file_count != 1) {
      std::fprintf(stderr, "%s: --dump takes one index file\nTry '%s --help' for more information.\n",
                   kProgram, kProgram);
      return kTrouble;
    }
    return dump(files[0], options.json);
  }
  if (want_lsp) {
    if (file_count != 0) usage_error("--lsp takes its files from the editor, not", files[0]);
    LspOptions lsp{};
    std::memcpy(lsp.enabled, options.enabled, sizeof lsp.enabled);
    lsp.warnings_are_errors = options.warnings_are_errors;
    lsp.use_index = check_options.use_index;
    lsp.line_width = check_options.line_width;
    lsp.version = RAVELO_CHECK_VERSION;
    return finish(run_language_server(lsp));
  }
  if (file_count == 0) {
    std::fprintf(stderr, "%s: no help file given\nTry '%s --help' for more information.\n",
                 kProgram, kProgram);
    return kTrouble;
  }
  if (check_options.diff && !check_options.fix) {
    std::fprintf(stderr, "%s: --diff goes with --fix\nTry '%s --help' for more information.\n",
                 kProgram, kProgram);
    return kTrouble;
  }
  options.tool_version = RAVELO_CHECK_VERSION;
  const FixOptions fix_options = {check_options.diff, check_options.line_width, options.enabled};
  if (check_options.diff) {
    int status = kClean;
    for (int f = 0; f < file_count; ++f) {
      const FixFileResult fixed = fix_file(files[f], fix_options);
      if (fixed == kFixFileTrouble) {
        status = kTrouble;
      } else if (fixed != kFixFileUnchanged && status == kClean) {
        status = kErrorsFound;
      }
    }
    return finish(status);
  }
  if (options.format == ReportFormat::Text) {
    options.color = std::strcmp(color, "always") == 0 ? ColorChoice::Always
                    : std::strcmp(color, "never") == 0 ? ColorChoice::Never
                                                       : ColorChoice::Auto;
  }

  // Diagnostics leave in blocks, not one write each.
  static char error_buffer[1 << 16];
  std::setvbuf(stderr, error_buffer, _IOFBF, sizeof error_buffer);
  int status = kClean;
  FindingWriter writer;
  begin_findings(&writer, options, options.format != ReportFormat::Text ? stdout : stderr);
  for (int f = 0; f < file_count; ++f) {
    // A file that could not be read for its repair is not read again.
    if (check_options.fix && fix_file(files[f], fix_options) == kFixFileTrouble) {
      status = kTrouble;
      continue;
    }
    long errors = check_file(files[f], check_options, &writer);
    if (errors < 0) {
      status = kTrouble;
    } else if (errors > 0 && status == kClean) {
      status = kErrorsFound;
    }
  }
  end_findings(&writer);
  return finish(status);
}

}  // namespace

// Every way out, a return from run included, goes through exit_program,
// which runs the clean-up hooks.
int main(int argc, char** argv) { exit_program(run(argc, argv)); }
