// TPainterCanvas: the drawing canvas (ui/common/canvas.h) on a QPainter.
// The same drawing code paints through it into a widget (from the widget's
// paint event), into a QImage (pictures and pixel tests) or, as the off-screen
// surface of CreateBitmap, into an image of its own.
//
// The canvas follows the device-context rules the drawing code was written
// for: every drawing is aliased, a line leaves out its end pixel, a
// rectangle's right and bottom edge lie outside it, text is placed by its
// top-left corner and, while the brush is solid, drawn on the brush colour.
// Colours are TColor values; system colours go through ColorToRGB.
//
// Ownership: the canvas borrows the paint device (a widget or an image) and
// must not outlive it; a canvas made by CreateBitmap owns its image. One
// QPainter is active on the device for the canvas's lifetime.
//
// Threads: the Qt main thread for widgets; images may be painted on any one
// thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/common/canvas.h"

namespace kuvo {

class TPainterCanvas : public TCanvas {
 public:
  // Paints on `device` (a QWidget inside its paint event, or a QImage).
  explicit TPainterCanvas(QPaintDevice& device);
  // Paints on an image of its own, width × height, filled white.
  TPainterCanvas(int32_t width, int32_t height);
  ~TPainterCanvas() override;
  TPainterCanvas(const TPainterCanvas&) = delete;
  TPainterCanvas& operator=(const TPainterCanvas&) = delete;

  int32_t TextWidth(const std::string& text) override;
  int32_t TextHeight(const std::string& text) override;
  TRect ClipRect() const override;
  void FillRect(const TRect& rect) override;
  void Rectangle(const TRect& rect) override;
  void FrameRect(const TRect& rect) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Polygon(std::span<const TPoint> points) override;
  void Polyline(std::span<const TPoint> points) override;
  void Pie(const TRect& bounds, int32_t start_degrees, int32_t span_degrees) override;
  void TextOut(int32_t x, int32_t y, const std::string& text) override;
  void TextRect(const TRect& clip, int32_t x, int32_t y, const std::string& text) override;
  void GradientFillRect(const TRect& rect, TColor top, TColor bottom, int32_t radius) override;
  void SetPixel(int32_t x, int32_t y, TColor color) override;
  void FillSpan(TPoint from, TPoint to) override;
  // Lines without insets are painted as one stretched strip of their colours.
  void DrawGradientLines(const TRect& rect, bool left_to_right, std::span<const TColor> colors,
                         std::span<const int32_t> insets) override;
  void StretchDraw(const TRect& rect, const TGraphic& picture) override;
  void DrawImage(const TRect& rect, const TImageList& images, int32_t index) override;
  std::unique_ptr<TCanvas> CreateBitmap(int32_t width, int32_t height) override;
  void StretchDrawHalftone(const TRect& target, TCanvas& source, const TRect& source_rect) override;
  void CopyRect(const TRect& target, TCanvas& source, const TRect& source_rect) override;
  void BlendOverlay(const TRect& target, TCanvas& overlay, TColor transparent, uint8_t alpha) override;
  void Frame3D(const TRect& rect, TColor top_left, TColor bottom_right, int32_t width) override;

  // The image this canvas owns (CreateBitmap, or the size constructor);
  // nullptr when it paints on a borrowed device. Finish painting (End)
  // before reading its pixels.
  QImage* OwnImage() { return own_image_.get(); }
  // Ends painting; every later drawing call starts a new painter.
  void End();

  QPainter& Painter();

 private:
  void ApplyFont();
  // The pen as Qt draws it: a cosmetic one-pixel pen for width 1, square
  // caps, dotted with every other pixel for the dotted style.
  QPen CurrentPen() const;
  QBrush CurrentBrush() const;
  void TextAt(const QRect* clip, int32_t x, int32_t y, const std::string& text);
  // What the canvas has painted so far, as an image (painting ends first);
  // null when its device is neither an image nor a widget.
  QImage Snapshot();

  // The Qt font of the current TFont and its metrics, made again only when
  // the font changes (looking a font up costs more than drawing a text).
  const QFont& CurrentFont();
  const QFontMetrics& CurrentMetrics();

  std::unique_ptr<QImage> own_image_;
  TFont cached_font_;
  bool font_cached_ = false;
  QFont qfont_;
  std::unique_ptr<QFontMetrics> metrics_;
  // Widths of texts measured in the current font.
  std::unordered_map<std::string, int32_t> widths_;
  // The pixels of the last gradient strip.
  std::vector<QRgb> strip_;
  QPaintDevice* device_;
  std::unique_ptr<QPainter> painter_;
  QPoint pen_position_;
};

// The QColor of a TColor (system colours resolved).
QColor ToQColor(TColor color);
// The QFont of a TFont: family, pixel height and styles.
QFont ToQFont(const TFont& font);
QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

}  // namespace kuvo
