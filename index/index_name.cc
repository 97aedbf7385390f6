#include "index/index_name.h"

#include <cstring>

#include "platform/files.h"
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

IndexNameResult make_index_name(const char* help_name, IndexName* name) {
  name->text = nullptr;
  if (is_reserved_name(help_name)) return kIndexNameReserved;
  const size_t length = std::strlen(help_name);
  char* text = name->storage;
  if (length >= sizeof name->storage - sizeof kIndexExtension) {
    text = static_cast<char*>(allocate_block(static_cast<uint32_t>(length + sizeof kIndexExtension)));
    if (text == nullptr) return kIndexNameNoMemory;
  }
  std::memcpy(text, help_name, length + 1);
  prepare_index_name(text);
  name->text = text;
  return kIndexNameReady;
}

void release_index_name(IndexName* name) {
  if (name->text != nullptr && name->text != name->storage) release_block(name->text);
  name->text = nullptr;
}
