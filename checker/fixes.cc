// The repairs whose result is certain, planned as edits on a checked text,
// and the new text they make.
#include "checker/fixes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "checker/checks.h"
#include "checker/text_lines.h"
#include "checker/utf8.h"
#include "compiler/header_parser.h"
#include "platform/cp437.h"

namespace {

// Adds an edit of replacement bytes; false when the plan is full.
bool add_edit(FixPlan* plan, uint32_t start, uint32_t end, const uint8_t* bytes, uint32_t length,
              CheckId check, FixKind kind) {
  if (plan->edit_count == kMaxFixEdits || length > kMaxFixBytes - plan->byte_count) return false;
  FixEdit& e = plan->edits[plan->edit_count++];
  e = FixEdit{start, end, plan->byte_count, length, check, kind};
  if (length > 0) std::memcpy(plan->bytes + plan->byte_count, bytes, length);
  plan->byte_count += length;
  ++plan->kind_counts[kind];
  return true;
}

bool add_text_edit(FixPlan* plan, uint32_t start, uint32_t end, const char* bytes, CheckId check,
                   FixKind kind) {
  return add_edit(plan, start, end, reinterpret_cast<const uint8_t*>(bytes),
                  static_cast<uint32_t>(std::strlen(bytes)), check, kind);
}

// Whether a header whose lead character is not a blank still parses, to
// the same numbers, with a blank put before that character.
bool lead_blank_parses(const FileCheck& check, uint16_t i) {
  const HeaderSeen& h = check.headers[i];
  const uint32_t lead = h.offset + 2u;
  const uint32_t header_end = h.offset + uint32_t{record_header_bytes(record(check, i))};
  uint8_t header[512];
  if (header_end < lead || header_end - lead + 1 > sizeof header) return false;
  header[0] = ' ';
  std::memcpy(header + 1, check.text + lead, header_end - lead);
  uint8_t topic[kTopicLength], numbers[3];
  uint16_t consumed = 0;
  HeaderDetail detail;
  const uint32_t length = header_end - lead + 1;
  if (parse_topic_header(topic, &numbers[0], &numbers[1], &numbers[2], header, header + length,
                         &consumed, &detail) != HeaderParsed ||
      consumed != length) {
    return false;
  }
  for (int field = 0; field < 3; ++field) {
    if (detail.number_value[field] != h.detail.number_value[field]) return false;
  }
  return true;
}

bool plan_lead_characters(const FileCheck& check, FixPlan* plan) {
  for (uint16_t i = 0; i < check.header_count; ++i) {
    if (!parsed(check, i)) continue;
    const uint32_t lead = check.headers[i].offset + 2u;
    if (is_blank(check.text[lead]) || !lead_blank_parses(check, i)) continue;
    if (!add_text_edit(plan, lead, lead, " ", kCheckLeadCharacter, kFixLeadCharacter)) return false;
  }
  return true;
}

// Every Ctrl+Z that eof-marker looks at: in a topic's text, outside the
// headers.
bool plan_eof_markers(const FileCheck& check, FixPlan* plan) {
  for (uint32_t i = next_eof_marker(check, 0); i < check.size; i = next_eof_marker(check, i + 1)) {
    if (!add_text_edit(plan, i, i + 1, "", kCheckEofMarker, kFixEofMarker)) return false;
  }
  return true;
}

// In a file of old Mac line ends (the cr-line-ends check found that its
// lone CRs outnumber its LFs), a CR that no LF follows ends a line alone;
// it gets its LF. A stray CR in other text is no line end and stays. A text that
// holds CR CR LF is left as it is: there the lone CRs are more likely a
// conversion done twice than line ends.
bool plan_cr_line_ends(const FileCheck& check, FixPlan* plan) {
  const uint8_t* const t = check.text;
  const uint8_t* const end = t + check.size;
  for (const uint8_t* cr = find_byte(t, end, '\r'); cr < end; cr = find_byte(cr + 1, end, '\r')) {
    if (end - cr >= 3 && cr[1] == '\r' && cr[2] == '\n') return true;
  }
  for (const uint8_t* cr = find_byte(t, end, '\r'); cr < end; cr = find_byte(cr + 1, end, '\r')) {
    if (cr + 1 < end && cr[1] == '\n') continue;
    const uint32_t i = static_cast<uint32_t>(cr - t);
    if (inside_parsed_header(check, i)) continue;
    if (!add_text_edit(plan, i + 1, i + 1, "\n", kCheckCrLineEnds, kFixCrLineEnds)) return false;
  }
  return true;
}

// The lines one-brace-header finds: the check parsed each from its "{", as
// the lead character. "{{" before a blank, or "{{ " in place of the "{"
// before anything else, gives the header that parse read.
bool plan_one_brace_headers(const FileCheck& check, FixPlan* plan) {
  for (uint32_t k = 0; k < check.finding_count; ++k) {
    const Finding& f = check.findings[k];
    if (f.check != kCheckOneBraceHeader || f.severity == kSeverityNote) continue;
    const bool added = f.at + 1 < check.size && check.text[f.at + 1] == ' '
                           ? add_text_edit(plan, f.at, f.at, "{", kCheckOneBraceHeader,
                                           kFixOneBraceHeader)
                           : add_text_edit(plan, f.at, f.at + 1, "{{ ", kCheckOneBraceHeader,
                                           kFixOneBraceHeader);
    if (!added) return false;
  }
  return true;
}

// A blank after each lone "{" that ends a line. The line feed that is a
// header's lead character is left: a blank before it would put the line
// end into the header.
bool plan_uncounted_lines(const FileCheck& check, FixPlan* plan) {
  for (uint32_t k = 0; k < check.finding_count; ++k) {
    const Finding& f = check.findings[k];
    if (f.check != kCheckUncountedLine) continue;
    const int t = topic_at(check, f.at);
    if (t >= 0 && check.headers[t].offset + 1u == f.at) continue;
    if (f.at + 1 >= check.size || check.text[f.at] != '{' || check.text[f.at + 1] != '\n') continue;
    if (!add_text_edit(plan, f.at + 1, f.at + 1, " ", kCheckUncountedLine, kFixUncountedLine)) {
      return false;
    }
  }
  return true;
}

// The code page 437 character of each glyph among 128 to 255, by code
// point: the glyphs are all below U+25A1.
constexpr uint32_t kGlyphCodePoints = 0x25A1;

struct GlyphIndex {
  uint8_t of[kGlyphCodePoints];
};

const GlyphIndex& glyph_index() {
  static GlyphIndex index = [] {
    GlyphIndex built{};
    for (int c = 128; c < 256; ++c) {
      const uint16_t code = cp437_code_point(static_cast<uint8_t>(c));
      if (code < kGlyphCodePoints && built.of[code] == 0) built.of[code] = static_cast<uint8_t>(c);
    }
    return built;
  }();
  return index;
}

// The code point at p (a byte above 127) in encoding, with its length in
// *length; false when the bytes are no character of it.
bool decode(const uint8_t* p, const uint8_t* end, TextEncoding encoding, uint32_t* code_point,
            int* length) {
  if (encoding == kTextUtf8) {
    const int n = utf8_sequence_length(p, end);
    if (n == 0) return false;
    uint32_t code = p[0] & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
    for (int k = 1; k < n; ++k) code = code << 6 | (p[k] & 0x3Fu);
    *code_point = code;
    *length = n;
    return true;
  }
  *length = 1;
  if (encoding == kTextCp1252 && p[0] < 0xA0) {
    *code_point = windows_1252_code_point(p[0]);
    return *code_point != 0;
  }
  *code_point = p[0];
  return true;
}

}  // namespace

