// The checks on small texts, in memory: the causes and positions the
// fixture file does not show, and the rules that keep a check quiet.
#include "checker/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checker/encoding_guess.h"

namespace {

FileCheck g_check;

// Each finding as "line:column severity check: message", in order. Most
// texts here are headers alone, so empty-topic is left out unless asked for.
std::vector<std::string> findings(const std::string& text, bool empty_topics = false) {
  begin_check(&g_check, reinterpret_cast<const uint8_t*>(text.data()),
              static_cast<uint32_t>(text.size()));
  check_help_text(&g_check);
  sort_findings(&g_check);
  std::vector<std::string> out;
  static const char* kSeverity[] = {"error", "warning", "note"};
  for (uint32_t i = 0; i < g_check.finding_count; ++i) {
    const Finding& f = g_check.findings[i];
    if (f.check == kCheckEmptyTopic && !empty_topics) continue;
    uint32_t line, column;
    locate(g_check, f.at, &line, &column);
    char message[640];
    describe_finding(g_check, f, "X.hnx", message, sizeof message);
    out.push_back(std::to_string(line) + ":" + std::to_string(column) + " " +
                  kSeverity[f.severity] + " " + check_name(f.check) + ": " + message);
  }
  return out;
}

TEST(Check, CausesAndPositions) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"{{\r\nName, 1, 1, 0}",
       {"1:4 error new-line-encountered: new line encountered: the line ends right after \"{{\""}},
      {"{{ A, 1, 2,}", {"1:12 error incomplete-description: incomplete description: the next menu "
                        "is empty"}},
      {"{{ A, 1}", {"1:8 error incomplete-description: incomplete description: \"}\" after one "
                    "number; a \",\" and the menu order are missing (ravelo read the name \"A\" "
                    "and menu number 1)"}},
      // A "," left out: what ravelo read shows where.
      {"{{ A 1, 1, 0}\n", {"1:13 error incomplete-description: incomplete description: \"}\" "
                          "after two numbers; a \",\" and the next menu are missing (ravelo read "
                          "the name \"A 1\", menu number 1 and menu order 0)"}},
      {"{{ A, 2 8, 0}\n", {"1:13 error incomplete-description: incomplete description: \"}\" "
                          "after two numbers; a \",\" and the next menu are missing (ravelo read "
                          "the name \"A\", menu number 28 and menu order 0)"}},
      {"{{ A, 1, #, 0}", {"1:10 error number-expected: number expected: the character \"#\" in "
                          "the menu order; only digits and spaces may stand there"}},
      {"{{ A, 1, 2, 3 more}\n", {"1:15 error number-expected: number expected: a letter (\"m\") "
                                 "in the next menu; only digits and spaces may stand there"}},
      // A long name goes on where the number should be; one that reaches
      // the end of the text leaves the header open.
      {"{{ " + std::string(60, 'n'), {"1:54 error number-expected: number expected: the topic "
                                      "name is longer than 49 characters; ravelo ends it after its "
                                      "50th character and reads the menu number from here"}},
      {"{{ " + std::string(50, 'n'), {"1:1 error incomplete-description: incomplete description: "
                                      "the header is still open at the end of the file"}},
      {"{{ " + std::string(50, 'n') + "}", {"1:54 error incomplete-description: incomplete "
                                            "description: the topic name is longer than 49 "
                                            "characters; ravelo ends it after its 50th character "
                                            "and reads the menu number from here"}},
      {"{{", {"1:1 error incomplete-description: incomplete description: the header is still "
              "open at the end of the file"}},
      // A number above 255 whose stored byte reads as negative; a next
      // menu that reads as negative points at the menu it names.
      {"{{ A, 400, 1, 0}", {"1:7 warning number-too-large: menu number 400 is above 255 and is "
                            "stored modulo 256, as 144, which reads as -112"}},
      {"{{ A, 1, 1, 200}\n{{ B, 200, 1, 0}",
       {"1:13 warning negative-number: next menu 200 reads as -56: the index and the report hold "
        "numbers as signed bytes, -128 to 127",
        "2:7 warning negative-number: menu number 200 reads as -56: the index and the report hold "
        "numbers as signed bytes, -128 to 127"}},
      {std::string("{{ Zero\0byte, 1, 1, 0}", 22),
       {"1:8 warning control-character: a zero byte in the topic name: the printed report's "
        "topic column ends there"}},
      {"{{ Tab\tname, 1, 1, 0}", {"1:7 warning control-character: a tab in the topic name: the "
                                  "report's columns no longer line up"}},
      // A control character past the 15 stored ones reaches no index.
      {"{{ Fifteen chars!!\x1b, 1, 1, 0}", {"1:19 warning long-name: the topic name \"Fifteen "
                                            "chars!!\\x1B\" is longer than the 15 characters "
                                            "the index holds: the menus show \"Fifteen chars!!\""}},
      // "{{" ending a line: its LF is the lead character, not counted.
      {"{{\nName, 1, 1, 0}\n{{ B, 1, 2, 0}", {"1:2 warning uncounted-line: the line ends in \"{\", "
                                            "and ravelo does not count its line end: every later "
                                            "topic's line number is one lower; put a blank after "
                                            "the \"{\", or end the lines with CR LF"}},
      // CR LF line ends: the CR follows the "{", so no line is lost.
      {"{{ A, 1, 1, 0}\r\nopen {\r\nmore\r\n", {}},
      // After the last topic only its line count is lost; without topics nothing.
      {"{{ A, 1, 1, 0}\ntext {\n", {"2:6 warning uncounted-line: the line ends in \"{\", and "
                                   "ravelo does not count its line end: the last topic's line "
                                   "count is one lower; put a blank after the \"{\", or end "
                                   "the lines with CR LF"}},
      {"Only text {\nmore {\n", {"1:1 error no-topics: the file holds no topic header, so its "
                                  "index is empty: begin each topic with a header such as "
                                  "\"{{ Contents, 1, 1, 2}\""}},
      // UTF-8 in a UTF-8 file, even with a stray byte; a code page 437 file
      // whose shades happen to form a sequence is left alone.
      {"{{ A, 1, 1, 0}\nCaf\xC3\xA9 na\xC3\xAFve \xE9\n",
       {"2:4 warning utf8: UTF-8 text on 1 line: the help viewer shows it as code page 437 "
        "characters; convert the file with iconv -f UTF-8 -t CP437"}},
      {"{{ A, 1, 1, 0}\n\xDB\xDB\xDB\xB2\xB2\xB1\xB1\xB0 \xC9\xCD\xCD\xBB\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(findings(c.text), c.want);
  }
}

