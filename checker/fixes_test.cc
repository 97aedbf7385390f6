// The repairs on small texts, in memory: each gives the text it should,
// leaves a text the checker finds clean of what it repaired, and plans
// nothing more on its own result.
#include "checker/fixes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the real checker, planner and applier on literal strings and compares whole texts. A text
// goes through check_text into g_check, plan_fixes turns that into g_plan, and apply_fixes writes
// the result to g_fixed, from which it is copied into a string. These globals are shared by the
// tests and overwritten by every check or plan, so a result has to be read before the next one is
// made. The composition tests replace the planner with plans written by hand, then feed it texts
// pieced together at random, and compare one composed step with the same steps taken in turn.
FileCheck g_check;
FixPlan g_plan;
// Twice kMaxCheckedSize because repairs can lengthen a text: one made only of lone CRs doubles
// when each becomes CR LF.
uint8_t g_fixed[2 * kMaxCheckedSize];

// plan_fixes is given no text, only the check, so this has to run on the very text whose plan is
// wanted; g_check then describes that text until the next call.
void check_text(const std::string& text) {
  begin_check(&g_check, reinterpret_cast<const uint8_t*>(text.data()),
              static_cast<uint32_t>(text.size()));
  check_help_text(&g_check);
  sort_findings(&g_check);
}

// The text with every planned repair made.
std::string fixed(const std::string& text) {
  // The check and the plan stay in g_check and g_plan after the return, while the result is a
  // copy, so a second call may reuse g_fixed.
  check_text(text);
  EXPECT_EQ(plan_fixes(g_check, &g_plan), kFixPlanned);
  uint32_t size = 0;
  EXPECT_TRUE(apply_fixes(reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<uint32_t>(text.size()), g_plan, g_fixed, sizeof g_fixed,
                          &size));
  return std::string(reinterpret_cast<const char*>(g_fixed), size);
}

// One name per finding, so a check that fires twice is listed twice.
std::vector<std::string> check_names(const std::string& text) {
  check_text(text);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < g_check.finding_count; ++i) {
    names.push_back(check_name(g_check.findings[i].check));
  }
  return names;
}

// 18 bytes with its line feed, so text that follows it starts at position 18; the positions
// expected of refused conversions count on that. As a literal of its own it also ends a hex escape
// written just before it.
#define TOPIC "{{ Main, 1, 1, 0}\n"

