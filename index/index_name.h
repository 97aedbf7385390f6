// The names on the command line: the reserved-name check and the index
// file's name.
#ifndef RAVELO_INDEX_INDEX_NAME_H_
#define RAVELO_INDEX_INDEX_NAME_H_

#include <cstddef>
#include <cstdint>

// The help system's own help text file, which is never recompiled.
constexpr char kReservedName[] = "LUMORA.TXT";
constexpr char kIndexExtension[] = ".hnx";

// True when the reserved name occurs anywhere in name, letters compared
// without regard to case.
bool is_reserved_name(const char* name);

enum IndexNameResult : uint8_t {
  kIndexNameReady = 0,
  kIndexNameReserved = 1,  // the reserved name: the caller says so and ends
  kIndexNameNoMemory = 2,  // a name longer than the storage, and no block for it
};

// Refuses the reserved name (kIndexNameReserved, name left as it is), else
// rewrites name in place into the index file's name: a dot among the last
// four characters, and after the last folder end ("/"; on Windows "\\" and
// a drive's ":" too: ends_folder), cuts the name there, and ".hnx" is
// appended (kIndexNameReady). name must have room for strlen(name) +
// sizeof kIndexExtension bytes.
IndexNameResult prepare_index_name(char* name);

// A program's index file name, made by make_index_name: in storage, which
// holds any ordinary path, or in a block for a longer one.
struct IndexName {
  char* text;
  char storage[4096 + sizeof kIndexExtension];
};

// Makes the index file's name of help_name in *name, as prepare_index_name
// rewrites it. On kIndexNameReady name->text is the name until
// release_index_name; otherwise it is null and nothing is held.
IndexNameResult make_index_name(const char* help_name, IndexName* name);

// Gives back the block of a long name; the name is gone after it.
void release_index_name(IndexName* name);

#endif  // RAVELO_INDEX_INDEX_NAME_H_
