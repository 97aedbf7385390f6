// The diagnostics for CI: GitHub workflow commands, one line each, which
// put them on the pull request's lines, and a SARIF 2.1.0 log, which code
// scanning services read, with the table of checks as its rules.
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "checker/report.h"

namespace {

using nlohmann::json;

constexpr const char* kLevel[3] = {"error", "warning", "note"};
constexpr const char* kCommand[3] = {"error", "warning", "notice"};

// Text for a workflow command, escaped as GitHub reads it back: "%", CR
// and LF in the message; in a property also ":" and ",", which separate
// the properties.
void write_escaped(const char* text, bool property, FILE* out) {
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '%') {
      std::fputs("%25", out);
    } else if (c == '\r') {
      std::fputs("%0D", out);
    } else if (c == '\n') {
      std::fputs("%0A", out);
    } else if (property && c == ':') {
      std::fputs("%3A", out);
    } else if (property && c == ',') {
      std::fputs("%2C", out);
    } else {
      std::fputc(c, out);
    }
  }
}

// The results of every file of the run, written when it ends.
json g_results = json::array();

// A file name as a URI reference relative to the directory the run is in:
// "/" between the parts (a Windows "\" too), every byte but the unreserved
// ones percent-encoded.
std::string file_uri(const char* name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; ++p) {
    const unsigned char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else if (c == '\\') {
      uri += '/';
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

void write_sarif(const ReportOptions& options, FILE* out) {
  json rules = json::array();
  for (int i = 0; i < kCheckCount; ++i) {
    const CheckInfo& info = check_info(static_cast<CheckId>(i));
    std::string help = std::string(info.summary) + ".";
    if (info.severity == kSeverityWarning) {
      help += std::string(" A warning: -Wno-") + info.name + " turns it off.";
    } else {
      help += " An error: it cannot be turned off.";
    }
    help += " See ravelo-check(1), CHECKS.";
    rules.push_back({{"id", info.name},
                     {"shortDescription", {{"text", info.summary}}},
                     {"help", {{"text", help}}},
                     {"defaultConfiguration", {{"level", kLevel[info.severity]}}}});
  }
  json driver = {{"name", "ravelo-check"}, {"rules", rules}};
  if (options.tool_version[0] != '\0') driver["version"] = options.tool_version;
  // Columns count bytes, which in code page 437 text are characters.
  json log = {{"$schema",
               "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json"},
              {"version", "2.1.0"},
              {"runs", json::array({{{"tool", {{"driver", driver}}},
                                     {"columnKind", "unicodeCodePoints"},
                                     {"results", g_results}}})}};
  const std::string text = log.dump(2, ' ', false, json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
}

}  // namespace

uint32_t write_ci_findings(FindingWriter* writer, const FileCheck& check, const char* file_name,
                           const char* index_name) {
  const ReportOptions& options = *writer->options;
  FILE* const out = writer->out;
  uint32_t errors = 0;
  for (uint32_t i = 0; i < check.finding_count; ++i) {
    const Finding& f = check.findings[i];
    if (!options.enabled[f.check]) continue;
    const Severity severity = reported_severity(options.warnings_are_errors, f);
    if (severity == kSeverityError) ++errors;
    char message[640];
    describe_finding(check, f, index_name, message, sizeof message);
    uint32_t line, column;
    locate(check, f.at, &line, &column);
    const char* name = check_name(f.check);
    ++writer->written;
    if (options.format == ReportFormat::Github) {
      std::fprintf(out, "::%s file=", kCommand[severity]);
      write_escaped(file_name, true, out);
      std::fprintf(out, ",line=%u,col=%u,title=", line, column);
      write_escaped(name, true, out);
      std::fputs("::", out);
      write_escaped(message, false, out);
      std::fputc('\n', out);
      continue;
    }
    json location = {{"physicalLocation",
                      {{"artifactLocation", {{"uri", file_uri(file_name)}}},
                       {"region", {{"startLine", line}, {"startColumn", column}}}}}};
    g_results.push_back({{"ruleId", name},
                         {"ruleIndex", static_cast<int>(f.check)},
                         {"level", kLevel[severity]},
                         {"message", {{"text", message}}},
                         {"locations", json::array({location})}});
  }
  return errors;
}

void end_ci_findings(FindingWriter* writer) {
  if (writer->options->format == ReportFormat::Sarif) write_sarif(*writer->options, writer->out);
}
