#include "ui/common/image_lists.h"

#include <algorithm>

namespace kuvo {

namespace {

constexpr uint32_t kPureWhite = 0xFFFFFFFFu;

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// MulDiv on a colour channel or weight (both well inside 32 bits).
uint32_t ChannelMulDiv(uint32_t value, uint32_t numerator, uint32_t denominator) {
  return static_cast<uint32_t>(
      MulDiv(static_cast<int32_t>(value), static_cast<int32_t>(numerator), static_cast<int32_t>(denominator)));
}

// One image of `list` as a list of its own, for drawing pixels the list does
// not hold.
TImageList SingleImageList(const TPixelImage& image) {
  TImageList list;
  list.Width = image.Width;
  list.Height = image.Height;
  list.Count = 1;
  list.Pixels = image.Pixels;
  return list;
}

}  // namespace

TPixelImage::TPixelImage(int32_t width, int32_t height)
    : Width(width), Height(height), Pixels(static_cast<size_t>(std::max(0, width)) * std::max(0, height), 0u) {}

TServiceSlot<IImageResources>& ImageResourcesSlot() {
  static TServiceSlot<IImageResources> slot;
  return slot;
}

uint32_t DarkenForDisabled(uint32_t pixel) {
  if (pixel == kPureWhite) return pixel;
  uint32_t out = pixel & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= std::min<uint32_t>(255, ChannelMulDiv(Channel(pixel, shift), 8, 9)) << shift;
  return out;
}

uint32_t GreyPixel(uint32_t pixel) {
  const uint32_t grey =
      (Channel(pixel, 16) * 30 + Channel(pixel, 8) * 59 + Channel(pixel, 0) * 11 + 50) / 100;
  return (pixel & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
}

TPixelImage ComposeOverlay(const TPixelImage& image, const TPixelImage& overlay) {
  TPixelImage out = image;
  const int32_t w = std::min(image.Width, overlay.Width);
  const int32_t h = std::min(image.Height, overlay.Height);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t over = overlay.At(x, y);
      const uint32_t under = image.At(x, y);
      const uint32_t keep = 255 - Channel(over, 24);
      uint32_t pixel = 0;
      for (int shift = 0; shift <= 24; shift += 8)
        pixel |= std::min<uint32_t>(255, Channel(over, shift) + ChannelMulDiv(Channel(under, shift), keep, 255))
                 << shift;
      out.At(x, y) = pixel;
    }
  return out;
}

// ---- TFileImageList ----

TFileImageList::TFileImageList(int32_t width, int32_t height) {
  Width = width;
  Height = height;
}

void TFileImageList::SetResourceFilename(const std::string& value) {
  if (value == FResourceFilename) return;
  FResourceFilename = value;
  LoadImages();
}

void TFileImageList::SetResourceName(const std::string& value) {
  if (value == FResourceName) return;
  FResourceName = value;
  LoadImages();
}

void TFileImageList::SetResourceSection(const std::string& value) {
  if (value == FResourceSection) return;
  FResourceSection = value;
  LoadImages();
}

void TFileImageList::SetResourcesLoaded(bool value) {
  if (value)
    LoadImages();
  else
    Clear();
}

void TFileImageList::Clear() {
  Count = 0;
  Pixels.clear();
}

void TFileImageList::LoadImages() {
  if (FResourceName.empty()) return;
  Clear();
  IImageResources* resources = ImageResourcesSlot().Get();
  if (resources == nullptr) return;
  const std::optional<TPixelImage> strip =
      resources->LoadImageResource(CurrentResourceDll(), FResourceName, FResourceSection);
  if (strip.has_value() && !strip->Empty()) AddStrip(*strip);
}

int32_t TFileImageList::Add(const TPixelImage& image) {
  const size_t start = Pixels.size();
  Pixels.resize(start + static_cast<size_t>(Width) * Height, 0u);
  for (int32_t y = 0; y < std::min(Height, image.Height); ++y)
    for (int32_t x = 0; x < std::min(Width, image.Width); ++x)
      Pixels[start + static_cast<size_t>(y) * Width + x] = image.At(x, y);
  return Count++;
}

void TFileImageList::AddStrip(const TPixelImage& strip) {
  int32_t x = 0, y = 0;
  while (y < strip.Height) {
    TPixelImage cell(Width, Height);
    for (int32_t cy = 0; cy < Height && y + cy < strip.Height; ++cy)
      for (int32_t cx = 0; cx < Width && x + cx < strip.Width; ++cx) cell.At(cx, cy) = strip.At(x + cx, y + cy);
    // The cell's own transparent colour is its bottom-left pixel: artwork with
    // an alpha channel is transparent there already, an opaque strip loses
    // its background colour.
    const uint32_t transparent = cell.At(0, Height - 1);
    for (uint32_t& pixel : cell.Pixels)
      if (pixel == transparent) pixel = 0;
    Add(cell);
    const int32_t old_x = x;
    x += Width;
    if (strip.Width < old_x + 2 * Width) {
      x = 0;
      y += Height;
    }
  }
}

TPixelImage TFileImageList::GetImage(int32_t index) const {
  const uint32_t* pixels = ImagePixels(index);
  if (pixels == nullptr) return {};
  TPixelImage image(Width, Height);
  std::copy_n(pixels, image.Pixels.size(), image.Pixels.begin());
  return image;
}

void TFileImageList::Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index, bool enabled) {
  if (!HasImage(index)) return;
  DoDraw(index, canvas, x, y, enabled);
}

