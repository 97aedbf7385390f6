// The encoding of a text, decided by a score of evidence for each reading
// of its bytes above 127.
//
// Each reading (code page 437, Windows-1252 with Latin-1 as its part,
// UTF-8) scores points where its characters take the shape that text has:
//
// - A word: a run of letters, ASCII and the reading's own, holding at least
//   one of the reading's letters and no fewer ASCII letters than those,
//   whose case runs as words do (all small, all capitals, or one capital
//   and small letters after it): 2 points when it has 4 letters or more,
//   1 point for 2 or 3, none for 3 capitals or fewer (abbreviations, and
//   assembler's "DB" that a box corner touches: "┌DB" is Latin-1 "ÚDB").
//   So "città" and "perché" are Latin-1 words, while code page 437 reads
//   "cittα" and "perchΘ", no words; "Größe" in code page 437 (0x94, 0xE1)
//   is a word there and "Gr”áe" none in Windows-1252; "File─Open" (0xC4)
//   read as Latin-1, "FileÄOpen", breaks the case of a word and scores
//   nothing.
// - Code page 437 art: a box, block or shade character (0xB0 to 0xDF)
//   beside another or beside ASCII line art (- = | + _), 1 point each.
// - Code page 437 mathematics: a Greek or mathematical sign beside a digit,
//   between blanks, or between two single letters ("x≥y", "2π"), and the
//   dots 0xF9 and 0xFA between letters (a title spaced "H∙E∙L∙P"): 1 point.
// - Windows-1252 punctuation (0x80 to 0x9F): an apostrophe between letters
//   ("don’t", which code page 437 reads "donÆt") 2 points; an opening quote
//   after a blank and before a word, a closing one after a word or a
//   sentence's end, 1 point each and 1 more for a pair; a dash between
//   blanks, digits or words, and an ellipsis after a word, 1 point. A quote
//   or an ellipsis between ASCII quotes ('ô' in a keyboard table) is a
//   character quoted in a program: no point. A byte that Windows-1252
//   leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D: code page 437's ü, ì,
//   Å, É, ¥) counts 2 points against the reading.
// - UTF-8: a valid sequence of three or four bytes, 2 points (code page 437
//   text hardly ever forms one); of two bytes, a letter of the Latin, Greek
//   or Cyrillic alphabets 2 points beside a letter and 1 alone, a Latin-1
//   sign (U+00A0 to U+00BF) 1 point. A byte outside a sequence, a C1
//   control and a two-byte character of another script standing alone
//   (0xDB 0xB1, "█▒", is U+06F1) count against the reading.
//
// The decision: UTF-8 where its points are 2 or more and more than twice
// its bytes against; else, in a file whose line ends are CRs alone, the Mac
// character set (bytes above 127 there are Mac Roman, never Latin-1); else
// Windows-1252 where its points are 2 or more and more than code page
// 437's: Latin-1 when only its letters scored, Windows-1252 itself when its
// punctuation did; else code page 437.
#include "checker/encoding_guess.h"

#include <initializer_list>

#include "checker/text_lines.h"
#include "checker/utf8.h"

