/*
 * Answers the editor's requests about an open help file: outline, definition, references, hover,
 * rename and code actions. answer_request first has scan_document check the document's current
 * bytes, which refills the shared g_scan and g_book; nearly all helpers read these, so none may
 * run before the scan. A position then becomes a byte, the byte a topic header, and the place in
 * the header one of its three number fields. Menu numbers link the topics: one topic's next menu
 * is the menu number of others, and definition, references and rename follow that link. Each
 * answer is JSON or an error code with a message.
 */
#include "checker/lsp_requests.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "checker/checks.h"
#include "viewer/book.h"

using nlohmann::json;

namespace {

// LSP's code for a request that was understood and cannot be done.
constexpr int kRequestFailed = -32803;
// JSON-RPC's code for parameters that do not fit, given here for a document that is not open or a
// position that is missing; a rename refused for its meaning gets the code above.
constexpr int kInvalidParams = -32602;

// LSP's symbol kinds: a topic that leads to a menu, and one that does not.
constexpr int kSymbolModule = 2;
// Only the icon and grouping in the editor depend on these two kinds; topic_symbol picks one by
// whether the next menu is 0.
constexpr int kSymbolField = 8;

// The last document scanned, its records read as the viewer reads an
// index.
FileCheck g_scan;
// Opened over the text and record table of g_scan, so the two are replaced together, and topic
// numbers taken from them hold only until the next scan.
HelpBook g_book;

// A missing key, or an object that is none, gives a null that outlives the call, so lookups can be
// nested without a test at each level; the caller tests the type of the last value. Otherwise the
// reference points into object, which has to stay alive.
const json& member(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it != object.end() ? *it : kNull;
}

// The document a request names, scanned; null when it is not open.
const LspDocument* scan_document(LspServer* server, const json& params) {
  // The URI has to be the very string the document was opened under, as it is the key of the map.
  const json& uri = member(member(params, "textDocument"), "uri");
  if (!uri.is_string()) return nullptr;
  auto it = server->documents.find(uri.get<std::string>());
  if (it == server->documents.end()) return nullptr;
  const LspDocument& d = it->second;
  // Bytes past kMaxCheckedSize are not scanned, so topics there are missing from the answers.
  // Offsets in the scan are offsets into d.bytes all the same, as the scan starts at its first
  // byte.
  const uint32_t size = static_cast<uint32_t>(std::min<size_t>(d.bytes.size(), kMaxCheckedSize));
  begin_check(&g_scan, reinterpret_cast<const uint8_t*>(d.bytes.data()), size);
  g_scan.line_width = server->options.line_width;
  check_help_text(&g_scan);
  open_help_book(&g_book, g_scan.text, g_scan.size, g_scan.table, uint32_t{g_scan.record_count} * kRecordSize);
  return &d;
}

// The byte a request's position points at.
bool offset_at(const LspServer* server, const LspDocument& d, const json& params, uint32_t* at) {
  const json& position = member(params, "position");
  const json& line = member(position, "line");
  const json& character = member(position, "character");
  // Refuses negative numbers, fractions and the null that member gives for a missing key. A
  // position past the end of a line or of the text is no failure: offset_of brings it back to that
  // end.
  if (!line.is_number_unsigned() || !character.is_number_unsigned()) return false;
  *at = offset_of(d, line.get<uint32_t>(), character.get<uint32_t>(), server->unit);
  return true;
}

// The headers seen and the records made are counted apart; below the smaller count a topic number
// is a valid index into both, which the loops and header_at rely on.
uint16_t topic_count() { return std::min(g_scan.header_count, g_scan.record_count); }

// One past the header's last byte, held to the scanned size so that a range made from it stays
// inside the text.
uint32_t header_end(uint16_t topic) {
  const uint32_t end = g_scan.headers[topic].offset + uint32_t{record_header_bytes(record(g_scan, topic))};
  return std::min(end, g_scan.size);
}

// The header of a topic that parsed at byte at (its end included), or -1.
int header_at(uint32_t at) {
  // The count is tested before parsed looks at the topic. A byte further on in the topic's text
  // belongs to the topic too, so the last test keeps only those in its header.
  const int topic = topic_at(g_scan, at);
  if (topic < 0 || topic >= topic_count() || !parsed(g_scan, static_cast<uint16_t>(topic))) return -1;
  return at <= header_end(static_cast<uint16_t>(topic)) ? topic : -1;
}

// Where a number field (0 menu number, 1 menu order, 2 next menu) of a
// header that parsed stands: its digits, and the blanks among them.
void field_span(uint16_t topic, int field, uint32_t* start, uint32_t* end) {
  *start = number_position(g_scan, topic, field);
  // Blanks are taken along with the digits and those at the end given back: from "1 2 ," the first
  // loop takes four bytes and the second leaves three, "1 2". Where no digit or blank stands the
  // span is empty.
  uint32_t e = *start;
  while (e < g_scan.size && ((g_scan.text[e] >= '0' && g_scan.text[e] <= '9') || g_scan.text[e] == ' ')) ++e;
  while (e > *start && g_scan.text[e - 1] == ' ') --e;
  *end = e;
}

// The number field at byte at (a cursor right after it counts), or -1.
int field_at(uint16_t topic, uint32_t at) {
  for (int field = 0; field < 3; ++field) {
    uint32_t start = 0, end = 0;
    field_span(topic, field, &start, &end);
    // Both ends count: a field "12" starting at byte 40 spans 40 to 42, and the cursor at 42, just
    // before the comma, is still on it.
    if (at >= start && at <= end) return field;
  }
  return -1;
}

// Read as unsigned, so that a menu above 127 compares equal to the number a rename gives: a stored
// -56 is menu 200.
uint8_t menu_of(uint16_t topic) { return static_cast<uint8_t>(record_menu_number(record(g_scan, topic))); }
uint8_t next_of(uint16_t topic) { return static_cast<uint8_t>(record_next_menu(record(g_scan, topic))); }

json location(const LspServer* server, const LspDocument& d, uint32_t at, uint32_t end) {
  return json{{"uri", d.uri}, {"range", range_of(server, d, at, end)}};
}

json header_location(const LspServer* server, const LspDocument& d, uint16_t topic) {
  return location(server, d, g_scan.headers[topic].offset, header_end(topic));
}

// The topics that lead to menu: their next menu is it.
std::vector<uint16_t> topics_leading_to(uint8_t menu) {
  // Answers in the order of the topics in the file; references, definition and the edits of a
  // rename keep that order.
  std::vector<uint16_t> found;
  for (uint16_t t = 0; t < topic_count(); ++t) {
    if (parsed(g_scan, t) && next_of(t) == menu) found.push_back(t);
  }
  return found;
}

// Several topics may carry the same menu number: together they are that menu's entries, so a next
// menu can lead to more than one place.
std::vector<uint16_t> topics_of(uint8_t menu) {
  std::vector<uint16_t> found;
  for (uint16_t t = 0; t < topic_count(); ++t) {
    if (parsed(g_scan, t) && menu_of(t) == menu) found.push_back(t);
  }
  return found;
}

// The menu a number field names: a header's own menu, or its next menu
// (0 there is no menu).
bool menu_named(uint16_t topic, int field, uint8_t* menu) {
  if (field == 0) {
    *menu = menu_of(topic);
    return true;
  }
  if (field == 2 && next_of(topic) != 0) {
    *menu = next_of(topic);
    return true;
  }
  // The menu order, a place off the fields (-1) and a next menu of 0 name no menu; *menu is then
  // left as it was.
  return false;
}

// Three bytes are the most that a code point below U+10000 takes in UTF-8, so the string gets that
// much room for each character and is then cut to the length shown_text returns.
std::string shown(const uint8_t* characters, int count) {
  std::string text(static_cast<size_t>(count) * 3, '\0');
  text.resize(shown_text(characters, count, text.data()));
  return text;
}

// The outline: the menu tree, each topic a symbol over its header and text.
struct OutlineEntry {
  // The entries form a flat list in which depth alone tells parent from child, so their order
  // matters: symbols_from takes the deeper entries right after a topic as its children.
  uint16_t topic;
  int depth;  // -1: not reached from the entry menu
  std::string note;
};

// The walk knows nothing of the vector: context is the address of entries that document_symbols
// put in the visitor, and the cast has to name that same type.
void outline_topic(void* context, uint16_t topic, int depth) {
  static_cast<std::vector<OutlineEntry>*>(context)->push_back(OutlineEntry{topic, depth, ""});
}

void outline_menu_not_shown(void* context, int8_t menu, bool empty, int) {
  auto* entries = static_cast<std::vector<OutlineEntry>*>(context);
  // The note goes to the entry added last, the topic whose next menu is not laid out below it.
  // With no entry yet there is no topic to carry it.
  if (entries->empty()) return;
  char note[48];
  std::snprintf(note, sizeof note, empty ? "menu %d has no topics" : "menu %d, above", menu);
  entries->back().note = note;
}

void outline_unreached(void* context, uint16_t topic, bool) {
  // Depth -1 is below every depth of the tree, so these entries end the loop in symbols_from and
  // are left for document_symbols to add.
  static_cast<std::vector<OutlineEntry>*>(context)->push_back(OutlineEntry{topic, -1, ""});
}

json topic_symbol(const LspServer* server, const LspDocument& d, const OutlineEntry& e) {
  const uint16_t t = e.topic;
  int length = 0;
  const uint8_t* name = topic_name(g_book, t, &length);
  std::string text = shown(name, length);
  if (text.empty()) text = "(no name)";
  char detail[96];
  const int8_t next = record_next_menu(record(g_scan, t));
  // The parts are joined by writing each at used, the length so far. For menu 1, order 2 and next
  // menu 3 the text is "menu 1, order 2, leads to menu 3".
  int used = std::snprintf(detail, sizeof detail, "menu %d, order %d", record_menu_number(record(g_scan, t)),
                           record_menu_order(record(g_scan, t)));
  if (next != 0) used += std::snprintf(detail + used, sizeof detail - static_cast<size_t>(used), ", leads to menu %d", next);
  if (!e.note.empty()) std::snprintf(detail + used, sizeof detail - static_cast<size_t>(used), " (%s)", e.note.c_str());
  if (e.depth < 0) std::snprintf(detail + used, sizeof detail - static_cast<size_t>(used), ", not reached from the entry menu");
  const uint32_t start = g_scan.headers[t].offset;
  const TopicSpan span = topic_span(g_book, t);
  // LSP wants selectionRange inside range, so the symbol reaches at least to the end of its
  // header, even when the topic's span ends sooner.
  const uint32_t end = std::max(span.end, header_end(t));
  return json{{"name", text},
              {"detail", detail},
              {"kind", next != 0 ? kSymbolModule : kSymbolField},
              {"range", range_of(server, d, start, end)},
              {"selectionRange", range_of(server, d, start, header_end(t))},
              {"children", json::array()}};
}

// Entries from *i on at depth and deeper, as symbols with their children.
json symbols_from(const LspServer* server, const LspDocument& d, const std::vector<OutlineEntry>& entries,
                  size_t* i, int depth) {
  json list = json::array();
  // With depths 0, 1, 1, 0 the first topic is taken, the call for depth 1 takes the next two and
  // stops at the last 0, which becomes the second topic at the top. The index is shared through
  // the pointer, so no entry is taken twice. Testing for at least depth, not equal to it, also
  // takes an entry whose parent was filtered out: 0 then 2 puts the second under the first.
  while (*i < entries.size() && entries[*i].depth >= depth) {
    json symbol = topic_symbol(server, d, entries[*i]);
    ++*i;
    if (*i < entries.size() && entries[*i].depth > depth) {
      symbol["children"] = symbols_from(server, d, entries, i, depth + 1);
    }
    list.push_back(std::move(symbol));
  }
  return list;
}

json document_symbols(const LspServer* server, const LspDocument& d) {
  std::vector<OutlineEntry> entries;
  // Only records of headers that parsed make the tree, as in an index.
  walk_outline(g_book, OutlineVisitor{&entries, outline_topic, outline_menu_not_shown, outline_unreached});
  // Filtered before nesting, so that symbols_from sees only topics whose header parsed;
  // topic_symbol reads both header and record without a test of its own.
  std::vector<OutlineEntry> kept;
  for (const OutlineEntry& e : entries) {
    if (e.topic < topic_count() && parsed(g_scan, e.topic)) kept.push_back(e);
  }
  size_t i = 0;
  json symbols = symbols_from(server, d, kept, &i, 0);
  // The topics not reached stand after the tree, each at the top.
  while (i < kept.size()) {
    symbols.push_back(topic_symbol(server, d, kept[i]));
    ++i;
  }
  return symbols;
}

json definition(const LspServer* server, const LspDocument& d, uint32_t at) {
  const int topic = header_at(at);
  if (topic < 0) return nullptr;
  const uint16_t t = static_cast<uint16_t>(topic);
  const int field = field_at(t, at);
  std::vector<uint16_t> found;
  // The jump goes both ways: from a next menu to the topics of that menu, from a menu number back
  // to the topics that lead to it. On the menu order or elsewhere in the header the answer is
  // null, while a menu without such topics gives an empty list.
  if (field == 2 && next_of(t) != 0) {
    found = topics_of(next_of(t));
  } else if (field == 0) {
    found = topics_leading_to(menu_of(t));
  } else {
    return nullptr;
  }
  json list = json::array();
  for (uint16_t f : found) list.push_back(header_location(server, d, f));
  return list;
}

// Every number field that names menu: the menu numbers of its topics,
// then the next menus of the topics that lead to it.
std::vector<std::pair<uint32_t, uint32_t>> menu_uses(uint8_t menu) {
  // Both ends of the link have to be here, as a rename changes exactly these spans and one left
  // out would break the link. A topic that leads to its own menu gives two spans, one for each
  // field.
  std::vector<std::pair<uint32_t, uint32_t>> uses;
  for (uint16_t t : topics_of(menu)) {
    uint32_t start = 0, end = 0;
    field_span(t, 0, &start, &end);
    uses.emplace_back(start, end);
  }
  for (uint16_t t : topics_leading_to(menu)) {
    uint32_t start = 0, end = 0;
    field_span(t, 2, &start, &end);
    uses.emplace_back(start, end);
  }
  return uses;
}

json references(const LspServer* server, const LspDocument& d, uint32_t at) {
  const int topic = header_at(at);
  uint8_t menu = 0;
  // The test for no topic comes first, since field_at takes an unsigned number and -1 would turn
  // into topic 65535.
  if (topic < 0 || !menu_named(static_cast<uint16_t>(topic), field_at(static_cast<uint16_t>(topic), at), &menu)) {
    return nullptr;
  }
  json list = json::array();
  for (const auto& use : menu_uses(menu)) list.push_back(location(server, d, use.first, use.second));
  return list;
}

json hover(const LspServer* server, const LspDocument& d, uint32_t at) {
  const int topic = header_at(at);
  if (topic < 0) return nullptr;
  const uint16_t t = static_cast<uint16_t>(topic);
  const uint8_t* r = record(g_scan, t);
  // Taken from the record and not from the text, to show what the index would hold, padding
  // included.
  const std::string stored = shown(record_topic(r), kTopicLength);
  std::string text = "Index record of this topic:\n\n```\n";
  char line[160];
  std::snprintf(line, sizeof line,
                "Topic        \"%s\"\nMenu number  %d\nMenu order   %d\nNext menu    %d\nLine number  %d\n"
                "Line count   %d\nSize         %u\n",
                stored.c_str(), record_menu_number(r), record_menu_order(r), record_next_menu(r),
                record_line_number(r), record_line_count(r), unsigned{record_size(r)});
  text += line;
  text += "```\n";
  // The name as written, its trailing blanks left off, against the 15
  // characters stored.
  const HeaderSeen& h = g_scan.headers[t];
  const uint8_t* name = g_scan.text + name_position(g_scan, t);
  int length = h.detail.name_length;
  while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\t')) --length;
  // Trailing blanks are off by now, so blanks alone past the limit do not count as cut.
  // "Frequently asked questions" has 26 characters: "Frequently aske" is stored and "d questions"
  // is left out.
  if (length > kTopicLength) {
    text += "\nThe name is cut after 15 characters: \"" + shown(name, kTopicLength) + "\" is stored, \"" +
            shown(name + kTopicLength, length - kTopicLength) + "\" is left out.\n";
  } else {
    text += "\nThe whole name is stored (" + std::to_string(length) + " of 15 characters).\n";
  }
  return json{{"contents", {{"kind", "markdown"}, {"value", text}}},
              {"range", range_of(server, d, h.offset, header_end(t))}};
}

// The menu a rename at byte at would renumber, and the field's span; else
// why not.
bool rename_target(uint32_t at, uint8_t* menu, uint32_t* start, uint32_t* end, std::string* why) {
  // On success menu, start and end are set; on failure only why is. Prepare and rename both come
  // through here, so they refuse the same places with the same words.
  const int topic = header_at(at);
  if (topic < 0) {
    *why = "only a menu number can be renamed, in a topic header that parses; this is not in one";
    return false;
  }
  const uint16_t t = static_cast<uint16_t>(topic);
  const int field = field_at(t, at);
  if (field == 1) {
    *why = "this is the menu order, not a menu number: only a header's menu number or next menu can be renamed";
    return false;
  }
  if (field == 2 && next_of(t) == 0) {
    *why = "next menu 0 leads to no menu: there is nothing to rename";
    return false;
  }
  if (field < 0) {
    *why = "only a menu number can be renamed: put the cursor on the header's menu number or next menu";
    return false;
  }
  // Cannot fail here, so its result is not looked at: the field is 0, or 2 with a next menu other
  // than 0.
  menu_named(t, field, menu);
  field_span(t, field, start, end);
  return true;
}

void rename_menu(const LspServer* server, const LspDocument& d, uint32_t at, const json& new_name,
                 RequestAnswer* answer) {
  uint8_t menu = 0;
  uint32_t start = 0, end = 0;
  std::string why;
  if (!rename_target(at, &menu, &start, &end, &why)) {
    answer->error_code = kRequestFailed;
    answer->error_message = why;
    return;
  }
  // A newName that is missing or no string becomes an empty name, which the digit test then
  // refuses.
  const std::string name = new_name.is_string() ? new_name.get<std::string>() : std::string();
  int value = 0;
  // Five digits at most keep value below 100000, so it cannot overflow. Leading zeros pass: "007"
  // is 7, while "00300" is 300 and refused by the range.
  bool digits = !name.empty() && name.size() <= 5;
  for (char c : name) {
    if (c < '0' || c > '9') digits = false;
    if (digits) value = value * 10 + (c - '0');
  }
  if (!digits || value < 1 || value > 255) {
    answer->error_code = kRequestFailed;
    answer->error_message = "a menu number is a number from 1 to 255 (0 is no menu), not \"" + name + "\"";
    return;
  }
  // Any use counts, also a next menu that leads to a menu without topics. The menu's own number is
  // let through, and the edits then write the same value again.
  if (value != menu && (!topics_of(static_cast<uint8_t>(value)).empty() ||
                        !topics_leading_to(static_cast<uint8_t>(value)).empty())) {
    answer->error_code = kRequestFailed;
    answer->error_message = "menu " + name + " is in use already: renumbering menu " + std::to_string(menu) +
                            " to it would join the two menus";
    return;
  }
  // The number as ravelo writes it back in its reports: no leading zeros.
  const std::string digits_written = std::to_string(value);
  json edits = json::array();
  // The ranges all refer to the text as it was scanned, as LSP wants for edits sent together, so a
  // change from "9" to "10" needs no shift in the ones after it.
  for (const auto& use : menu_uses(menu)) {
    edits.push_back(json{{"range", range_of(server, d, use.first, use.second)}, {"newText", digits_written}});
  }
  answer->result = json{{"changes", {{d.uri, std::move(edits)}}}};
}

}  // namespace