int cp437_character_of(uint32_t code_point) {
  if (code_point >= kGlyphCodePoints) return -1;
  const uint8_t c = glyph_index().of[code_point];
  return c != 0 ? c : -1;
}

namespace {

bool found(const FileCheck& check, CheckId id) {
  for (uint32_t k = 0; k < check.finding_count; ++k) {
    if (check.findings[k].check == id) return true;
  }
  return false;
}

}  // namespace

// The encoding to convert from: the one the encoding checks found for the
// file (guess_text_encoding, through their findings, so that -Wno-NAME
// turns the conversion off with the warning). Latin-1 letters are read as
// Windows-1252, which holds Latin-1's letters at the same bytes. A Mac
// file's bytes are left as they are.
TextEncoding source_encoding(const FileCheck& check) {
  if (found(check, kCheckUtf8)) return kTextUtf8;
  if (found(check, kCheckCp1252) || found(check, kCheckLatin1)) return kTextCp1252;
  return kTextCp437;
}

bool plan_conversion(const uint8_t* text, uint32_t size, uint32_t from, TextEncoding encoding,
                     FixPlan* plan) {
  plan->encoding = encoding;
  plan->refusal = kConversionDone;
  if (encoding == kTextCp437) return true;
  const uint8_t* const end = text + size;
  // Every character is looked at before the first edit is added, so that a
  // refusal leaves the plan as it was.
  for (int pass = 0; pass < 2; ++pass) {
    const uint32_t edits_before = plan->edit_count;
    const uint32_t bytes_before = plan->byte_count;
    const uint32_t count_before = plan->kind_counts[kFixEncoding];
    uint32_t characters = 0;
    for (const uint8_t* p = next_non_ascii(text + from, end); p < end;) {
      // One run of characters above 127, up to the next ASCII byte.
      uint8_t converted[256];
      uint32_t length = 0;
      const uint8_t* const run_start = p;
      while (p < end && *p >= 0x80 && length < sizeof converted) {
        uint32_t code = 0;
        int n = 0;
        if (!decode(p, end, encoding, &code, &n)) {
          plan->refusal = kConversionNotText;
          plan->refused_at = static_cast<uint32_t>(p - text);
          return true;
        }
        const int c = cp437_character_of(code);
        if (c < 0) {
          plan->refusal = kConversionNoGlyph;
          plan->refused_at = static_cast<uint32_t>(p - text);
          plan->refused_code_point = code;
          return true;
        }
        converted[length++] = static_cast<uint8_t>(c);
        p += n;
      }
      characters += length;
      if (pass == 1 && !add_edit(plan, static_cast<uint32_t>(run_start - text),
                                 static_cast<uint32_t>(p - text), converted, length, kCheckCount,
                                 kFixEncoding)) {
        plan->edit_count = edits_before;
        plan->byte_count = bytes_before;
        plan->kind_counts[kFixEncoding] = count_before;
        return false;
      }
      p = next_non_ascii(p, end);
    }
    if (pass == 1) plan->kind_counts[kFixEncoding] = count_before + characters;
  }
  return true;
}

