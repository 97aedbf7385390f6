#include "compiler/header_parser.h"

#include "index/index_record.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr int kMaxDigits = 5;

// What each byte is to a header, the one home of the rule the parse below
// follows: CR or LF is NewLineEncountered, "}" IncompleteDescription, a
// digit or a space is accepted, any other byte is accepted in the name and
// NumberExpected in a number.
// A comma is ordinary everywhere but where the parse looks for a
// separator, so it errs as kOther does.
enum CharClass : uint8_t { kOther, kDigit, kSpace, kComma, kLineEnd, kCloseBrace };

struct CharClasses {
  CharClass of[256];
};

constexpr CharClasses make_char_classes() {
  CharClasses classes{};
  for (int c = 0; c < 256; ++c) {
    classes.of[c] = c == '\n' || c == '\r'   ? kLineEnd
                    : c == '}'                ? kCloseBrace
                    : c >= '0' && c <= '9'    ? kDigit
                    : c == ' '                ? kSpace
                    : c == ','                ? kComma
                                              : kOther;
  }
  return classes;
}

constexpr CharClasses kCharClasses = make_char_classes();

// The error a byte of the given class gives in the name (in_name) or in a
// number, or HeaderParsed.
HeaderError class_error(CharClass c, bool in_name) {
  switch (c) {
    case kLineEnd:
      return NewLineEncountered;
    case kCloseBrace:
      return IncompleteDescription;
    case kDigit:
    case kSpace:
      return HeaderParsed;
    case kComma:
    case kOther:
      break;
  }
  return in_name ? HeaderParsed : NumberExpected;
}

// The parse as it stands at p, for the detail.
HeaderError stop(HeaderError error, const uint8_t* text, const uint8_t* p, HeaderDetail* detail) {
  detail->stop_at = static_cast<uint16_t>(p - text);
  return error;
}

// Reads number field `field` (1 to 3) starting at *at (the character after
// its "," or after the name's 50th character) up to its terminator, and
// leaves *at on the terminator and its decimal value in *value.
HeaderError parse_number(const uint8_t** at, const uint8_t* text, const uint8_t* end,
                         uint8_t terminator, int16_t field, uint32_t* value, HeaderDetail* detail) {
  const uint8_t* p = *at + 1;
  while (p < end && *p == ' ') ++p;
  detail->field = static_cast<int8_t>(field);
  detail->number_at[field - 1] = static_cast<uint16_t>(p - text);
  uint8_t digits = 0;
  uint32_t number = 0;
  HeaderError error = HeaderParsed;
  if (p == end) {
    error = IncompleteDescription;
  } else {
    // The field's first character is never its terminator; each one after
    // it is looked at as the terminator first.
    for (;;) {
      const uint8_t c = *p;
      const CharClass k = kCharClasses.of[c];
      if (k == kDigit) {
        if (digits == kMaxDigits) {
          error = NumberExpected;
          break;
        }
        ++digits;
        number = number * 10 + static_cast<uint32_t>(c - '0');
      } else if (k != kSpace) {
        error = class_error(k, false);
        break;
      }
      if (++p == end) {
        error = IncompleteDescription;
        break;
      }
      if (*p == terminator) break;
    }
  }
  detail->digit_count[field - 1] = digits;
  if (error != HeaderParsed) return stop(error, text, p, detail);
  detail->number_value[field - 1] = number;
  *value = number;
  *at = p;
  return HeaderParsed;
}

HeaderError parse(uint8_t* topic, uint8_t* menu_number, uint8_t* menu_order, uint8_t* next_menu,
                  const uint8_t* text, const uint8_t* end, uint16_t* consumed_length,
                  HeaderDetail* detail) {
  *consumed_length = 0;
  std::memset(topic, ' ', kTopicLength);

  // The lead character is passed over unexamined, then any spaces.
  if (text >= end) return stop(IncompleteDescription, text, end, detail);
  const uint8_t* p = text + 1;
  while (p < end && *p == ' ') ++p;

  // The name: up to the next "," or through its 50th character. Its first
  // character is never taken as the separator.
  detail->name_at = static_cast<uint16_t>(p - text);
  const size_t available = static_cast<size_t>(end - p);
  const size_t limit = available < kNameCharactersTaken ? available : kNameCharactersTaken;
  size_t taken = 0;
  HeaderError error = HeaderParsed;
  for (; taken < limit; ++taken) {
    const CharClass k = kCharClasses.of[p[taken]];
    if (k < kComma) continue;  // kOther, kDigit, kSpace: an ordinary name character
    if (k == kComma) {
      if (taken == 0) continue;
      break;
    }
    error = class_error(k, true);
    break;
  }
  std::memcpy(topic, p, taken < size_t{kTopicLength} ? taken : size_t{kTopicLength});
  detail->name_length = static_cast<uint8_t>(taken);
  if (error != HeaderParsed) return stop(error, text, p + taken, detail);
  if (taken == kNameCharactersTaken) {
    // The 50th character ends the name: the menu number begins after it.
    p += taken - 1;
  } else if (taken == available) {
    return stop(IncompleteDescription, text, end, detail);
  } else {
    p += taken;  // the ","
  }

  const uint8_t terminators[3] = {',', ',', '}'};
  uint32_t numbers[3] = {};
  for (int16_t field = 1; field <= 3; ++field) {
    error = parse_number(&p, text, end, terminators[field - 1], field, &numbers[field - 1], detail);
    if (error != HeaderParsed) return error;
  }

  *menu_number = static_cast<uint8_t>(numbers[0] & 0xFF);
  *menu_order = static_cast<uint8_t>(numbers[1] & 0xFF);
  *next_menu = static_cast<uint8_t>(numbers[2] & 0xFF);
  *consumed_length = static_cast<uint16_t>(p - text + 1);
  return stop(HeaderParsed, text, p, detail);
}

}  // namespace

const char* header_error_words(HeaderError error) {
  switch (error) {
    case IncompleteDescription:
      return "incomplete description";
    case NewLineEncountered:
      return "new line encountered";
    case NumberExpected:
      return "number expected";
    case HeaderParsed:
      break;
  }
  return "";
}

HeaderError parse_topic_header(uint8_t* topic, uint8_t* menu_number, uint8_t* menu_order,
                               uint8_t* next_menu, const uint8_t* text, const uint8_t* end,
                               uint16_t* consumed_length, HeaderDetail* detail) {
  HeaderDetail local;
  HeaderDetail* d = detail != nullptr ? detail : &local;
  *d = HeaderDetail{};
  return parse(topic, menu_number, menu_order, next_menu, text, end, consumed_length, d);
}
