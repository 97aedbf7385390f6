// The table of checks: one record per check, in the order check_help_text
// runs them, stage by stage; the lists and names go by CheckId.
#include <cstring>

#include "checker/check.h"
#include "checker/checks.h"

namespace {

using std::string_view_literals::operator""sv;

// A clean topic, to build the examples from.
#define RAVELO_TOPIC "{{ Main, 1, 1, 0}\ntext\n"

// Every check. The examples are short help texts (or names) that give the
// check and a near miss that must not; the tests run each of them through
// ravelo-check. Within a stage the order is the order of the findings at
// one position: a check that runs first is told first.
constexpr CheckInfo kChecks[] = {
    // The help file's name and its index: ravelo-check's caller adds them.
    {kCheckReservedName, "reserved-name", kSeverityError,
     "the help system's own help file (LUMORA.TXT)",
     kExampleName, {"oldLumora.Txt", 1}, {"Lumora.Text", 1},
     kStageCaller, nullptr, describe_reserved_name},
    {kCheckOwnIndex, "own-index", kSeverityError,
     "a help file that is its own index file", kExampleName,
     {"Main.hnx", 1}, {"Main.hnt", 1},
     kStageCaller, nullptr, describe_own_index},
    {kCheckIndexOutOfDate, "index-out-of-date", kSeverityError,
     "an index that differs from what ravelo writes now",
     kExampleIndex, {RAVELO_TOPIC "more\n", 1}, {RAVELO_TOPIC, 1},
     kStageCaller, nullptr, describe_index_out_of_date},
    // What ravelo refuses in the text itself: nothing else is checked.
    {kCheckFileTooLarge, "file-too-large", kSeverityError,
     "a file of 65,536 bytes or more, which ravelo refuses", kExampleText,
     {"xxxxxxxxxxxxxxx\n", 4096}, {"xxxxxxxxxxxxxxx\n", 4095},
     kStageSize, run_file_too_large, describe_file_too_large},
    {kCheckEmptyFile, "empty-file", kSeverityError, "an empty file, which ravelo refuses",
     kExampleText, {"", 1}, {"\n", 1},
     kStageSize, run_empty_file, describe_empty_file},
    // Before the scan: a wide encoding leaves the text's own checks out.
    {kCheckUtf16, "utf16", kSeverityError,
     "a file saved as UTF-16 or UTF-32", kExampleText,
     {"\xFF\xFE{\0{\0 \0M\0,\0 \0""1\0,\0 \0""1\0,\0 \0""0\0}\0\n\0"sv, 1},
     {"{{ Main, 1, 1, 0}\n\xFF\xFE", 1},
     kStageBytes, run_utf16, describe_utf16},
    // Found by the scan.
    {kCheckTooManyTopics, "too-many-topics", kSeverityError,
     "a 251st header; ravelo writes no index", kExampleText,
     {"{{ Main, 1, 1, 0}\n", 251}, {"{{ Main, 1, 1, 0}\n", 250},
     kStageScan, nullptr, describe_too_many_topics},
    // The headers the scan met. One run gives each broken header its error,
    // of the three kinds ravelo reports, in the order of the headers.
    {kCheckIncompleteDescription, "incomplete-description", kSeverityError,
     "fewer than three numbers, or a \"}\" in the name", kExampleText,
     {"{{ Main, 1, 1}\n", 1}, {"{{ Main, 1, 1, 0}\n", 1},
     kStageHeaders, run_header_errors, describe_header_error},
    {kCheckNewLineEncountered, "new-line-encountered", kSeverityError,
     "a line end inside a header", kExampleText, {"{{ Main, 1,\n1, 0}\n", 1},
     {"{{ Main, 1, 1, 0}\n", 1},
     kStageHeaders, nullptr, describe_header_error},
    {kCheckNumberExpected, "number-expected", kSeverityError,
     "not a digit in a number, or a name over 49 characters",
     kExampleText, {"{{ Main, 1, x, 0}\n", 1}, {"{{ Main, 1, 1 0, 0}\n", 1},
     kStageHeaders, nullptr, describe_header_error},
    {kCheckLeadCharacter, "lead-character", kSeverityWarning,
     "the character after \"{{\" is not a blank and is dropped", kExampleText,
     {"{{Main, 1, 1, 0}\ntext\n", 1}, {"{{\tMain, 1, 1, 0}\ntext\n", 1},
     kStageHeaders, run_lead_character, describe_lead_character},
    {kCheckNumberTooLarge, "number-too-large", kSeverityWarning,
     "a number above 255, stored modulo 256", kExampleText, {"{{ Main, 1, 256, 0}\ntext\n", 1},
     {"{{ Main, 1, 255, 0}\ntext\n", 1},
     kStageHeaders, run_number_too_large, describe_number_too_large},
    {kCheckNegativeNumber, "negative-number", kSeverityWarning,
     "a number from 128 to 255, which reads as negative", kExampleText,
     {"{{ Main, 1, 128, 0}\ntext\n", 1}, {"{{ Main, 1, 127, 0}\ntext\n", 1},
     kStageHeaders, run_negative_number, describe_negative_number},
    {kCheckControlCharacter, "control-character", kSeverityWarning,
     "a control character in a topic name", kExampleText, {"{{ Ma\tin, 1, 1, 0}\ntext\n", 1},
     {"{{ Main, 1, 1, 0}\nte\txt\n", 1},
     kStageHeaders, run_control_character, describe_control_character},
    {kCheckLongName, "long-name", kSeverityWarning,
     "a topic name over 15 characters, cut in every menu", kExampleText,
     {"{{ Inserting a file, 1, 1, 0}\ntext\n", 1}, {"{{ Inserting texts , 1, 1, 0}\ntext\n", 1},
     kStageHeaders, run_long_name, describe_long_name},
    {kCheckUncountedLine, "uncounted-line", kSeverityWarning,
     "a line ending in \"{\", whose line end ravelo skips", kExampleText,
     {RAVELO_TOPIC "open {\n" RAVELO_TOPIC, 1}, {RAVELO_TOPIC "open { \n" RAVELO_TOPIC, 1},
     kStageHeaders, run_uncounted_line, describe_uncounted_line},
    // The menus the headers that parsed make.
    {kCheckEmptyMenu, "empty-menu", kSeverityWarning, "a next menu that no topic belongs to",
     kExampleText, {"{{ Main, 1, 1, 2}\ntext\n", 1},
     {"{{ Main, 1, 1, 2}\ntext\n{{ Keys, 2, 1, 0}\ntext\n", 1},
     kStageHeaders, run_empty_menu, describe_empty_menu},
    {kCheckUnreachableMenu, "unreachable-menu", kSeverityWarning,
     "a menu that the entry menu does not lead to",
     kExampleText, {RAVELO_TOPIC "{{ Keys, 2, 1, 0}\ntext\n", 1},
     {"{{ Main, 1, 1, 2}\ntext\n{{ Keys, 2, 1, 0}\ntext\n", 1},
     kStageHeaders, run_unreachable_menu, describe_unreachable_menu},
    {kCheckDuplicateOrder, "duplicate-order", kSeverityWarning,
     "two topics with the same menu number and menu order", kExampleText,
     {RAVELO_TOPIC "{{ Keys, 1, 1, 0}\ntext\n", 1}, {RAVELO_TOPIC "{{ Keys, 1, 2, 0}\ntext\n", 1},
     kStageHeaders, run_duplicate_order, describe_duplicate_order},
    {kCheckDuplicateName, "duplicate-name", kSeverityWarning,
     "one menu's topics stored under the same 15 characters", kExampleText,
     {"{{ Printing letters, 1, 1, 0}\ntext\n{{ Printing letterheads, 1, 2, 0}\ntext\n", 1},
     {"{{ Printing letters, 1, 1, 0}\ntext\n{{ Printing labels, 1, 2, 0}\ntext\n", 1},
     kStageHeaders, run_duplicate_name, describe_duplicate_name},
    // The text of a complete scan: its encoding and bytes, then its lines and
    // topics.
    {kCheckNoTopics, "no-topics", kSeverityError,
     "no topic header: the index is empty", kExampleText,
     {"Main, 1, 1, 0\ntext\n", 1}, {RAVELO_TOPIC, 1},
     kStageText, run_no_topics, describe_no_topics},
    {kCheckUtf8, "utf8", kSeverityWarning, "UTF-8 text, which the viewer shows as code page 437",
     kExampleText, {RAVELO_TOPIC "Caf\xC3\xA9\n", 1}, {RAVELO_TOPIC "Caf\x82\n", 1},
     kStageText, run_utf8, describe_utf8},
    {kCheckBom, "bom", kSeverityWarning, "a UTF-8 byte-order mark at the start of the file",
     kExampleText, {"\xEF\xBB\xBF" RAVELO_TOPIC, 1}, {RAVELO_TOPIC "\xEF\xBB\xBF\n", 1},
     kStageText, run_bom, describe_bom},
    {kCheckLatin1, "latin1", kSeverityWarning,
     "Latin-1 letters (0xC0 to 0xFF) that make words", kExampleText,
     {RAVELO_TOPIC "R\xE9sum\xE9\n", 1}, {RAVELO_TOPIC "Stra\xE1" "e \xC9\xCD\xBB\n", 1},
     kStageText, run_latin1, describe_latin1},
    {kCheckCp1252, "cp1252", kSeverityWarning,
     "Windows-1252 quotes and dashes (0x80 to 0x9F)", kExampleText,
     {RAVELO_TOPIC "\x93Moving\x94, cutting \x96 and pasting\n", 1},
     {RAVELO_TOPIC "K\x94ttbullar och sm\x94rg\x86sbord\n", 1},
     kStageText, run_cp1252, describe_cp1252},
    {kCheckCrLineEnds, "cr-line-ends", kSeverityWarning,
     "old Mac line ends, a CR without a LF", kExampleText,
     {"{{ Main, 1, 1, 0}\rGreg\xD5s text\rmore\r", 1},
     {"{{ Main, 1, 1, 0}\r\nGreg's text\r\nmore\r\n", 1},
     kStageText, run_cr_line_ends, describe_cr_line_ends},
    {kCheckNul, "nul", kSeverityWarning, "a zero byte in the text", kExampleText,
     {RAVELO_TOPIC "a\0b\n"sv, 1}, {RAVELO_TOPIC "a0b\n", 1},
     kStageText, run_nul, describe_nul},
    {kCheckEofMarker, "eof-marker", kSeverityWarning,
     "a Ctrl+Z, which DOS editors add, in a topic's text", kExampleText,
     {RAVELO_TOPIC "\x1A", 1}, {"\x1A" RAVELO_TOPIC, 1},
     kStageText, run_eof_marker, describe_eof_marker},
    {kCheckConflictMarker, "conflict-marker", kSeverityWarning,
     "lines of <<<<<<<, ======= and >>>>>>> from a merge",
     kExampleText, {RAVELO_TOPIC "<<<<<<< HEAD\ntext\n=======\nmore\n>>>>>>> b\n", 1},
     {RAVELO_TOPIC "<<<<<<< left\ntext\n>>>>>>> quoted\n", 1},
     kStageText, run_conflict_marker, describe_conflict_marker},
    {kCheckOneBraceHeader, "one-brace-header", kSeverityWarning,
     "a header opened with one \"{\", taken as text",
     kExampleText, {RAVELO_TOPIC "{ Keys, 1, 2, 0}\ntext\n", 1},
     {RAVELO_TOPIC "{ Keys, 1, 2}\ntext\n", 1},
     kStageText, run_one_brace_header, describe_one_brace_header},
    {kCheckAdjacentHeaders, "adjacent-headers", kSeverityError,
     "two headers with nothing between: Size 65,535", kExampleText,
     {"{{ Main, 1, 1, 0}{{ Keys, 1, 2, 0}\ntext\n", 1},
     {"{{ Main, 1, 1, 0}\ntext\n{{ Keys, 1, 2, 0}\ntext\n", 1},
     kStageText, run_adjacent_headers, describe_adjacent_headers},
    {kCheckEmptyTopic, "empty-topic", kSeverityWarning,
     "a topic that shows nothing: no text, no entries", kExampleText,
     {"{{ Main, 1, 1, 0}\n\n{{ Keys, 1, 2, 0}\ntext\n", 1},
     {"{{ Main, 1, 1, 0}\n.\n{{ Keys, 1, 2, 0}\ntext\n", 1},
     kStageText, run_empty_topic, describe_empty_topic},
    {kCheckLineTooWide, "line-too-wide", kSeverityWarning,
     "a text line wider than 78 columns (-Wline-too-wide=N)",
     kExampleText,
     {RAVELO_TOPIC "\t\t\t\t\t\t\t\t\t\t\n", 1},
     {RAVELO_TOPIC "\t\t\t\t\t\t\t\t\t123456\r\n", 1},
     kStageText, run_line_too_wide, describe_line_too_wide},
};
#undef RAVELO_TOPIC

// kChecks takes its size from the records written in it, so a forgotten or an extra one would
// compile unnoticed. The loops below and check_in_run_order go by kCheckCount: with a record too
// few they would read past the table's end, with one too many they would leave the last out.
static_assert(sizeof kChecks / sizeof kChecks[0] == kCheckCount, "one record per check");

// Where each check's record stands, by CheckId.
struct RecordIndex {
  // Indexed by CheckId, each entry holds a position in kChecks, not another id. A position has to
  // fit in a byte, so this type holds as long as the table has at most 256 records.
  uint8_t of[kCheckCount];
};

// Turns the table round, from position to id into id to position, so that check_info needs no
// search. The array is wrapped in a struct because a function cannot return a plain array.
constexpr RecordIndex make_record_index() {
  // The braces set every entry to 0. An id that no record carries therefore points at the first
  // record, and each_check_once relies on this to notice it.
  RecordIndex index{};
  // When two records carry the same id the later one overwrites the earlier, with no error here.
  // An id outside the array would be a write out of bounds, which the compiler rejects because
  // this runs in a constant expression.
  for (int i = 0; i < kCheckCount; ++i) index.of[kChecks[i].id] = static_cast<uint8_t>(i);
  return index;
}

// Worked out at compile time, like kChecks itself, so check_info can be called even while other
// static objects are being initialized.
constexpr RecordIndex kRecordIndex = make_record_index();

// Looks each id up through the index and compares it with the id of the record found. With as many
// records as ids, an id given twice leaves another with none: were the bom record to carry
// kCheckUtf8, the entry of kCheckBom would stay 0, the first record's id is kCheckReservedName,
// and the result is false.
constexpr bool each_check_once() {
  for (int id = 0; id < kCheckCount; ++id) {
    if (kChecks[kRecordIndex.of[id]].id != id) return false;
  }
  return true;
}
// The count alone does not prove this, since a record copied without changing its id keeps the
// count right. It is what lets check_info trust the index, and find_warning return info.id as the
// id it asked for.
static_assert(each_check_once(), "each check has one record");

// The stages stand in their order, so that the table reads as the run.
constexpr bool stages_in_order() {
  // Starts at 1 because each record is compared with the one before it.
  for (int i = 1; i < kCheckCount; ++i) {
    // Equal stages pass, so the order within a stage is not checked. The comparison is by the
    // values of the stage constants, which must rise in the order of the run.
    if (kChecks[i].stage < kChecks[i - 1].stage) return false;
  }
  return true;
}
// A new record has to go among those of its own stage: a kStageText check put between two
// kStageHeaders ones stops the build. Its place within the stage is left to whoever adds it, and
// decides which finding is told first.
static_assert(stages_in_order(), "the records stand in the order of their stages");

}  // namespace