TEST(Check, MenuChecksTakeOnlyHeadersThatParsed) {
  // The broken header holds the numbers of the one before it (2, 1, 0);
  // that is no duplicate, and it leads nowhere.
  EXPECT_EQ(findings("{{ Main, 1, 1, 2}\n{{ Sub, 2, 1, 0}\n{{ Broken, 2, x, 0}\n"),
            (std::vector<std::string>{"3:15 error number-expected: number expected: a letter "
                                      "(\"x\") in the menu order; only digits and spaces may "
                                      "stand there"}));
  // The entry menu is that of the first topic that parsed; a menu that only
  // its own topics lead to is reached.
  EXPECT_EQ(findings("{{ Broken,\n{{ Main, 5, 1, 6}\n{{ Loop, 6, 1, 6}\n"),
            (std::vector<std::string>{"1:11 error new-line-encountered: new line encountered: the "
                                      "line ends inside the menu number"}));
  // Menu 0 is the entry menu, or else unreachable: a next menu of 0 leads nowhere.
  EXPECT_EQ(findings("{{ Main, 0, 1, 1}\n{{ Sub, 1, 1, 0}\n"), std::vector<std::string>{});
  EXPECT_EQ(findings("{{ Main, 1, 1, 2}\n{{ Sub, 2, 1, 0}\n{{ Zero, 0, 1, 0}\n"),
            (std::vector<std::string>{"3:10 warning unreachable-menu: menu 0 is not reached: a "
                                      "next menu of 0 leads nowhere, and menu 1 is the entry "
                                      "menu: the menu of the first topic, line 1"}));
  // The same name twice in a menu (a blank before the "," makes no
  // difference) is no matter of the 15 characters.
  EXPECT_EQ(findings("{{ Print, 1, 1, 0}\n{{ Print , 1, 2, 0}\n"),
            (std::vector<std::string>{"2:4 warning duplicate-name: two topics of menu 1 are named "
                                      "\"Print\": this one and the one on line 1",
                                      "1:4 note duplicate-name: the first topic named \"Print\""}));
  // Names equal in their first 15 characters, but in different menus.
  EXPECT_EQ(findings("{{ Colours and screen, 1, 1, 2}\n{{ Colours and scroll, 2, 1, 0}\n"),
            (std::vector<std::string>{"1:19 warning long-name: the topic name \"Colours and "
                                      "screen\" is longer than the 15 characters the index "
                                      "holds: the menus show \"Colours and scr\"",
                                      "2:19 warning long-name: the topic name \"Colours and "
                                      "scroll\" is longer than the 15 characters the index "
                                      "holds: the menus show \"Colours and scr\""}));
  // The same order in one menu, warned at each later one with a note.
  EXPECT_EQ(findings("{{ A, 1, 1, 0}\n{{ B, 1, 1, 0}\n{{ C, 1, 1, 0}\n"),
            (std::vector<std::string>{
                "2:10 warning duplicate-order: menu 1, order 1 is also given on line 1: the "
                "viewer's order of the two is left to their names",
                "1:10 note duplicate-order: menu 1, order 1 first given here",
                "3:10 warning duplicate-order: menu 1, order 1 is also given on line 1: the "
                "viewer's order of the two is left to their names",
                "1:10 note duplicate-order: menu 1, order 1 first given here"}));
}

