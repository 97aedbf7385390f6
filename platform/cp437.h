// Code page 437, the character set of the PC text screen, as terminal text.
#ifndef RAVELO_PLATFORM_CP437_H_
#define RAVELO_PLATFORM_CP437_H_

#include <cstddef>
#include <cstdint>

// The Unicode code point that shows the glyph of a code page 437 character.
// Character 0 shows as a blank, as it does on the PC screen.
uint16_t cp437_code_point(uint8_t character);

// Stores the UTF-8 encoding of the character's glyph in out and gives its
// length, 1 to 3 bytes.
int cp437_to_utf8(uint8_t character, char out[3]);

// A character's glyph as the bytes a terminal is sent, with their count:
// four bytes that a frame can copy whole and then advance by the count.
struct Cp437Glyph {
  char bytes[3];
  uint8_t length;  // 1 to 3
};

// The glyphs of all 256 characters, indexed by character: in UTF-8, or
// (utf8 false) as their nearest printable ASCII (cp437_to_ascii). In both,
// each printable ASCII character (0x20 to 0x7E) is its own one byte.
const Cp437Glyph* cp437_glyphs(bool utf8);

// Converts UTF-8 text into code page 437, each character into the one
// whose glyph it is (ASCII as it stands), storing at most capacity
// characters in out. Gives the count of characters in the whole text, or
// -1 when it is not UTF-8 or holds a character that code page 437 cannot
// show.
int utf8_to_cp437(const char* text, size_t length, uint8_t* out, size_t capacity);

// The nearest printable ASCII character, for terminals that cannot show
// UTF-8: box drawing becomes + - = |, shades and blocks #, letters with
// accents their plain letter.
char cp437_to_ascii(uint8_t character);

// The character's lower-case letter, for a search that ignores case: ASCII
// A to Z, and each of code page 437's capitals whose small letter it also
// has (Çç Üü Éé Ää Åå Ææ Öö Ññ Σσ Φφ); every other character is itself.
uint8_t cp437_fold_case(uint8_t character);

// True when the user's locale (LC_ALL, LC_CTYPE, LANG) encodes text as UTF-8.
bool locale_uses_utf8();

#endif  // RAVELO_PLATFORM_CP437_H_
