#include "compiler/header_parser.h"

#include "compiler/index_record.h"

namespace {

constexpr int kMaxNameCharacters = 50;
constexpr int kMaxDigits = 5;

// One number field: its digits, spaces left out.
struct DigitBuffer {
  uint8_t digits[kMaxDigits];
  int count;
};

uint8_t digits_value(const DigitBuffer& buffer) {
  uint32_t value = 0;
  for (int i = 0; i < buffer.count; ++i) value = value * 10 + (buffer.digits[i] - '0');
  return static_cast<uint8_t>(value & 0xFF);
}

// Reads one number field starting at *at (the character after its "," or
// after the name's 50th character) up to its terminator, and leaves *at on
// the terminator.
HeaderError parse_number(const uint8_t** at, const uint8_t* end, uint8_t terminator,
                         DigitBuffer* buffer) {
  const uint8_t* p = *at + 1;
  while (p < end && *p == ' ') ++p;
  for (;;) {
    if (p >= end) return IncompleteDescription;
    HeaderError error = check_header_char(*p, NumberField);
    if (error != HeaderParsed) return error;
    if (*p != ' ') {
      if (buffer->count == kMaxDigits) return NumberExpected;
      buffer->digits[buffer->count++] = *p;
    }
    ++p;
    if (p >= end) return IncompleteDescription;
    if (*p == terminator) break;
  }
  *at = p;
  return HeaderParsed;
}

}  // namespace

HeaderError check_header_char(uint8_t c, HeaderField field) {
  if (c == '\n' || c == '\r') return NewLineEncountered;
  if (c == '}') return IncompleteDescription;
  if ((c >= '0' && c <= '9') || c == ' ') return HeaderParsed;
  return field == NameField ? HeaderParsed : NumberExpected;
}

HeaderError parse_topic_header(uint8_t* topic, uint8_t* menu_number, uint8_t* menu_order,
                               uint8_t* next_menu, const uint8_t* text, const uint8_t* end,
                               uint16_t* consumed_length) {
  *consumed_length = 0;
  for (int i = 0; i < kTopicLength; ++i) topic[i] = ' ';
  DigitBuffer numbers[3] = {};

  // The lead character is passed over unexamined, then any spaces.
  if (text >= end) return IncompleteDescription;
  const uint8_t* p = text + 1;
  while (p < end && *p == ' ') ++p;

  // The name: up to the next "," or through its 50th character. Its first
  // character is never taken as the separator.
  int name_length = 0;
  for (;;) {
    if (p >= end) return IncompleteDescription;
    HeaderError error = check_header_char(*p, NameField);
    if (error != HeaderParsed) return error;
    if (name_length < kTopicLength) topic[name_length] = *p;
    if (++name_length == kMaxNameCharacters) break;
    ++p;
    if (p >= end) return IncompleteDescription;
    if (*p == ',') break;
  }

  const uint8_t terminators[3] = {',', ',', '}'};
  for (int field = 0; field < 3; ++field) {
    HeaderError error = parse_number(&p, end, terminators[field], &numbers[field]);
    if (error != HeaderParsed) return error;
  }

  *menu_number = digits_value(numbers[0]);
  *menu_order = digits_value(numbers[1]);
  *next_menu = digits_value(numbers[2]);
  *consumed_length = static_cast<uint16_t>(p - text + 1);
  return HeaderParsed;
}