// The likely cause where it is plain: a "," in a topic name, "{{" in
// running text, a name longer than the record holds, and menus cut off
// from the entry menu that lead only to one another.
TEST(Check, PlainCauses) {
  const std::string main_topic = "{{ Main, 1, 1, 0}\n";
  const std::string entry = ", and menu 1 is the entry menu: the menu of the first topic, line 1";
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      // At the "," that ended the name: what follows it is a word and then
      // the three numbers.
      {"{{ Files, folders, 1, 1, 0}\n", {"1:9 error number-expected: number expected: a topic "
                                         "name cannot hold a \",\"; ravelo read \"folders\" as "
                                         "the menu number"}},
      {"{{ Chapter 1, 2 and 3, 1, 1, 0}\n", {"1:13 error number-expected: number expected: a "
                                             "topic name cannot hold a \",\"; ravelo read \"2 "
                                             "and 3\" as the menu number"}},
      {"{{ Open, save, close, 1, 2, 0}\n", {"1:8 error number-expected: number expected: a topic "
                                           "name cannot hold a \",\"; ravelo read \"save\" as "
                                           "the menu number"}},
      // Three fields after the name, or no three numbers at the end: a
      // number mistyped, not a name.
      {"{{ Main, x, 1, 0}\n", {"1:10 error number-expected: number expected: a letter (\"x\") in "
                               "the menu number; only digits and spaces may stand there"}},
      {"{{ Files, folders, 1, x, 0}\n", {"1:11 error number-expected: number expected: a letter "
                                         "(\"f\") in the menu number; only digits and spaces may "
                                         "stand there"}},
      // "{{" after text on its line, or closed by "}}": at the "{{".
      {main_topic + "Type {{name}} to insert a field.\n",
       {"2:6 error incomplete-description: incomplete description: two \"{\" open a topic header; "
        "in running text write \"{ {\" instead, which ravelo takes as text"}},
      {main_topic + "{{name}} is a field.\n",
       {"2:1 error incomplete-description: incomplete description: two \"{\" open a topic header; "
        "in running text write \"{ {\" instead, which ravelo takes as text"}},
      {main_topic + "Press {{ to open a block\n",
       {"2:7 error new-line-encountered: new line encountered: two \"{\" open a topic header; in "
        "running text write \"{ {\" instead, which ravelo takes as text"}},
      {main_topic + "Press { { to open a block\n", {}},
      // The stored name is the record's, blanks before the "," left off.
      {"{{ Inserting a file , 1, 1, 0}\n", {"1:19 warning long-name: the topic name \"Inserting a "
                                            "file\" is longer than the 15 characters the index "
                                            "holds: the menus show \"Inserting a fil\""}},
      {"{{ Inserting texts  , 1, 1, 0}\n", {}},
      // Two menus that lead to each other, one that leads only to itself.
      {main_topic + "{{ A, 5, 1, 6}\n{{ B, 6, 1, 5}\n",
       {"2:7 warning unreachable-menu: menu 5 is not reached: menus 5 and 6 lead to each other and "
        "no other menu leads to them (5 -> 6 -> 5)" + entry}},
      {main_topic + "{{ A, 6, 1, 6}\n",
       {"2:7 warning unreachable-menu: menu 6 is not reached: only its own topics lead to it" +
        entry}},
      // The group at the cut: not the menus it leads to (8 and the cycle
      // after 9, which nothing leads to), and not a cycle after another.
      {main_topic + "{{ A, 5, 1, 7}\n{{ B, 7, 1, 6}\n{{ C, 6, 1, 5}\n{{ D, 6, 2, 8}\n{{ E, 8, 1, 0}\n"
                    "{{ F, 9, 1, 10}\n{{ G, 10, 1, 11}\n{{ H, 11, 1, 10}\n",
       {"2:7 warning unreachable-menu: menu 5 is not reached: menus 5, 6 and 7 lead to one another "
        "and no other menu leads to them (5 -> 7 -> 6 -> 5)" + entry,
        "7:7 warning unreachable-menu: menu 9 is not reached: no topic has it as its next menu" +
            entry}},
      {main_topic + "{{ A, 5, 1, 6}\n{{ B, 6, 1, 5}\n{{ C, 8, 1, 9}\n{{ D, 9, 1, 8}\n{{ E, 9, 2, 5}\n",
       {"4:7 warning unreachable-menu: menu 8 is not reached: menus 8 and 9 lead to each other and "
        "no other menu leads to them (8 -> 9 -> 8)" + entry}},
      // A cycle the entry menu leads to is reached.
      {"{{ Main, 1, 1, 5}\n{{ A, 5, 1, 6}\n{{ B, 6, 1, 5}\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(findings(c.text), c.want);
  }
}

