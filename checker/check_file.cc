// What ravelo refuses outright, and the file as a whole: its size, its
// name, its index, whether it has topics at all.
#include <cstdio>

#include "checker/checks.h"
#include "index/index_name.h"

// Each run function here tests one total of the whole file, its bytes or its headers, and adds at
// most one finding. The describe functions put a finding into words, which snprintf cuts to
// out_size. Those for too many topics, the reserved name and the index have no run beside them.
void run_file_too_large(FileCheck* check) {
  // Pointed at the first byte past the limit.
  if (check->size > kMaxHelpFileSize) add(check, kCheckFileTooLarge, kMaxHelpFileSize);
}

void describe_file_too_large(const FileCheck&, const Finding&, const char*, char* out,
                             size_t out_size) {
  // The limit is spelled out in the words, not taken from kMaxHelpFileSize, so a change of the
  // constant needs one here too.
  std::snprintf(out, out_size,
                "the help file is larger than 65,535 bytes, the most ravelo handles; this is "
                "the first byte past the limit");
}

void run_empty_file(FileCheck* check) {
  // Position 0 is also the end of an empty text, so no byte stands at this finding.
  if (check->size == 0) add(check, kCheckEmptyFile, 0);
}

void describe_empty_file(const FileCheck&, const Finding&, const char*, char* out,
                         size_t out_size) {
  std::snprintf(out, out_size, "the help file is empty, and ravelo refuses it");
}

void describe_too_many_topics(const FileCheck&, const Finding&, const char*, char* out,
                              size_t out_size) {
  std::snprintf(out, out_size,
                "too many topics: this is the 251st header, and an index holds at most 250; "
                "ravelo stops here and writes no index");
}

void describe_reserved_name(const FileCheck&, const Finding&, const char*, char* out,
                            size_t out_size) {
  std::snprintf(out, out_size,
                "ravelo refuses to compile the help system's own help file (a name holding "
                "\"%s\")",
                kReservedName);
}

void describe_own_index(const FileCheck&, const Finding&, const char* index_name, char* out,
                        size_t out_size) {
  std::snprintf(out, out_size,
                "the help file is its own index file \"%s\"; ravelo refuses to compile it",
                index_name);
}

void describe_index_out_of_date(const FileCheck& check, const Finding& f, const char* index_name,
                                char* out, size_t out_size) {
  // A record number at or past record_count is one the text has no topic for. Below it, f.value is
  // a length in bytes: record 2 ends at 3 * kRecordSize, so a smaller value means the index stops
  // before that record is complete.
  const char* why =
      f.record < check.record_count
          ? (f.record * uint32_t{kRecordSize} + kRecordSize <= static_cast<uint32_t>(f.value)
                 ? "its record for this topic differs"
                 : "it has no record for this topic")
          : "it holds records for topics that are gone";
  std::snprintf(out, out_size, "%s is out of date: run ravelo (%s)", index_name, why);
}

void run_no_topics(FileCheck* check) {
  // Broken headers count too, so a file with nothing but broken ones gets no finding here.
  if (check->header_count == 0) add(check, kCheckNoTopics, 0);
}

void describe_no_topics(const FileCheck&, const Finding&, const char*, char* out,
                        size_t out_size) {
  std::snprintf(out, out_size,
                "the file holds no topic header, so its index is empty: begin each topic with a "
                "header such as \"{{ Contents, 1, 1, 2}\"");
}
