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

// The words ravelo's message for an error begins with: "incomplete
// description", "new line encountered" or "number expected"; "" for
// HeaderParsed or any other value.
const char* header_error_words(HeaderError error);
// The longest of them, "incomplete description": the messages pad the
// shorter ones so that the line numbers stand in one column.
constexpr int kLongestHeaderErrorWords = 22;

// The name field takes at most kNameCharactersTaken characters; the last of
// them ends the name with no "," needed, and the menu number begins right
// after it. So a name of kLongestTopicName characters followed by "," is
// the longest that parses as written.
constexpr uint16_t kNameCharactersTaken = 50;
constexpr uint16_t kLongestTopicName = kNameCharactersTaken - 1;

// How one parse went, for tools that explain a header to its author. Every
// position counts from the lead character. The parser fills it as it goes,
// so after an error it tells how far the parse came.
struct HeaderDetail {
  uint32_t number_value[3];  // each number's decimal value before it is cut to 8 bits
  uint16_t name_at;          // the name's first character
  uint16_t number_at[3];     // each number field's first character after its spaces
  // The character that ended the parse: the "}" after a success, the
  // rejected character after an error, or the text's length when the text
  // ended inside the header.
  uint16_t stop_at;
  uint8_t name_length;       // name characters taken, at most kNameCharactersTaken
  int8_t field;              // where the parse ended: 0 the name, 1 to 3 the numbers
  uint8_t digit_count[3];    // digits stored in each number field
};
// Kept to 28 bytes: a checker keeps one for each of a file's 250 headers.
static_assert(sizeof(HeaderDetail) == 28 && kNameCharactersTaken <= 255);

// Parses one header. text points at the lead character (right after "{{")
// and end just past the last byte of the loaded text; nothing at or after
// end is read, and a header still open there gives IncompleteDescription.
//
// On success all outputs are set: topic (15 bytes, the name's first 15
// characters padded with spaces, no terminator), the three numbers (their
// decimal values modulo 256) and *consumed_length (lead character through
// "}"). On an error *consumed_length is 0, the three numbers are left as
// they were, and topic holds the name characters stored before the error.
// A sixth digit in one number field is NumberExpected. When detail is not
// null it receives how the parse went; the result is the same either way.
HeaderError parse_topic_header(uint8_t* topic, uint8_t* menu_number, uint8_t* menu_order,
                               uint8_t* next_menu, const uint8_t* text, const uint8_t* end,
                               uint16_t* consumed_length, HeaderDetail* detail = nullptr);

#endif  // RAVELO_COMPILER_HEADER_PARSER_H_