TEST(Fixes, EachRepairIsCertainAndFinal) {
  // The long-name case sits on the limit: of fifty n's after "{{" the first is dropped as the lead
  // character, which leaves a name of 49. A blank would keep all fifty, one too many, so the text
  // must come back unchanged.
  struct Case {
    const char* what;
    std::string text;
    std::string want;
    const char* check;  // the check that fired and must be gone; "" for none
  } cases[] = {
      {"lead character", "{{Main, 1, 1, 0}\ntext\n", "{{ Main, 1, 1, 0}\ntext\n", "lead-character"},
      {"byte-order mark", "\xEF\xBB\xBF" TOPIC "text\n", TOPIC "text\n", "bom"},
      {"Ctrl+Z, every one in a topic", "\x1A" TOPIC "te\x1Axt\n\x1A", "\x1A" TOPIC "text\n",
       "eof-marker"},
      {"CR-only line ends", "{{ Main, 1, 1, 0}\rone\rtwo\r", "{{ Main, 1, 1, 0}\r\none\r\ntwo\r\n",
       ""},
      {"one brace before a blank", TOPIC "text\n{ Keys, 1, 2, 0}\nmore\n",
       TOPIC "text\n{{ Keys, 1, 2, 0}\nmore\n", "one-brace-header"},
      {"one brace before the name", TOPIC "text\n{Keys, 1, 2, 0}\nmore\n",
       TOPIC "text\n{{ Keys, 1, 2, 0}\nmore\n", "one-brace-header"},
      {"a line that ends in {", TOPIC "open {\n" TOPIC "text\n", TOPIC "open { \n" TOPIC "text\n",
       "uncounted-line"},
      {"UTF-8", TOPIC "Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xC2\xA0\n", TOPIC "Caf\x82 \xC9\xCD\xFF\n",
       "utf8"},
      {"UTF-8 after a byte-order mark", "\xEF\xBB\xBF" TOPIC "\xC3\xA9t\xC3\xA9\n",
       TOPIC "\x82t\x82\n", "utf8"},
      {"Windows-1252", TOPIC "R\xE9sum\xE9 \xE0 \x83\n", TOPIC "R\x82sum\x82 \x85 \x9F\n", "latin1"},
      {"UTF-8 name and a dropped lead", "{{\xC3\x89t\xC3\xA9, 1, 1, 0}\ntext\n",
       "{{ \x90t\x82, 1, 1, 0}\ntext\n", "lead-character"},
      // Left as they are: what is not certain.
      {"a curly quote keeps the text in UTF-8", TOPIC "Caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D\n",
       TOPIC "Caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D\n", ""},
      {"a section sign, which code page 437 has only among control characters",
       TOPIC "R\xE9sum\xE9 \xA7 2\n", TOPIC "R\xE9sum\xE9 \xA7 2\n", ""},
      {"CR CR LF: a conversion done twice, not line ends", TOPIC "a\r\r\nb\rc\n",
       TOPIC "a\r\r\nb\rc\n", ""},
      {"a blank before the lead would push the name past 49 characters",
       "{{" + std::string(50, 'n') + ", 1, 1, 0}\ntext\n",
       "{{" + std::string(50, 'n') + ", 1, 1, 0}\ntext\n", ""},
      {"a line feed that is a header's lead character", "{{\nMain, 1, 1, 0}\ntext\n",
       "{{\nMain, 1, 1, 0}\ntext\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string once = fixed(c.text);
    EXPECT_EQ(once, c.want);
    // Cases without a check name are compared by text alone: either no check reports the repair,
    // as with CR line ends, or nothing is to be repaired.
    if (c.check[0] != '\0') {
      const std::vector<std::string> before = check_names(c.text);
      EXPECT_NE(std::find(before.begin(), before.end(), c.check), before.end());
      const std::vector<std::string> after = check_names(once);
      EXPECT_EQ(std::find(after.begin(), after.end(), c.check), after.end());
    }
    // A repaired text must plan to itself; a repair that fired on its own output would change the
    // file again at each run.
    EXPECT_EQ(fixed(once), once);
  }
}

// A refused conversion is no failure of planning: the result is still kFixPlanned and only the
// refusal fields tell. In the first case the 18 bytes of TOPIC, "Caf", two bytes of é and a blank
// put the dash at 18 + 3 + 2 + 1 = 24. Bytes that are not text have no code point, hence the 0.
TEST(Fixes, RefusedConversionSaysWhereAndWhy) {
  struct Case {
    std::string text;
    ConversionRefusal refusal;
    uint32_t at;
    uint32_t code_point;
  } cases[] = {
      {TOPIC "Caf\xC3\xA9 \xE2\x80\x94\n", kConversionNoGlyph, 24, 0x2014},
      // UTF-8 with a stray byte: not text of the encoding found.
      {TOPIC "\xC3\xA9\xC3\xA9\xC3\xA9 \xFF\n", kConversionNotText, 25, 0},
      {TOPIC "R\xE9sum\xE9 \x81\n", kConversionNotText, 25, 0},
  };
  for (const Case& c : cases) {
    check_text(c.text);
    ASSERT_EQ(plan_fixes(g_check, &g_plan), kFixPlanned);
    EXPECT_EQ(g_plan.refusal, c.refusal);
    EXPECT_EQ(g_plan.refused_at, c.at);
    EXPECT_EQ(g_plan.refused_code_point, c.code_point);
    EXPECT_EQ(g_plan.edit_count, 0u);
  }
}

TEST(Fixes, EditsNameTheirCheckAndTurnedOffChecksAreLeft) {
  const std::string text = "\xEF\xBB\xBF{{Main, 1, 1, 0}\nCaf\xC3\xA9\n";
  check_text(text);
  ASSERT_EQ(plan_fixes(g_check, &g_plan), kFixPlanned);
  std::vector<std::string> names;
  for (uint32_t k = 0; k < g_plan.edit_count; ++k) names.push_back(check_name(g_plan.edits[k].check));
  // The order is that of the text, not of the checks: the mark is [0, 3), the blank goes in at 5
  // after "{{", and the two bytes of é are [23, 25).
  EXPECT_EQ(names, (std::vector<std::string>{"bom", "lead-character", "utf8"}));
  bool enabled[kCheckCount];
  for (bool& on : enabled) on = true;
  enabled[kCheckBom] = false;
  keep_enabled_fixes(&g_plan, enabled);
  uint32_t size = 0;
  ASSERT_TRUE(apply_fixes(reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<uint32_t>(text.size()), g_plan, g_fixed, sizeof g_fixed, &size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_fixed), size),
            "\xEF\xBB\xBF{{ Main, 1, 1, 0}\nCaf\x82\n");
  char said[128];
  describe_fix_kind(g_plan, kFixBom, said, sizeof said);
  // Dropping an edit must also take it out of the kind's count, or the summary would claim a
  // removal that was not made.
  EXPECT_STREQ(said, "");
  describe_fix_kind(g_plan, kFixEncoding, said, sizeof said);
  EXPECT_STREQ(said, "converted 1 character from UTF-8 to code page 437");
}

// A plan of edits given as (start, end, replacement).
struct Edit {
  // Positions count in the text the plan is applied to; for a second plan that is the result of
  // the first, not the original.
  uint32_t start, end;
  std::string bytes;
};

