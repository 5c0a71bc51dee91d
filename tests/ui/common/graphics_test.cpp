// Text splitting and word wrapping with tab stops, on the recording canvas
// (a font 10 pixels high: 8 points, every character 6 pixels wide).
#include <gtest/gtest.h>

#include "ui/common/graphics.h"
#include "ui/recording_canvas.h"

namespace kuvo {
namespace graphics_test {
namespace {

struct TSplitCase {
  const char* text;
  int32_t width;
  bool no_forced_break;
  const char* head;
  const char* rest;
};

TEST(SplitTextAtWidth, BreaksAfterTheLastFittingBlankOrCutsCharactersUnlessTold) {
  const TSplitCase cases[] = {
      {"alpha beta gamma", 66, false, "alpha beta", "gamma"},  // 66: the width of "alpha beta "
      {"alpha beta gamma", 65, false, "alpha", "beta gamma"},
      {"alpha beta", 60, false, "alpha beta", ""},  // fits whole
      {"abcdefghij", 30, true, "", "abcdefghij"},
      {"abcdefghij", 30, false, "abcde", "fghij"},
      {"abcdefghij", 3, false, "", "abcdefghij"},  // not one character fits
      {"äöüß xy", 30, false, "äöüß", "xy"},        // characters, not bytes
      {"äöüß xy", 24, false, "äöüß", " xy"},       // the blank does not fit: a character break
      {" abc", 20, false, "", "abc"},              // a leading blank is a break too
  };
  for (const TSplitCase& c : cases) {
    test::TRecordingCanvas canvas;
    canvas.Font.Height = -10;
    const auto [head, rest] = SplitTextAtWidth(c.text, c.width, canvas, c.no_forced_break);
    EXPECT_EQ(head, c.head) << c.text << " in " << c.width;
    EXPECT_EQ(rest, c.rest) << c.text << " in " << c.width;
  }
}

struct TWrapCase {
  const char* text;
  int32_t right;
  std::vector<std::string> calls;
  int32_t y_after;
};

TEST(DrawWrappedText, WrapsAtBlanksJumpsToTabStopsAndAdvancesOnlyBetweenLines) {
  // Lines 20 apart, left edge 0; the tab step is 6 × 8 points = 48 pixels.
  const TWrapCase cases[] = {
      {"a\tb", 200, {"text 0,0 a", "text 48,0 b"}, 0},
      {"one two three", 50, {"text 0,0 one two", "text 0,20 three"}, 20},
      // The next tab stop after "fghij" lies beyond the right edge: a new line.
      {"abcdefghij", 30, {"text 0,0 abcde", "text 0,20 fghij"}, 40},
      // After a tab a word that does not fit goes whole to the next line.
      {"ab\tcdefgh", 60, {"text 0,0 ab", "text 0,20 cdefgh"}, 20},
      // A tab stop beyond the right edge starts the next line.
      {"abcdefgh\tx", 50, {"text 0,0 abcdefgh", "text 0,20 x"}, 20},
      {"", 30, {}, 0},
  };
  for (const TWrapCase& c : cases) {
    test::TRecordingCanvas canvas;
    canvas.Font.Height = -10;
    int32_t y = 0;
    DrawWrappedText(canvas, {0, 0, 200, 200}, 0, c.right, y, 20, c.text);
    EXPECT_EQ(canvas.Calls, c.calls) << c.text;
    EXPECT_EQ(y, c.y_after) << c.text;
  }
}

TEST(DrawWrappedText, DropsAPieceOfWhichNothingFitsOnAWholeLine) {
  test::TRecordingCanvas canvas;
  canvas.Font.Height = -10;
  int32_t y = 0;
  DrawWrappedText(canvas, {0, 0, 200, 200}, 0, 3, y, 20, "abc\tde");
  EXPECT_TRUE(canvas.Calls.empty());
  EXPECT_EQ(y, 40);  // each dropped piece still ends its line
}

}  // namespace
}  // namespace graphics_test
}  // namespace kuvo
