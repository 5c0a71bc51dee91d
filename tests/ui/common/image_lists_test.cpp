// Image lists without a window toolkit: strips cut into cells, reloading,
// the overlay index rule, kinds, the checked accessors and the disabled
// arithmetic, over a fake image bundle that paints numbered cells.
#include <gtest/gtest.h>

#include <map>

#include "ui/common/image_lists.h"
#include "ui/recording_canvas.h"

namespace kuvo {
namespace image_lists_test {
namespace {

// Every pixel of cell n (counted left to right, top to bottom, 16 × 16)
// holds 0xFF000000 | n + 1, so a cut image tells where it came from; the
// bottom-left pixel of each cell is transparent, as in the bundle's artwork.
TPixelImage NumberedStrip(int32_t width, int32_t height, int32_t cell = 16) {
  TPixelImage strip(width, height);
  const int32_t columns = std::max(1, width / cell);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      strip.At(x, y) = x % cell == 0 && y % cell == cell - 1
                           ? 0u
                           : 0xFF000000u | static_cast<uint32_t>((y / cell) * columns + x / cell + 1);
  return strip;
}

class TFakeBundle : public IImageResources {
 public:
  std::map<std::string, TPixelImage> strips;
  int loads = 0;
  std::optional<TPixelImage> LoadImageResource(const std::string& file_name, const std::string& name,
                                               const std::string& section) override {
    ++loads;
    EXPECT_EQ(file_name, "Resdll.dll");
    EXPECT_EQ(section, "PNG");
    auto found = strips.find(name);
    if (found == strips.end()) return std::nullopt;
    return found->second;
  }
};

class ImageListTest : public ::testing::Test {
 protected:
  TFakeBundle bundle_;
  TScopedService<IImageResources> registered_{ImageResourcesSlot(), &bundle_};
};

TEST_F(ImageListTest, AStripIsCutRowByRowAndDropsCellsStickingOutOnTheRight) {
  bundle_.strips["STRIP"] = NumberedStrip(100, 32);
  TFileImageList list(16, 16);
  list.SetResourceFilename("Resdll.dll");
  list.SetResourceName("STRIP");
  // 6 whole cells per row, the 4 columns left over are dropped.
  ASSERT_EQ(list.Count, 12);
  EXPECT_EQ(list.GetImage(0).At(0, 0), 0xFF000001u);
  EXPECT_EQ(list.GetImage(5).At(15, 15), 0xFF000006u);
  EXPECT_EQ(list.GetImage(6).At(0, 0), 0xFF000007u);  // second row
  EXPECT_TRUE(list.ResourcesLoaded());

  // A partial last row is taken; what lies outside the strip is transparent.
  bundle_.strips["STRIP"] = NumberedStrip(32, 24);
  list.SetResourcesLoaded(true);
  ASSERT_EQ(list.Count, 4);
  EXPECT_EQ(list.GetImage(2).At(0, 7), 0xFF000003u);
  EXPECT_EQ(list.GetImage(2).At(0, 8), 0u);
  list.SetResourcesLoaded(false);
  EXPECT_EQ(list.Count, 0);
}

TEST_F(ImageListTest, TheCellsBottomLeftColourBecomesTransparent) {
  TPixelImage strip(16, 16);
  for (uint32_t& p : strip.Pixels) p = 0xFFFF00FFu;  // an opaque magenta background
  strip.At(5, 5) = 0xFF000000u;
  bundle_.strips["ICON"] = strip;
  TFileImageList list(16, 16);
  list.SetResourceFilename("Resdll.dll");
  list.SetResourceName("ICON");
  EXPECT_EQ(list.GetImage(0).At(0, 0), 0u);
  EXPECT_EQ(list.GetImage(0).At(5, 5), 0xFF000000u);
}

TEST_F(ImageListTest, AnUnchangedNameDoesNotReloadAndAMissingResourceLeavesTheListEmpty) {
  bundle_.strips["A"] = NumberedStrip(32, 16);
  TFileImageList list(16, 16);
  list.SetResourceFilename("Resdll.dll");
  EXPECT_EQ(bundle_.loads, 0);  // no name yet: nothing to load
  list.SetResourceName("A");
  EXPECT_EQ(bundle_.loads, 1);
  list.SetResourceName("A");
  EXPECT_EQ(bundle_.loads, 1);
  EXPECT_EQ(list.Count, 2);
  list.SetResourceName("MISSING");
  EXPECT_EQ(list.Count, 0);
  EXPECT_FALSE(list.ResourcesLoaded());
}

TEST_F(ImageListTest, OverlaidImagesFollowTheIndexRule) {
  // 300 small images, 5 overlay icons: each list ends with 300 × 6 images.
  bundle_.strips["SMALLIMAGES"] = NumberedStrip(16 * 300, 16);
  TPixelImage overlays(16 * 5, 16);
  for (int32_t o = 0; o < 5; ++o) overlays.At(o * 16 + 15, 0) = 0xFF0000F0u | static_cast<uint32_t>(o);
  bundle_.strips["OVERLAY_ICONS"] = overlays;
  TKuvoImages images;
  EXPECT_EQ(images.GetBaseImageCount(), 300);
  EXPECT_EQ(images.OverlayedSmallImages.Count, 1800);
  EXPECT_EQ(images.smallImages.Count, 1800);
  // Index 300 · 2 + 17: small image 17 with the second overlay icon.
  const TPixelImage composed = images.GetBitmap(300 * 2 + 17, 6);
  EXPECT_EQ(composed.At(0, 0), 0xFF000012u);   // image 17 where the icon is clear
  EXPECT_EQ(composed.At(15, 0), 0xFF0000F1u);  // the icon's own pixel on top
  EXPECT_EQ(images.GetBitmap(300 * 2 + 17, 0).At(15, 0), 0xFF000012u);  // plain in the small images
  EXPECT_EQ(images.GetBitmap(17, 6).At(15, 0), 0xFF000012u);           // below B: plain in both
}

TEST_F(ImageListTest, KindsWithoutAListAndIndexesOutsideGiveNothing) {
  bundle_.strips["SMALLIMAGES"] = NumberedStrip(32, 16);
  TKuvoImages images;
  EXPECT_EQ(images.GetImageList(8), nullptr);
  EXPECT_EQ(images.GetImageList(2), &images.smallImages);
  EXPECT_EQ(images.GetImageList(7), &images.OverlayIcons);
  EXPECT_TRUE(images.GetBitmap(0, 8).Empty());
  EXPECT_FALSE(images.GetBitmap(1, 0).Empty());
  EXPECT_TRUE(images.GetBitmap(2, 0).Empty());
  EXPECT_TRUE(images.GetBitmap(-1, 0).Empty());
  EXPECT_EQ(images.smallButtonImages.Count, 0);  // its strip is missing
  EXPECT_EQ(images.BaseImageCount, 2);           // no overlay icons: nothing appended
  EXPECT_EQ(images.smallImages.Count, 2);
}

TEST_F(ImageListTest, DrawListImageFillsTheRectAndPlacesTheImageByKind) {
  bundle_.strips["SMALLIMAGES"] = NumberedStrip(32, 16);
  bundle_.strips["OVERLAY_ICONS"] = NumberedStrip(16, 16);
  TKuvoImages images;
  test::TRecordingCanvas canvas;
  EXPECT_EQ(images.DrawListImage(1, 0, canvas, {10, 20, 100, 40}), 17);
  EXPECT_EQ(images.DrawListImage(0, 7, canvas, {10, 20, 100, 40}), 17);
  EXPECT_EQ(images.DrawListImage(5, 0, canvas, {10, 20, 100, 40}), 0);
  EXPECT_EQ(images.DrawListImage(0, 9, canvas, {10, 20, 100, 40}), 0);
  EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"fill 10,20-100,40", "image 1 11,20-27,36", "fill 10,20-100,40",
                                                    "image 0 8,17-24,33", "fill 10,20-100,40", "fill 10,20-100,40"}));
  canvas.Calls.clear();
  images.DrawImageAndText(1, 0, canvas, "Steel", {10, 20, 100, 40}, DT_LEFT);
  EXPECT_EQ(canvas.Calls.back(), "text 29,20 Steel");  // 10 + 17 + 2
}