// Edits must come in text order without overlap, as nothing here sorts or checks them. All are
// labelled as byte-order mark repairs and kind_counts stays at zero, so these plans serve to test
// bytes, not labels or summaries.
void make_plan(const std::vector<Edit>& edits, FixPlan* plan) {
  plan->edit_count = 0;
  plan->byte_count = 0;
  plan->encoding = kEncodingCp437;
  plan->refusal = kConversionDone;
  for (uint32_t& count : plan->kind_counts) count = 0;
  for (const Edit& e : edits) {
    // replacement_at takes byte_count before the bytes are appended, so the edit points at the
    // start of its own replacement.
    plan->edits[plan->edit_count++] =
        FixEdit{e.start, e.end, plan->byte_count, static_cast<uint32_t>(e.bytes.size()), kCheckBom, kFixBom};
    std::memcpy(plan->bytes + plan->byte_count, e.bytes.data(), e.bytes.size());
    plan->byte_count += static_cast<uint32_t>(e.bytes.size());
  }
}

std::string applied(const std::string& text, const FixPlan& plan) {
  uint32_t size = 0;
  EXPECT_TRUE(apply_fixes(reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<uint32_t>(text.size()), plan, g_fixed, sizeof g_fixed, &size));
  return std::string(reinterpret_cast<const char*>(g_fixed), size);
}

// Each plan has room for 65,536 edits of at least 16 bytes, over a megabyte, which is much for a
// stack frame.
FixPlan g_first, g_then, g_composed;

// Two plans composed make in one step what they make one after the other,
// where the second changes bytes the first put in or next to them.
TEST(Fixes, ComposedPlansMakeWhatTheyMakeInTurn) {
  const struct {
    const char* what;
    std::string text;
    std::vector<Edit> first, then;
  } cases[] = {
      {"apart", "abcdef", {{1, 2, "B"}}, {{4, 5, "E"}}},
      {"after an insertion, at the same place", "a\rb", {{2, 2, "\n"}}, {{3, 3, "{"}}},
      {"inside bytes put in", "abc", {{1, 1, "xyz"}}, {{2, 3, ""}}},
      {"over a removal and the bytes around it", "abcdef", {{2, 3, ""}}, {{1, 3, "Q"}}},
      {"at both ends", "abc", {{0, 1, ""}, {3, 3, "!"}}, {{0, 0, ">"}, {3, 3, "?"}}},
      {"nothing first", "abc", {}, {{1, 2, "B"}}},
      {"nothing then", "abc", {{1, 2, "B"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_plan(c.first, &g_first);
    make_plan(c.then, &g_then);
    const std::string in_turn = applied(applied(c.text, g_first), g_then);
    // The size is that of the original text, since the composed edits are positions in it.
    ASSERT_TRUE(compose_fixes(static_cast<uint32_t>(c.text.size()), g_first, g_then, &g_composed));
    EXPECT_EQ(applied(c.text, g_composed), in_turn);
  }
}

// Texts pieced together from what the repairs look at: the repairs settle
// within the rounds ravelo-check --fix allows, and the rounds' plans
// composed make the text the rounds make.
TEST(Fixes, RepairsOfPiecedTextsSettleAndCompose) {
  const char* const kPieces[] = {
      "{{ Main, 1, 1, 0}", "{{Keys, 1, 2, 0}", "{ Open, 1, 3, 0}", "{Close, 1, 4, 0}", "\n", "\r",
      "\r\n", "\x1A", "text", " ", "{", "\xC3\xA9", "\xE2\x95\x94", "\xE9", "\xEF\xBB\xBF",
      "\xE2\x80\x9C", "{\n", "\t", "{{\xC3\x89t\xC3\xA9, 1, 5, 0}"};
  // A fixed seed gives the same 500 texts on every run. The draws use the upper 16 bits because
  // the low bits of such a generator repeat after short periods.
  uint32_t seed = 31;
  for (int n = 0; n < 500; ++n) {
    std::string text;
    seed = seed * 1103515245u + 12345u;
    for (uint32_t count = 1 + (seed >> 16) % 25; count > 0; --count) {
      seed = seed * 1103515245u + 12345u;
      text += kPieces[(seed >> 16) % (sizeof kPieces / sizeof kPieces[0])];
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    std::string now = text;
    // The empty plan changes nothing, so the first round composes onto it like any later one, and
    // a text without repairs compares equal to itself.
    make_plan({}, &g_composed);
    int rounds = 0;
    for (;; ++rounds) {
      check_text(now);
      if (plan_fixes(g_check, &g_then) != kFixPlanned || g_then.edit_count == 0) break;
      // Reached only with edits still to make: rounds 0, 1 and 2 may plan some, and a fourth plan
      // must be empty.
      ASSERT_LT(rounds, 3);
      // g_composed is about to be written, so the plan so far is copied out to be read as the
      // first of the two.
      g_first = g_composed;
      ASSERT_TRUE(compose_fixes(static_cast<uint32_t>(text.size()), g_first, g_then, &g_composed));
      now = applied(now, g_then);
    }
    EXPECT_EQ(applied(text, g_composed), now);
  }
}

}  // namespace