// Findings at one position stand in the order their checks run: the error
// of a broken header before that of a header begun inside it, and a
// header's own warnings before those of the menus, each note after its
// warning.
TEST(Check, FindingsAtOnePositionStandInTheOrderOfTheRun) {
  auto checks = [](const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& f : findings(text)) out.push_back(f.substr(0, f.find(':', f.find(' '))));
    return out;
  };
  EXPECT_EQ(checks("{{ A, 1{{ B"),
            (std::vector<std::string>{"1:8 error number-expected", "1:8 error incomplete-description"}));
  EXPECT_EQ(checks("{{ \tA, 1, 1, 0}\n{{ \tA, 1, 2, 0}\n"),
            (std::vector<std::string>{"1:4 warning control-character", "2:4 warning control-character",
                                      "2:4 warning duplicate-name", "1:4 note duplicate-name"}));
  EXPECT_EQ(checks("{{ A, 1, 200, 0}\n{{ B, 1, 200, 0}\n"),
            (std::vector<std::string>{"1:10 warning negative-number", "2:10 warning negative-number",
                                      "2:10 warning duplicate-order", "1:10 note duplicate-order"}));
}

// The checks of the text as a file: its encoding, stray bytes, markers and
// the shape of its topics and lines, each with the near misses it leaves.
TEST(Check, TextChecks) {
  const std::string topic = "{{ A, 1, 1, 0}\ntext\n";
  auto utf16 = [](const std::string& name) {
    return "1:1 error utf16: the help file is saved as " + name.substr(0, 6) +
           ", not as code page 437 text, and ravelo finds no header in it; convert it with "
           "iconv -f " + name + " -t CP437";
  };
  const std::string wide_le("{\0{\0 \0A\0,\0""1\0,\0""1\0,\0""0\0}\0\n\0", 24);
  const std::string wide_be = std::string(1, '\0') + wide_le.substr(0, wide_le.size() - 1);
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      // Wide encodings, by their byte-order mark or by their NULs; the
      // error stands alone.
      {"\xFF\xFE" + wide_le, {utf16("UTF-16")}},
      {"\xFE\xFF" + wide_be, {utf16("UTF-16")}},
      {wide_le, {utf16("UTF-16LE")}},
      {wide_be, {utf16("UTF-16BE")}},
      {std::string("\xFF\xFE\0\0{\0\0\0", 8), {utf16("UTF-32")}},
      {std::string("{\0\0\0{\0\0\0 \0\0\0A\0\0\0", 16), {utf16("UTF-32LE")}},
      // A few NULs in code page 437 text are no encoding.
      {topic + std::string("a\0b\0c\n", 6),
       {"3:2 warning nul: a zero byte in the text (2 in the file): a help viewer may take it as "
        "the end of the topic; delete it (tr -d '\\000' deletes them all)"}},
      // Latin-1 once, at the first letter of a word; code page 437 letters
      // outvote it, and its sharp s (0xE1) is none.
      {topic + "Caf\xE9 cr\xE8me br\xFB" "l\xE9" "e\n",
       {"3:4 warning latin1: the byte 0xE9 in a word is \"\xC3\xA9\" in Latin-1 and "
        "Windows text, but the help viewer shows \"\xCE\x98\" (code page 437); convert the file "
        "with iconv -f CP1252 -t CP437"}},
      {topic + "cr\xE8" "me f\x81r m\x84rz \x81" "ber\n", {}},
      {topic + "Stra\xE1" "e\n", {}},
      // A UTF-8 text has no lead byte between letters.
      {topic + "Caf\xC3\xA9s cr\xC3\xA8me\n",
       {"3:4 warning utf8: UTF-8 text on 1 line: the help viewer shows it as code page 437 "
        "characters; convert the file with iconv -f UTF-8 -t CP437"}},
      // A byte-order mark is no UTF-8 text of its own.
      {"\xEF\xBB\xBF" + topic,
       {"1:1 warning bom: a UTF-8 byte-order mark, which the help viewer shows as "
        "\"\xE2\x88\xA9\xE2\x95\x97\xE2\x94\x90\" and iconv -f UTF-8 -t CP437 stops at; drop it "
        "with sed -i '1s/^\\xEF\\xBB\\xBF//'"}},
      // Seven "=" underline a title, unless a conflict is open; seven ">"
      // quote; markers count only in git's order, <<<<<<<, =======, >>>>>>>.
      {topic + "Title\n=======\n", {}},
      {topic + ">>>>>>> quoted from the mail before\n", {}},
      {topic + ">>>>>>> b\n=======\n<<<<<<< a\n", {}},
      {topic + "<<<<<<< a\n=======\nstill open\n", {}},
      {topic + "<<<<<<< ours\nmine\n||||||| base\nold\n=======\ntheirs\n>>>>>>> theirs\n",
       {"3:1 warning conflict-marker: a merge conflict marker \"<<<<<<<\": of the lines from "
        "\"<<<<<<<\" to \">>>>>>>\", keep the side you want and delete the rest, markers included",
        "5:1 warning conflict-marker: a merge conflict marker \"|||||||\": of the lines from "
        "\"<<<<<<<\" to \">>>>>>>\", keep the side you want and delete the rest, markers included",
        "7:1 warning conflict-marker: a merge conflict marker \"=======\": of the lines from "
        "\"<<<<<<<\" to \">>>>>>>\", keep the side you want and delete the rest, markers included",
        "9:1 warning conflict-marker: a merge conflict marker \">>>>>>>\": of the lines from "
        "\"<<<<<<<\" to \">>>>>>>\", keep the side you want and delete the rest, markers included"}},
      // A Ctrl+Z before the first header belongs to no topic.
      {"\x1A" + topic + "\x1A",
       {"3:1 warning eof-marker: a Ctrl+Z, the end-of-file mark that DOS editors add: ravelo "
        "counts it as text of the topic \"A\", and the help viewer shows it as \"\xE2\x86\x92\"; "
        "delete it"}},
      // One brace at the start of a line, with a header after it; not in
      // the middle of a line, and not inside a header whose lead is a LF.
      {topic + "{Keys,1,2,0}\ntext { B, 1, 2, 0}\n",
       {"3:1 warning one-brace-header: this line reads as a topic header but opens with one "
        "\"{\": ravelo takes it as text of the topic before; open the header with \"{{\""}},
      {"{{\n{ B, 1, 2, 0}\ntext\n", {"1:2 warning uncounted-line: the line ends in \"{\", and "
                                    "ravelo does not count its line end: the last topic's line "
                                    "count is one lower; put a blank after the \"{\", or end "
                                    "the lines with CR LF"}},
      // Lines are measured from the "}" on, tabs to every 8th column, a CR
      // before the LF taking none; text before the first header is no topic's.
      {std::string(90, '-') + "\n{{ A, 1, 1, 0}" + std::string(78, 'x') + "\r\n\t" +
           std::string(70, 'y') + "\r\n" + std::string(75, 'z') + "\t\n",
       {"4:76 warning line-too-wide: the line is 80 columns wide (tabs expanded to 8), and the "
        "help window shows 78; break it before this character"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(findings(c.text), c.want);
  }
}

// The encoding checks decide per file, and code page 437 text that looks
// like another encoding in one place stays code page 437: each case is the
// text after a topic header and the encoding checks' findings.
TEST(Check, EncodingIsDecidedPerFileWithEvidence) {
  const std::string topic = "{{ A, 1, 1, 0}\ntext\n";
  auto encoding_findings = [&](const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& f : findings(text)) {
      for (const char* name : {" utf8:", " latin1:", " cp1252:", " cr-line-ends:"}) {
        if (f.find(name) != std::string::npos) out.push_back(f);
      }
    }
    return out;
  };
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      // Code page 437: a box line, a sign and dots between letters, a block
      // and a shade that form a UTF-8 pair (U+06F1), box art whose bytes
      // form Latin letters, the no-break space of DOS batch files.
      {topic + "Choose File\xC4Open, then x\xF2y and a\xF3" "b.\n", {}},
      {topic + "H\xF9" "E\xF9L\xF9P  h\xF9" "e\xF9l\xF9p\n", {}},
      {topic + "\xDB\xB1\xDB\xB1 \xDB\xDB\xB1\xB1\n", {}},
      {topic + "\xDA\xC4\xC4\xBF\n\xB3  \xB3\n\xC0\xC4\xC4\xD9\n", {}},
      {topic + "echo \xFF\xFFmake setup\xFF\xFF\n", {}},
      // Code page 437's own letters make its words: Swedish and German.
      {topic + "K\x94ttbullar och sm\x94rg\x86sbord, Gr\x94\xE1" "e\n", {}},
      // Italian Latin-1 whose accents all end words.
      {topic + "La citt\xE0 \xE8 bella, perch\xE9 \xE8 antica.\n",
       {"3:8 warning latin1: the byte 0xE0 in a word is \"\xC3\xA0\" in Latin-1 and Windows text, "
        "but the help viewer shows \"\xCE\xB1\" (code page 437); convert the file with "
        "iconv -f CP1252 -t CP437"}},
      // One standalone accented letter is no evidence.
      {topic + "Methwyd \xE2 chwblhau\n", {}},
      // Windows-1252: apostrophes that code page 437 reads as a capital Æ,
      // and quotes and an ellipsis alone, once per file.
      {topic + "Don\x92t cut what isn\x92t yours.\n",
       {"3:4 warning cp1252: Windows-1252 text: the byte 0x92 is \"\xE2\x80\x99\" there, and code "
        "page 437 has letters in its place; the reader sees \"Don\xC3\x86t cut what "
        "isn\xC3\x86t yours.\"; convert the file with iconv -f CP1252 -t CP437//TRANSLIT"}},
      {topic + "Press \x93" "enter\x94 to go on\x85\n\x93" "done\x94\n",
       {"3:7 warning cp1252: Windows-1252 text: the byte 0x93 is \"\xE2\x80\x9C\" there, and code "
        "page 437 has letters in its place; the reader sees \"\xC3\xB4" "enter\xC3\xB6 to go "
        "on\xC3\xA0\"; convert the file with iconv -f CP1252 -t CP437//TRANSLIT"}},
      // Letters and quotes: the file is Windows-1252's, not latin1's too.
      {topic + "\x93R\xE9sum\xE9\x94 \x96 caf\xE9\n",
       {"3:1 warning cp1252: Windows-1252 text: the byte 0x93 is \"\xE2\x80\x9C\" there, and code "
        "page 437 has letters in its place; the reader sees \"\xC3\xB4R\xCE\x98sum\xCE\x98\xC3\xB6"
        " \xC3\xBB caf\xCE\x98\"; convert the file with iconv -f CP1252 -t CP437//TRANSLIT"}},
      // Old Mac line ends, the Mac's own quote (0xD5) left to them.
      {"{{ A, 1, 1, 0}\rGreg\xD5s caf\x8E\rmore\r",
       {"1:15 warning cr-line-ends: the lines end in a CR without a LF (3 of them), as old Mac "
        "files do: ravelo and the help viewer end a line only at a LF and see these lines as "
        "one; end them with CR LF (sed 's/\\r/\\r\\n/g'), and convert the Mac letters and "
        "quotes with iconv -f MACINTOSH -t CP437//TRANSLIT"}},
      {"{{ A, 1, 1, 0}\rplain text\r",
       {"1:15 warning cr-line-ends: the lines end in a CR without a LF (2 of them), as old Mac "
        "files do: ravelo and the help viewer end a line only at a LF and see these lines as "
        "one; end them with CR LF (sed 's/\\r/\\r\\n/g')"}},
      // A stray CR among LF lines is no Mac file.
      {topic + "one\rtwo\nthree\n", {}},
      // UTF-8 box drawing and arrows; a Latin-1 word pasted into UTF-8.
      {topic + "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xE2\x86\x92 next\n",
       {"3:1 warning utf8: UTF-8 text on 1 line: the help viewer shows it as code page 437 "
        "characters; convert the file with iconv -f UTF-8 -t CP437"}},
      {topic + "na\xC3\xAFve caf\xC3\xA9 cr\xC3\xA8me\nPr\xE9" "f\xE9rences\n",
       {"3:3 warning utf8: UTF-8 text on 1 line: the help viewer shows it as code page 437 "
        "characters; convert the file with iconv -f UTF-8 -t CP437",
        "4:3 warning latin1: the byte 0xE9 in a word is \"\xC3\xA9\" in Latin-1 and Windows "
        "text, but the help viewer shows \"\xCE\x98\" (code page 437); the rest of the file is "
        "UTF-8, and iconv -f UTF-8 stops here: write this letter in UTF-8 first"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encoding_findings(c.text), c.want);
  }
}

