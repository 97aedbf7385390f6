/*
 * Turns a pair of colour attributes into two labelled lines of text and reads such lines back.
 * Both directions share kLabels, so changing a label changes what is written and what is accepted
 * together. Reading matches each line against the labels and leaves the digits after it to
 * parse_attribute.
 */
#include "colorpick/result.h"

#include <cstdio>
#include <cstring>

namespace {

// The window's label then the bar's, for each form in the order of ResultForm.
constexpr int kLabelCount = 8;
constexpr const char* kLabels[kLabelCount] = {"Window color = ",    "Bar color = ",
                                              "WINDOW_COLOR=",      "BAR_COLOR=",
                                              "set WINDOW_COLOR=",  "set BAR_COLOR=",
                                              "$WINDOW_COLOR = ",   "$BAR_COLOR = "};

}  // namespace

size_t format_colors(ResultForm form, uint8_t window_attribute, uint8_t bar_attribute, char* out,
                     size_t capacity) {
  // Labels lie in pairs: Cmd is 2, so its window label is at 4 and its bar label at 5.
  const int first = 2 * static_cast<int>(form);
  const int length = std::snprintf(out, capacity, "%s%u\n%s%u\n", kLabels[first], unsigned{window_attribute},
                                   kLabels[first + 1], unsigned{bar_attribute});
  // snprintf gives the full length without the NUL, so a length equal to capacity was already cut.
  if (length < 0 || static_cast<size_t>(length) >= capacity) return 0;
  return static_cast<size_t>(length);
}

bool parse_attribute(const char* text, uint8_t* attribute) {
  // Three characters at most keep value within 999; "007" still passes as 7.
  if (text[0] == '\0' || std::strlen(text) > 3) return false;
  int value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
  }
  if (value > 127) return false;
  *attribute = static_cast<uint8_t>(value);
  return true;
}

bool parse_colors(const char* text, size_t length, uint8_t* window_attribute, uint8_t* bar_attribute) {
  uint8_t* targets[2] = {window_attribute, bar_attribute};
  bool found[2] = {false, false};
  size_t line_start = 0;
  while (line_start < length) {
    size_t line_end = line_start;
    while (line_end < length && text[line_end] != '\n') ++line_end;
    char line[64];
    size_t n = line_end - line_start;
    if (n > 0 && text[line_end - 1] == '\r') --n;
    // A longer line is skipped, not an error.
    if (n < sizeof line) {
      std::memcpy(line, text + line_start, n);
      line[n] = '\0';
      for (int k = 0; k < kLabelCount; ++k) {
        const size_t label = std::strlen(kLabels[k]);
        // Even k is the window, odd the bar; a later valid line replaces an earlier one.
        if (std::strncmp(line, kLabels[k], label) == 0 && parse_attribute(line + label, targets[k % 2])) {
          found[k % 2] = true;
        }
      }
    }
    line_start = line_end + 1;
  }
  // On false, one target may already be overwritten.
  return found[0] && found[1];
}
