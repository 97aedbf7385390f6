#include "compiler/index_name.h"

#include <cstring>

#include "platform/folders.h"


namespace {

// Upper case for the letters "a" to "z" only; every other byte stays.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool is_reserved_name(const char* name) {
  const size_t reserved_length = sizeof kReservedName - 1;
  for (const char* start = name; *start != '\0'; ++start) {
    size_t i = 0;
    while (i < reserved_length && start[i] != '\0' && upper(start[i]) == kReservedName[i]) ++i;
    if (i == reserved_length) return true;
  }
  return false;
}

IndexNameResult prepare_index_name(char* name) {
  if (is_reserved_name(name)) return kIndexNameReserved;
  size_t end = std::strlen(name);
  const size_t stop = end > 4 ? end - 4 : 0;
  // Only a dot in the last part of a path can begin an extension: one in a
  // folder's name, or in "." and "..", must not lead the index out of the
  // help file's own name. The search ends at the first folder end it meets,
  // as the system reads names ("\" and "C:" too on Windows).
  for (size_t i = end; i > stop; --i) {
    const char c = name[i - 1];
    if (ends_folder(c)) break;
    if (c == '.') {
      end = i - 1;
      break;
    }
  }
  std::memcpy(name + end, kIndexExtension, sizeof kIndexExtension);
  return kIndexNameReady;
}
