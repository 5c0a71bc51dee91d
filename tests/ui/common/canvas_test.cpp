// Text measuring without a font engine and word-wrapped text.
#include <gtest/gtest.h>

#include "ui/recording_canvas.h"

namespace kuvo {
namespace {

TEST(TextMetricsCanvas, MeasuresCharactersAsAShareOfTheFontHeight) {
  TTextMetricsCanvas canvas;
  canvas.Font.Height = -10;
  EXPECT_EQ(canvas.TextWidth("abcd"), 4 * 6);
  EXPECT_EQ(canvas.TextWidth("äö"), 2 * 6);  // characters, not bytes
  EXPECT_EQ(canvas.TextHeight("x"), 12);
}

struct TWrapCase {
  const char* text;
  int32_t right;
  std::vector<std::string> lines;
  int32_t y_after;
};

TEST(DrawWrappedText, BreaksAtBlanksCutsLongWordsAndAdvancesOnlyBetweenLines) {
  // Characters are 6 pixels wide (font height 10), lines 20 apart, left edge 0.
  const TWrapCase cases[] = {
      {"one two", 100, {"one", " two"}, 0},
      {"one two three", 50, {"one", " two", "three"}, 20},
      {"abcdefghij", 30, {"abcde", "fghij"}, 20},
      {"", 30, {}, 0},
  };
  for (const TWrapCase& c : cases) {
    test::TRecordingCanvas canvas;
    canvas.Font.Height = -10;
    int32_t y = 0;
    DrawWrappedText(canvas, {0, 0, 200, 200}, 0, c.right, y, 20, c.text);
    EXPECT_EQ(canvas.Texts(), c.lines) << c.text;
    EXPECT_EQ(y, c.y_after) << c.text;
  }
}

}  // namespace
}  // namespace kuvo
