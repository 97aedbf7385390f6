/*
 * Checks how a terminal's colour depth is chosen, which parameters and palette numbers each depth
 * gives for PC text attributes, and how numbers are written in decimal. The depth cases pass the
 * environment's values as arguments, so the result does not depend on the terminal the tests run
 * in. Both writers under test leave their output unterminated, so strings are built from the
 * returned length.
 */
#include "platform/colors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string sgr(ColorDepth depth, uint8_t attribute, bool fg = true, bool bg = true) {
  char out[40];
  return std::string(out, static_cast<size_t>(color_sgr_params(depth, attribute, fg, bg, out)));
}

TEST(ColorsTest, DepthFromEnvironmentValues) {
  EXPECT_EQ(color_depth_for("truecolor", "xterm", -1), kColorsTrue);
  // COLORTERM wins over a missing TERM and a database count of 8.
  EXPECT_EQ(color_depth_for("24bit", nullptr, 8), kColorsTrue);
  // An unrecognised COLORTERM decides nothing; the ending of TERM then does, even with the count
  // unknown.
  EXPECT_EQ(color_depth_for("yes", "xterm-256color", -1), kColors256);
  EXPECT_EQ(color_depth_for(nullptr, "tmux-256color", -1), kColors256);
  EXPECT_EQ(color_depth_for(nullptr, "xterm-kitty", 256), kColors256);
  EXPECT_EQ(color_depth_for(nullptr, "xterm", 8), kColors16);
  EXPECT_EQ(color_depth_for(nullptr, "linux", -1), kColors16);
  EXPECT_EQ(color_depth_for(nullptr, nullptr, -1), kColors16);
}

TEST(ColorsTest, TrueColorUsesVgaValues) {
  EXPECT_EQ(sgr(kColorsTrue, 0x07), "38;2;170;170;170;48;2;0;0;0");
  EXPECT_EQ(sgr(kColorsTrue, 0x6E), "38;2;255;255;85;48;2;170;85;0");  // yellow on brown
  EXPECT_EQ(sgr(kColorsTrue, 0x1C, true, false), "38;2;255;85;85");
  EXPECT_EQ(sgr(kColorsTrue, 0x1C, false, true), "48;2;0;0;170");
  // Bit 7 does not reach the background colour.
  EXPECT_EQ(sgr(kColorsTrue, 0xF0, false, true), "48;2;170;170;170");
}

TEST(ColorsTest, Nearest256ColoursComeFromTheFixedPalette) {
  // 0xAA (170) is nearest the cube level 175 and the grey 168; 0x55 (85)
  // the cube level 95.
  const uint8_t expect[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  // Colour 6 (170, 85, 0) takes cube levels 3, 1 and 0: 16 + 36*3 + 6*1 + 0 = 130. Greys 7 and 8
  // come from the grey ramp, 248 (168) and 240 (88), which lie closer than 175 and 95.
  for (uint8_t color = 0; color < 16; ++color) {
    EXPECT_EQ(pc_color_xterm256(color), expect[color]) << int(color);
    EXPECT_GE(pc_color_xterm256(color), 16);
  }
  EXPECT_EQ(sgr(kColors256, 0x12), "38;5;34;48;5;19");
}

TEST(ColorsTest, SixteenColoursSwapRedAndBlueAndUseBrightForegrounds) {
  const struct {
    uint8_t attribute;
    const char* params;
  } cases[] = {
      {0x07, "37;40"}, {0x01, "34;40"}, {0x04, "31;40"}, {0x03, "36;40"}, {0x06, "33;40"},
      {0x08, "90;40"}, {0x09, "94;40"}, {0x0C, "91;40"}, {0x0F, "97;40"}, {0x10, "30;44"},
      {0x40, "30;41"}, {0x70, "30;47"}, {0x5E, "93;45"},
  };
  for (const auto& c : cases) EXPECT_EQ(sgr(kColors16, c.attribute), c.params) << int(c.attribute);
}

TEST(ColorsTest, DecimalsAsEscapeSequencesWriteThem) {
  const struct {
    uint32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {9, "9"}, {10, "10"}, {255, "255"}, {1000, "1000"}, {4294967295u, "4294967295"}};
  for (const auto& c : cases) {
    // The largest value has ten digits and fills this exactly.
    char out[10];
    EXPECT_EQ(std::string(out, static_cast<size_t>(put_decimal(c.value, out))), c.text);
  }
}

}  // namespace