// Real files written by other people (RAVELO_ENCODING_CORPUS, beside the
// repository: their bytes as their authors saved them, with the SOURCES of
// each). A file's name begins with its encoding; the encoding checks give
// nothing on code page 437 and the check of its encoding, once, on any other.
TEST(Check, EncodingCorpus) {
  const std::filesystem::path folder = RAVELO_ENCODING_CORPUS;
  if (folder.empty() || !std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "no encoding corpus (shared/corpus/encodings, or -DRAVELO_ENCODING_CORPUS=)";
  }
  struct Kind {
    const char* prefix;
    const char* check;  // the one encoding check it gives, or none
    TextEncoding encoding;
    int files;
  } kinds[] = {{"cp437-", nullptr, kTextCp437, 0},   {"utf8-", "utf8", kTextUtf8, 0},
               {"latin1-", "latin1", kTextLatin1, 0}, {"cp1252-", "cp1252", kTextCp1252, 0},
               {"mac-", "cr-line-ends", kTextCp437, 0}};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& path : files) {
    const std::string name = path.filename().string();
    Kind* kind = nullptr;
    for (Kind& k : kinds) {
      if (name.rfind(k.prefix, 0) == 0) kind = &k;
    }
    if (kind == nullptr) continue;  // SOURCES
    SCOPED_TRACE(name);
    ++kind->files;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const EncodingGuess guess =
        guess_text_encoding(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    const bool mac = std::string(kind->prefix) == "mac-";
    EXPECT_EQ(guess.cr_line_ends, mac);
    if (!mac) {
      EXPECT_EQ(guess.encoding, kind->encoding);
    }
    std::vector<std::string> got;
    findings(text);
    for (uint32_t i = 0; i < g_check.finding_count; ++i) {
      const CheckId id = g_check.findings[i].check;
      if (id == kCheckUtf8 || id == kCheckLatin1 || id == kCheckCp1252 || id == kCheckCrLineEnds ||
          id == kCheckUtf16) {
        got.push_back(check_name(id));
      }
    }
    EXPECT_EQ(got, kind->check != nullptr ? std::vector<std::string>{kind->check}
                                          : std::vector<std::string>{});
  }
  for (const Kind& k : kinds) EXPECT_GT(k.files, 0) << k.prefix;
}

