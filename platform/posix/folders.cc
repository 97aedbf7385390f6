// Folders on POSIX: "/" separates them, and every other byte is part of a name.
#include "platform/folders.h"

bool ends_folder(char c) { return c == '/'; }
