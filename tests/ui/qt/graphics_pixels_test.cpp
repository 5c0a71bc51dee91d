// The graphics helpers checked on image pixels: blending, line-by-line
// gradients with rounded corners, the transparent colour of 32-bit pixels
// and the halftone copy of an off-screen surface.
#include <gtest/gtest.h>

#include <QImage>

#include "ui/common/graphics.h"
#include "ui/qt/painter_canvas.h"

namespace kuvo {
namespace graphics_pixels_test {
namespace {

TColor PixelAt(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QImage Filled(int w, int h, TColor color) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(ToQColor(color));
  return image;
}

TEST(BlendColors, MixesByIntegerWeights) {
  struct TCase {
    TColor c1, c2;
    int16_t w1, w2;
    TColor expected;
  } const cases[] = {
      {clWhite, clBlack, 1, 1, 0x7F7F7F},
      {0x204060, 0x6080A0, 5, -5, 0x406080},  // weights summing to 0: an even mix
      {0x204060, 0x6080A0, 0, 0, 0x406080},
      {0x6E6E6E, clBlack, 10, 1, 0x646464},   // ten elevenths: 110 -> 100
      {clBtnFace, clWhite, 1, 1, 0xF7F7F7},   // the system colour resolved first: (240 + 255) / 2
      {clRed, clBlue, 3, 1, 0x3F00BF},
  };
  for (const TCase& c : cases) EXPECT_EQ(BlendColors(c.c1, c.c2, c.w1, c.w2), c.expected) << std::hex << c.c1;
}

TEST(GradientFillRect, PaintsBothEdgesLineByLineInBlendedColours) {
  QImage image = Filled(20, 10, clRed);
  {
    TPainterCanvas canvas(image);
    GradientFillRect(canvas, clBlack, clWhite, {0, 0, 10, 5}, true, 0);
  }
  // 11 vertical lines from x = 0 to 10, each from y = 0 to 5.
  EXPECT_EQ(PixelAt(image, 0, 0), 0x000000);
  EXPECT_EQ(PixelAt(image, 5, 5), 0x7F7F7F);
  EXPECT_EQ(PixelAt(image, 10, 3), 0xFFFFFF);
  EXPECT_EQ(PixelAt(image, 1, 2), 0x191919);  // 255 · 1 div 10
  EXPECT_EQ(PixelAt(image, 11, 0), clRed);
  EXPECT_EQ(PixelAt(image, 4, 6), clRed);
}

TEST(GradientFillRect, RoundsTheCornersAndFillsSingleLinesAndPoints) {
  QImage image = Filled(30, 12, clRed);
  {
    TPainterCanvas canvas(image);
    // Top to bottom with radius 3: row 0 is cut by 3, row 1 by 1, row 2 not.
    GradientFillRect(canvas, clNavy, clNavy, {0, 0, 10, 10}, false, 3);
    // A single line gets the even mix.
    GradientFillRect(canvas, clBlack, clWhite, {12, 4, 20, 4}, false, 0);
    // A line of one pixel is set as a pixel.
    GradientFillRect(canvas, clLime, clLime, {25, 0, 25, 2}, false, 0);
  }
  EXPECT_EQ(PixelAt(image, 2, 0), clRed);
  EXPECT_EQ(PixelAt(image, 3, 0), clNavy);
  EXPECT_EQ(PixelAt(image, 7, 0), clNavy);
  EXPECT_EQ(PixelAt(image, 8, 0), clRed);
  EXPECT_EQ(PixelAt(image, 0, 1), clRed);
  EXPECT_EQ(PixelAt(image, 1, 1), clNavy);
  EXPECT_EQ(PixelAt(image, 0, 2), clNavy);
  EXPECT_EQ(PixelAt(image, 10, 5), clNavy);
  EXPECT_EQ(PixelAt(image, 3, 10), clNavy);
  EXPECT_EQ(PixelAt(image, 2, 10), clRed);
  EXPECT_EQ(PixelAt(image, 12, 4), 0x7F7F7F);
  EXPECT_EQ(PixelAt(image, 20, 4), 0x7F7F7F);
  EXPECT_EQ(PixelAt(image, 25, 0), clLime);
  EXPECT_EQ(PixelAt(image, 25, 2), clLime);
}

TEST(GradientFillRect, WithoutASecondColourAndRadiusDrawsAPlainRectangle) {
  QImage image = Filled(10, 10, clWhite);
  {
    TPainterCanvas canvas(image);
    GradientFillRect(canvas, clBtnFace, clNone, {6, 6, 2, 2}, false, 0);  // corners given in reverse
  }
  EXPECT_EQ(PixelAt(image, 2, 2), 0xF0F0F0);
  EXPECT_EQ(PixelAt(image, 5, 5), 0xF0F0F0);
  EXPECT_EQ(PixelAt(image, 6, 6), clWhite);
}

TEST(ApplyTransparentColor, ClearsTheColourAndPremultipliesTheRest) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(QColor(10, 20, 30, 255));
  image.setPixelColor(1, 1, QColor(255, 128, 0, 255));
  ApplyTransparentColor({image.bits(), static_cast<size_t>(image.sizeInBytes())}, 0x1E140A, true);
  EXPECT_EQ(image.pixel(0, 0), 0x00000000u);
  EXPECT_EQ(image.pixel(1, 1), 0xFFFE7F00u);  // 255 -> 254, 128 -> 127

  // The colour of every pixel: all transparent and black.
  QImage all(4, 4, QImage::Format_ARGB32);
  all.fill(QColor(200, 100, 50, 255));
  ApplyTransparentColor({all.bits(), static_cast<size_t>(all.sizeInBytes())}, 0x3264C8, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(all.pixel(x, y), 0u);
}

TEST(StretchDrawHalftone, CopiesAnOffscreenSurfaceScaled) {
  QImage image = Filled(20, 20, clRed);
  {
    TPainterCanvas canvas(image);
    std::unique_ptr<TCanvas> bitmap = canvas.CreateBitmap(20, 20);
    bitmap->Brush.Color = clBlack;
    bitmap->FillRect({0, 0, 10, 20});
    bitmap->Brush.Color = clWhite;
    bitmap->FillRect({10, 0, 20, 20});
    StretchDrawHalftone(canvas, {0, 0, 10, 10}, *bitmap, {0, 0, 20, 20});
  }
  EXPECT_EQ(PixelAt(image, 1, 5), clBlack);
  EXPECT_EQ(PixelAt(image, 8, 5), clWhite);
  EXPECT_EQ(PixelAt(image, 10, 5), clRed);
  EXPECT_EQ(PixelAt(image, 5, 10), clRed);
}

}  // namespace
}  // namespace graphics_pixels_test
}  // namespace kuvo
