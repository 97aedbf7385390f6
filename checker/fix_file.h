// ravelo-check --fix: one help file repaired on disk, or the repairs shown
// as a unified diff (--diff), with a line on standard error that says what
// was changed or why the file was left as it is.
#ifndef RAVELO_CHECKER_FIX_FILE_H_
#define RAVELO_CHECKER_FIX_FILE_H_

#include <cstdint>
#include <cstdio>

#include "checker/check.h"
#include "checker/fixes.h"

struct FixOptions {
  bool diff;                        // print the diff to standard output, change nothing
  uint16_t line_width;              // -Wline-too-wide=N, for the check of the text
  const bool* enabled;              // by CheckId: a repair whose warning is off is left out
};

enum FixFileResult : int8_t {
  kFixFileUnchanged = 0,  // nothing to repair
  kFixFileChanged = 1,    // repaired (with --diff: its diff printed)
  kFixFileRefused = 2,    // left as it is: an error that no repair removes, or too large
  kFixFileTrouble = -1,   // the file could not be read or written (said on standard error)
};

// Repairs the help file name as the options say.
FixFileResult fix_file(const char* name, const FixOptions& options);

// Writes the difference between text and the text with plan's edits made
// as a unified diff ("--- a/NAME", "+++ b/NAME", hunks with three lines of
// context), bytes as they are. check holds text, checked.
void write_unified_diff(const char* name, FileCheck* check, const FixPlan& plan, FILE* out);

#endif  // RAVELO_CHECKER_FIX_FILE_H_
