// The program's image lists: lists that fill themselves from named PNG image
// strips of the image bundle, draw disabled images in their own way, and the
// process-wide module that holds the seven lists of the windows, builds the
// overlaid state variants of the small images and hands out images by kind.
//
// No window toolkit here: pixels are premultiplied 0xAARRGGBB words, strips
// come decoded from an IImageResources that the user interface registers
// (the Qt adapters read the bundle compiled into the program). Without one
// every list stays empty, without a message, as with a missing bundle.
//
// The model's image indexes rest on one rule: with B small images as loaded
// and s counting the overlay icons from 1 (0: none), image i with overlay s
// has index B × s + i among the overlaid images.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/service_slot.h"
#include "ui/common/canvas.h"

namespace kuvo {

// A picture of premultiplied 0xAARRGGBB pixels, row by row.
struct TPixelImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;

  TPixelImage() = default;
  // A fully transparent picture of the size.
  TPixelImage(int32_t width, int32_t height);
  bool Empty() const { return Width <= 0 || Height <= 0; }
  uint32_t& At(int32_t x, int32_t y) { return Pixels[static_cast<size_t>(y) * Width + x]; }
  uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// Decoded images of the image bundle, as the user interface provides them.
class IImageResources {
 public:
  // The PNG resource `name` of type `section` of the bundle `file_name`
  // (the program's own bundle when that one is not there); nullopt when it
  // has no such resource or it cannot be decoded.
  virtual std::optional<TPixelImage> LoadImageResource(const std::string& file_name, const std::string& name,
                                                       const std::string& section) = 0;

 protected:
  virtual ~IImageResources() = default;
};

// The registration point (service_slot.h: the slot does not own the source).
TServiceSlot<IImageResources>& ImageResourcesSlot();

// MulDiv(channel, 8, 9) of each colour channel of a pixel that is not pure
// opaque white; pure white stays. The first step of a disabled image.
uint32_t DarkenForDisabled(uint32_t pixel);
// The grey of the pixel's colour (the platform's disabled look), alpha kept.
uint32_t GreyPixel(uint32_t pixel);
// `overlay` drawn over `image` (same size; premultiplied "source over"): a
// pixel is transparent only where both are.
TPixelImage ComposeOverlay(const TPixelImage& image, const TPixelImage& overlay);

// An image list that fills itself from a named PNG resource of the bundle.
// Setting the file name, the resource name or the section to a new value
// loads the images again; an unchanged value does nothing.
class TFileImageList : public TImageList {
 public:
  TFileImageList(int32_t width, int32_t height);
  virtual ~TFileImageList() = default;
  TFileImageList(const TFileImageList&) = delete;
  TFileImageList& operator=(const TFileImageList&) = delete;

  // The bundle that will be opened: ResourceFilename.
  const std::string& CurrentResourceDll() const { return FResourceFilename; }
  const std::string& ResourceFilename() const { return FResourceFilename; }
  const std::string& ResourceName() const { return FResourceName; }
  const std::string& ResourceSection() const { return FResourceSection; }
  void SetResourceFilename(const std::string& value);
  void SetResourceName(const std::string& value);
  void SetResourceSection(const std::string& value);
  // True when the list holds at least one image; writing true loads the
  // images, writing false clears the list.
  bool ResourcesLoaded() const { return Count > 0; }
  void SetResourcesLoaded(bool value);
  int32_t ColorDepth = 32;

  // Clears the list and cuts the named strip into it; nothing while the
  // resource name is empty; an empty list when the resource is not there.
  void LoadImages();
  void Clear();
  // Appends an image of the list's size (cut or padded with transparent
  // pixels) and returns its index.
  int32_t Add(const TPixelImage& image);
  // Cuts a strip into cells of the list's size: left to right, then top to
  // bottom; a cell that would stick out on the right is never taken, a
  // partial last row is.
  void AddStrip(const TPixelImage& strip);
  // Image `index`; an empty picture for an index outside the list.
  TPixelImage GetImage(int32_t index) const;

