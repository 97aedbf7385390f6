/*
 * Formats check results, the table of checks and index records onto a FILE. For diagnostics, one
 * FindingWriter passes through begin_findings, write_findings for each file and end_findings, in
 * that order. Its written count runs across files, so that commas and the closing bracket come out
 * right for a single JSON array. The GitHub and SARIF formats branch off to write_ci_findings and
 * end_ci_findings. JSON text from the functions here goes through write_json_string, which does
 * the escaping.
 */
#include "checker/report.h"

#include <cstdlib>
#include <cstring>

#include "checker/utf8.h"
#include "platform/cp437.h"
#include "platform/program.h"

namespace {

// The colours of compilers' diagnostics: bold locations, red errors,
// magenta warnings, cyan notes.
constexpr const char* kBold = "\033[1m";
constexpr const char* kReset = "\033[m";
// Both tables are indexed by Severity, so their order must follow its values.
constexpr const char* kSeverityColor[3] = {"\033[1;31m", "\033[1;35m", "\033[1;36m"};
constexpr const char* kSeverityWord[3] = {"error", "warning", "note"};

void write_json_key(const char* key, FILE* out) { std::fprintf(out, "\"%s\": ", key); }

// Only the text is escaped; the key goes out as it is, so it must need no escaping.
void write_json_text(const char* key, const char* text, FILE* out) {
  write_json_key(key, out);
  write_json_string(text, std::strlen(text), out);
}

// An explicit choice wins over the environment. An empty NO_COLOR counts as unset, and a missing
// TERM doesn't rule colour out.
bool colors_for(ColorChoice choice, FILE* out) {
  if (choice != ColorChoice::Auto) return choice == ColorChoice::Always;
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && no_color[0] != '\0') return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  return shows_escape_colors(fileno(out));
}

}  // namespace

void write_json_string(const char* bytes, size_t count, FILE* out) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
  const uint8_t* const end = p + count;
  std::fputc('"', out);
  while (p < end) {
    const uint8_t c = *p;
    if (c == '"' || c == '\\') {
      std::fputc('\\', out);
      std::fputc(c, out);
      ++p;
    } else if (c < 0x20 || c == 0x7F) {
      std::fprintf(out, "\\u%04x", c);
      ++p;
    } else if (int n = c < 0x80 ? 1 : utf8_sequence_length(p, end)) {
      std::fwrite(p, 1, static_cast<size_t>(n), out);
      p += n;
    } else {
      std::fputs("\xEF\xBF\xBD", out);
      // Moves on by one byte only, so that a valid character right after a bad byte is still kept.
      ++p;
    }
  }
  std::fputc('"', out);
}

// The writer keeps a pointer to options, which must therefore live until end_findings returns.
void begin_findings(FindingWriter* writer, const ReportOptions& options, FILE* out) {
  *writer = FindingWriter{&options, out, 0, false, false};
  if (options.json) std::fputc('[', out);
}

Severity reported_severity(bool warnings_are_errors, const Finding& f) {
  return f.severity == kSeverityWarning && warnings_are_errors ? kSeverityError : f.severity;
}

uint32_t write_findings(FindingWriter* writer, const FileCheck& check, const char* file_name,
                        const char* index_name) {
  const ReportOptions& options = *writer->options;
  if (options.format == ReportFormat::Github || options.format == ReportFormat::Sarif) {
    return write_ci_findings(writer, check, file_name, index_name);
  }
  FILE* const out = writer->out;
  uint32_t errors = 0;
  for (uint32_t i = 0; i < check.finding_count; ++i) {
    const Finding& f = check.findings[i];
    // Comes before the severity is worked out, so a check that is turned off stays silent under
    // -Werror too and adds nothing to the error count.
    if (!options.enabled[f.check]) continue;
    const Severity severity = reported_severity(options.warnings_are_errors, f);
    // Remembered because the reported severity alone can't tell a promoted warning from a genuine
    // error, and the two end in different option text.
    const bool promoted = severity != f.severity;
    if (severity == kSeverityError) ++errors;

    char message[640];
    describe_finding(check, f, index_name, message, sizeof message);
    uint32_t line, column;
    locate(check, f.at, &line, &column);
    const char* name = check_name(f.check);

    if (options.json) {
      // The comma goes before every object but the first of the run, not of the file: with two
      // findings in one file and one in the next, the second and third each start with a comma.
      std::fputs(writer->written == 0 ? "\n  {" : ",\n  {", out);
      write_json_text("file", file_name, out);
      std::fprintf(out, ", \"line\": %u, \"column\": %u, ", line, column);
      write_json_text("severity", kSeverityWord[severity], out);
      std::fputs(", ", out);
      write_json_text("check", name, out);
      std::fputs(", ", out);
      write_json_text("message", message, out);
      std::fputc('}', out);
      ++writer->written;
      continue;
    }
    // Errors of ravelo's own carry no option; warnings name theirs.
    char option[64] = "";
    // A promoted warning is shown in the error colour and ends in [-Werror=NAME]. Notes, like
    // genuine errors, leave option empty and get no brackets.
    if (promoted) {
      std::snprintf(option, sizeof option, "-Werror=%s", name);
    } else if (f.severity == kSeverityWarning) {
      std::snprintf(option, sizeof option, "-W%s", name);
    }
    if (!writer->color_settled) {
      writer->color = colors_for(options.color, out);
      writer->color_settled = true;
    }
    // With colour off these are empty strings, so the same format strings serve both cases.
    const char* color = writer->color ? kSeverityColor[severity] : "";
    const char* bold = writer->color ? kBold : "";
    const char* reset = writer->color ? kReset : "";
    std::fprintf(out, "%s%s:%u:%u:%s %s%s:%s %s", bold, file_name, line, column, reset, color,
                 kSeverityWord[severity], reset, message);
    if (option[0] != '\0') std::fprintf(out, " [%s%s%s]", color, option, reset);
    std::fputc('\n', out);
    ++writer->written;
  }
  return errors;
}

