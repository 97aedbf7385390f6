// Parses one topic header from arbitrary bytes, given the end of the text.
// The bytes are copied into a block of exactly their size, so a read past
// the end is caught by AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compiler/header_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t* text = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(text, data, size);

  uint8_t topic[15];
  uint8_t numbers[3] = {0xA5, 0x5A, 0xC3};  // values an error must leave alone
  uint16_t consumed = 0xFFFF;
  HeaderError result =
      parse_topic_header(topic, &numbers[0], &numbers[1], &numbers[2], text, text + size, &consumed);

  if (result == HeaderParsed) {
    // A parsed header ends at its "}", which lies inside the text.
    if (consumed < 2 || consumed > size || text[consumed - 1] != '}') std::abort();
  } else {
    if (result < IncompleteDescription || result > NumberExpected) std::abort();
    if (consumed != 0) std::abort();
    if (numbers[0] != 0xA5 || numbers[1] != 0x5A || numbers[2] != 0xC3) std::abort();
  }
  std::free(text);
  return 0;
}