FixPlanResult plan_fixes(const FileCheck& check, FixPlan* plan) {
  plan->edit_count = 0;
  plan->byte_count = 0;
  plan->encoding = kTextCp437;
  plan->refusal = kConversionDone;
  plan->refused_at = 0;
  plan->refused_code_point = 0;
  for (uint32_t& count : plan->kind_counts) count = 0;
  if (!check.scanned || check.scan_result != kScanDone || check.wide_encoding) return kFixNotChecked;

  const bool bom = found(check, kCheckBom);
  bool room = !bom || add_text_edit(plan, 0, 3, "", kCheckBom, kFixBom);
  room = room && plan_lead_characters(check, plan) && plan_eof_markers(check, plan) &&
         (!found(check, kCheckCrLineEnds) || plan_cr_line_ends(check, plan)) &&
         plan_one_brace_headers(check, plan) &&
         plan_uncounted_lines(check, plan);
  const TextEncoding encoding = source_encoding(check);
  room = room && plan_conversion(check.text, check.size, bom ? 3 : 0, encoding, plan);
  if (!room) {
    plan->edit_count = 0;
    plan->byte_count = 0;
    for (uint32_t& count : plan->kind_counts) count = 0;
    return kFixPlanFull;
  }
  // The conversion's edits carry the check that found the encoding.
  const CheckId encoding_check = encoding == kTextUtf8              ? kCheckUtf8
                                 : found(check, kCheckCp1252) ? kCheckCp1252
                                                              : kCheckLatin1;
  for (uint32_t k = 0; k < plan->edit_count; ++k) {
    if (plan->edits[k].kind == kFixEncoding) plan->edits[k].check = encoding_check;
  }
  // In the order of the text; an insertion before a replacement at its
  // position, and edits at one place in the order they were planned.
  std::stable_sort(plan->edits, plan->edits + plan->edit_count,
                   [](const FixEdit& a, const FixEdit& b) {
                     if (a.start != b.start) return a.start < b.start;
                     return (a.end == a.start) > (b.end == b.start);
                   });
  return kFixPlanned;
}