TEST(Check, EmptyTopicsAndAdjacentHeaders) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      // Only a line end, CR LF or LF, or nothing at the end of the file.
      {"{{ A, 1, 1, 0}\r\n{{ B, 1, 2, 0}\r\nB's text\r\n{{ C, 1, 3, 0}",
       {"1:1 warning empty-topic: the topic \"A\" has no text, and the help viewer shows it "
        "empty; write its text after the header, or remove the header",
        "4:1 warning empty-topic: the topic \"C\" has no text, and the help viewer shows it "
        "empty; write its text after the header, or remove the header"}},
      // A character between two headers is not counted either: Size 0.
      {"{{ A, 1, 1, 0}x{{ B, 1, 2, 0} text",
       {"1:1 warning empty-topic: the topic \"A\" has no text, and the help viewer shows it "
        "empty; write its text after the header, or remove the header"}},
      {"{{ A, 1, 1, 0}{{ B, 1, 2, 0} text",
       {"1:15 error adjacent-headers: this header follows the one before with nothing between "
        "them: \"A\" gets the Size 65,535, and the help viewer reads its text to the end of the "
        "file; write the topic's text between the headers"}},
      // A broken header is reported as such, not as an empty topic.
      {"{{ A, 1}\n{{ B, 1, 2, 0} text",
       {"1:8 error incomplete-description: incomplete description: \"}\" after one number; a "
        "\",\" and the menu order are missing (ravelo read the name \"A\" and menu number 1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(findings(c.text, true), c.want);
  }
  // Another width for the lines.
  const std::string text = "{{ A, 1, 1, 0}\n" + std::string(40, 'x') + "\n";
  begin_check(&g_check, reinterpret_cast<const uint8_t*>(text.data()),
              static_cast<uint32_t>(text.size()));
  g_check.line_width = 39;
  check_help_text(&g_check);
  ASSERT_EQ(g_check.finding_count, 1u);
  char message[640];
  describe_finding(g_check, g_check.findings[0], "X.hnx", message, sizeof message);
  EXPECT_STREQ(message, "the line is 40 columns wide (tabs expanded to 8), and the help window "
                        "shows 39; break it before this character");
}