namespace {

// What a byte is in one reading, as far as the shapes above go.
enum CharClass : uint8_t {
  kOther,
  kUpper,
  kLower,
  kDigit,
  kBlank,
  kLineArt,     // ASCII - = | + _
  kApostrophe,  // ASCII ', and Windows-1252's 0x92 between letters
  kBox,         // code page 437 box, block and shade characters
  kGreek,       // code page 437's Greek and mathematical letters
  kOperator,    // code page 437's mathematical signs
  kSeparator,   // code page 437's dots 0xF9 and 0xFA
  kOpenQuote,   // Windows-1252 „ ‘ “
  kCloseQuote,  // Windows-1252 ” (and ’ after a word)
  kDash,        // Windows-1252 – —
  kEllipsis,    // Windows-1252 …
  kUndefined,   // no character in Windows-1252
};

constexpr CharClass ascii_class(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return kUpper;
  if (c >= 'a' && c <= 'z') return kLower;
  if (c >= '0' && c <= '9') return kDigit;
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') return kBlank;
  if (c == '-' || c == '=' || c == '|' || c == '+' || c == '_') return kLineArt;
  if (c == '\'') return kApostrophe;
  return kOther;
}

struct ClassTable {
  CharClass of[256];
};

constexpr ClassTable make_cp437_table() {
  ClassTable t{};
  for (int c = 0; c < 128; ++c) t.of[c] = ascii_class(static_cast<uint8_t>(c));
  for (int c = 0x80; c <= 0xFF; ++c) t.of[c] = kOther;
  // Ç ü é â ä à å ç ê ë è ï î ì Ä Å É æ Æ ô ö ò û ù ÿ Ö Ü, then á í ó ú ñ Ñ.
  const char* cases = "ULLLLLLLLLLLLLUUULULLLLLLUU";
  for (int i = 0; cases[i] != '\0'; ++i) t.of[0x80 + i] = cases[i] == 'U' ? kUpper : kLower;
  for (int c = 0xA0; c <= 0xA4; ++c) t.of[c] = kLower;
  t.of[0xA5] = kUpper;
  for (int c = 0xB0; c <= 0xDF; ++c) t.of[c] = kBox;
  for (int c = 0xE0; c <= 0xEF; ++c) t.of[c] = kGreek;
  t.of[0xE1] = kLower;  // ß
  for (int c = 0xF0; c <= 0xFD; ++c) t.of[c] = kOperator;
  t.of[0xF9] = kSeparator;
  t.of[0xFA] = kSeparator;
  return t;
}

constexpr ClassTable make_windows_table() {
  ClassTable t{};
  for (int c = 0; c < 128; ++c) t.of[c] = ascii_class(static_cast<uint8_t>(c));
  for (int c = 0x80; c <= 0xFF; ++c) t.of[c] = kOther;
  for (uint8_t c : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) t.of[c] = kUndefined;
  for (uint8_t c : {0x84, 0x91, 0x93}) t.of[c] = kOpenQuote;
  t.of[0x92] = kApostrophe;
  t.of[0x94] = kCloseQuote;
  t.of[0x85] = kEllipsis;
  t.of[0x96] = kDash;
  t.of[0x97] = kDash;
  for (uint8_t c : {0x8A, 0x8C, 0x8E, 0x9F}) t.of[c] = kUpper;  // Š Œ Ž Ÿ
  for (uint8_t c : {0x9A, 0x9C, 0x9E}) t.of[c] = kLower;        // š œ ž
  for (int c = 0xC0; c <= 0xDE; ++c) t.of[c] = kUpper;
  for (int c = 0xDF; c <= 0xFF; ++c) t.of[c] = kLower;
  t.of[0xD7] = kOther;  // ×
  t.of[0xF7] = kOther;  // ÷
  // ÿ hardly ever stands in Latin-1 text, while 0xFF is code page 437's
  // no-break space, which DOS batch files echo as a blank line.
  t.of[0xFF] = kOther;
  return t;
}

constexpr ClassTable kCp437Classes = make_cp437_table();
constexpr ClassTable kWindowsClasses = make_windows_table();

bool is_letter(CharClass c) { return c == kUpper || c == kLower; }

bool is_quote(uint8_t c) { return c == '\'' || c == '"' || c == '`'; }

struct ReadingScore {
  int32_t points = 0;
  int64_t first = -1;  // the first byte above 127 that scored
  int32_t punctuation = 0;
  int64_t first_punctuation = -1;
  int32_t undefined = 0;  // bytes the reading has no character for
};

void score_at(ReadingScore* score, int32_t points, uint32_t at) {
  score->points += points;
  if (score->first < 0 || at < score->first) score->first = at;
}

void punctuation_at(ReadingScore* score, int32_t points, uint32_t at) {
  score_at(score, points, at);
  score->punctuation += 1;
  if (score->first_punctuation < 0) score->first_punctuation = at;
}

// The points of one word, [start, end), of a reading: see the top of the
// file. first_high is its first letter above 127.
int32_t word_points(const uint8_t* text, uint32_t start, uint32_t end, const ClassTable& table,
                    int64_t* first_high) {
  int32_t ascii = 0, high = 0, letters = 0;
  bool consistent = true;
  bool seen_lower = false, all_upper = true;
  *first_high = -1;
  for (uint32_t i = start; i < end; ++i) {
    const CharClass c = table.of[text[i]];
    if (!is_letter(c)) continue;
    if (text[i] >= 0x80) {
      ++high;
      if (*first_high < 0) *first_high = i;
    } else {
      ++ascii;
    }
    // Small letters then a capital, or two capitals then a small letter:
    // not the case of a word.
    if (c == kUpper) {
      if (seen_lower) consistent = false;
    } else {
      if (all_upper && letters >= 2) consistent = false;
      seen_lower = true;
      all_upper = false;
    }
    ++letters;
  }
  if (high == 0 || ascii < high || !consistent) return 0;
  // Short words in capitals are abbreviations and assembler's directives,
  // which a box corner may touch ("┌DB", read as Latin-1 "ÚDB").
  if (all_upper && letters <= 3) return 0;
  return letters >= 4 ? 2 : letters >= 2 ? 1 : 0;
}

// The class of the byte at i, or blank outside the text.
CharClass class_at(const uint8_t* text, uint32_t size, int64_t i, const ClassTable& table) {
  return i < 0 || i >= size ? kBlank : table.of[text[i]];
}

// A single letter at i: a letter with no letter beside it on the far side.
bool single_letter(const uint8_t* text, uint32_t size, int64_t i, int64_t beyond,
                   const ClassTable& table) {
  return is_letter(class_at(text, size, i, table)) &&
         !is_letter(class_at(text, size, beyond, table));
}

ReadingScore score_reading(const uint8_t* text, uint32_t start, uint32_t size,
                           const ClassTable& table) {
  ReadingScore score;
  bool quote_open = false;
  for (uint32_t i = start; i < size;) {
    const CharClass c = table.of[text[i]];
    if (is_letter(c)) {
      // The word, with apostrophes between its letters.
      uint32_t end = i + 1;
      while (end < size) {
        const CharClass e = table.of[text[end]];
        if (is_letter(e)) {
          ++end;
        } else if (e == kApostrophe && end + 1 < size && is_letter(table.of[text[end + 1]])) {
          if (text[end] >= 0x80) punctuation_at(&score, 2, end);
          ++end;
        } else {
          break;
        }
      }
      int64_t first_high = -1;
      const int32_t points = word_points(text, i, end, table, &first_high);
      if (points > 0) score_at(&score, points, static_cast<uint32_t>(first_high));
      i = end;
      continue;
    }
    if (text[i] < 0x80) {
      ++i;
      continue;
    }
    const CharClass before = class_at(text, size, int64_t{i} - 1, table);
    const CharClass after = class_at(text, size, int64_t{i} + 1, table);
    const bool letters_around = is_letter(before) && is_letter(after);
    // The bytes beside this one, and whether a word or a sentence ends
    // right before it (a quote or an ellipsis after a quote is none: a
    // character quoted in a program's source, '“').
    const uint8_t prior = i > 0 ? text[i - 1] : ' ';
    const uint8_t next = i + 1 < size ? text[i + 1] : ' ';
    const bool ends_word = is_letter(before) || before == kDigit || prior == '.' ||
                           prior == ',' || prior == '!' || prior == '?' || prior == ')';
    const bool single_letters_around = single_letter(text, size, int64_t{i} - 1, int64_t{i} - 2, table) &&
                                       single_letter(text, size, int64_t{i} + 1, int64_t{i} + 2, table);
    switch (c) {
      case kBox:
        if (before == kBox || after == kBox || before == kLineArt || after == kLineArt) {
          score_at(&score, 1, i);
        }
        break;
      case kSeparator:
      case kGreek:
      case kOperator:
        if (before == kDigit || after == kDigit || single_letters_around ||
            (c != kGreek && before == kBlank && after == kBlank) ||
            (c == kSeparator && letters_around)) {
          score_at(&score, 1, i);
        }
        break;
      case kOpenQuote:
        // Before a word: after a blank or an opening bracket.
        if ((before == kBlank || prior == '(' || prior == '[') &&
            (is_letter(after) || after == kDigit)) {
          punctuation_at(&score, 1, i);
          quote_open = true;
        }
        break;
      case kApostrophe:  // ’ after a word: a closing single quote
      case kCloseQuote:
        if (ends_word && !is_letter(after) && after != kDigit && !is_quote(next)) {
          punctuation_at(&score, quote_open ? 2 : 1, i);
          quote_open = false;
        }
        break;
      case kDash:
        if ((before == kBlank && after == kBlank) || (before == kDigit && after == kDigit) ||
            letters_around) {
          punctuation_at(&score, 1, i);
        }
        break;
      case kEllipsis:
        if (ends_word && !is_letter(after) && after != kDigit && !is_quote(next)) {
          punctuation_at(&score, 1, i);
        }
        break;
      case kUndefined:
        ++score.undefined;
        break;
      default:
        break;
    }
    ++i;
  }
  return score;
}

bool utf8_letter(uint32_t cp) {
  return (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) || (cp >= 0x370 && cp <= 0x4FF);
}

// The code point of a valid sequence of length bytes.
uint32_t decode(const uint8_t* p, int length) {
  uint32_t cp = p[0] & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
  return cp;
}

struct Utf8Score {
  int32_t points = 0;
  int32_t bad = 0;
  int64_t first = -1;
};

Utf8Score score_utf8(const uint8_t* text, uint32_t start, uint32_t size) {
  Utf8Score score;
  const uint8_t* const end = text + size;
  // The previous character: whether it was a letter, and whether a
  // two-byte character of another script.
  bool letter_before = start > 0 && is_letter(ascii_class(text[start - 1]));
  bool other_script_before = false;
  int32_t pending_other = 0;  // other-script characters not yet paired
  for (const uint8_t* p = text + start; p < end;) {
    if (*p < 0x80) {
      letter_before = ascii_class(*p) == kUpper || ascii_class(*p) == kLower;
      other_script_before = false;
      score.bad += pending_other;
      pending_other = 0;
      ++p;
      continue;
    }
    const int length = utf8_sequence_length(p, end);
    if (length == 0) {
      ++score.bad;
      score.bad += pending_other;
      pending_other = 0;
      letter_before = other_script_before = false;
      ++p;
      continue;
    }
    const uint32_t cp = decode(p, length);
    const uint8_t* next = p + length;
    const bool letter_after =
        next < end && (ascii_class(*next) == kUpper || ascii_class(*next) == kLower ||
                       (*next >= 0xC3 && *next <= 0xD3 && utf8_sequence_length(next, end) == 2));
    int32_t points = 0;
    bool letter = false, other_script = false;
    if (length >= 3) {
      const bool private_use = cp >= 0xE000 && cp <= 0xF8FF;
      if (private_use || (cp >= 0xFFF0 && cp <= 0xFFFF)) {
        ++score.bad;
      } else {
        points = 2;
      }
    } else if (cp < 0xA0) {
      ++score.bad;  // a C1 control
    } else if (cp < 0xC0 || cp == 0xD7 || cp == 0xF7) {
      points = 1;
    } else if (utf8_letter(cp)) {
      letter = true;
      points = letter_before || letter_after ? 2 : 1;
    } else if (cp >= 0x250 && cp <= 0x36F) {
      points = 1;  // phonetic letters, modifiers, combining marks
    } else {
      // Another script's letters count only beside one another.
      other_script = true;
      if (other_script_before) {
        points = 1 + pending_other;
        pending_other = 0;
      } else {
        pending_other = 1;
      }
    }
    if (!other_script) {
      score.bad += pending_other;
      pending_other = 0;
    }
    if (points > 0) {
      score.points += points;
      if (score.first < 0) score.first = p - text;
    }
    letter_before = letter || other_script;
    other_script_before = other_script;
    p = next;
  }
  score.bad += pending_other;
  return score;
}

}  // namespace

