#include "ui/qt/painter_canvas.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>

#include "ui/common/graphics.h"

namespace kuvo {

namespace {

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Pixels of the image list's image as an image of its own; null when the list
// holds no pixels for it.
QImage ListImage(const TImageList& images, int32_t index) {
  const uint32_t* pixels = images.ImagePixels(index);
  if (pixels == nullptr) return {};
  QImage image(images.Width, images.Height, QImage::Format_ARGB32_Premultiplied);
  for (int32_t y = 0; y < images.Height; ++y)
    std::copy_n(pixels + static_cast<size_t>(y) * images.Width, images.Width,
                reinterpret_cast<uint32_t*>(image.scanLine(y)));
  return image;
}

}  // namespace

QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QFont ToQFont(const TFont& font) {
  QFont result(ToQString(font.Name));
  result.setPixelSize(std::max<int32_t>(1, FontPixelHeight(font)));
  result.setBold(font.HasStyle(fsBold));
  result.setItalic(font.HasStyle(fsItalic));
  result.setUnderline(font.HasStyle(fsUnderline));
  result.setStrikeOut(font.HasStyle(fsStrikeOut));
  return result;
}

QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string FromQString(const QString& text) { return text.toStdString(); }

TPainterCanvas::TPainterCanvas(QPaintDevice& device) : device_(&device) {}

TPainterCanvas::TPainterCanvas(int32_t width, int32_t height)
    : own_image_(std::make_unique<QImage>(std::max(1, width), std::max(1, height),
                                          QImage::Format_ARGB32_Premultiplied)),
      device_(own_image_.get()) {
  own_image_->fill(Qt::white);
}

TPainterCanvas::~TPainterCanvas() { End(); }

void TPainterCanvas::End() {
  if (painter_ != nullptr) painter_->end();
  painter_.reset();
}

QPainter& TPainterCanvas::Painter() {
  if (painter_ == nullptr) {
    painter_ = std::make_unique<QPainter>(device_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
  }
  return *painter_;
}

void TPainterCanvas::ApplyFont() {
  QPainter& p = Painter();
  p.setFont(ToQFont(Font));
}

int32_t TPainterCanvas::TextWidth(const std::string& text) {
  return QFontMetrics(ToQFont(Font), device_).horizontalAdvance(ToQString(text));
}

int32_t TPainterCanvas::TextHeight(const std::string& /*text*/) {
  return QFontMetrics(ToQFont(Font), device_).height();
}

TRect TPainterCanvas::ClipRect() const {
  if (painter_ != nullptr && painter_->hasClipping()) {
    const QRect r = painter_->clipBoundingRect().toAlignedRect();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  return {0, 0, device_->width(), device_->height()};
}

void TPainterCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == TBrushStyle::Clear) return;
  const QRect r = ToQRect(rect).normalized();
  if (Brush.Style == TBrushStyle::DiagCross)
    Painter().fillRect(r, QBrush(ToQColor(Brush.Color), Qt::DiagCrossPattern));
  else
    Painter().fillRect(r, ToQColor(Brush.Color));
}

void TPainterCanvas::Rectangle(const TRect& rect) {
  const TRect r{std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom), std::max(rect.Left, rect.Right),
                std::max(rect.Top, rect.Bottom)};
  if (r.Width() <= 0 || r.Height() <= 0) return;
  const int32_t w = std::max<int32_t>(1, Pen.Width);
  FillRect({r.Left + w, r.Top + w, r.Right - w, r.Bottom - w});
  QPainter& p = Painter();
  const QColor pen = ToQColor(Pen.Color);
  p.fillRect(QRect(r.Left, r.Top, r.Width(), std::min(w, r.Height())), pen);
  p.fillRect(QRect(r.Left, std::max(r.Top, r.Bottom - w), r.Width(), std::min(w, r.Height())), pen);
  p.fillRect(QRect(r.Left, r.Top, std::min(w, r.Width()), r.Height()), pen);
  p.fillRect(QRect(std::max(r.Left, r.Right - w), r.Top, std::min(w, r.Width()), r.Height()), pen);
}

