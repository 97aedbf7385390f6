// The names on the command line: the reserved-name check and the index
// file's name.
#ifndef RAVELO_COMPILER_INDEX_NAME_H_
#define RAVELO_COMPILER_INDEX_NAME_H_

#include <cstddef>
#include <cstdint>

// The help system's own help text file, which is never recompiled.
constexpr char kReservedName[] = "LUMORA.TXT";
constexpr char kIndexExtension[] = ".hnx";

// True when the reserved name occurs anywhere in name, letters compared
// without regard to case.
bool is_reserved_name(const char* name);

enum IndexNameResult : uint8_t { kIndexNameReady = 0, kIndexNameReserved = 1 };

// Refuses the reserved name (kIndexNameReserved, name left as it is; the
// caller says so and ends), else rewrites name in place into the index
// file's name: a dot among the last four characters, and after the last
// folder end ("/"; on Windows "\\" and a drive's ":" too: ends_folder),
// cuts the name there, and ".hnx" is appended (kIndexNameReady). name must
// have room for strlen(name) + sizeof kIndexExtension bytes.
IndexNameResult prepare_index_name(char* name);

#endif  // RAVELO_COMPILER_INDEX_NAME_H_
