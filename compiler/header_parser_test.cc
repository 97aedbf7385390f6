#include "compiler/header_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Parsed {
  HeaderError error;
  std::string topic;
  int menu_number, menu_order, next_menu;
  uint16_t consumed;
};

// Parses text given as everything after "{{"; the number outputs start at
// 7, 8, 9 so that untouched outputs can be told apart.
Parsed parse(const std::string& text) {
  uint8_t topic[15];
  std::memset(topic, '#', sizeof topic);
  uint8_t a = 7, b = 8, c = 9;
  uint16_t consumed = 99;
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.data());
  HeaderError e = parse_topic_header(topic, &a, &b, &c, begin, begin + text.size(), &consumed);
  return {e, std::string(reinterpret_cast<char*>(topic), 15), a, b, c, consumed};
}

TEST(HeaderParser, ParsesHeaders) {
  struct Case {
    const char* text;
    const char* topic;
    int a, b, c;
    uint16_t consumed;
  } cases[] = {
      {" Printing, 1, 2, 0}\r\n", "Printing       ", 1, 2, 0, 19},
      {"  Colours and screen setup,  2 , 1 0,3}", "Colours and scr", 2, 10, 3, 39},
      {"Setup,1,1,0}", "etup           ", 1, 1, 0, 12},
      {" Name, 300, 200, 0}", "Name           ", 44, 200, 0, 19},
      {" Tab\there,1,2,3}", "Tab\there       ", 1, 2, 3, 16},
      {" 99999,65535,00256,1}", "99999          ", 255, 0, 1, 21},
      // The 50th name character ends the name; the number follows at once.
      {" AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA7,1,2}", "AAAAAAAAAAAAAAA", 7, 1, 2,
       57},
      // 49 characters and then the separator.
      {" BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB,1,2,3}", "BBBBBBBBBBBBBBB", 1, 2, 3,
       57},
  };
  for (const Case& k : cases) {
    Parsed r = parse(k.text);
    SCOPED_TRACE(k.text);
    EXPECT_EQ(r.error, HeaderParsed);
    EXPECT_EQ(r.topic, k.topic);
    EXPECT_EQ(r.menu_number, k.a);
    EXPECT_EQ(r.menu_order, k.b);
    EXPECT_EQ(r.next_menu, k.c);
    EXPECT_EQ(r.consumed, k.consumed);
  }
}

TEST(HeaderParser, ErrorsLeaveNumbersAndReportNothingConsumed) {
  struct Case {
    const char* text;
    HeaderError error;
    const char* topic;
  } cases[] = {
      {" A,1}", IncompleteDescription, "A              "},
      {" A,1,2,}", IncompleteDescription, "A              "},
      {" A,,1,2}", NumberExpected, "A              "},
      {" A,1,x,3}", NumberExpected, "A              "},
      {" A,1,2,3,4}", NumberExpected, "A              "},
      {" A,1,2,3\r\n", NewLineEncountered, "A              "},
      {" A,1,\t2,3}", NumberExpected, "A              "},
      {" ,1,2,3}", IncompleteDescription, ",1             "},
      {"\r\nrest", NewLineEncountered, "               "},
      {" Na}me,1,2,3}", IncompleteDescription, "Na             "},
      {" A,123456,1,1}", NumberExpected, "A              "},
      // 50 name characters, then a comma: the comma is the first number.
      {" CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC,1,2,3}", NumberExpected,
       "CCCCCCCCCCCCCCC"},
      // Open at the end of the text, wherever the end falls.
      {"", IncompleteDescription, "               "},
      {" ", IncompleteDescription, "               "},
      {" Nam", IncompleteDescription, "Nam            "},
      {" A,", IncompleteDescription, "A              "},
      {" A,1,2,3", IncompleteDescription, "A              "},
      {" A,1,2,3 ", IncompleteDescription, "A              "},
  };
  for (const Case& k : cases) {
    Parsed r = parse(k.text);
    SCOPED_TRACE(k.text);
    EXPECT_EQ(r.error, k.error);
    EXPECT_EQ(r.topic, k.topic);
    EXPECT_EQ(r.consumed, 0);
    EXPECT_EQ(r.menu_number, 7);
    EXPECT_EQ(r.menu_order, 8);
    EXPECT_EQ(r.next_menu, 9);
  }
}

