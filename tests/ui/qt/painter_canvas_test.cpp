// The QPainter canvas on image pixels: device-context rules of rectangles,
// lines and frames, system colours, and a widget painted through the canvas
// and kept as a picture.
#include <gtest/gtest.h>

#include <QImage>
#include <QPaintEvent>
#include <QWidget>

#include "ui/qt/painter_canvas.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace painter_canvas_test {
namespace {

// The pixel as a TColor (red in the low byte).
TColor PixelAt(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

QImage WhiteImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  return image;
}

TEST(PainterCanvas, RectanglesLeaveOutTheirRightAndBottomEdgeAndLinesTheirEndPixel) {
  QImage image = WhiteImage(20, 20);
  {
    TPainterCanvas canvas(image);
    canvas.Brush.Color = clRed;
    canvas.FillRect({2, 2, 6, 5});
    canvas.Pen.Color = clBlue;
    canvas.Brush.Color = clLime;
    canvas.Rectangle({10, 10, 15, 14});
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(0, 18);
    canvas.LineTo(5, 18);
  }
  EXPECT_EQ(PixelAt(image, 2, 2), clRed);
  EXPECT_EQ(PixelAt(image, 5, 4), clRed);
  EXPECT_EQ(PixelAt(image, 6, 4), clWhite);
  EXPECT_EQ(PixelAt(image, 5, 5), clWhite);
  // Outline in the pen, inside in the brush, nothing at x = 15 or y = 14.
  EXPECT_EQ(PixelAt(image, 10, 10), clBlue);
  EXPECT_EQ(PixelAt(image, 14, 13), clBlue);
  EXPECT_EQ(PixelAt(image, 12, 12), clLime);
  EXPECT_EQ(PixelAt(image, 15, 12), clWhite);
  EXPECT_EQ(PixelAt(image, 12, 14), clWhite);
  EXPECT_EQ(PixelAt(image, 0, 18), clBlack);
  EXPECT_EQ(PixelAt(image, 4, 18), clBlack);
  EXPECT_EQ(PixelAt(image, 5, 18), clWhite);
}

TEST(PainterCanvas, SystemColoursPaintTheirTableValueAndFrame3DSharesTheCorners) {
  QImage image = WhiteImage(10, 10);
  {
    TPainterCanvas canvas(image);
    canvas.Brush.Color = clBtnFace;
    canvas.FillRect({0, 0, 10, 10});
    canvas.Frame3D({2, 2, 8, 8}, clBtnHighlight, clBtnShadow, 1);
  }
  EXPECT_EQ(PixelAt(image, 0, 0), 0xF0F0F0);
  EXPECT_EQ(PixelAt(image, 2, 2), 0xFFFFFF);     // top left: highlight
  EXPECT_EQ(PixelAt(image, 7, 2), 0xA0A0A0);     // top right: shadow
  EXPECT_EQ(PixelAt(image, 2, 7), 0xA0A0A0);     // bottom left: shadow
  EXPECT_EQ(PixelAt(image, 4, 4), 0xF0F0F0);     // inside untouched
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);  // plain colours unchanged
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
}

// A widget that paints a framed box with a caption through the canvas.
class TCanvasWidget : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    TPainterCanvas canvas(*this);
    canvas.Brush.Color = clWindow;
    canvas.FillRect({0, 0, width(), height()});
    canvas.Pen.Color = clNavy;
    canvas.Brush.Color = 0xDDFFFF;
    canvas.Rectangle({10, 10, width() - 10, height() - 10});
    canvas.Brush.Style = TBrushStyle::Clear;
    canvas.Font.Height = -13;
    canvas.TextOut(20, 20, "Steel sheet");
  }
};

TEST(PainterCanvas, PaintsAWidgetThatIsKeptAsAPicture) {
  TCanvasWidget widget;
  widget.resize(160, 60);
  const QImage image = RenderWidget(widget);
  ASSERT_EQ(image.size(), QSize(160, 60));
  EXPECT_EQ(PixelAt(image, 10, 10), clNavy);
  EXPECT_EQ(PixelAt(image, 140, 15), 0xDDFFFF);
  EXPECT_EQ(PixelAt(image, 150, 15), clWhite);
  EXPECT_EQ(PixelAt(image, 5, 5), clWhite);
  // The caption put dark pixels into its line.
  bool dark = false;
  for (int x = 20; x < 100 && !dark; ++x)
    for (int y = 20; y < 36 && !dark; ++y) dark = qGray(image.pixel(x, y)) < 128;
  EXPECT_TRUE(dark);
  EXPECT_TRUE(SaveWidgetPicture(widget, test::PicturePath("canvas_widget")));
  EXPECT_FALSE(QImage(QString::fromStdString(test::PicturePath("canvas_widget"))).isNull());
}

}  // namespace
}  // namespace painter_canvas_test
}  // namespace kuvo
