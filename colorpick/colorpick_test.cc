#include "colorpick/colorpick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/screen.h"
#include "tests/support/test_support.h"

namespace {

constexpr KeyCode kLeft{kScanLeft, 0}, kRight{kScanRight, 0}, kUp{kScanUp, 0}, kDown{kScanDown, 0};
constexpr KeyCode kTab{kScanTab, 9}, kShiftTab{kScanTab, 0};

std::vector<KeyCode> g_keys;
size_t g_next = 0;
int g_frames = 0;
std::vector<std::string> g_frame_texts;

// The keys given, then the end of input.
KeysResult next_key(KeyCode* key) {
  if (g_next == g_keys.size()) {
    *key = kEscapeKey;
    return kKeysEnded;
  }
  *key = g_keys[g_next++];
  return kKeysOk;
}

std::string bottom_rows() {
  std::string all;
  for (int row = 21; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      all += static_cast<char>(ScreenFixture::char_at(column, row));
      all += static_cast<char>(ScreenFixture::attr_at(column, row));
    }
  }
  return all;
}

void count_frame(void*) {
  ++g_frames;
  g_frame_texts.push_back(bottom_rows());
}

class ColorPickTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    g_keys.clear();
    g_next = 0;
    g_frames = 0;
    g_frame_texts.clear();
  }

  // Runs the start and one pass for each key, without the end.
  void run_keys(const std::vector<KeyCode>& keys) {
    start_colorpick(&pick_);
    run_pass(&pick_);
    for (KeyCode key : keys) {
      pick_.last_key = key;
      run_pass(&pick_);
    }
  }

  ColorPick pick_;
};

TEST_F(ColorPickTest, FirstScreen) {
  run_keys({});
  EXPECT_EQ(text_at(25, 21, 55), "Press Tab or Return to toggle marker, Escape to exit...");
  EXPECT_EQ(text_at(25, 23, 54), "Window color =   7    Left or Right change foreground,");
  EXPECT_EQ(text_at(25, 24, 51), "   Bar color =   2    Up or Down change background.");
  EXPECT_EQ(char_at(3, 23), 16);  // the marker, light red on black
  EXPECT_EQ(attr_at(3, 23), 12);
  EXPECT_EQ(char_at(1, 23), ' ');  // a black blank outside the box
  EXPECT_EQ(attr_at(1, 23), 0);
  // The box, in the window colour.
  const uint8_t top[] = {201, 205, 205, 205, 205, 205, 205, 205, 205, 205,
                         205, 205, 205, 205, 205, 205, 205, 205, 205, 187};
  for (int cell = 0; cell < 20; ++cell) {
    EXPECT_EQ(char_at(2 + cell, 21), top[cell]);
    EXPECT_EQ(attr_at(2 + cell, 21), 7);
  }
  EXPECT_EQ(text_at(5, 22, 14), std::string(14, '>'));
  EXPECT_EQ(text_at(5, 23, 14), std::string(14, '<'));
  EXPECT_EQ(char_at(2, 25), 200);
  EXPECT_EQ(char_at(21, 25), 188);
  EXPECT_EQ(char_at(21, 23), 186);
  // The rest of the bottom rows is blank in the starting attribute.
  EXPECT_EQ(text_at(22, 22, 59), std::string(59, ' '));
  EXPECT_EQ(attr_at(80, 25), 7);
  EXPECT_EQ(g_text_screen.cursor_row, 26);  // hidden below the screen
}

// Every cell of the sample window, columns 2 to 21 of rows 21 to 25: the
// bar's run of 16 cells on row 23 (columns 5 to 20) takes the bar colour,
// the marker beside it (column 3) its own light red on black, every other
// cell the window colour, and a change of colour leaves every character as
// it was.
TEST_F(ColorPickTest, BarCellsAndWindowCells) {
  run_keys({});
  std::string characters;
  for (int row = 21; row <= 25; ++row) characters += text_at(2, row, 20);
  screen_reset();
  run_keys({kDown});  // bar: background 16, foreground 2
  for (int row = 21; row <= 25; ++row) {
    EXPECT_EQ(text_at(2, row, 20), characters.substr(static_cast<size_t>(row - 21) * 20, 20)) << row;
    for (int column = 2; column <= 21; ++column) {
      const bool bar = row == 23 && column >= 5 && column <= 20;
      const bool marker = row == 23 && column == 3;
      EXPECT_EQ(attr_at(column, row), bar ? 0x12 : marker ? 12 : 7) << column << "," << row;
    }
  }
}

TEST_F(ColorPickTest, StepsWrapAtBothEnds) {
  struct Case {
    std::vector<KeyCode> keys;
    unsigned bar;
  } cases[] = {
      {{kLeft, kLeft}, 0},                 // 2 -> 1 -> 0
      {{kLeft, kLeft, kLeft}, 15},         // 0 wraps to 15
      {{kLeft, kLeft, kLeft, kRight}, 0},  // 15 wraps to 0
      {{kUp}, 112 + 2},                    // background 0 wraps to 112
      {{kUp, kDown}, 2},                   // 112 wraps to 0
      {{kUp, kLeft, kLeft, kLeft}, 127},   // the highest attribute
  };
  for (const Case& c : cases) {
    screen_reset();
    run_keys(c.keys);
    EXPECT_EQ(pick_.bar_color.attribute, c.bar);
    char expect[8];
    snprintf(expect, sizeof expect, "%3u", c.bar);
    EXPECT_EQ(text_at(40, 24, 3), expect);
    EXPECT_EQ(pick_.window_color.attribute, 7);
  }
}

