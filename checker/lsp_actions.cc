// The language server's quick fixes: the repairs ravelo-check --fix makes
// for certain, planned on the buffer's bytes (checker/fixes.h) and given
// to the editor as edits of its text.
#include <algorithm>
#include <string>
#include <vector>

#include "checker/fixes.h"
#include "checker/lsp_requests.h"
#include "checker/utf8.h"
#include "platform/cp437.h"

using nlohmann::json;

namespace {

FixPlan g_plan;

// What each kind of repair offers to do, as the editor lists it.
const char* title_of(FixKind kind) {
  switch (kind) {
    case kFixBom:
      return "Remove the byte-order mark";
    case kFixEncoding:
      return "Convert the text to code page 437";
    case kFixCrLineEnds:
      return "End the line with CR LF";
    case kFixLeadCharacter:
      return "Put a blank after \"{{\", so that the name keeps its first character";
    case kFixOneBraceHeader:
      return "Make the line a header: add the second \"{\"";
    case kFixUncountedLine:
      return "Put a blank after the \"{\" that ends the line";
    case kFixEofMarker:
      return "Remove the Ctrl+Z";
    case kFixKindCount:
      break;
  }
  return "Repair";
}

// The replacement bytes as the editor's text, in the document's encoding;
// false when the editor cannot hold them as text (bytes that are not
// UTF-8 in a UTF-8 file).
bool replacement_text(const LspDocument& d, const uint8_t* bytes, uint32_t length, std::string* text) {
  text->clear();
  if (d.encoding != kSaveCp437) {
    for (uint32_t i = 0; i < length;) {
      const int n = bytes[i] < 0x80 ? 1 : utf8_sequence_length(bytes + i, bytes + length);
      if (n == 0) return false;
      i += static_cast<uint32_t>(n);
    }
    text->assign(reinterpret_cast<const char*>(bytes), length);
    return true;
  }
  for (uint32_t i = 0; i < length; ++i) {
    if (bytes[i] < 0x80) {
      text->push_back(static_cast<char>(bytes[i]));
    } else {
      char out[3];
      text->append(out, static_cast<size_t>(cp437_to_utf8(bytes[i], out)));
    }
  }
  return true;
}

// The edit as a text edit of the editor's buffer; false where it cannot
// be one: a byte-order mark the editor holds apart from the text.
bool text_edit(const LspServer* server, const LspDocument& d, const FixEdit& e, json* out) {
  if (d.encoding == kSaveUtf8Bom && e.start < 3) return false;
  std::string text;
  if (!replacement_text(d, g_plan.bytes + e.replacement_at, e.replacement_length, &text)) return false;
  *out = json{{"range", range_of(server, d, e.start, e.end)}, {"newText", text}};
  return true;
}

// The client's diagnostics of the check, which the action resolves.
json diagnostics_of(const json& context, CheckId check) {
  json found = json::array();
  auto it = context.find("diagnostics");
  if (check >= kCheckCount || it == context.end() || !it->is_array()) return found;
  for (const json& diagnostic : *it) {
    auto code = diagnostic.find("code");
    if (code != diagnostic.end() && code->is_string() && code->get<std::string>() == check_name(check)) {
      found.push_back(diagnostic);
    }
  }
  return found;
}

bool kind_wanted(const json& context, const char* kind) {
  auto only = context.find("only");
  if (only == context.end() || !only->is_array()) return true;
  const std::string k = kind;
  for (const json& o : *only) {
    if (!o.is_string()) continue;
    const std::string prefix = o.get<std::string>();
    if (k.compare(0, prefix.size(), prefix) == 0 && (k.size() == prefix.size() || k[prefix.size()] == '.')) {
      return true;
    }
  }
  return false;
}

json action(const char* title, const char* kind, const LspDocument& d, json edits, json diagnostics) {
  json a = {{"title", title}, {"kind", kind}, {"edit", {{"changes", {{d.uri, std::move(edits)}}}}}};
  if (!diagnostics.empty()) a["diagnostics"] = std::move(diagnostics);
  if (std::string(kind) == "quickfix") a["isPreferred"] = true;
  return a;
}

// A member of an object, or null.
const json& member_of(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it != object.end() ? *it : kNull;
}

// A position of the request as a byte of the document, or false.
bool byte_of(const LspServer* server, const LspDocument& d, const json& position, uint32_t* at) {
  const json& line = member_of(position, "line");
  const json& character = member_of(position, "character");
  if (!line.is_number_unsigned() || !character.is_number_unsigned()) return false;
  *at = offset_of(d, line.get<uint32_t>(), character.get<uint32_t>(), server->unit);
  return true;
}

}  // namespace

json code_actions(const LspServer* server, const LspDocument& d, const FileCheck& check, const json& params) {
  json actions = json::array();
  if (plan_fixes(check, &g_plan) != kFixPlanned) return actions;
  keep_enabled_fixes(&g_plan, server->options.enabled);
  const json& context = member_of(params, "context");
  // The lines the request's range touches (a cursor is a range of its
  // own line): all of the text without a range.
  uint32_t from = 0, to = static_cast<uint32_t>(d.bytes.size());
  const json& range = member_of(params, "range");
  uint32_t start = 0, end = 0;
  if (byte_of(server, d, member_of(range, "start"), &start) && byte_of(server, d, member_of(range, "end"), &end)) {
    const std::vector<uint32_t>& lines = d.line_starts;
    from = *(std::upper_bound(lines.begin(), lines.end(), start) - 1);
    auto next = std::upper_bound(lines.begin(), lines.end(), end);
    to = next != lines.end() ? *next - 1 : static_cast<uint32_t>(d.bytes.size());
  }
  const bool quick_fixes = kind_wanted(context, "quickfix");

  // Every repair that the editor's text can take, for the action that
  // makes them all; the conversion to code page 437 is one repair of
  // many edits, taken whole or not at all.
  json all = json::array();
  json conversion = json::array();
  bool conversion_whole = true, conversion_near = false;
  CheckId conversion_check = kCheckCount;
  for (uint32_t i = 0; i < g_plan.edit_count; ++i) {
    const FixEdit& e = g_plan.edits[i];
    json edit;
    const bool expressed = text_edit(server, d, e, &edit);
    const bool near = e.start <= to && e.end >= from;
    if (e.kind == kFixEncoding) {
      conversion_check = e.check;
      conversion_near |= near;
      conversion_whole &= expressed;
      if (expressed) conversion.push_back(std::move(edit));
      continue;
    }
    if (!expressed) continue;
    all.push_back(edit);
    // A repair that no check reports (CR line ends) comes only with the rest.
    if (!near || e.check >= kCheckCount || !quick_fixes) continue;
    actions.push_back(action(title_of(e.kind), "quickfix", d, json::array({edit}), diagnostics_of(context, e.check)));
  }
  if (!conversion_whole) conversion = json::array();
  if (!conversion.empty()) {
    json diagnostics = diagnostics_of(context, conversion_check);
    if (quick_fixes && (conversion_near || !diagnostics.empty())) {
      actions.push_back(action(title_of(kFixEncoding), "quickfix", d, conversion, std::move(diagnostics)));
    }
    for (json& edit : conversion) all.push_back(std::move(edit));
  }
  if (!all.empty() && kind_wanted(context, "source.fixAll")) {
    actions.push_back(action("Make every certain repair, as ravelo-check --fix does", "source.fixAll", d,
                             std::move(all), json::array()));
  }
  return actions;
}
