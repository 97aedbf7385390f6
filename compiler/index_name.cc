#include "compiler/index_name.h"

#include <cstring>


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
  size_t stop = end > 4 ? end - 4 : 0;
  // Only a dot in the last part of a path can begin an extension: one in a
  // directory's name, or in "." and "..", must not lead the index out of
  // the help file's own name.
  const char* slash = std::strrchr(name, '/');
  if (slash != nullptr) {
    size_t file_start = static_cast<size_t>(slash - name) + 1;
    if (stop < file_start) stop = file_start;
  }
  for (size_t i = end; i > stop; --i) {
    if (name[i - 1] == '.') {
      end = i - 1;
      break;
    }
  }
  std::memcpy(name + end, kIndexExtension, sizeof kIndexExtension);
  return kIndexNameReady;
}
