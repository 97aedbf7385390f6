/*
 * Checks the key decoder against one table of byte strings and the keys they must give, then
 * checks the rule on pending prefixes and the reading of ESCDELAY. Two tests share the table
 * through cases(): one decodes each string whole, the other cuts it at each position and also
 * feeds it byte by byte. Both go through decode_pieces, which uses a new decoder per call and ends
 * with a flush, so a row's keys include the one its unfinished prefix gives. decoded_for picks the
 * rows that hold for the terminal kind under test.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The fields are int so that a failed comparison prints both codes as numbers, even where the
// table writes a character, as in {30, 'a'}.
struct Key {
  int scan;
  int chr;
  bool operator==(const Key& other) const { return scan == other.scan && chr == other.chr; }
};

// GoogleTest prints the elements of a failed vector comparison through this operator, for instance
// (72, 0) for Up.
std::ostream& operator<<(std::ostream& out, const Key& key) {
  return out << "(" << key.scan << ", " << key.chr << ")";
}

// Feeds the pieces in order, then flushes as the deadline would.
std::vector<Key> decode_pieces(const std::vector<std::string>& pieces, bool utf8) {
  KeyDecoder decoder;
  key_decoder_reset(&decoder);
  // Has to follow the reset, which puts the decoder back to a terminal that is not UTF-8.
  key_decoder_use_utf8(&decoder, utf8);
  std::vector<Key> keys;
  for (const std::string& piece : pieces) {
    // One byte can give two keys when the piece before it left a prefix: with ESC pending, a piece
    // holding only CR gives Escape and Return, hence the extra place.
    std::vector<KeyCode> out(piece.size() + 1);
    size_t n = key_decoder_feed(&decoder, reinterpret_cast<const uint8_t*>(piece.data()),
                                piece.size(), out.data(), out.size());
    for (size_t i = 0; i < n; ++i) keys.push_back({out[i].scan_code, out[i].char_code});
  }
  KeyCode last;
  // A prefix left after the last piece gives its key here: the bytes ESC [ 1 ; 5 give nothing from
  // the feed and one unknown key from the flush.
  if (key_decoder_flush(&decoder, &last) == 1) keys.push_back({last.scan_code, last.char_code});
  EXPECT_FALSE(key_decoder_pending(&decoder));
  return keys;
}

// The terminals a case is decoded for.
enum Terminals { kEither, kUtf8Only, kNotUtf8Only };

// One row of the table: the bytes sent and the keys expected in order, the flushed one included. A
// row that leaves out terminals must give the same keys on both kinds.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
  Terminals terminals = kEither;
};

const Key kUp{72, 0}, kDown{80, 0}, kLeft{75, 0}, kRight{77, 0};
const Key kEscape{1, 27}, kReturn{28, 13}, kTab{15, 9}, kUnknown{0, 0};

const std::vector<Case>& cases() {
  // A hex escape takes in every hex digit that follows it, so a literal is split where the next
  // character is one: "\x1b" "1" is ESC, then the digit 1. The strings are built from
  // zero-terminated literals, so a 0 byte in a row would end it early. The overlong row has 28
  // bytes before its final A, more than the 16 the decoder keeps; without the overflow mark its
  // first parameter, 1, would make it Up.
  static const std::vector<Case> table = {
      {"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
      {"ss3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
      {"modified arrows", "\x1b[1;5C\x1b[1;2D\x1b[1;3A\x1bO5B", {kRight, kLeft, kUp, kDown}},
      {"rxvt arrows", "\x1b[a\x1bOd", {kUp, kLeft}},
      {"home end forms", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {{71, 0}, {79, 0}, {71, 0}, {79, 0}, {71, 0}, {79, 0}, {71, 0}, {79, 0}}},
      {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~\x1b[5$",
       {{82, 0}, {83, 0}, {73, 0}, {81, 0}, {83, 0}, {73, 0}}},
      {"function keys ss3 and csi", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1;2P",
       {{59, 0}, {60, 0}, {61, 0}, {62, 0}, {59, 0}}},
      {"function keys numbered",
       "\x1b[11~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~\x1b[24;2~",
       {{59, 0}, {63, 0}, {64, 0}, {65, 0}, {66, 0}, {67, 0}, {68, 0}, {133, 0}, {134, 0}, {134, 0}}},
      {"linux console function keys", "\x1b[[A\x1b[[E", {{59, 0}, {63, 0}}},
      {"tab and shift tab", "\t\x1b[Z", {kTab, {15, 0}}},
      {"return as cr or lf", "\r\n", {kReturn, kReturn}},
      {"backspace as del or bs", "\x7f\x08", {{14, 8}, {14, 8}}},
      {"lone escape at the deadline", "\x1b", {kEscape}},
      {"escape escape", "\x1b\x1b", {kEscape, kEscape}},
      {"escape then arrow", "\x1b\x1b[A", {kEscape, kUp}},
      {"escape then return", "\x1b\r", {kEscape, kReturn}},
      {"alt keys", "\x1bx\x1b" "1\x1b=", {{45, 0}, {120, 0}, {131, 0}}},
      {"keypad application digits", "\x1bOt\x1bOv\x1bOx\x1bOr\x1bOp\x1bOu\x1bOn",
       {{75, '4'}, {77, '6'}, {72, '8'}, {80, '2'}, {82, '0'}, {76, '5'}, {83, '.'}}},
      {"keypad application operators", "\x1bOM\x1bOk\x1bOm\x1bOj\x1bOo",
       {kReturn, {78, '+'}, {74, '-'}, {55, '*'}, {53, '/'}}},
      {"letters and shifted letters", "aZq", {{30, 'a'}, {44, 'Z'}, {16, 'q'}}},
      {"digits and punctuation", "1!0)-_=+ ;:'\"`~\\|,<.>/?[{]}",
       {{2, '1'}, {2, '!'}, {11, '0'}, {11, ')'}, {12, '-'}, {12, '_'}, {13, '='}, {13, '+'},
        {57, ' '}, {39, ';'}, {39, ':'}, {40, '\''}, {40, '"'}, {41, '`'}, {41, '~'},
        {43, '\\'}, {43, '|'}, {51, ','}, {51, '<'}, {52, '.'}, {52, '>'}, {53, '/'},
        {53, '?'}, {26, '['}, {26, '{'}, {27, ']'}, {27, '}'}}},
      {"control letters", "\x01\x03\x1a\x11", {{30, 1}, {46, 3}, {44, 26}, {16, 17}}},
      {"unknown sequences are consumed whole", "\x1b[?25h\x1b[200~x\x1b[99~\x1bOz",
       {kUnknown, kUnknown, {45, 'x'}, kUnknown, kUnknown}},
      {"overlong sequence consumed whole", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12A" "b",
       {kUnknown, {48, 'b'}}},
      {"not utf8: characters beyond ascii consumed whole", "\xc3\xa9" "a\xe2\x96\xba\xf0\x9f\x98\x80",
       {kUnknown, {30, 'a'}, kUnknown, kUnknown}, kNotUtf8Only},
      // e acute, u umlaut, N tilde, one half, pound, sharp s, a double
      // line and a corner: their code page 437 characters, scan code 0.
      {"utf8: letters and signs of code page 437", "\xc3\xa9\xc3\xbc\xc3\x91\xc2\xbd\xc2\xa3\xc3\x9f\xe2\x95\x90\xe2\x94\x8c",
       {{0, 0x82}, {0, 0x81}, {0, 0xA5}, {0, 0xAB}, {0, 0x9C}, {0, 0xE1}, {0, 0xCD}, {0, 0xDA}}, kUtf8Only},
      // The euro sign and an emoji are not in code page 437; the smiley
      // face and the house are, but as the control character 1 and DEL.
      {"utf8: characters without a code page 437 key", "\xe2\x82\xac" "a\xf0\x9f\x98\x80\xe2\x98\xba\xe2\x8c\x82",
       {kUnknown, {30, 'a'}, kUnknown, kUnknown, kUnknown}, kUtf8Only},
      {"utf8: overlong e acute", "\xe0\x83\xa9\xc0\xa9", {kUnknown, kUnknown, kUnknown}, kUtf8Only},
      {"utf8: invalid bytes around a character", "\x80\xc3\xa9\xff", {kUnknown, {0, 0x82}, kUnknown}, kUtf8Only},
      {"utf8: character cut by ascii", "\xc3" "b\xe2\x95" "\xc3\xa9", {kUnknown, {48, 'b'}, kUnknown, {0, 0x82}},
       kUtf8Only},
      {"utf8: character cut by the end", "a\xe2\x95", {{30, 'a'}, kUnknown}, kUtf8Only},
      {"utf8: escape then a character", "\x1b\xc3\xa9", {kEscape, {0, 0x82}}, kUtf8Only},
      {"invalid utf8 bytes", "\x80\xff" "a\xc3" "b", {kUnknown, kUnknown, {30, 'a'}, kUnknown, {48, 'b'}}},
      {"incomplete csi at the deadline", "\x1b[1;5", {kUnknown}},
      {"incomplete ss3 at the deadline", "\x1bO", {kUnknown}},
      {"sequence cut by a control byte", "\x1b[1\r", {kUnknown, kReturn}},
      {"text around keys", "a\x1b[Bb", {{30, 'a'}, kDown, {48, 'b'}}},
  };
  return table;
}

bool decoded_for(const Case& c, bool utf8) {
  // Comparing the two bools covers both limited kinds: a kNotUtf8Only row makes the left side
  // false, which matches only when utf8 is false.
  return c.terminals == kEither || (c.terminals == kUtf8Only) == utf8;
}

// Each case on the terminals it is for: every key of ASCII, the escape
// sequences and invalid bytes are the same on both.
TEST(KeyDecoderTest, DecodesTheTable) {
  for (bool utf8 : {false, true}) {
    for (const Case& c : cases()) {
      if (!decoded_for(c, utf8)) continue;
      EXPECT_EQ(decode_pieces({c.bytes}, utf8), c.keys) << c.name << (utf8 ? " (utf8)" : "");
    }
  }
}

// However the input is split into reads, the keys are the same.
TEST(KeyDecoderTest, SplitAnywhereGivesTheSameKeys) {
  for (bool utf8 : {false, true}) {
    for (const Case& c : cases()) {
      if (!decoded_for(c, utf8)) continue;
      // The cut runs up to and including the size, so the first and last rounds also feed an empty
      // piece, which must change nothing.
      for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        EXPECT_EQ(decode_pieces({c.bytes.substr(0, cut), c.bytes.substr(cut)}, utf8), c.keys)
            << c.name << " cut at " << cut;
      }
      std::vector<std::string> singles;
      for (char byte : c.bytes) singles.push_back(std::string(1, byte));
      EXPECT_EQ(decode_pieces(singles, utf8), c.keys) << c.name << " byte by byte";
    }
  }
}

// Every pending prefix is certain to give a key, so a caller may report a
// key as waiting as soon as a prefix is pending.
TEST(KeyDecoderTest, PendingPrefixAlwaysGivesAKey) {
  const char* prefixes[] = {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\xe2", "\xe2\x96"};
  for (const char* prefix : prefixes) {
    // Zero-filled, which is the state a reset gives. The terminal counts as not UTF-8, yet UTF-8
    // lead bytes still start a prefix.
    KeyDecoder decoder{};
    KeyCode keys[32];
    std::string bytes(prefix);
    EXPECT_EQ(key_decoder_feed(&decoder, reinterpret_cast<const uint8_t*>(bytes.data()),
                               bytes.size(), keys, 32), 0u) << bytes;
    EXPECT_TRUE(key_decoder_pending(&decoder));
    KeyCode last;
    EXPECT_EQ(key_decoder_flush(&decoder, &last), 1u);
    // The first flush cleared the prefix, so a second has nothing to end.
    EXPECT_EQ(key_decoder_flush(&decoder, &last), 0u);
  }
}

// A value counts only when it is all digits and at most 10000: "12ms" is refused whole, not read
// as 12, and gives the default of 50, while "0" is kept as 0.
TEST(KeyDecoderTest, EscapeDelayFromEnvironment) {
  struct {
    const char* value;
    int32_t delay;
  } table[] = {{nullptr, 50}, {"", 50}, {"25", 25}, {"0", 0}, {"10000", 10000},
               {"10001", 50}, {"-5", 50}, {"12ms", 50}};
  for (const auto& row : table) {
    if (row.value == nullptr) {
      unsetenv("ESCDELAY");
    } else {
      setenv("ESCDELAY", row.value, 1);
    }
    EXPECT_EQ(key_escape_delay_ms(), row.delay) << (row.value ? row.value : "unset");
  }
  // The environment belongs to the whole process, so the last row's value would otherwise stay for
  // tests run after this one.
  unsetenv("ESCDELAY");
}

}  // namespace