void keep_enabled_fixes(FixPlan* plan, const bool enabled[kCheckCount]) {
  // A conversion whose check is off is not refused either.
  if (plan->encoding != kTextCp437 &&
      !enabled[plan->encoding == kTextUtf8 ? kCheckUtf8 : kCheckLatin1]) {
    plan->refusal = kConversionDone;
  }
  uint32_t kept = 0;
  for (uint32_t k = 0; k < plan->edit_count; ++k) {
    const FixEdit& e = plan->edits[k];
    if (e.check < kCheckCount && !enabled[e.check]) {
      // A conversion's count is of characters, not edits.
      plan->kind_counts[e.kind] = 0;
      if (e.kind == kFixEncoding) plan->encoding = kTextCp437;
      continue;
    }
    plan->edits[kept++] = e;
  }
  plan->edit_count = kept;
}

bool apply_fixes(const uint8_t* text, uint32_t size, const FixPlan& plan, uint8_t* out,
                 uint32_t capacity, uint32_t* out_size) {
  uint32_t at = 0, written = 0;
  for (uint32_t k = 0; k < plan.edit_count; ++k) {
    const FixEdit& e = plan.edits[k];
    if (e.start < at || e.end < e.start || e.end > size) return false;
    const uint32_t kept = e.start - at;
    if (kept > capacity - written || e.replacement_length > capacity - written - kept) return false;
    std::memcpy(out + written, text + at, kept);
    written += kept;
    std::memcpy(out + written, plan.bytes + e.replacement_at, e.replacement_length);
    written += e.replacement_length;
    at = e.end;
  }
  if (size - at > capacity - written) return false;
  std::memcpy(out + written, text + at, size - at);
  *out_size = written + (size - at);
  return true;
}

namespace {

// One piece of the text that the first plan makes: bytes of the text, or
// replacement bytes of one of the plan's edits (none where it removes).
struct Piece {
  uint32_t at;      // where it stands in the text the plan makes
  uint32_t length;
  uint32_t from;    // where its bytes are: in the text, or in the plan's bytes
  bool replaced;    // from the plan's bytes, of edit
  uint32_t edit;
};

Piece g_pieces[2 * kMaxFixEdits + 1];

// The composed plan as it is built: the text is placed up to `at`; the
// bytes written since (from waiting_at) and the text's bytes passed over
// wait for the edit that the next copy of the text closes. The first edit
// that had a part in it gives it its check.
struct Composer {
  FixPlan* out;
  uint32_t at;
  uint32_t waiting_at;
  bool tagged;
  CheckId check;
  FixKind kind;
  bool full;
};

void tag(Composer* c, const FixEdit& e) {
  if (c->tagged) return;
  c->tagged = true;
  c->check = e.check;
  c->kind = e.kind;
}

// Ends the waiting edit at the text's byte `to`, where the text is copied
// again (or ends).
void close_edit(Composer* c, uint32_t to) {
  FixPlan* out = c->out;
  if (to != c->at || out->byte_count != c->waiting_at) {
    if (out->edit_count == kMaxFixEdits) {
      c->full = true;
    } else {
      out->edits[out->edit_count++] =
          FixEdit{c->at, to, c->waiting_at, out->byte_count - c->waiting_at,
                  c->tagged ? c->check : kCheckCount, c->tagged ? c->kind : kFixEncoding};
    }
  }
  c->waiting_at = out->byte_count;
  c->tagged = false;
}

void place_text(Composer* c, uint32_t from, uint32_t length) {
  if (length == 0) return;
  close_edit(c, from);
  c->at = from + length;
}

void place_bytes(Composer* c, const uint8_t* bytes, uint32_t length) {
  if (length > kMaxFixBytes - c->out->byte_count) {
    c->full = true;
    return;
  }
  std::memcpy(c->out->bytes + c->out->byte_count, bytes, length);
  c->out->byte_count += length;
}

// Places the bytes [x, y) of the text the first plan makes, from piece *k
// on; a removal passed over tags the edit it waits for.
void place_range(Composer* c, const FixPlan& first, uint32_t piece_count, uint32_t* k, uint32_t x,
                 uint32_t y) {
  for (; *k < piece_count; ++*k) {
    const Piece& p = g_pieces[*k];
    if (p.at >= y && !(p.length == 0 && p.at == y)) return;
    const uint32_t start = std::max(x, p.at);
    const uint32_t end = std::min(y, p.at + p.length);
    if (p.replaced && (p.length == 0 || start < end)) tag(c, first.edits[p.edit]);
    if (start < end) {
      if (p.replaced) {
        place_bytes(c, first.bytes + p.from + (start - p.at), end - start);
      } else {
        place_text(c, p.from + (start - p.at), end - start);
      }
    }
    if (p.at + p.length > y) return;
  }
}

}  // namespace

