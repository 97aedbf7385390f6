#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

std::string utf8(uint8_t character) {
  char out[3];
  return std::string(out, static_cast<size_t>(cp437_to_utf8(character, out)));
}

TEST(Cp437Test, GlyphsOfTheSampleWindowAndMarker) {
  const struct {
    uint8_t character;
    const char* text;
    char ascii;
  } cases[] = {
      {201, "╔", '+'}, {205, "═", '='}, {187, "╗", '+'}, {186, "║", '|'}, {200, "╚", '+'},
      {188, "╝", '+'}, {16, "►", '>'},  {60, "<", '<'},  {62, ">", '>'},  {32, " ", ' '},
      {0, " ", ' '},   {130, "é", 'e'}, {176, "░", '#'}, {196, "─", '-'}, {227, "π", 'p'},
      {255, "\u00a0", ' '},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8(c.character), c.text) << int(c.character);
    EXPECT_EQ(cp437_to_ascii(c.character), c.ascii) << int(c.character);
  }
}

TEST(Cp437Test, CaseFoldsExactlyTheCapitalsWithASmallLetter) {
  // Capital, small: the accented and Greek pairs; the ASCII ones below.
  const uint8_t pairs[][2] = {{0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84}, {0x8F, 0x86},
                              {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}, {0xE4, 0xE5}, {0xE8, 0xED}};
  uint8_t expected[256];
  for (int c = 0; c < 256; ++c) expected[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const auto& pair : pairs) {
    expected[pair[0]] = pair[1];
    // The pair is the same letter: its glyphs' code points are a capital and its small one.
    EXPECT_EQ(cp437_code_point(pair[0]) + 0x20, cp437_code_point(pair[1])) << int(pair[0]);
  }
  // Letters without a pair in the code page stay: Γ, Θ, Ω, ß, ÿ, π.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(cp437_fold_case(static_cast<uint8_t>(c)), expected[c]) << c;
}

TEST(Cp437Test, EveryCharacterIsOnePrintableGlyph) {
  for (int c = 0; c < 256; ++c) {
    uint16_t code = cp437_code_point(static_cast<uint8_t>(c));
    EXPECT_TRUE(code >= 0x20 && code != 0x7F && (code < 0x80 || code >= 0xA0)) << c;
    char ascii = cp437_to_ascii(static_cast<uint8_t>(c));
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << c;
    // The tables frames are built from hold the same glyphs.
    const Cp437Glyph plain = cp437_glyphs(false)[c];
    EXPECT_EQ(std::string(plain.bytes, plain.length), std::string(1, ascii)) << c;
    const Cp437Glyph encoded = cp437_glyphs(true)[c];
    EXPECT_EQ(std::string(encoded.bytes, encoded.length), utf8(static_cast<uint8_t>(c))) << c;
    // Round trip through UTF-8 decoding gives the code point back.
    std::string bytes = utf8(static_cast<uint8_t>(c));
    uint32_t decoded = bytes.size() == 1   ? uint8_t(bytes[0])
                       : bytes.size() == 2 ? ((uint8_t(bytes[0]) & 0x1F) << 6) | (uint8_t(bytes[1]) & 0x3F)
                                           : ((uint8_t(bytes[0]) & 0x0F) << 12) |
                                                 ((uint8_t(bytes[1]) & 0x3F) << 6) | (uint8_t(bytes[2]) & 0x3F);
    EXPECT_EQ(decoded, code) << c;
  }
}

// What --print writes can be typed back: each glyph's UTF-8 reads as its
// character; text that is not UTF-8, or has no glyph here, is refused.
TEST(Cp437Test, Utf8ReadsBackAsTheCharacterOfItsGlyph) {
  for (int c = 1; c < 256; ++c) {
    const std::string bytes = utf8(static_cast<uint8_t>(c));
    uint8_t out = 0;
    ASSERT_EQ(utf8_to_cp437(bytes.data(), bytes.size(), &out, 1), 1) << c;
    EXPECT_EQ(out, c) << c;
  }
  uint8_t out[4] = {0, 0, 0, 0};
  EXPECT_EQ(utf8_to_cp437("Men\u00fc!", 6, out, 3), 5);  // counted whole, stored up to 3
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), std::string("Men\0", 4));
  for (const char* bad : {"\x81", "\xC3", "\xC0\xA0", "\xE0\x80\xA0", "\u20ac", "\U0001F600", "\xC3("}) {
    EXPECT_EQ(utf8_to_cp437(bad, std::strlen(bad), out, 4), -1) << bad;
  }
}

#ifndef _WIN32
// Whether the locale takes UTF-8: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty names the locale, as for setlocale. The C and
// POSIX locales are not UTF-8, and a name that says UTF-8 is, whether or
// not such a locale is installed (where setlocale would fall back to C);
// any other name is the C library's to look up. Each case runs in a child,
// with the three variables set as it says, since a look-up sets the
// process's locale.
TEST(LocaleTest, TheFirstVariableSetNamesTheLocaleAndAUtf8NameNeedsNoInstalledLocale) {
  const struct {
    const char* lc_all;  // nullptr: unset
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "C.UTF-8", true},
      {"C", nullptr, "C.UTF-8", false},
      {"", "POSIX", "C.UTF-8", false},
      {"", "", "C.UTF-8", true},
      {nullptr, "C.UTF-8", "C", true},
      {"C.UTF-8", "C", "POSIX", true},
      {nullptr, nullptr, "", false},
      {"", "", "", false},
      // A name that says UTF-8 is taken at its word, installed or not, in
      // either spelling and any case, with or without a modifier.
      {nullptr, nullptr, "xx_XX.UTF-8", true},
      {nullptr, "xx_XX.utf8@euro", nullptr, true},
      {"xx_XX.Utf-8", nullptr, nullptr, true},
      // Any other name is looked up: these are not installed, so the C
      // locale stands.
      {nullptr, nullptr, "xx_XX", false},
      {nullptr, nullptr, "xx_XX.ISO-8859-1", false},
      {nullptr, nullptr, "xx_XX.UTF-8x", false},
      {nullptr, nullptr, "xx_XX.UTF@utf8", false},
  };
  for (const auto& c : cases) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
      const char* values[] = {c.lc_all, c.lc_ctype, c.lang};
      for (int i = 0; i < 3; ++i) {
        if (values[i] == nullptr) {
          unsetenv(names[i]);
        } else {
          setenv(names[i], values[i], 1);
        }
      }
      _exit(locale_uses_utf8() == c.utf8 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "LC_ALL=" << (c.lc_all ? c.lc_all : "(unset)") << " LC_CTYPE=" << (c.lc_ctype ? c.lc_ctype : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)") << " expected " << (c.utf8 ? "UTF-8" : "not UTF-8");
  }
}
#endif

}  // namespace
