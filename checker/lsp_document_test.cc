// The language server's documents in memory: the bytes saving writes, and
// positions there and back in every unit, on random texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "checker/lsp_document.h"

namespace {

// Random texts of ASCII, letters and box drawing that code page 437 has,
// a character it has not, and line ends of both kinds.
std::string random_text(std::mt19937* random) {
  const char* pieces[] = {"a", "{{ ", "\r\n", "\n", "\xC3\xA9", "\xE2\x95\x94", "\xF0\x9F\x98\x80", "\t"};
  std::string text;
  const int count = static_cast<int>((*random)() % 40);
  for (int i = 0; i < count; ++i) text += pieces[(*random)() % (sizeof pieces / sizeof pieces[0])];
  return text;
}

// The units each character of a UTF-8 text takes.
uint32_t units(uint32_t bytes_of_character, PositionUnit unit) {
  if (unit == kUnitUtf8) return bytes_of_character;
  if (unit == kUnitUtf16) return bytes_of_character == 4 ? 2 : 1;
  return 1;
}

TEST(LspDocument, PositionsThereAndBackInEveryUnit) {
  std::mt19937 random(31);
  for (int n = 0; n < 300; ++n) {
    const std::string text = random_text(&random);
    for (SaveEncoding encoding : {kSaveCp437, kSaveUtf8, kSaveUtf8Bom}) {
      LspDocument d{};
      d.encoding = encoding;
      set_document_text(&d, text);
      // Walk the text and its bytes side by side, a character at a time.
      uint32_t at = encoding == kSaveUtf8Bom ? 3 : 0;
      uint32_t line = 0;
      uint32_t column[3] = {0, 0, 0};
      for (size_t i = 0; i <= text.size();) {
        for (PositionUnit unit : {kUnitUtf8, kUnitUtf16, kUnitUtf32}) {
          uint32_t l = 0, c = 0;
          position_of(d, at, unit, &l, &c);
          ASSERT_EQ(l, line) << n;
          ASSERT_EQ(c, column[unit]) << n << " unit " << int{unit};
          ASSERT_EQ(offset_of(d, line, column[unit], unit), at) << n;
        }
        if (i == text.size()) break;
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const uint32_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // In code page 437 each character is one byte; one it has not is
        // written as "?".
        const uint32_t written = encoding == kSaveCp437 ? 1 : length;
        if (encoding == kSaveCp437 && length == 4) {
          EXPECT_EQ(d.bytes[at], '?');
        }
        EXPECT_EQ(character_end(d, at), lead == '\n' ? at : at + written);
        if (lead == '\n') {
          ++line;
          column[0] = column[1] = column[2] = 0;
        } else {
          for (PositionUnit unit : {kUnitUtf8, kUnitUtf16, kUnitUtf32}) column[unit] += units(length, unit);
        }
        at += written;
        i += length;
      }
      EXPECT_EQ(at, d.bytes.size());
      // Past a line's end is its end; past the last line, the text's end.
      EXPECT_EQ(offset_of(d, line + 1, 0, kUnitUtf16), d.bytes.size());
      if (d.line_starts.size() > 1) {
        EXPECT_EQ(offset_of(d, 0, 1000, kUnitUtf16), d.line_starts[1] - 1);
      }
    }
  }
}

TEST(LspDocument, TheEncodingIsLearntFromTheFile) {
  struct Case {
    const char* what;
    std::string text, disk;
    bool on_disk;
    SaveEncoding learnt;
    bool crlf;
  };
  const std::vector<Case> cases = {
      {"ASCII", "{{ A, 1, 1, 0}\n", "{{ A, 1, 1, 0}\n", true, kSaveCp437, false},
      {"code page 437", "\xE2\x95\x94 caf\xC3\xA9", "\xC9 caf\x82", true, kSaveCp437, false},
      {"UTF-8", "caf\xC3\xA9", "caf\xC3\xA9", true, kSaveUtf8, false},
      {"UTF-8 with its mark taken off", "caf\xC3\xA9", "\xEF\xBB\xBF" "caf\xC3\xA9", true, kSaveUtf8Bom, false},
      {"CR LF held as LF", "{{ A, 1, 1, 0}\ncaf\xC3\xA9\n", "{{ A, 1, 1, 0}\r\ncaf\x82\r\n", true, kSaveCp437, true},
      {"CR LF held as it is", "a\r\nb\r\n", "a\r\nb\r\n", true, kSaveCp437, false},
      {"changed since: every character in code page 437", "caf\xC3\xA9!", "caf\x82", true, kSaveCp437, false},
      {"changed since: one outside it", "\xF0\x9F\x98\x80", "x", true, kSaveUtf8, false},
      {"not on disk", "caf\xC3\xA9", "", false, kSaveCp437, false},
      {"not on disk, outside code page 437", "\xE2\x82\xAC", "", false, kSaveUtf8, false},
  };
  for (const Case& c : cases) {
    bool crlf = !c.crlf;
    EXPECT_EQ(learn_encoding(c.text, c.disk, c.on_disk, &crlf), c.learnt) << c.what;
    EXPECT_EQ(crlf, c.crlf) << c.what;
  }
}

TEST(LspDocument, PathsOfUris) {
  EXPECT_EQ(path_of_uri("file:///home/a/My%20Help.txt"), "/home/a/My Help.txt");
  EXPECT_EQ(path_of_uri("file:///home/a/Caf%C3%A9.txt"), "/home/a/Caf\xC3\xA9.txt");
  EXPECT_EQ(path_of_uri("file:///x/100%25"), "/x/100%");
  EXPECT_EQ(path_of_uri("untitled:Untitled-1"), "");
}

}  // namespace