TEST(Check, IndexOutOfDate) {
  const std::string text = "{{ A, 1, 1, 0}\nsome text\n{{ B, 1, 2, 0}\nmore\n";
  findings(text);
  std::vector<uint8_t> index(g_check.table, g_check.table + 2 * kRecordSize);
  struct Case {
    size_t size;
    int flip;  // a byte changed, or -1
    std::string want;
  } cases[] = {
      {2 * kRecordSize, -1, ""},
      {2 * kRecordSize, int{kRecordSize} + int{kSizeAt}, "3:1 X.hnx is out of date: run ravelo (its record "
                                               "for this topic differs)"},
      {kRecordSize, -1, "3:1 X.hnx is out of date: run ravelo (it has no record for this topic)"},
      {kRecordSize + 3, -1, "3:1 X.hnx is out of date: run ravelo (it has no record for this "
                            "topic)"},
      {0, -1, "1:1 X.hnx is out of date: run ravelo (it has no record for this topic)"},
      // Records past the last topic: at the end of the text.
      {3 * kRecordSize, -1, "4:5 X.hnx is out of date: run ravelo (it holds records for topics "
                            "that are gone)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    findings(text);
    std::vector<uint8_t> bytes = index;
    bytes.resize(c.size + 1);
    if (c.flip >= 0) bytes[c.flip] ^= 1;
    const uint32_t before = g_check.finding_count;
    check_index(&g_check, bytes.data(), static_cast<uint32_t>(c.size));
    std::string got;
    if (g_check.finding_count > before) {
      const Finding& f = g_check.findings[before];
      uint32_t line, column;
      locate(g_check, f.at, &line, &column);
      char message[640];
      describe_finding(g_check, f, "X.hnx", message, sizeof message);
      got = std::to_string(line) + ":" + std::to_string(column) + " " + message;
    }
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
