#include "platform/cp437.h"

namespace {

// Glyphs of the control range 0..31 and of 127..255; 32..126 are ASCII.
constexpr uint16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by character minus 127: é, character 130, is entry 3, 0x00E9.
constexpr uint16_t kHigh[129] = {
    0x2302,  // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ASCII stand-ins, in the same two ranges.
constexpr char kAsciiLow[] = " oo*****ooo*****><|!PS_|^v><L-^v";
constexpr char kAsciiHigh[] =
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><||/~o..vn2# ";
static_assert(sizeof kAsciiLow == 33 && sizeof kAsciiHigh == 130);

constexpr uint16_t code_point_of(uint8_t character) {
  if (character < 32) return kLow[character];
  if (character < 127) return character;
  return kHigh[character - 127];
}

constexpr char ascii_of(uint8_t character) {
  if (character < 32) return kAsciiLow[character];
  if (character < 127) return static_cast<char>(character);
  return kAsciiHigh[character - 127];
}

struct GlyphTable {
  Cp437Glyph glyphs[256];
};

// Every glyph is encoded once, when the program is compiled.
constexpr GlyphTable make_utf8_glyphs() {
  // The braces zero the bytes that a short glyph leaves unused, so copying all four bytes of an
  // entry reads nothing indeterminate.
  GlyphTable table{};
  for (int c = 0; c < 256; ++c) {
    const uint16_t code = code_point_of(static_cast<uint8_t>(c));
    Cp437Glyph& glyph = table.glyphs[c];
    if (code < 0x80) {
      glyph.bytes[0] = static_cast<char>(code);
      glyph.length = 1;
    } else if (code < 0x800) {
      // é, 0x00E9, becomes C3 A9: the top bits give 3, the low six 0x29.
      glyph.bytes[0] = static_cast<char>(0xC0 | (code >> 6));
      glyph.bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
      glyph.length = 2;
    } else {
      // ─, 0x2500, becomes E2 94 80.
      glyph.bytes[0] = static_cast<char>(0xE0 | (code >> 12));
      glyph.bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      glyph.bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
      glyph.length = 3;
    }
  }
  return table;
}

constexpr GlyphTable make_ascii_glyphs() {
  GlyphTable table{};
  for (int c = 0; c < 256; ++c) {
    table.glyphs[c].bytes[0] = ascii_of(static_cast<uint8_t>(c));
    table.glyphs[c].length = 1;
  }
  return table;
}

// The small letter of a capital's code point, for the capitals code page
// 437 holds: Latin-1's (U+00C0 to U+00DE but the sign U+00D7) and Greek's
// (U+0391 to U+03A9); 0 for any other.
constexpr uint16_t small_letter_of(uint16_t code) {
  if (code >= 'A' && code <= 'Z') return static_cast<uint16_t>(code + 0x20);
  if (code >= 0x00C0 && code <= 0x00DE && code != 0x00D7) return static_cast<uint16_t>(code + 0x20);
  if (code >= 0x0391 && code <= 0x03A9) return static_cast<uint16_t>(code + 0x20);
  return 0;
}

struct FoldTable {
  uint8_t of[256];
};

// Folded from the glyphs above: a capital goes to the character whose
// glyph is its small letter, where code page 437 has one.
constexpr FoldTable make_fold_table() {
  FoldTable table{};
  for (int c = 0; c < 256; ++c) {
    // Each character starts as itself, which stands when it is no capital or when the page lacks
    // the small letter: Θ, 0x0398, seeks 0x03B8 and finds none.
    table.of[c] = static_cast<uint8_t>(c);
    const uint16_t small = small_letter_of(code_point_of(static_cast<uint8_t>(c)));
    if (small == 0) continue;
    for (int k = 0; k < 256; ++k) {
      if (code_point_of(static_cast<uint8_t>(k)) == small) table.of[c] = static_cast<uint8_t>(k);
    }
  }
  return table;
}

constexpr FoldTable kFold = make_fold_table();
// E to e, É to é, Ä to ä, Ñ to ñ.
static_assert(kFold.of[0x45] == 0x65 && kFold.of[0x90] == 0x82 && kFold.of[0x8E] == 0x84 && kFold.of[0xA5] == 0xA4);

constexpr GlyphTable kUtf8Glyphs = make_utf8_glyphs();
constexpr GlyphTable kAsciiGlyphs = make_ascii_glyphs();

}  // namespace

uint16_t cp437_code_point(uint8_t character) { return code_point_of(character); }

// No terminating zero is stored; the returned length alone bounds the text.
int cp437_to_utf8(uint8_t character, char out[3]) {
  const Cp437Glyph& glyph = kUtf8Glyphs.glyphs[character];
  for (int i = 0; i < glyph.length; ++i) out[i] = glyph.bytes[i];
  return glyph.length;
}

const Cp437Glyph* cp437_glyphs(bool utf8) { return utf8 ? kUtf8Glyphs.glyphs : kAsciiGlyphs.glyphs; }

// Decodes and looks up one character at a time, so on -1 the characters before the bad one may
// already be in out.
int utf8_to_cp437(const char* text, size_t length, uint8_t* out, size_t capacity) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  int count = 0;
  for (size_t i = 0; i < length;) {
    const uint8_t lead = bytes[i];
    uint8_t character = lead;
    if (lead >= 0x80) {
      // Code page 437's glyphs are all below U+10000: two or three bytes.
      const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : 0;
      // Refuses a stray continuation byte or unusable lead, and a sequence cut off by the end of
      // the text, before any byte past length is read.
      if (n == 0 || i + n > length) return -1;
      uint32_t code = lead & (n == 2 ? 0x1F : 0x0F);
      for (size_t k = 1; k < n; ++k) {
        if ((bytes[i + k] & 0xC0) != 0x80) return -1;
        code = code << 6 | (bytes[i + k] & 0x3F);
      }
      // E0 80 A0 would decode to 0x20, which has a one-byte form.
      if (code < (n == 2 ? 0x80u : 0x800u)) return -1;  // an overlong form
      character = 0;
      // Starts at 1 because 0 marks "not found". ASCII is skipped since code is at least 0x80
      // here; 127 is searched, for its glyph is ⌂.
      for (int c = 1; c < 256 && character == 0; ++c) {
        if (c >= 32 && c < 127) continue;
        if (cp437_code_point(static_cast<uint8_t>(c)) == code) character = static_cast<uint8_t>(c);
      }
      if (character == 0) return -1;
      i += n;
    } else {
      // Bytes below 0x80 pass unchanged, controls included: a line feed gives 10, as does the
      // UTF-8 of character 10's glyph.
      ++i;
    }
    // Counting goes on past capacity, so a result above capacity tells the caller that out holds
    // only the beginning.
    if (static_cast<size_t>(count) < capacity) out[count] = character;
    ++count;
  }
  return count;
}

char cp437_to_ascii(uint8_t character) { return ascii_of(character); }

uint8_t cp437_fold_case(uint8_t character) { return kFold.of[character]; }
