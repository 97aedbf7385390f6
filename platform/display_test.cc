#include "platform/display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/screen.h"
#include "tests/support/test_pty.h"

namespace {

// Terminal entries of the tests' own, compiled by the database's compiler
// into a folder that TERMINFO names: one of 256 colours whose name does not
// say so, and one of 8.
constexpr char kEntries[] =
    "ravelo-test-many|a terminal of 256 colours not named for them,\n"
    "\tcols#80, lines#25, colors#256, pairs#65536,\n"
    "ravelo-test-few|a terminal of 8 colours,\n"
    "\tcols#80, lines#25, colors#8, pairs#64,\n";

class DisplayDepthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/display_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    database_ = pattern;
    const std::string source = database_ + "/entries.src";
    FILE* file = std::fopen(source.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(kEntries, file);
    std::fclose(file);
    compiled_ = std::system(("tic -o " + database_ + " " + source + " 2>/dev/null").c_str()) == 0;
  }

  static void TearDownTestSuite() { std::system(("rm -rf " + database_).c_str()); }

  void SetUp() override {
    if (!compiled_) GTEST_SKIP() << "the terminal database's compiler (tic) is not at hand";
    setenv("TERMINFO", database_.c_str(), 1);
    unsetenv("COLORTERM");
    ASSERT_EQ(pipe(pipe_), 0);
    screen_reset();
    set_text_attribute(0x1E);
    move_cursor(1, 1);
    screen_write("Yellow on blue", 14);
  }

  void TearDown() override {
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
    unsetenv("TERMINFO");
  }

  // What the display sends for its first frame and for a second one with
  // nothing changed, on a terminal named term.
  void show_twice(const char* term, std::string* first, std::string* second) {
    setenv("TERM", term, 1);
    Display display{};
    display.terminal = pipe_[1];
    display_init(&display, false, 25, 80);
    display_show(&display);
    *first = read_available(pipe_[0], 10);
    display_show(&display);
    *second = read_available(pipe_[0], 10);
  }

  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  static std::string database_;
  static bool compiled_;
  int pipe_[2] = {-1, -1};
};

std::string DisplayDepthTest::database_;
bool DisplayDepthTest::compiled_ = false;

// The names settle the depth, or the database is read after the first
// frame: a terminal it gives 256 colours is drawn again in them at once,
// and nothing is drawn again after that.
TEST_F(DisplayDepthTest, FirstFrameInTheNamedDepthThenTheDatabases) {
  struct Case {
    const char* term;
    size_t repaints;    // full repaints in the first display_show
    bool first_in_256;  // the first repaint's colours are xterm-256 ones
    bool last_in_256;   // and the last one's
  };
  const Case cases[] = {
      {"ravelo-test-many", 2, false, true},
      {"ravelo-test-few", 1, false, false},
      {"unknown-256color", 1, true, true},  // named for it: no entry is read
      {"no-such-terminal", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    std::string first, second;
    show_twice(c.term, &first, &second);
    EXPECT_EQ(count(first, "\x1b[2J"), c.repaints);
    const size_t start = first.find("\x1b[2J");
    const size_t last = first.rfind("\x1b[2J");
    ASSERT_NE(last, std::string::npos);
    const std::string first_repaint = first.substr(0, first.find("\x1b[2J", start + 1));
    EXPECT_EQ(first_repaint.find("38;5;") != std::string::npos, c.first_in_256);
    EXPECT_EQ(first.find("38;5;", last) != std::string::npos, c.last_in_256);
    EXPECT_NE(first.find("Yellow on blue", last), std::string::npos);
    EXPECT_EQ(count(second, "\x1b[2J"), 0u);
  }
}

}  // namespace