void TPainterCanvas::FrameRect(const TRect& rect) {
  const QRect r = ToQRect(rect).normalized();
  if (r.isEmpty()) return;
  QPainter& p = Painter();
  const QColor c = ToQColor(Brush.Color);
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

void TPainterCanvas::MoveTo(int32_t x, int32_t y) { pen_position_ = QPoint(x, y); }

void TPainterCanvas::LineTo(int32_t x, int32_t y) {
  const QPoint from = pen_position_;
  const QPoint to(x, y);
  pen_position_ = to;
  const int32_t dx = to.x() - from.x();
  const int32_t dy = to.y() - from.y();
  const int32_t steps = std::max(std::abs(dx), std::abs(dy));
  if (steps == 0) return;
  // The end pixel stays unpainted: the line stops one step short of it.
  const QPoint last(from.x() + dx * (steps - 1) / steps, from.y() + dy * (steps - 1) / steps);
  QPainter& p = Painter();
  p.setPen(CurrentPen());
  p.drawLine(from, last);
}

QPen TPainterCanvas::CurrentPen() const {
  QPen pen(ToQColor(Pen.Color), std::max<int32_t>(1, Pen.Width) == 1 ? 0 : Pen.Width);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  if (Pen.Style == TPenStyle::Dot) pen.setDashPattern({1.0, 1.0});
  return pen;
}

QBrush TPainterCanvas::CurrentBrush() const {
  switch (Brush.Style) {
    case TBrushStyle::Clear:
      return Qt::NoBrush;
    case TBrushStyle::DiagCross:
      return QBrush(ToQColor(Brush.Color), Qt::DiagCrossPattern);
    case TBrushStyle::Solid:
      break;
  }
  return QBrush(ToQColor(Brush.Color));
}

void TPainterCanvas::Polygon(std::span<const TPoint> points) {
  if (points.empty()) return;
  QPolygon polygon;
  for (const TPoint& point : points) polygon << QPoint(point.X, point.Y);
  QPainter& p = Painter();
  p.setPen(CurrentPen());
  p.setBrush(CurrentBrush());
  p.drawPolygon(polygon);
}

void TPainterCanvas::Polyline(std::span<const TPoint> points) {
  if (points.size() < 2) return;
  MoveTo(points[0].X, points[0].Y);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
}

void TPainterCanvas::Pie(const TRect& bounds, int32_t start_degrees, int32_t span_degrees) {
  const QRect r = ToQRect(bounds).normalized();
  if (r.width() <= 1 || r.height() <= 1) return;
  QPainter& p = Painter();
  p.setPen(CurrentPen());
  p.setBrush(CurrentBrush());
  // The bounds exclude their right and bottom edge; Qt's pie spans them.
  p.drawPie(r.adjusted(0, 0, -1, -1), start_degrees * 16, span_degrees * 16);
}

void TPainterCanvas::TextAt(const QRect* clip, int32_t x, int32_t y, const std::string& text) {
  if (text.empty()) return;
  QPainter& p = Painter();
  ApplyFont();
  const QString q = ToQString(text);
  const QFontMetrics metrics(p.font(), device_);
  const QRect box(x, y, metrics.horizontalAdvance(q), metrics.height());
  p.save();
  if (clip != nullptr) p.setClipRect(*clip, Qt::IntersectClip);
  if (Brush.Style == TBrushStyle::Solid) p.fillRect(box, ToQColor(Brush.Color));
  p.setPen(ToQColor(Font.Color));
  p.drawText(QPoint(x, y + metrics.ascent()), q);
  p.restore();
}

void TPainterCanvas::TextOut(int32_t x, int32_t y, const std::string& text) { TextAt(nullptr, x, y, text); }

void TPainterCanvas::TextRect(const TRect& clip, int32_t x, int32_t y, const std::string& text) {
  const QRect r = ToQRect(clip);
  TextAt(&r, x, y, text);
}

void TPainterCanvas::GradientFillRect(const TRect& rect, TColor top, TColor bottom, int32_t radius) {
  kuvo::GradientFillRect(*this, top, bottom, rect, false, radius);
}

void TPainterCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
  Painter().fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

void TPainterCanvas::StretchDraw(const TRect& rect, const TGraphic& picture) {
  if (picture.Empty()) return;
  QImage image;
  if (!image.loadFromData(picture.Data().data(), static_cast<int>(picture.Data().size()))) return;
  QPainter& p = Painter();
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(ToQRect(rect), image);
  p.restore();
}

void TPainterCanvas::DrawImage(const TRect& rect, const TImageList& images, int32_t index) {
  const QImage image = ListImage(images, index);
  if (image.isNull()) return;
  Painter().drawImage(ToQRect(rect), image);
}

std::unique_ptr<TCanvas> TPainterCanvas::CreateBitmap(int32_t width, int32_t height) {
  auto bitmap = std::make_unique<TPainterCanvas>(width, height);
  bitmap->Font.Assign(Font);
  return bitmap;
}

void TPainterCanvas::StretchDrawHalftone(const TRect& target, TCanvas& source, const TRect& source_rect) {
  auto* painter_source = dynamic_cast<TPainterCanvas*>(&source);
  if (painter_source == nullptr || painter_source->OwnImage() == nullptr) return;
  painter_source->End();
  QPainter& p = Painter();
  p.save();
  // Averaging while scaling stands in for the halftone stretch mode.
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(ToQRect(target), *painter_source->OwnImage(), ToQRect(source_rect));
  p.restore();
}

void TPainterCanvas::Frame3D(const TRect& rect, TColor top_left, TColor bottom_right, int32_t width) {
  QPainter& p = Painter();
  const QColor tl = ToQColor(top_left);
  const QColor br = ToQColor(bottom_right);
  QRect r = ToQRect(rect).normalized();
  for (int32_t i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
    r.adjust(1, 1, -1, -1);
  }
}

}  // namespace kuvo