bool compose_fixes(uint32_t size, const FixPlan& first, const FixPlan& then, FixPlan* out) {
  out->edit_count = 0;
  out->byte_count = 0;
  out->encoding = first.encoding != kTextCp437 ? first.encoding : then.encoding;
  out->refusal = first.refusal;
  out->refused_at = first.refused_at;
  out->refused_code_point = first.refused_code_point;
  for (int kind = 0; kind < kFixKindCount; ++kind) {
    out->kind_counts[kind] = first.kind_counts[kind] + then.kind_counts[kind];
  }
  uint32_t pieces = 0, at = 0, made = 0;
  for (uint32_t k = 0; k < first.edit_count; ++k) {
    const FixEdit& e = first.edits[k];
    if (e.start < at || e.end > size) return false;
    if (e.start > at) g_pieces[pieces++] = Piece{made, e.start - at, at, false, 0};
    made += e.start - at;
    g_pieces[pieces++] = Piece{made, e.replacement_length, e.replacement_at, true, k};
    made += e.replacement_length;
    at = e.end;
  }
  if (size > at) g_pieces[pieces++] = Piece{made, size - at, at, false, 0};
  made += size - at;

  Composer c = {out, 0, 0, false, kCheckCount, kFixEncoding, false};
  uint32_t piece = 0, cursor = 0;
  for (uint32_t k = 0; k < then.edit_count; ++k) {
    const FixEdit& e = then.edits[k];
    if (e.start < cursor || e.end < e.start || e.end > made) return false;
    place_range(&c, first, pieces, &piece, cursor, e.start);
    tag(&c, e);
    place_bytes(&c, then.bytes + e.replacement_at, e.replacement_length);
    cursor = e.end;
  }
  place_range(&c, first, pieces, &piece, cursor, made);
  close_edit(&c, size);
  return !c.full;
}

void describe_fix_kind(const FixPlan& plan, FixKind kind, char* out, size_t out_size) {
  const uint32_t n = plan.kind_counts[kind];
  out[0] = '\0';
  if (n == 0) return;
  const char* s = n == 1 ? "" : "s";
  switch (kind) {
    case kFixBom:
      std::snprintf(out, out_size, "removed the byte-order mark");
      break;
    case kFixEncoding:
      std::snprintf(out, out_size, "converted %u character%s from %s to code page 437", n, s,
                    plan.encoding == kTextUtf8     ? "UTF-8"
                    : plan.encoding == kTextLatin1 ? "Latin-1"
                                                       : "Windows-1252");
      break;
    case kFixCrLineEnds:
      std::snprintf(out, out_size, "ended %u line%s with CR LF instead of CR alone", n, s);
      break;
    case kFixLeadCharacter:
      std::snprintf(out, out_size, "put a blank after \"{{\" in %u header%s", n, s);
      break;
    case kFixOneBraceHeader:
      std::snprintf(out, out_size, "opened %u header%s with \"{{\"", n, s);
      break;
    case kFixUncountedLine:
      std::snprintf(out, out_size, "put a blank after the \"{\" that ends %u line%s", n, s);
      break;
    case kFixEofMarker:
      std::snprintf(out, out_size, "removed %u Ctrl+Z", n);
      break;
    case kFixKindCount:
      break;
  }
}
