#include "ui/qt/qt_images.h"

#include <QPixmap>

#include <algorithm>

#include "model/core/model_services.h"
#include "ui/qt/painter_canvas.h"

namespace kuvo {

std::optional<TPixelImage> TQtImageResources::LoadImageResource(const std::string& /*file_name*/,
                                                                const std::string& name,
                                                                const std::string& section) {
  QImage image;
  if (!image.load(ToQString(":/kuvo/" + section + "/" + name + ".png"), "PNG")) return std::nullopt;
  return FromQImage(image);
}

void InstallImageResources() {
  static TQtImageResources resources;
  ImageResourcesSlot().Register(&resources);
  KuvoImages().Reload();
  SetBaseImageCount(KuvoImages().GetBaseImageCount());
}

QImage ToQImage(const TPixelImage& image) {
  if (image.Empty()) return {};
  QImage result(image.Width, image.Height, QImage::Format_ARGB32_Premultiplied);
  for (int32_t y = 0; y < image.Height; ++y)
    std::copy_n(image.Pixels.begin() + static_cast<ptrdiff_t>(y) * image.Width, image.Width,
                reinterpret_cast<uint32_t*>(result.scanLine(y)));
  return result;
}

TPixelImage FromQImage(const QImage& image) {
  const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  TPixelImage result(source.width(), source.height());
  for (int32_t y = 0; y < result.Height; ++y)
    std::copy_n(reinterpret_cast<const uint32_t*>(source.constScanLine(y)), result.Width,
                result.Pixels.begin() + static_cast<ptrdiff_t>(y) * result.Width);
  return result;
}

QImage KuvoBitmap(int32_t index, TImageListKind kind) { return ToQImage(KuvoImages().GetBitmap(index, kind)); }

QIcon KuvoIcon(int32_t index, TImageListKind kind) {
  const QImage image = KuvoBitmap(index, kind);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace kuvo
