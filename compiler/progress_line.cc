#include "compiler/progress_line.h"

#include <cstring>

#include "platform/console.h"

void show_progress_line() {
  console_print("Ravelo compiling..................................................\r");
  console_print("Ravelo compiling");
}

void show_progress_mark() { console_print(" "); }

void blank_progress_line() { console_print("\r%70s\r", ""); }

void show_header_error(HeaderError error, uint16_t line) {
  blank_progress_line();
  const char* words = header_error_words(error);
  if (words[0] == '\0') return;
  // The shorter words are padded after "on line", so that the line
  // numbers stand in one column.
  const int padding = kLongestHeaderErrorWords - static_cast<int>(std::strlen(words));
  console_print("Ravelo error... %s on line %*s%5d\r\n", words, padding, "", line);
}