void end_findings(FindingWriter* writer) {
  const ReportFormat format = writer->options->format;
  if (format == ReportFormat::Github || format == ReportFormat::Sarif) {
    end_ci_findings(writer);
    return;
  }
  // With nothing written, the bracket follows the opening one directly and gives "[]"; otherwise
  // it stands on its own line. Plain text needs no closing.
  if (writer->options->json) std::fputs(writer->written == 0 ? "]\n" : "\n]\n", writer->out);
}

void write_check_list(bool json, FILE* out) {
  if (json) std::fputc('[', out);
  // The column widths must match those of the rows below.
  if (!json) std::fprintf(out, "%-22s  %-8s  %s\n", "Check", "Severity", "Summary");
  for (int i = 0; i < kCheckCount; ++i) {
    const CheckInfo& info = check_info(static_cast<CheckId>(i));
    if (!json) {
      std::fprintf(out, "%-22s  %-8s  %s\n", info.name, kSeverityWord[info.severity],
                   info.summary);
      continue;
    }
    // The index can decide the comma here because no check is skipped, unlike in write_findings.
    std::fputs(i == 0 ? "\n  {" : ",\n  {", out);
    write_json_text("name", info.name, out);
    std::fputs(", ", out);
    write_json_text("severity", kSeverityWord[info.severity], out);
    std::fputs(", ", out);
    write_json_text("summary", info.summary, out);
    std::fputc('}', out);
  }
  if (json) std::fputs("\n]\n", out);
}

namespace {

// The dump shows Header length, Line number and Line count, which the
// record holds as signed 16-bit values, as their unsigned 16-bit patterns,
// so that it reads the bytes as they are stored.
unsigned as_stored(int16_t value) { return static_cast<uint16_t>(value); }

}  // namespace

// The division drops a partial record at the end, so only whole records are read.
void write_dump(const uint8_t* index, uint32_t size, bool json, bool utf8, FILE* out) {
  const uint32_t count = size / kRecordSize;
  if (json) std::fputc('[', out);
  if (!json) {
    std::fprintf(out,
                 "Menu number  Menu order  Topic            Next menu  Line number  Line count  "
                 "Offset   Size  Header length\n");
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = index + i * kRecordSize;
    if (json) {
      // The topic decoded from code page 437: ASCII as ASCII (control
      // characters escaped), the upper half as its Unicode characters.
      char topic[kTopicLength * 3];
      // No terminator is added: write_json_string takes the length, and a topic may hold zero
      // bytes. Three bytes of room per stored byte cover the longest conversion. Trailing spaces
      // are kept, unlike in append_topic.
      size_t length = 0;
      for (int k = 0; k < kTopicLength; ++k) {
        const uint8_t c = record_topic(r)[k];
        // Bytes below 0x80 skip the conversion so that control characters reach write_json_string
        // unchanged and are escaped there.
        if (c < 0x80) {
          topic[length++] = static_cast<char>(c);
        } else {
          length += static_cast<size_t>(cp437_to_utf8(c, topic + length));
        }
      }
      std::fprintf(out, "%s\n  {\"menu_number\": %d, \"menu_order\": %d, \"next_menu\": %d, ",
                   i == 0 ? "" : ",", record_menu_number(r), record_menu_order(r),
                   record_next_menu(r));
      write_json_key("topic", out);
      write_json_string(topic, length, out);
      std::fprintf(out,
                   ", \"offset\": %u, \"header_length\": %u, \"line_number\": %u, "
                   "\"line_count\": %u, \"size\": %u}",
                   record_offset(r), as_stored(record_header_length(r)),
                   as_stored(record_line_number(r)), as_stored(record_line_count(r)), record_size(r));
      continue;
    }
    // One character per stored byte, so that the columns stay in line.
    char topic[kTopicLength * 3 + 1];
    size_t length = 0;
    for (int k = 0; k < kTopicLength; ++k) {
      const uint8_t c = record_topic(r)[k];
      if (utf8) {
        length += static_cast<size_t>(cp437_to_utf8(c, topic + length));
      } else {
        topic[length++] = cp437_to_ascii(c);
      }
    }
    topic[length] = '\0';
    // Each number is as wide as its heading, 11 for "Menu number" for example, while the topic has
    // no width because printf would count its UTF-8 bytes, not its characters. A stored line count
    // of -1 prints as 65535.
    std::fprintf(out, "%11d  %10d  %s  %9d  %11u  %10u  %6u  %5u  %13u\n", record_menu_number(r),
                 record_menu_order(r), topic, record_next_menu(r), as_stored(record_line_number(r)),
                 as_stored(record_line_count(r)), record_offset(r), record_size(r),
                 as_stored(record_header_length(r)));
  }
  // An index without records gives "[]".
  if (json) std::fputs(count > 0 ? "\n]\n" : "]\n", out);
}