void TFileImageList::DoDraw(int32_t index, TCanvas& canvas, int32_t x, int32_t y, bool enabled) {
  if (enabled) {
    canvas.DrawImage({x, y, x + Width, y + Height}, *this, index);
    return;
  }
  TPixelImage image = GetImage(index);
  for (uint32_t& pixel : image.Pixels) pixel = GreyPixel(pixel);
  canvas.DrawImage({x, y, x + Width, y + Height}, SingleImageList(image), 0);
}

void TKuvoResourceImageList::DoDraw(int32_t index, TCanvas& canvas, int32_t x, int32_t y, bool enabled) {
  if (enabled) {
    TFileImageList::DoDraw(index, canvas, x, y, true);
    return;
  }
  TPixelImage image = GetImage(index);
  for (uint32_t& pixel : image.Pixels) pixel = GreyPixel(DarkenForDisabled(pixel));
  canvas.DrawImage({x, y, x + Width, y + Height}, SingleImageList(image), 0);
}

// ---- TKuvoImages ----

TKuvoImages::TKuvoImages() : DropDownGlyph(7, 4) {
  // The triangle (0,0), (6,0), (3,3): row r runs from r to 6 - r.
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t x = r; x <= 6 - r; ++x) DropDownGlyph.At(x, r) = 0xFF000000u;
  Reload();
}

void TKuvoImages::Reload() {
  struct TListResource {
    TKuvoResourceImageList* list;
    const char* name;
  };
  const TListResource lists[] = {
      {&smallButtonImages, "SMBTNIMG"},      {&mediumButtonImages, "MEBTNIMG"},
      {&largeButtonImages, "LGBTNIMG"},      {&ilTreeViewStateImages, "TREEVIEWIMG"},
      {&OverlayedSmallImages, "SMALLIMAGES"}, {&OverlayIcons, "OVERLAY_ICONS"},
      {&smallImages, "SMALLIMAGES"},
  };
  for (const TListResource& entry : lists) {
    entry.list->SetResourceSection("PNG");
    entry.list->SetResourceFilename("Resdll.dll");
    if (entry.list->ResourceName() == entry.name)
      entry.list->LoadImages();
    else
      entry.list->SetResourceName(entry.name);
  }
  BuildOverlayImages();
}

void TKuvoImages::BuildOverlayImages() {
  const int32_t base = smallImages.Count;
  BaseImageCount = base;
  for (int32_t o = 0; o < OverlayIcons.Count; ++o) {
    const TPixelImage overlay = OverlayIcons.GetImage(o);
    for (int32_t i = 0; i < base; ++i) {
      const TPixelImage image = smallImages.GetImage(i);
      OverlayedSmallImages.Add(ComposeOverlay(image, overlay));
      smallImages.Add(image);
    }
  }
}

TFileImageList* TKuvoImages::GetImageList(TImageListKind kind) {
  switch (kind) {
    case 0:
    case 1:
    case 2:
      return &smallImages;
    case 3:
      return &smallButtonImages;
    case 4:
      return &mediumButtonImages;
    case 5:
      return &largeButtonImages;
    case 6:
      return &OverlayedSmallImages;
    case 7:
      return &OverlayIcons;
    default:
      return nullptr;
  }
}

TPixelImage TKuvoImages::GetBitmap(int32_t index, TImageListKind kind) {
  TFileImageList* list = GetImageList(kind);
  return list == nullptr ? TPixelImage() : list->GetImage(index);
}

int32_t TKuvoImages::DrawListImage(int32_t index, TImageListKind kind, TCanvas& canvas, const TRect& rect) {
  canvas.FillRect(rect);
  TFileImageList* list = GetImageList(kind);
  if (list == nullptr || !list->HasImage(index)) return 0;
  if (kind == 7)
    list->Draw(canvas, rect.Left - 2, rect.Top - 3, index);
  else
    list->Draw(canvas, rect.Left + 1, rect.Top, index);
  return list->Width + 1;
}

void TKuvoImages::DrawImageAndText(int32_t index, TImageListKind kind, TCanvas& canvas, const std::string& text,
                                   const TRect& rect, uint32_t format) {
  const int32_t used = DrawListImage(index, kind, canvas, rect);
  const TRect area{rect.Left + used + 2, rect.Top, rect.Right, rect.Bottom};
  int32_t x = area.Left;
  if (format & DT_CENTER)
    x = area.Left + (area.Width() - canvas.TextWidth(text)) / 2;
  else if (format & DT_RIGHT)
    x = area.Right - canvas.TextWidth(text);
  int32_t y = area.Top;
  if ((format & DT_VCENTER) && (format & DT_SINGLELINE)) y = area.Top + (area.Height() - canvas.TextHeight(text)) / 2;
  canvas.TextRect(area, x, y, text);
}

TKuvoImages& KuvoImages() {
  static TKuvoImages images;
  return images;
}

TImageList& SmallImages() { return KuvoImages().smallImages; }

}  // namespace kuvo
