// The repairs whose result is certain, planned on a checked text as a list
// of byte-range edits: ravelo-check --fix applies them to the file, and an
// editor can offer each as a quick fix for its finding. Planning changes
// nothing; apply_fixes makes the new text.
//
// What is planned, each where its check fires:
//   lead-character    a blank after "{{", so that the first character of
//                     the name is no longer dropped
//   bom               the UTF-8 byte-order mark removed
//   eof-marker        every Ctrl+Z in a topic's text removed
//   (CR line ends)    a CR that ends a line alone made CR LF
//   one-brace-header  the second "{" added, and a blank after it where the
//                     name follows the "{" at once
//   uncounted-line    a blank after a lone "{" that ends a line
//   utf8, latin1      the text converted to code page 437, only when every
//                     character in it has a code page 437 character of the
//                     same glyph among 128 to 255 (see plan_conversion)
// A header is repaired only when the repaired header parses to the same
// numbers; every other edit leaves the headers as they are.
#ifndef RAVELO_CHECKER_FIXES_H_
#define RAVELO_CHECKER_FIXES_H_

#include <cstddef>
#include <cstdint>

#include "checker/check.h"

// What an edit repairs, for the summary ravelo-check gives per file.
enum FixKind : uint8_t {
  kFixBom,
  kFixEncoding,
  kFixCrLineEnds,
  kFixLeadCharacter,
  kFixOneBraceHeader,
  kFixUncountedLine,
  kFixEofMarker,
  kFixKindCount,
};

// The encodings a text may be saved in, as far as the repairs go.
enum TextEncoding : uint8_t {
  kEncodingCp437,   // the help viewer's own: nothing to convert
  kEncodingUtf8,
  kEncodingLatin1,  // ISO 8859-1: 0x80 to 0x9F are control characters
  kEncodingCp1252,  // Windows-1252: Latin-1 with characters at 0x80 to 0x9F
};

// One edit: the bytes [start, end) of the text are replaced by
// replacement_length bytes of FixPlan::bytes from replacement_at. start ==
// end inserts. The edits of a plan stand in the order of the text, none
// overlapping; an insertion stands before a replacement at its position.
struct FixEdit {
  uint32_t start;
  uint32_t end;
  uint32_t replacement_at;
  uint32_t replacement_length;
  // The check whose finding the edit repairs (the LSP code action's
  // diagnostic); kCheckCount where no check reports it (CR line ends).
  CheckId check;
  FixKind kind;
};

// Why the text's conversion to code page 437 was left out of a plan.
enum ConversionRefusal : uint8_t {
  kConversionDone = 0,     // converted, or nothing to convert
  kConversionNoGlyph = 1,  // a character without a code page 437 form (refused_code_point)
  kConversionNotText = 2,  // bytes that are not text in the encoding (invalid UTF-8, an
                           // undefined Windows-1252 byte)
};

// The most edits a plan holds: one per character converted, per Ctrl+Z or
// CR, per header and per line, which a text of 65,535 bytes stays under
// but for a file of nothing else.
constexpr uint32_t kMaxFixEdits = 65536;
constexpr uint32_t kMaxFixBytes = 2 * kMaxCheckedSize;

struct FixPlan {
  uint32_t edit_count;
  uint32_t byte_count;           // used of bytes
  TextEncoding encoding;         // what the text is converted from (kEncodingCp437: nothing)
  ConversionRefusal refusal;     // why a text in encoding was not converted
  uint32_t refused_at;           // the character refused, as a text position
  uint32_t refused_code_point;   // and its code point (kConversionNoGlyph)
  uint32_t kind_counts[kFixKindCount];  // the edits of each kind; characters for kFixEncoding
  FixEdit edits[kMaxFixEdits];
  uint8_t bytes[kMaxFixBytes];
};

enum FixPlanResult : uint8_t {
  kFixPlanned = 0,    // the plan holds every repair (maybe none)
  kFixNotChecked = 1, // the check made no complete scan of a one-byte text: nothing planned
  kFixPlanFull = 2,   // more edits than a plan holds: nothing planned
};

// The encoding the text is converted from, by what the check found: utf8
// is UTF-8, latin1 is Windows-1252 (which holds Latin-1's letters and
// gives its own characters to 0x80 to 0x9F, where Latin-1 text has
// nothing), else code page 437.
TextEncoding source_encoding(const FileCheck& check);

// Plans the repairs for a text that check_help_text has checked: every
// repair whose check fired, with the conversion from source_encoding.
FixPlanResult plan_fixes(const FileCheck& check, FixPlan* plan);

// Adds to plan the conversion of text[from, size) from encoding to code
// page 437, one edit per run of characters above 127: ASCII stays as it
// is, every other character becomes the character among 128 to 255 of
// code page 437 whose glyph it is. A character without one (curly quotes,
// dashes, the euro sign, and those code page 437 shows only in place of a
// control character: section sign, pilcrow, bullet, arrows) or bytes
// that are not text in the encoding leave the whole text unconverted: no
// edit is added and plan->refusal says why. Gives false when the plan is
// full (its edits then are as they were).
bool plan_conversion(const uint8_t* text, uint32_t size, uint32_t from, TextEncoding encoding,
                     FixPlan* plan);

// The code page 437 character among 128 to 255 whose glyph is code_point,
// or -1.
int cp437_character_of(uint32_t code_point);

// Drops the edits whose check is turned off (enabled by CheckId, as
// -Wno-NAME leaves it); edits of no check stay.
void keep_enabled_fixes(FixPlan* plan, const bool enabled[kCheckCount]);

// Writes text with the plan's edits made into out (capacity bytes) and
// gives its size in *out_size. False when it does not fit, or the edits
// are out of order or past the text.
bool apply_fixes(const uint8_t* text, uint32_t size, const FixPlan& plan, uint8_t* out,
                 uint32_t capacity, uint32_t* out_size);

// The plan that makes in one step from a text of size bytes what `then`
// makes from the text that `first` makes of it: edits of the text into
// *out, one where the two change adjacent bytes, each with the check and
// kind of the first edit that had a part in it, and the counts of both. A repair can bring another to
// light (line ends made CR LF show the lines after them to the checks), so
// that a file is repaired in rounds; their diff is that of the plan they
// make together. False when out is full.
bool compose_fixes(uint32_t size, const FixPlan& first, const FixPlan& then, FixPlan* out);

// What the plan's edits of one kind did, for "Book.txt: removed the
// byte-order mark; ...": "" when it has none of them.
void describe_fix_kind(const FixPlan& plan, FixKind kind, char* out, size_t out_size);

#endif  // RAVELO_CHECKER_FIXES_H_
