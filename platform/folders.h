// Where a folder's name ends in a file's name, as the system reads names:
// on POSIX at "/" alone; on Windows at "/" and "\", and at the ":" that
// ends a drive ("C:"). The rules on names that care (the index file's
// name) ask here, so every program reads a name as the system does.
#ifndef RAVELO_PLATFORM_FOLDERS_H_
#define RAVELO_PLATFORM_FOLDERS_H_

// True when the byte c, in a file's name, ends a folder (or a drive): what
// follows it is a name of its own.
bool ends_folder(char c);

#endif  // RAVELO_PLATFORM_FOLDERS_H_