// The reference is to a record of the constant table, so it stays valid for the whole run and
// nobody has to release it.
const CheckInfo& check_info(CheckId check) {
  // An id of kCheckCount or more is replaced by 0 before the lookup, so the index is not read past
  // its end. The caller then gets the record of the check whose id is 0 and is not told of the
  // exchange; one that must know the difference has to test the id itself, as check_name does.
  return kChecks[kRecordIndex.of[check < kCheckCount ? check : 0]];
}

// Here i is a position in the table, not a CheckId: 0 is reserved-name whatever number its id has.
// There is no range test, so i must be from 0 to kCheckCount - 1. Whoever walks the table to run
// the checks must expect records with a null run function: those of kStageCaller, too-many-topics,
// and the two header errors that run_header_errors reports along with its own.
const CheckInfo& check_in_run_order(int i) { return kChecks[i]; }

// The id is tested before check_info is asked, because that would answer an id out of range with
// the name of check 0, a check that has nothing to do with it.
const char* check_name(CheckId check) { return check < kCheckCount ? check_info(check).name : ""; }

// Finds a warning's id by its name. The match is exact, case included: "line-too-wide" is found
// but "line-too-wide=70" is not, so a value after the name must be cut off beforehand. The name
// must be a string ended by a zero byte, and not null, since strcmp reads it.
int find_warning(const char* name) {
  for (int id = 0; id < kCheckCount; ++id) {
    // The search goes by id, not by the order of the table. Nothing at compile time checks that
    // names differ: if two warnings shared one, that with the lower id would be found.
    const CheckInfo& info = check_info(static_cast<CheckId>(id));
    // Errors are passed over even when the name fits, so "utf8" gives its id while "utf16", an
    // error, does not.
    if (info.severity == kSeverityWarning && std::strcmp(name, info.name) == 0) return info.id;
  }
  // No id is negative here, as they run from 0 to kCheckCount - 1, so -1 cannot be mistaken for
  // one. An unknown name and the name of an error get this same answer. A caller must test for it
  // before casting the result to CheckId.
  return -1;
}