TEST(HeaderParser, NeverReadsPastTheEnd) {
  // Every prefix of a header is parsed from its own exact-size heap block,
  // so a read past the end shows under the address sanitizer.
  const std::string header = "  Colours and screen setup,  2 , 1 0,3}";
  for (size_t n = 0; n < header.size(); ++n) {
    uint8_t* block = new uint8_t[n];
    std::memcpy(block, header.data(), n);
    uint8_t topic[15], a = 0, b = 0, c = 0;
    uint16_t consumed = 0;
    EXPECT_EQ(parse_topic_header(topic, &a, &b, &c, block, block + n, &consumed),
              IncompleteDescription);
    delete[] block;
  }
}

// How far a parse came: where the fields start, the numbers before they are
// cut to 8 bits, and where and in which field it stopped. The result and
// the other outputs are those of a parse without the detail.
TEST(HeaderParser, TellsHowTheParseWent) {
  struct Case {
    const char* text;
    HeaderError error;
    uint16_t name_at, name_length;
    uint16_t number_at[3];
    uint8_t digits[3];
    uint32_t values[3];
    uint16_t stop_at;
    int16_t field;
  } cases[] = {
      {" Printing, 1, 2, 0}", HeaderParsed, 1, 8, {11, 14, 17}, {1, 1, 1}, {1, 2, 0}, 18, 3},
      {" Name, 300, 200, 99999}", HeaderParsed, 1, 4, {7, 12, 17}, {3, 3, 5}, {300, 200, 99999},
       22, 3},
      {" A, 1, x2, 3}", NumberExpected, 1, 1, {4, 7, 0}, {1, 0, 0}, {1, 0, 0}, 7, 2},
      {" A, 1, 123456, 3}", NumberExpected, 1, 1, {4, 7, 0}, {1, 5, 0}, {1, 0, 0}, 12, 2},
      {" A, 1 2, 3}", IncompleteDescription, 1, 1, {4, 9, 0}, {2, 1, 0}, {12, 0, 0}, 10, 2},
      {" A, 1, 2, 3\n", NewLineEncountered, 1, 1, {4, 7, 10}, {1, 1, 1}, {1, 2, 0}, 11, 3},
      {" Open, 1", IncompleteDescription, 1, 4, {7, 0, 0}, {1, 0, 0}, {0, 0, 0}, 8, 1},
      {"\r\n", NewLineEncountered, 1, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1, 0},
      {" AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA, 1, 2, 3}", NumberExpected, 1, 50,
       {51, 0, 0}, {0, 0, 0}, {0, 0, 0}, 51, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    const std::string text = k.text;
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(text.data());
    uint8_t topic[15];
    uint8_t a = 7, b = 8, c = 9;
    uint16_t consumed = 99;
    HeaderDetail d;
    std::memset(&d, 0xA5, sizeof d);
    EXPECT_EQ(parse_topic_header(topic, &a, &b, &c, begin, begin + text.size(), &consumed, &d),
              k.error);
    Parsed plain = parse(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(topic), 15), plain.topic);
    EXPECT_EQ(consumed, plain.consumed);
    EXPECT_EQ(a, plain.menu_number);
    EXPECT_EQ(d.name_at, k.name_at);
    EXPECT_EQ(d.name_length, k.name_length);
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(d.number_at[f], k.number_at[f]) << f;
      EXPECT_EQ(d.digit_count[f], k.digits[f]) << f;
      EXPECT_EQ(d.number_value[f], k.values[f]) << f;
    }
    EXPECT_EQ(d.stop_at, k.stop_at);
    EXPECT_EQ(d.field, k.field);
  }
}

}  // namespace
