#include "ui/qt/painter_canvas.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPolygon>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <cmath>
#include <cstdlib>

#include "ui/common/graphics.h"

namespace kuvo {

namespace {

QRect ToQtRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// The image list's image as an image over the list's own pixels (no copy;
// valid while the list is unchanged); null when the list holds no pixels for it.
QImage ListImage(const TImageList& images, int32_t index) {
  const uint32_t* pixels = images.ImagePixels(index);
  if (pixels == nullptr) return {};
  return QImage(reinterpret_cast<const uchar*>(pixels), images.Width, images.Height,
                static_cast<qsizetype>(images.Width) * 4, QImage::Format_ARGB32_Premultiplied);
}

// The rectangle whose corners the polygon's four points are, or nothing
// when they are no axis-aligned rectangle.
std::optional<QRect> AxisRectangle(std::span<const TPoint> points) {
  if (points.size() != 4) return std::nullopt;
  const TPoint a = points[0], b = points[1], c = points[2], d = points[3];
  const bool across = a.Y == b.Y && b.X == c.X && c.Y == d.Y && d.X == a.X;
  const bool down = a.X == b.X && b.Y == c.Y && c.X == d.X && d.Y == a.Y;
  if (!across && !down) return std::nullopt;
  return QRect(QPoint(a.X, a.Y), QPoint(c.X, c.Y)).normalized();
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

const QFont& TPainterCanvas::CurrentFont() {
  if (!font_cached_ || cached_font_.Name != Font.Name || cached_font_.Height != Font.Height ||
      cached_font_.Style != Font.Style) {
    cached_font_.Name = Font.Name;
    cached_font_.Height = Font.Height;
    cached_font_.Style = Font.Style;
    qfont_ = ToQFont(Font);
    metrics_ = std::make_unique<QFontMetrics>(qfont_, device_);
    font_cached_ = true;
    widths_.clear();
  }
  return qfont_;
}

const QFontMetrics& TPainterCanvas::CurrentMetrics() {
  CurrentFont();
  return *metrics_;
}

void TPainterCanvas::ApplyFont() {
  QPainter& p = Painter();
  const QFont& font = CurrentFont();
  if (p.font() != font) p.setFont(font);
}

int32_t TPainterCanvas::TextWidth(const std::string& text) {
  const QFontMetrics& metrics = CurrentMetrics();
  // Boxes and labels measure the same texts over and over while they wrap.
  if (widths_.size() > 4096) widths_.clear();
  const auto [it, added] = widths_.try_emplace(text, 0);
  if (added) it->second = metrics.horizontalAdvance(ToQString(text));
  return it->second;
}

int32_t TPainterCanvas::TextHeight(const std::string& /*text*/) { return CurrentMetrics().height(); }

TRect TPainterCanvas::ClipRect() const {
  if (painter_ != nullptr && painter_->hasClipping()) {
    const QRect r = painter_->clipBoundingRect().toAlignedRect();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  return {0, 0, device_->width(), device_->height()};
}

void TPainterCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == TBrushStyle::Clear) return;
  const QRect r = ToQtRect(rect).normalized();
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
  const QRect r = ToQtRect(rect).normalized();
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
  // A solid rectangle outlined in its own colour is filled in one step: the
  // outline of a one-pixel pen covers the corner points, as the fill does.
  if (Brush.Style == TBrushStyle::Solid && Pen.Style == TPenStyle::Solid && Pen.Width <= 1 &&
      ColorToRGB(Pen.Color) == ColorToRGB(Brush.Color))
    if (const std::optional<QRect> r = AxisRectangle(points)) {
      Painter().fillRect(*r, ToQColor(Brush.Color));
      return;
    }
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
  const QRect r = ToQtRect(bounds).normalized();
  if (r.width() <= 1 || r.height() <= 1) return;
  QPainter& p = Painter();
  p.setPen(CurrentPen());
  p.setBrush(CurrentBrush());
  // The segment as a polygon from the centre along the arc, a point per
  // pixel of the radius: aliased, that is the pie's outline, and far cheaper
  // than a curved path. The bounds exclude their right and bottom edge.
  const QRectF e = QRectF(r).adjusted(0, 0, -1, -1);
  const double rx = e.width() / 2;
  const double ry = e.height() / 2;
  const QPointF centre = e.center();
  const int steps = std::max(2, static_cast<int>(std::max(rx, ry)) * std::abs(span_degrees) / 45);
  QPolygonF segment;
  segment.reserve(steps + 2);
  segment << centre;
  for (int i = 0; i <= steps; ++i) {
    const double angle = (start_degrees + double(span_degrees) * i / steps) * M_PI / 180.0;
    segment << QPointF(centre.x() + rx * std::cos(angle), centre.y() - ry * std::sin(angle));
  }
  p.drawPolygon(segment);
}

void TPainterCanvas::TextAt(const QRect* clip, int32_t x, int32_t y, const std::string& text) {
  if (text.empty()) return;
  QPainter& p = Painter();
  ApplyFont();
  const QString q = ToQString(text);
  const QFontMetrics& metrics = CurrentMetrics();
  const QRect box(x, y, TextWidth(text), metrics.height());
  // Clipping costs more than the text; a text inside its clip needs none.
  const bool clipped = clip != nullptr && !clip->contains(box);
  if (clipped) {
    p.save();
    p.setClipRect(*clip, Qt::IntersectClip);
  }
  if (Brush.Style == TBrushStyle::Solid) p.fillRect(box, ToQColor(Brush.Color));
  p.setPen(ToQColor(Font.Color));
  p.drawText(QPoint(x, y + metrics.ascent()), q);
  if (clipped) p.restore();
}

void TPainterCanvas::TextOut(int32_t x, int32_t y, const std::string& text) { TextAt(nullptr, x, y, text); }

void TPainterCanvas::TextRect(const TRect& clip, int32_t x, int32_t y, const std::string& text) {
  const QRect r = ToQtRect(clip);
  TextAt(&r, x, y, text);
}

void TPainterCanvas::GradientFillRect(const TRect& rect, TColor top, TColor bottom, int32_t radius) {
  kuvo::GradientFillRect(*this, top, bottom, rect, false, radius);
}

void TPainterCanvas::FillSpan(TPoint from, TPoint to) {
  const QRect span = QRect(QPoint(from.X, from.Y), QPoint(to.X, to.Y)).normalized();
  Painter().fillRect(span, ToQColor(Pen.Color));
}

void TPainterCanvas::DrawGradientLines(const TRect& rect, bool left_to_right, std::span<const TColor> colors,
                                       std::span<const int32_t> insets) {
  const int32_t start = left_to_right ? rect.Left : rect.Top;
  const int32_t a = left_to_right ? rect.Top : rect.Left;
  const int32_t b = left_to_right ? rect.Bottom : rect.Right;
  QPainter& p = Painter();
  size_t k = 0;
  while (k < colors.size()) {
    const int32_t o = k < insets.size() ? insets[k] : 0;
    if (o != 0) {
      TCanvas::DrawGradientLines(left_to_right ? TRect{start + int32_t(k), rect.Top, 0, rect.Bottom}
                                               : TRect{rect.Left, start + int32_t(k), rect.Right, 0},
                                 left_to_right, colors.subspan(k, 1), insets.subspan(k, 1));
      ++k;
      continue;
    }
    // A run of whole lines: one pixel per line, stretched across.
    size_t n = 0;
    while (k + n < colors.size() && (k + n >= insets.size() || insets[k + n] == 0)) ++n;
    strip_.resize(n);
    for (size_t j = 0; j < n; ++j) {
      const TColor rgb = ColorToRGB(colors[k + j]);
      strip_[j] = qRgb(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    }
    // One row of n pixels, or one column (one pixel per row).
    const QImage strip(reinterpret_cast<const uchar*>(strip_.data()), left_to_right ? static_cast<int>(n) : 1,
                       left_to_right ? 1 : static_cast<int>(n), left_to_right ? static_cast<qsizetype>(n) * 4 : 4,
                       QImage::Format_RGB32);
    const int32_t first = start + static_cast<int32_t>(k);
    const QRect target = left_to_right ? QRect(first, a, static_cast<int>(n), b - a + 1)
                                       : QRect(a, first, b - a + 1, static_cast<int>(n));
    p.drawImage(target, strip);
    k += n;
  }
  if (!colors.empty()) {
    Pen.Color = colors.back();
    Brush.Color = colors.back();
  }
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
  p.drawImage(ToQtRect(rect), image);
  p.restore();
}

void TPainterCanvas::DrawImage(const TRect& rect, const TImageList& images, int32_t index) {
  const QImage image = ListImage(images, index);
  if (image.isNull()) return;
  Painter().drawImage(ToQtRect(rect), image);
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
  p.drawImage(ToQtRect(target), *painter_source->OwnImage(), ToQtRect(source_rect));
  p.restore();
}

QImage TPainterCanvas::Snapshot() {
  End();
  if (auto* image = dynamic_cast<QImage*>(device_)) return image->copy();
  if (auto* widget = dynamic_cast<QWidget*>(device_)) return widget->grab().toImage();
  return {};
}

void TPainterCanvas::CopyRect(const TRect& target, TCanvas& source, const TRect& source_rect) {
  auto* painter_source = dynamic_cast<TPainterCanvas*>(&source);
  if (painter_source == nullptr) return;
  const QImage pixels = painter_source->Snapshot();
  if (pixels.isNull()) return;
  Painter().drawImage(QPoint(target.Left, target.Top), pixels, ToQtRect(source_rect));
}

void TPainterCanvas::BlendOverlay(const TRect& target, TCanvas& overlay, TColor transparent, uint8_t alpha) {
  auto* painter_overlay = dynamic_cast<TPainterCanvas*>(&overlay);
  if (painter_overlay == nullptr) return;
  QImage pixels = painter_overlay->Snapshot().convertToFormat(QImage::Format_ARGB32);
  if (pixels.isNull()) return;
  // Pixels of the transparent colour become see-through, all others opaque,
  // premultiplied as the format that is drawn expects.
  ApplyTransparentColor(std::span<uint8_t>(pixels.bits(), static_cast<size_t>(pixels.sizeInBytes())), transparent,
                        true);
  const QImage premultiplied(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(),
                             QImage::Format_ARGB32_Premultiplied);
  QPainter& p = Painter();
  p.save();
  p.setOpacity(alpha / 255.0);
  p.drawImage(ToQtRect(target), premultiplied);
  p.restore();
}

void TPainterCanvas::Frame3D(const TRect& rect, TColor top_left, TColor bottom_right, int32_t width) {
  QPainter& p = Painter();
  const QColor tl = ToQColor(top_left);
  const QColor br = ToQColor(bottom_right);
  QRect r = ToQtRect(rect).normalized();
  for (int32_t i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
    r.adjust(1, 1, -1, -1);
  }
}

}  // namespace kuvo
