/*
 * Checks the exact characters that the progress line and the header error messages send to the
 * console, as a capture object collects them.
 */
#include "compiler/progress_line.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(ProgressLine, HeadMarksAndBlanking) {
  ConsoleCapture console;
  show_progress_line();
  show_progress_mark();
  show_progress_mark();
  blank_progress_line();
  // The capture keeps characters in the order written, so the two marks stand after the head, not
  // over its dots.
  EXPECT_EQ(console.text(), kProgressHead + "  " + kBlank);
}

TEST(ProgressLine, HeaderErrorMessagesLineUpTheirNumbers) {
  struct Case {
    HeaderError error;
    uint16_t line;
    // "number expected" is 7 characters shorter than "incomplete description", so 7 blanks of
    // padding precede the five-column line number.
    std::string message;
  } cases[] = {
      {IncompleteDescription, 12, "Ravelo error... incomplete description on line    12\r\n"},
      {NewLineEncountered, 2, "Ravelo error... new line encountered on line       2\r\n"},
      {NumberExpected, 7, "Ravelo error... number expected on line            7\r\n"},
      {NumberExpected, 65535, "Ravelo error... number expected on line        65535\r\n"},
      // Nothing but the blanking for a result that is no error.
      {HeaderParsed, 3, ""},
      {static_cast<HeaderError>(9), 3, ""},
  };
  for (const Case& k : cases) {
    ConsoleCapture console;
    show_header_error(k.error, k.line);
    EXPECT_EQ(console.text(), kBlank + k.message) << k.error;
  }
}

}  // namespace