TEST(DisabledImages, PureWhiteStaysAndOtherChannelsDarkenByEightNinths) {
  EXPECT_EQ(DarkenForDisabled(0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(DarkenForDisabled(0xFFC8C8C8u), 0xFFB2B2B2u);  // 200 -> 178
  EXPECT_EQ(DarkenForDisabled(0xFFFFFFFEu), 0xFFE3E3E2u);  // not pure white: 255 -> 227, 254 -> 226
  EXPECT_EQ(GreyPixel(0xFFB2B2B2u), 0xFFB2B2B2u);          // a grey stays itself
  EXPECT_EQ(GreyPixel(0x80FF0000u) >> 24, 0x80u);          // alpha kept
}

TEST(DropDownGlyph, IsABlackTriangleOnATransparentGround) {
  TScopedService<IImageResources> none(ImageResourcesSlot(), nullptr);
  TKuvoImages images;
  const TPixelImage& glyph = images.DropDownGlyph;
  ASSERT_EQ(glyph.Width, 7);
  ASSERT_EQ(glyph.Height, 4);
  EXPECT_EQ(glyph.At(0, 0), 0xFF000000u);
  EXPECT_EQ(glyph.At(6, 0), 0xFF000000u);
  EXPECT_EQ(glyph.At(3, 3), 0xFF000000u);
  EXPECT_EQ(glyph.At(2, 3), 0u);
  EXPECT_EQ(glyph.At(0, 1), 0u);
  EXPECT_EQ(images.smallImages.Count, 0);  // no bundle: empty lists, no message
}

}  // namespace
}  // namespace image_lists_test
}  // namespace kuvo
