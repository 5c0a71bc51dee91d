// The image lists on Qt: the program's image bundle (the PNG strips drawn by
// kuvo-draw-images, compiled into the program as Qt resources) as the image
// source of the toolkit-free lists, and their images as QImage and QIcon.
//
// Threads: the Qt main thread.
#pragma once

#include <QIcon>
#include <QImage>

#include <optional>
#include <string>

#include "ui/common/image_lists.h"

namespace kuvo {

// Reads ":/kuvo/<section>/<name>.png" of the compiled-in bundle, whatever the
// bundle's file name (the program is its own bundle).
class TQtImageResources : public IImageResources {
 public:
  std::optional<TPixelImage> LoadImageResource(const std::string& file_name, const std::string& name,
                                               const std::string& section) override;
};

// Registers the bundle as the image source (once per process), reloads the
// seven image lists and tells the model the number of small images, from
// which the image indexes of objects and folders are built.
void InstallImageResources();

QImage ToQImage(const TPixelImage& image);
TPixelImage FromQImage(const QImage& image);

// TKuvoImages::GetBitmap as an image (a null image for no list or an index
// outside it) and as an icon (an empty icon then).
QImage KuvoBitmap(int32_t index, TImageListKind kind);
QIcon KuvoIcon(int32_t index, TImageListKind kind);

}  // namespace kuvo
