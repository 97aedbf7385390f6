#include "compiler/header_parser.h"

#include "compiler/index_record.h"

namespace {

constexpr int kMaxDigits = 5;

// One number field as read so far: its digits, spaces left out, and their
// decimal value.
struct DigitCount {
  int count;
  uint32_t value;
};

// The parse as it stands at p, for the detail.
HeaderError stop(HeaderError error, const uint8_t* text, const uint8_t* p, HeaderDetail* detail) {
  detail->stop_at = static_cast<uint16_t>(p - text);
  return error;
}

// Reads number field `field` (1 to 3) starting at *at (the character after
// its "," or after the name's 50th character) up to its terminator, and
// leaves *at on the terminator.
HeaderError parse_number(const uint8_t** at, const uint8_t* text, const uint8_t* end,
                         uint8_t terminator, int16_t field, DigitCount* digits,
                         HeaderDetail* detail) {
  const uint8_t* p = *at + 1;
  while (p < end && *p == ' ') ++p;
  detail->field = field;
  detail->number_at[field - 1] = static_cast<uint16_t>(p - text);
  for (;;) {
    if (p >= end) return stop(IncompleteDescription, text, end, detail);
    HeaderError error = check_header_char(*p, NumberField);
    if (error != HeaderParsed) return stop(error, text, p, detail);
    if (*p != ' ') {
      if (digits->count == kMaxDigits) return stop(NumberExpected, text, p, detail);
      ++digits->count;
      digits->value = digits->value * 10 + static_cast<uint32_t>(*p - '0');
      detail->digit_count[field - 1] = static_cast<uint8_t>(digits->count);
    }
    ++p;
    if (p >= end) return stop(IncompleteDescription, text, end, detail);
    if (*p == terminator) break;
  }
  detail->number_value[field - 1] = digits->value;
  *at = p;
  return HeaderParsed;
}

HeaderError parse(uint8_t* topic, uint8_t* menu_number, uint8_t* menu_order, uint8_t* next_menu,
                  const uint8_t* text, const uint8_t* end, uint16_t* consumed_length,
                  HeaderDetail* detail) {
  *consumed_length = 0;
  for (int i = 0; i < kTopicLength; ++i) topic[i] = ' ';
  DigitCount numbers[3] = {};

  // The lead character is passed over unexamined, then any spaces.
  if (text >= end) return stop(IncompleteDescription, text, end, detail);
  const uint8_t* p = text + 1;
  while (p < end && *p == ' ') ++p;

  // The name: up to the next "," or through its 50th character. Its first
  // character is never taken as the separator.
  detail->name_at = static_cast<uint16_t>(p - text);
  int name_length = 0;
  for (;;) {
    if (p >= end) return stop(IncompleteDescription, text, end, detail);
    HeaderError error = check_header_char(*p, NameField);
    if (error != HeaderParsed) return stop(error, text, p, detail);
    if (name_length < kTopicLength) topic[name_length] = *p;
    detail->name_length = static_cast<uint16_t>(++name_length);
    if (name_length == kNameCharactersTaken) break;
    ++p;
    if (p >= end) return stop(IncompleteDescription, text, end, detail);
    if (*p == ',') break;
  }

  const uint8_t terminators[3] = {',', ',', '}'};
  for (int16_t field = 1; field <= 3; ++field) {
    HeaderError error =
        parse_number(&p, text, end, terminators[field - 1], field, &numbers[field - 1], detail);
    if (error != HeaderParsed) return error;
  }

  *menu_number = static_cast<uint8_t>(numbers[0].value & 0xFF);
  *menu_order = static_cast<uint8_t>(numbers[1].value & 0xFF);
  *next_menu = static_cast<uint8_t>(numbers[2].value & 0xFF);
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

HeaderError check_header_char(uint8_t c, HeaderField field) {
  if (c == '\n' || c == '\r') return NewLineEncountered;
  if (c == '}') return IncompleteDescription;
  if ((c >= '0' && c <= '9') || c == ' ') return HeaderParsed;
  return field == NameField ? HeaderParsed : NumberExpected;
}

HeaderError parse_topic_header(uint8_t* topic, uint8_t* menu_number, uint8_t* menu_order,
                               uint8_t* next_menu, const uint8_t* text, const uint8_t* end,
                               uint16_t* consumed_length, HeaderDetail* detail) {
  HeaderDetail local = {};
  HeaderDetail* d = detail != nullptr ? detail : &local;
  *d = HeaderDetail{};
  return parse(topic, menu_number, menu_order, next_menu, text, end, consumed_length, d);
}
