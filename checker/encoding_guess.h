// Which encoding a help text file is saved in, decided from the bytes of
// the whole file: code page 437 (the help viewer's), UTF-8, Latin-1,
// Windows-1252, or a Mac file with CR line ends. One decision for every
// program that asks (the checks, a converter, an editor's server), so that
// they never disagree about a file.
//
// A file is taken as code page 437 unless the evidence for another
// encoding is strong: correct code page 437 text must never be called
// anything else, since the advice would be to convert it and so damage it.
#ifndef RAVELO_CHECKER_ENCODING_GUESS_H_
#define RAVELO_CHECKER_ENCODING_GUESS_H_

#include <cstdint>

enum TextEncoding : uint8_t {
  kTextCp437,     // code page 437, or plain ASCII
  kTextUtf8,      // UTF-8
  kTextLatin1,    // Latin-1 (or Windows-1252) letters
  kTextCp1252,    // Windows-1252 with its quotes, dashes and the like (0x80 to 0x9F)
  kTextMacRoman,  // CR line ends with bytes above 127: a classic Mac file
};

struct EncodingGuess {
  TextEncoding encoding;
  // Whether most line ends are a CR without a LF (old Mac files), so that
  // a reader that ends lines at LF sees one line of many.
  bool cr_line_ends;
  // Where the evidence for the encoding begins: the first UTF-8 sequence
  // read as text, the first Latin-1 letter that made a word, the first
  // Windows-1252 quote, dash or the like that scored, the first byte above
  // 127 of a Mac file; size for code page 437.
  uint32_t evidence_at;
  // In a UTF-8 file, the first byte outside its sequences that is a
  // Latin-1 letter beside an ASCII letter (text pasted in from elsewhere,
  // at which a conversion from UTF-8 stops); size when there is none.
  uint32_t latin1_in_utf8_at;
  // The first CR without a LF, and the counts of those and of LFs (the
  // LFs counted only in a text with such a CR).
  uint32_t first_lone_cr;
  uint32_t lone_crs;
  uint32_t line_feeds;
  // The evidence of each reading of the bytes above 127 (see
  // guess_text_encoding), and the UTF-8 reading's bytes that are no text.
  int32_t cp437_score;
  int32_t windows_score;
  int32_t utf8_score;
  int32_t utf8_bad;
  // The bytes from 0x80 to 0x9F used as Windows-1252 punctuation (quotes,
  // apostrophes, dashes, the ellipsis) in the Windows reading.
  int32_t windows_punctuation;
};

// Decides the encoding of size bytes of text; a UTF-8 byte-order mark at
// the start is passed over (it is no evidence of the text's own).
EncodingGuess guess_text_encoding(const uint8_t* text, uint32_t size);

// The character a byte is in Windows-1252 (from 0xA0 on, Latin-1's too),
// as its code point; 0 for the five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
uint16_t windows_1252_code_point(uint8_t byte);

// The name of an encoding as iconv knows it ("CP437", "UTF-8", ...).
const char* text_encoding_iconv_name(TextEncoding encoding);

#endif  // RAVELO_CHECKER_ENCODING_GUESS_H_
