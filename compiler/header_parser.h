// The topic header: "{{", a lead character, the topic name and three
// numbers, closed by "}", as in  {{ Printing, 1, 2, 0}
#ifndef RAVELO_COMPILER_HEADER_PARSER_H_
#define RAVELO_COMPILER_HEADER_PARSER_H_

#include <cstdint>

enum HeaderError : int16_t {
  HeaderParsed = 0,
  IncompleteDescription = 1,
  NewLineEncountered = 2,
  NumberExpected = 3,
};

enum HeaderField : int16_t { NameField = 0, NumberField = 1 };

// Classifies one character of the name field or of a number field:
// CR or LF is NewLineEncountered, "}" IncompleteDescription, a digit or a
// space is accepted (HeaderParsed), any other byte is accepted in the name
// and NumberExpected in a number.
HeaderError check_header_char(uint8_t c, HeaderField field);

// Parses one header. text points at the lead character (right after "{{")
// and end just past the last byte of the loaded text; nothing at or after
// end is read, and a header still open there gives IncompleteDescription.
//
// On success all outputs are set: topic (15 bytes, the name's first 15
// characters padded with spaces, no terminator), the three numbers (their
// decimal values modulo 256) and *consumed_length (lead character through
// "}"). On an error *consumed_length is 0, the three numbers are left as
// they were, and topic holds the name characters stored before the error.
// A sixth digit in one number field is NumberExpected.
HeaderError parse_topic_header(uint8_t* topic, uint8_t* menu_number, uint8_t* menu_order,
                               uint8_t* next_menu, const uint8_t* text, const uint8_t* end,
                               uint16_t* consumed_length);

#endif  // RAVELO_COMPILER_HEADER_PARSER_H_
