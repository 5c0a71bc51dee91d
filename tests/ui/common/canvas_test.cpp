// Text measuring without a font engine, system colours and image pixels.
#include <gtest/gtest.h>

#include "ui/recording_canvas.h"

namespace kuvo {
namespace canvas_test {
namespace {

TEST(TextMetricsCanvas, MeasuresCharactersAsAShareOfTheFontHeight) {
  TTextMetricsCanvas canvas;
  canvas.Font.Height = -10;
  EXPECT_EQ(canvas.TextWidth("abcd"), 4 * 6);
  EXPECT_EQ(canvas.TextWidth("äö"), 2 * 6);  // characters, not bytes
  EXPECT_EQ(canvas.TextHeight("x"), 12);
}

TEST(ColorToRGB, ResolvesSystemColoursThroughTheTableAndKeepsPlainOnes) {
  EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(0x00336699), 0x00336699);
  EXPECT_EQ(ColorToRGB(clSystemColor | 200), clBlack);  // no such system colour
}

TEST(ImageList, HandsOutPixelsOnlyForImagesItHolds) {
  TImageList list;
  list.Width = 2;
  list.Height = 1;
  list.Count = 3;
  list.Pixels = {1, 2, 3, 4};  // pixels of two images only
  ASSERT_NE(list.ImagePixels(1), nullptr);
  EXPECT_EQ(list.ImagePixels(1)[1], 4u);
  EXPECT_EQ(list.ImagePixels(2), nullptr);
  EXPECT_EQ(list.ImagePixels(-1), nullptr);
  EXPECT_EQ(list.ImagePixels(3), nullptr);
}

}  // namespace
}  // namespace canvas_test
}  // namespace kuvo