TEST_F(ColorPickTest, SwitchesMoveTheMarkerAndRedirectTheArrows) {
  run_keys({kTab});
  EXPECT_EQ(pick_.target, ColorTarget::Window);
  EXPECT_EQ(text_at(40, 23, 3), "  7");  // the switch itself changes no number
  EXPECT_EQ(text_at(40, 24, 3), "  2");
  EXPECT_EQ(char_at(1, 23), 16);
  EXPECT_EQ(attr_at(1, 23), 12);
  EXPECT_EQ(char_at(3, 23), ' ');
  EXPECT_EQ(attr_at(3, 23), 7);

  pick_.last_key = kDown;
  run_pass(&pick_);
  EXPECT_EQ(text_at(40, 23, 3), " 23");
  EXPECT_EQ(attr_at(3, 23), 23);  // the blank takes the new window colour
  EXPECT_EQ(attr_at(2, 21), 23);
  EXPECT_EQ(attr_at(5, 23), 2);  // the bar keeps its own

  // Return and Shift+Tab switch too; two switches bring the target back.
  for (KeyCode key : {kReturnKey, kShiftTab}) {
    pick_.last_key = key;
    run_pass(&pick_);
  }
  EXPECT_EQ(pick_.target, ColorTarget::Window);
  pick_.last_key = kReturnKey;
  run_pass(&pick_);
  EXPECT_EQ(char_at(3, 23), 16);
  EXPECT_EQ(char_at(1, 23), ' ');
  EXPECT_EQ(attr_at(1, 23), 0);
}

TEST_F(ColorPickTest, ScanCodesDecideWhateverTheCharacter) {
  // The keypad's 6 and 2 with NumLock give the arrows' scan codes.
  run_keys({KeyCode{77, '6'}, KeyCode{80, '2'}});
  EXPECT_EQ(pick_.bar_color.attribute, 16 + 3);
}

TEST_F(ColorPickTest, KeyNotActedOnRedrawsUnchanged) {
  run_keys({kDown});
  std::string before = bottom_rows();
  // Scribble over every drawn cell: the pass must draw them all again.
  const int drawn[][3] = {{21, 2, 21}, {21, 25, 79}, {22, 2, 21}, {23, 1, 21}, {23, 25, 78},
                          {24, 2, 21}, {24, 25, 75}, {25, 2, 21}};
  for (const auto& d : drawn) {
    for (int column = d[1]; column <= d[2]; ++column) g_text_screen.cells[d[0] - 1][column - 1] = {'x', 0x4F};
  }
  pick_.last_key = KeyCode{30, 'a'};
  run_pass(&pick_);
  EXPECT_EQ(bottom_rows(), before);
}

TEST_F(ColorPickTest, EscapeEndsAtOnceAndRestoresTheRows) {
  // Something on the bottom rows before the program starts, and a start
  // attribute other than 7.
  define_window(1, 21, 80, 25);
  set_text_attribute(0x1E);
  console_print("$ previous output\r\n");
  move_cursor(70, 5);
  console_print("end");
  define_window(1, 1, 80, 25);
  std::string before = bottom_rows();
  set_text_attribute(0x30);

  g_keys = {kRight, KeyCode{0x2A, 27}, kRight};  // any character 27 ends
  EXPECT_EQ(run_colorpick(&pick_, next_key, count_frame, nullptr), ColorPickEnd::Chosen);
  EXPECT_EQ(g_next, 2u);
  EXPECT_EQ(g_frames, 3);  // two passes, then the end
  EXPECT_EQ(g_frame_texts[0][(79 + 80 * 4) * 2 + 1], 0x30);  // cleared in the current attribute
  EXPECT_EQ(pick_.bar_color.attribute, 3);
  EXPECT_EQ(bottom_rows(), before);
  EXPECT_EQ(g_text_screen.cursor_row, 24);
  EXPECT_EQ(g_text_screen.cursor_column, 2);
}

// The end of the keys is not an Escape: the loop stops there and the rows
// are given back, but nothing was chosen.
TEST_F(ColorPickTest, EndOfKeysChoosesNothing) {
  std::string before = bottom_rows();
  g_keys = {kRight};
  EXPECT_EQ(run_colorpick(&pick_, next_key, count_frame, nullptr), ColorPickEnd::KeysEnded);
  EXPECT_EQ(g_frames, 3);  // the first screen, the Right, then the end
  EXPECT_EQ(pick_.bar_color.attribute, 3);
  EXPECT_EQ(bottom_rows(), before);
}

}  // namespace
