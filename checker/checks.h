// What the checks share: adding a finding, the headers and records the scan
// made, the pieces of their messages, and each check's two functions, group
// by group as their files hold them. The table (checker/check_table.cc)
// names these functions; nothing outside the checker's core includes this.
#ifndef RAVELO_CHECKER_CHECKS_H_
#define RAVELO_CHECKER_CHECKS_H_

#include <cstddef>
#include <cstdint>

#include "checker/check.h"

// The records of the checks in the order they run, i from 0 to
// kCheckCount - 1 (checker/check_table.cc).
const CheckInfo& check_in_run_order(int i);

// Adding findings (checker/check.cc).

// A finding of the check's own severity, or null when there is no room.
// Its place is told as a line and column: the first finding fills the
// table of line starts.
Finding* add(FileCheck* check, CheckId id, uint32_t at, uint16_t record = 0, uint16_t other = 0,
             int32_t value = 0);

// A warning with its note: the note stands right after the warning.
void add_pair(FileCheck* check, CheckId id, uint32_t at, uint32_t note_at, uint16_t record,
              uint16_t other);

// The headers and their records.

inline const uint8_t* record(const FileCheck& check, uint16_t index) {
  return record_at(check.table, index);
}

inline bool parsed(const FileCheck& check, uint16_t index) {
  return check.headers[index].error == HeaderParsed;
}

// Where a header's number field (0 to 2) and its name begin.
inline uint32_t number_position(const FileCheck& check, uint16_t index, int field) {
  const HeaderSeen& h = check.headers[index];
  return h.offset + 2u + h.detail.number_at[field];
}

inline uint32_t name_position(const FileCheck& check, uint16_t index) {
  const HeaderSeen& h = check.headers[index];
  return h.offset + 2u + h.detail.name_at;
}

// The record whose topic's text holds position at: the last header at or
// before it, or -1 before the first.
int topic_at(const FileCheck& check, uint32_t at);

// Whether at lies inside a header that parsed.
bool inside_parsed_header(const FileCheck& check, uint32_t at);

// The first Ctrl+Z at or after from that eof-marker counts (after the
// first header, outside the headers that parsed), or check.size when
// there is none: the check reports the first, --fix removes them all.
uint32_t next_eof_marker(const FileCheck& check, uint32_t from);

// A blank, as a header's lead character or an empty topic's text has them.
inline bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether a menu has a topic whose header parsed.
bool menu_has_topics(const FileCheck& check, int8_t menu);

// The pieces of the messages (checker/messages.cc).

// The names of a header's fields, by HeaderDetail::field.
extern const char* const kFieldNames[4];

// Text for a message, appended to out: printable ASCII as it is, bytes
// above 127 as the code page 437 characters the viewer shows, control
// characters as \xNN.
void append_shown(const uint8_t* bytes, size_t count, char* out, size_t out_size);

// The stored topic of record r, its padding left off, in quotes, appended.
void append_topic(const uint8_t* r, char* out, size_t out_size);

// A message with the finding's topic in it: before, the topic in quotes,
// after.
void message_with_topic(const FileCheck& check, const Finding& f, const char* before,
                        const char* after, char* out, size_t out_size);

// What stands at a position, for "a letter ("x")" and the like.
void describe_character(uint8_t c, char* out, size_t out_size);

// Each check's run and describe functions, with the arguments of
// CheckInfo::run and CheckInfo::describe.

// What ravelo refuses, and the file as a whole (checker/check_file.cc).
void run_file_too_large(FileCheck* check);
void describe_file_too_large(const FileCheck& check, const Finding& finding, const char* index_name,
                             char* out, size_t out_size);
void run_empty_file(FileCheck* check);
void describe_empty_file(const FileCheck& check, const Finding& finding, const char* index_name,
                         char* out, size_t out_size);
void describe_too_many_topics(const FileCheck& check, const Finding& finding, const char* index_name,
                              char* out, size_t out_size);
void describe_reserved_name(const FileCheck& check, const Finding& finding, const char* index_name,
                            char* out, size_t out_size);
void describe_own_index(const FileCheck& check, const Finding& finding, const char* index_name,
                        char* out, size_t out_size);
void describe_index_out_of_date(const FileCheck& check, const Finding& finding, const char* index_name,
                                char* out, size_t out_size);
void run_no_topics(FileCheck* check);
void describe_no_topics(const FileCheck& check, const Finding& finding, const char* index_name,
                        char* out, size_t out_size);

