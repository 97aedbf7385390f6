/*
 * Builds the text topic by topic, each a header, filler lines and a dotted last line, sharing the
 * bytes still free among the topics left so that the total reaches size.
 */
#include "bench/help_text_generator.h"

#include <cstdio>

std::string generate_help_text(size_t size, int topic_count, HelpTextKind kind) {
  static const char kLine[] = "Press the arrow keys to choose, Return to read, Esc to leave.\r\n";
  std::string text;
  text.reserve(size);
  for (int i = 0; i < topic_count; ++i) {
    char header[64];
    if (kind == kHelpTextClean) {
      std::snprintf(header, sizeof header, "{{ Topic %d, %d, %d, %d}\r\n", i + 1, i / 10 + 1, i % 10 + 1,
                    (i + 1) % 25 + 1);
    } else {
      std::snprintf(header, sizeof header, "{{ Topic number %d, %d, %d, %d}\r\n", i + 1, i / 10 + 1,
                    i % 10 + 1, (i + 1) % 25);
    }
    text += header;
    // Each topic gets an equal share of what remains, if anything does.
    const size_t left = text.size() < size ? size - text.size() : 0;
    // The last topic divides by 1 and so takes the whole remainder, rounding included.
    size_t share = left / static_cast<size_t>(topic_count - i);
    size_t goal = text.size() + share;
    while (text.size() + sizeof kLine - 1 <= goal) text += kLine;
    // A gap of one byte cannot hold CR LF; it passes to the next topic or the final resize.
    if (text.size() + 2 <= goal) {
      text.append(goal - text.size() - 2, '.');
      text += "\r\n";
    }
  }
  if (text.size() < size) text.resize(size, '.');
  return text;
}
