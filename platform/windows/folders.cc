// Folders on Windows: "\" and "/" separate them alike, and a drive's ":"
// ends one ("C:x" is x in drive C's current folder).
#include "platform/folders.h"

bool ends_folder(char c) { return c == '/' || c == '\\' || c == ':'; }
