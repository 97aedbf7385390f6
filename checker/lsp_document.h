// A help file open in the editor, as the language server keeps it: the
// text the editor sent (UTF-8 in the JSON), the bytes saving it would write
// (in code page 437 or UTF-8, as the file was read), and the conversions
// between the checks' byte positions and the editor's line and character
// positions.
#ifndef RAVELO_CHECKER_LSP_DOCUMENT_H_
#define RAVELO_CHECKER_LSP_DOCUMENT_H_

#include <cstdint>
#include <string>
#include <vector>

// How the editor's text is written to the file (the encoding the file
// was read in; what the encoding checks decide of the bytes is TextEncoding).
enum SaveEncoding : uint8_t {
  kSaveCp437,  // every character as its code page 437 byte
  kSaveUtf8,   // the text as it is
  kSaveUtf8Bom,  // the text as it is, after a byte-order mark
};

// What a character position counts, as the client and the server agreed
// at initialize: bytes of UTF-8, UTF-16 code units, or code points.
enum PositionUnit : uint8_t { kUnitUtf8, kUnitUtf16, kUnitUtf32 };

// A character of the text that code page 437 has no form for: saving in
// code page 437 cannot write it, and the bytes checked hold a "?" there.
struct UnwrittenCharacter {
  uint32_t at;          // its byte in the encoded bytes
  uint32_t code_point;  // what the editor holds
};

struct LspDocument {
  std::string uri;
  std::string path;  // the file's path for a file: URI, else empty
  int64_t version;
  SaveEncoding encoding;
  std::string bytes;  // what saving would write
  std::vector<UnwrittenCharacter> unwritten;
  std::vector<uint32_t> line_starts;  // of bytes, every LF starting a line
  // What the last look at the disk found (on open and save): the file is
  // its own index, the index's bytes differ.
  bool own_index;
};

// The UTF-8 text in the encoding given: bytes and the characters that
// code page 437 has no form for.
void encode_text(const std::string& text, SaveEncoding encoding, std::string* bytes,
                 std::vector<UnwrittenCharacter>* unwritten);

// How the editor read the file: the encoding in which the text gives the
// bytes on disk back, code page 437 first; for a file not read
// (on_disk false), or one that neither gives back (it has changed since),
// code page 437 when every character has a form there, else UTF-8.
SaveEncoding learn_encoding(const std::string& text, const std::string& disk, bool on_disk);

// Sets the document's text: its bytes in its encoding and its lines.
void set_document_text(LspDocument* document, const std::string& text);

// The position of a byte, as a line from 0 and a character in the unit
// given. A byte inside a character is given as that character's start.
void position_of(const LspDocument& document, uint32_t at, PositionUnit unit, uint32_t* line,
                 uint32_t* character);

// The byte at a line and character; past a line's end, its end (before its
// line feed); past the last line, the end of the text.
uint32_t offset_of(const LspDocument& document, uint32_t line, uint32_t character, PositionUnit unit);

// The end of the character that starts at byte at (at itself at a line
// feed or the end of the text), for a range one character wide.
uint32_t character_end(const LspDocument& document, uint32_t at);

// The path of a file: URI (percent escapes decoded), or empty for any
// other.
std::string path_of_uri(const std::string& uri);

#endif  // RAVELO_CHECKER_LSP_DOCUMENT_H_
