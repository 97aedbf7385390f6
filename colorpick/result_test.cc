// colorpick's result lines as colorpick writes them and ravelo-view reads
// them back.
#include "colorpick/result.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each form written and read back, at both ends of the range and at the
// starting pair, byte for byte as colorpick prints it.
TEST(ColorResultTest, EachFormWrittenAndReadBack) {
  struct Case {
    ResultForm form;
    uint8_t window;
    uint8_t bar;
    const char* text;
  } cases[] = {
      {ResultForm::Lines, kFirstWindowColor, kFirstBarColor, "Window color = 7\nBar color = 2\n"},
      {ResultForm::Lines, 0, 127, "Window color = 0\nBar color = 127\n"},
      {ResultForm::Shell, kFirstWindowColor, kFirstBarColor, "WINDOW_COLOR=7\nBAR_COLOR=2\n"},
      {ResultForm::Shell, 127, 0, "WINDOW_COLOR=127\nBAR_COLOR=0\n"},
      {ResultForm::Cmd, kFirstWindowColor, kFirstBarColor, "set WINDOW_COLOR=7\nset BAR_COLOR=2\n"},
      {ResultForm::Cmd, 127, 0, "set WINDOW_COLOR=127\nset BAR_COLOR=0\n"},
      {ResultForm::PowerShell, kFirstWindowColor, kFirstBarColor, "$WINDOW_COLOR = 7\n$BAR_COLOR = 2\n"},
      {ResultForm::PowerShell, 0, 127, "$WINDOW_COLOR = 0\n$BAR_COLOR = 127\n"},
  };
  for (const Case& c : cases) {
    char out[kMaxResultBytes];
    const size_t length = format_colors(c.form, c.window, c.bar, out, sizeof out);
    EXPECT_EQ(std::string(out, length), c.text);
    uint8_t window = 200, bar = 200;
    EXPECT_TRUE(parse_colors(out, length, &window, &bar)) << c.text;
    EXPECT_EQ(window, c.window) << c.text;
    EXPECT_EQ(bar, c.bar) << c.text;
  }
  // Too little room gives nothing rather than a cut line.
  char small[8];
  EXPECT_EQ(format_colors(ResultForm::Lines, 7, 2, small, sizeof small), 0u);
}

TEST(ColorResultTest, AttributesAndColorpicksLines) {
  uint8_t a = 99;
  for (const char* bad : {"", "128", "-1", "7x", "0x10", "1000", " 7"}) {
    EXPECT_FALSE(parse_attribute(bad, &a)) << bad;
  }
  EXPECT_TRUE(parse_attribute("127", &a));
  EXPECT_EQ(a, 127);
  EXPECT_TRUE(parse_attribute("007", &a));
  EXPECT_EQ(a, 7);

  uint8_t window = 0, bar = 0;
  const std::string out = "Window color = 23\nBar color = 3\n";
  EXPECT_TRUE(parse_colors(out.data(), out.size(), &window, &bar));
  EXPECT_EQ(window, 23);
  EXPECT_EQ(bar, 3);
  const std::string crlf = "Bar color = 120\r\nWindow color = 0\r\n";
  EXPECT_TRUE(parse_colors(crlf.data(), crlf.size(), &window, &bar));
  EXPECT_EQ(window, 0);
  EXPECT_EQ(bar, 120);
  const std::string shell = "WINDOW_COLOR=31\nBAR_COLOR=4\n";
  EXPECT_TRUE(parse_colors(shell.data(), shell.size(), &window, &bar));
  EXPECT_EQ(window, 31);
  EXPECT_EQ(bar, 4);
  // A cmd file written on Windows ends its lines in CR LF.
  const std::string cmd = "set BAR_COLOR=9\r\nset WINDOW_COLOR=112\r\n";
  EXPECT_TRUE(parse_colors(cmd.data(), cmd.size(), &window, &bar));
  EXPECT_EQ(window, 112);
  EXPECT_EQ(bar, 9);
  for (const std::string bad : {"", "Window color = 23\n", "Window color = 23\nBar color = 200\n",
                                "window color = 23\nbar color = 3\n", "set WINDOW_COLOR = 23\nset BAR_COLOR = 3\n",
                                "$WINDOW_COLOR=23\n$BAR_COLOR=3\n"}) {
    EXPECT_FALSE(parse_colors(bad.data(), bad.size(), &window, &bar)) << bad;
  }
}

}  // namespace