  // Draws image `index` with its top-left corner at (x, y); nothing for an
  // index outside the list.
  void Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index, bool enabled = true);

 protected:
  virtual void DoDraw(int32_t index, TCanvas& canvas, int32_t x, int32_t y, bool enabled);

 private:
  std::string FResourceName;
  std::string FResourceFilename;
  std::string FResourceSection = "PNG";
};

// Disabled images: darkened by 8/9 except pure white, then greyed.
class TKuvoResourceImageList : public TFileImageList {
 public:
  using TFileImageList::TFileImageList;

 protected:
  void DoDraw(int32_t index, TCanvas& canvas, int32_t x, int32_t y, bool enabled) override;
};

// The image-list kinds: 0..2 small images, 3 small, 4 medium and 5 large
// button images, 6 overlaid small images, 7 overlay icons; 8 and above none.
using TImageListKind = uint8_t;

// Text format flags of DrawImageAndText (the platform's DrawText values).
inline constexpr uint32_t DT_LEFT = 0x0;
inline constexpr uint32_t DT_CENTER = 0x1;
inline constexpr uint32_t DT_RIGHT = 0x2;
inline constexpr uint32_t DT_VCENTER = 0x4;
inline constexpr uint32_t DT_SINGLELINE = 0x20;

// The process-wide module of the seven image lists (KuvoImages()).
class TKuvoImages {
 public:
  // Loads the seven lists from "Resdll.dll" (resource type "PNG"), makes the
  // drop-down glyph and builds the overlaid images.
  TKuvoImages();
  TKuvoImages(const TKuvoImages&) = delete;
  TKuvoImages& operator=(const TKuvoImages&) = delete;

  TKuvoResourceImageList smallButtonImages{16, 16};
  TKuvoResourceImageList mediumButtonImages{24, 24};
  TKuvoResourceImageList largeButtonImages{32, 32};
  TKuvoResourceImageList ilTreeViewStateImages{16, 16};
  TKuvoResourceImageList OverlayedSmallImages{16, 16};
  TKuvoResourceImageList OverlayIcons{16, 16};
  TKuvoResourceImageList smallImages{16, 16};
  // The number of small images as loaded, before the overlaid copies.
  int32_t BaseImageCount = 0;
  // A black downward triangle, 7 × 4, transparent around it: the glyph of
  // drop-down buttons.
  TPixelImage DropDownGlyph;

  // The list of a kind; nullptr for kind 8 and above.
  TFileImageList* GetImageList(TImageListKind kind);
  // Image `index` of the kind's list; an empty picture when the kind has no
  // list or the index lies outside it.
  TPixelImage GetBitmap(int32_t index, TImageListKind kind);
  // Fills `rect` with the brush; draws image `index` at (Left + 1, Top), for
  // kind 7 at (Left − 2, Top − 3), and answers the image width + 1; 0 (and
  // no image) when the kind has no list or the index lies outside it.
  int32_t DrawListImage(int32_t index, TImageListKind kind, TCanvas& canvas, const TRect& rect);
  // DrawListImage, then the text in `rect` moved right by the used width + 2,
  // aligned by the DT_ flags.
  void DrawImageAndText(int32_t index, TImageListKind kind, TCanvas& canvas, const std::string& text,
                        const TRect& rect, uint32_t format);
  int32_t GetBaseImageCount() const { return BaseImageCount; }

  // Appends, for each overlay icon in order and each small image i, image i
  // with the icon composed over it to OverlayedSmallImages and plain image i
  // to smallImages.
  void BuildOverlayImages();
  // Loads all seven lists again and rebuilds the overlaid images (after the
  // user interface registered its image source).
  void Reload();
};

// The process-wide instance, created on first use.
TKuvoImages& KuvoImages();

}  // namespace kuvo