// The encoding and the bytes (checker/check_encodings.cc).

// The text's encoding, decided on the first call (guess_text_encoding).
const EncodingGuess& text_encoding(FileCheck* check);

void run_utf16(FileCheck* check);
void describe_utf16(const FileCheck& check, const Finding& finding, const char* index_name,
                    char* out, size_t out_size);
void run_utf8(FileCheck* check);
void describe_utf8(const FileCheck& check, const Finding& finding, const char* index_name,
                   char* out, size_t out_size);
void run_bom(FileCheck* check);
void describe_bom(const FileCheck& check, const Finding& finding, const char* index_name,
                  char* out, size_t out_size);
void run_latin1(FileCheck* check);
void describe_latin1(const FileCheck& check, const Finding& finding, const char* index_name,
                     char* out, size_t out_size);
void run_cp1252(FileCheck* check);
void describe_cp1252(const FileCheck& check, const Finding& finding, const char* index_name,
                     char* out, size_t out_size);
void run_cr_line_ends(FileCheck* check);
void describe_cr_line_ends(const FileCheck& check, const Finding& finding, const char* index_name,
                           char* out, size_t out_size);
void run_nul(FileCheck* check);
void describe_nul(const FileCheck& check, const Finding& finding, const char* index_name,
                  char* out, size_t out_size);
void run_eof_marker(FileCheck* check);
void describe_eof_marker(const FileCheck& check, const Finding& finding, const char* index_name,
                         char* out, size_t out_size);

// The headers one by one (checker/check_headers.cc).
void run_header_errors(FileCheck* check);
void describe_header_error(const FileCheck& check, const Finding& finding, const char* index_name,
                           char* out, size_t out_size);
void run_lead_character(FileCheck* check);
void describe_lead_character(const FileCheck& check, const Finding& finding, const char* index_name,
                             char* out, size_t out_size);
void run_number_too_large(FileCheck* check);
void describe_number_too_large(const FileCheck& check, const Finding& finding, const char* index_name,
                               char* out, size_t out_size);
void run_negative_number(FileCheck* check);
void describe_negative_number(const FileCheck& check, const Finding& finding, const char* index_name,
                              char* out, size_t out_size);
void run_control_character(FileCheck* check);
void describe_control_character(const FileCheck& check, const Finding& finding, const char* index_name,
                                char* out, size_t out_size);
void run_long_name(FileCheck* check);
void describe_long_name(const FileCheck& check, const Finding& finding, const char* index_name,
                        char* out, size_t out_size);

// The menus the headers make (checker/check_menus.cc).
void run_empty_menu(FileCheck* check);
void describe_empty_menu(const FileCheck& check, const Finding& finding, const char* index_name,
                         char* out, size_t out_size);
void run_unreachable_menu(FileCheck* check);
void describe_unreachable_menu(const FileCheck& check, const Finding& finding, const char* index_name,
                               char* out, size_t out_size);
void run_duplicate_order(FileCheck* check);
void describe_duplicate_order(const FileCheck& check, const Finding& finding, const char* index_name,
                              char* out, size_t out_size);
void run_duplicate_name(FileCheck* check);
void describe_duplicate_name(const FileCheck& check, const Finding& finding, const char* index_name,
                             char* out, size_t out_size);

// The layout of the lines and topics (checker/check_layout.cc).
void run_uncounted_line(FileCheck* check);
void describe_uncounted_line(const FileCheck& check, const Finding& finding, const char* index_name,
                             char* out, size_t out_size);
void run_conflict_marker(FileCheck* check);
void describe_conflict_marker(const FileCheck& check, const Finding& finding, const char* index_name,
                              char* out, size_t out_size);
void run_one_brace_header(FileCheck* check);
void describe_one_brace_header(const FileCheck& check, const Finding& finding, const char* index_name,
                               char* out, size_t out_size);
void run_adjacent_headers(FileCheck* check);
void describe_adjacent_headers(const FileCheck& check, const Finding& finding, const char* index_name,
                               char* out, size_t out_size);
void run_empty_topic(FileCheck* check);
void describe_empty_topic(const FileCheck& check, const Finding& finding, const char* index_name,
                          char* out, size_t out_size);
void run_line_too_wide(FileCheck* check);
void describe_line_too_wide(const FileCheck& check, const Finding& finding, const char* index_name,
                            char* out, size_t out_size);

#endif  // RAVELO_CHECKER_CHECKS_H_