EncodingGuess guess_text_encoding(const uint8_t* text, uint32_t size) {
  EncodingGuess guess{};
  guess.encoding = kTextCp437;
  guess.evidence_at = size;
  guess.first_lone_cr = size;
  guess.latin1_in_utf8_at = size;
  // The line ends.
  const uint8_t* const end = text + size;
  for (const uint8_t* cr = find_byte(text, end, '\r'); cr < end; cr = find_byte(cr + 1, end, '\r')) {
    if (cr + 1 < end && cr[1] == '\n') continue;
    if (guess.lone_crs == 0) guess.first_lone_cr = static_cast<uint32_t>(cr - text);
    ++guess.lone_crs;
  }
  // The LFs matter only beside CRs alone (most texts have none).
  if (guess.lone_crs > 0) {
    for (const uint8_t* lf = find_byte(text, end, '\n'); lf < end; lf = find_byte(lf + 1, end, '\n')) {
      ++guess.line_feeds;
    }
  }
  guess.cr_line_ends = guess.lone_crs > 0 && guess.lone_crs > guess.line_feeds;
  // The bytes above 127, after a byte-order mark.
  const uint32_t bom = size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF ? 3 : 0;
  const uint32_t start = static_cast<uint32_t>(next_non_ascii(text + bom, end) - text);
  if (start == size) return guess;
  const Utf8Score utf8 = score_utf8(text, start, size);
  guess.utf8_score = utf8.points;
  guess.utf8_bad = utf8.bad;
  // The words begin before the first byte above 127.
  uint32_t word_start = start;
  while (word_start > 0 && text[word_start - 1] >= 0x21) --word_start;
  const ReadingScore cp437 = score_reading(text, word_start, size, kCp437Classes);
  const ReadingScore windows = score_reading(text, word_start, size, kWindowsClasses);
  guess.cp437_score = cp437.points;
  // Each byte that Windows-1252 has no character for (code page 437's ü,
  // ì, Å, É and ¥) counts 2 points against it.
  guess.windows_score = windows.points - 2 * windows.undefined;
  guess.windows_punctuation = windows.punctuation;
  if (utf8.points >= 2 && utf8.points > 2 * utf8.bad) {
    guess.encoding = kTextUtf8;
    guess.evidence_at = static_cast<uint32_t>(utf8.first);
    for (uint32_t i = start; i < size; ++i) {
      if (text[i] < 0x80) continue;
      const int length = utf8_sequence_length(text + i, text + size);
      if (length > 0) {
        i += static_cast<uint32_t>(length) - 1;
      } else if (text[i] >= 0xC0 && is_letter(kWindowsClasses.of[text[i]]) &&
                 (is_letter(class_at(text, size, int64_t{i} - 1, kWindowsClasses)) ||
                  is_letter(class_at(text, size, int64_t{i} + 1, kWindowsClasses)))) {
        guess.latin1_in_utf8_at = i;
        break;
      }
    }
    return guess;
  }
  if (guess.cr_line_ends) {
    guess.encoding = kTextMacRoman;
    guess.evidence_at = start;
    return guess;
  }
  if (guess.windows_score >= 2 && guess.windows_score > cp437.points) {
    // Windows-1252 where its quotes, dashes and the like scored; the
    // letters alone are Latin-1's (a stray byte from 0x80 to 0x9F, such as
    // a resource file's data, does not make the file Windows-1252's).
    if (windows.punctuation > 0) {
      guess.encoding = kTextCp1252;
      guess.evidence_at = static_cast<uint32_t>(windows.first_punctuation);
    } else {
      guess.encoding = kTextLatin1;
      guess.evidence_at = static_cast<uint32_t>(windows.first);
    }
  }
  return guess;
}

uint16_t windows_1252_code_point(uint8_t byte) {
  // Its characters from 0x80 to 0x9F, where Latin-1 has control characters.
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
  };
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte;
}

const char* text_encoding_iconv_name(TextEncoding encoding) {
  switch (encoding) {
    case kTextUtf8:
      return "UTF-8";
    case kTextLatin1:
      return "ISO-8859-1";
    case kTextCp1252:
      return "CP1252";
    case kTextMacRoman:
      return "MACINTOSH";
    default:
      return "CP437";
  }
}