// Has to agree with the methods answer_request knows, as an editor goes by these entries in what
// it sends; prepareProvider is what brings textDocument/prepareRename.
void add_request_capabilities(json* capabilities) {
  (*capabilities)["documentSymbolProvider"] = true;
  (*capabilities)["definitionProvider"] = true;
  (*capabilities)["referencesProvider"] = true;
  (*capabilities)["hoverProvider"] = true;
  (*capabilities)["renameProvider"] = json{{"prepareProvider", true}};
  (*capabilities)["codeActionProvider"] = json{{"codeActionKinds", {"quickfix", "source.fixAll"}}};
}

bool answer_request(LspServer* server, const std::string& method, const json& params, RequestAnswer* answer) {
  const bool known = method == "textDocument/documentSymbol" || method == "textDocument/definition" ||
                     method == "textDocument/references" || method == "textDocument/hover" ||
                     method == "textDocument/prepareRename" || method == "textDocument/rename" ||
                     method == "textDocument/codeAction";
  // False leaves answer untouched and tells the caller that the method is not one of these. From
  // here on the result is true, also when the answer is an error.
  if (!known) return false;
  const LspDocument* d = scan_document(server, params);
  if (d == nullptr) {
    answer->error_code = kInvalidParams;
    answer->error_message = "the document is not open";
    return true;
  }
  if (method == "textDocument/documentSymbol") {
    answer->result = document_symbols(server, *d);
    return true;
  }
  // Answered before the position is read: the parameters of a code action carry a range, and those
  // of the outline above no place at all.
  if (method == "textDocument/codeAction") {
    answer->result = code_actions(server, *d, g_scan, params);
    return true;
  }
  uint32_t at = 0;
  if (!offset_at(server, *d, params, &at)) {
    answer->error_code = kInvalidParams;
    answer->error_message = "the request has no position";
    return true;
  }
  if (method == "textDocument/definition") {
    answer->result = definition(server, *d, at);
  } else if (method == "textDocument/references") {
    answer->result = references(server, *d, at);
  } else if (method == "textDocument/hover") {
    answer->result = hover(server, *d, at);
  } else if (method == "textDocument/prepareRename") {
    uint8_t menu = 0;
    uint32_t start = 0, end = 0;
    std::string why;
    if (rename_target(at, &menu, &start, &end, &why)) {
      // The placeholder is the field as it stands in the file, with any leading zeros or inner
      // blanks, so it matches the range the editor marks.
      answer->result = json{{"range", range_of(server, *d, start, end)},
                            {"placeholder", d->bytes.substr(start, end - start)}};
    } else {
      answer->error_code = kRequestFailed;
      answer->error_message = why;
    }
  } else {
    rename_menu(server, *d, at, member(params, "newName"), answer);
  }
  return true;
}
