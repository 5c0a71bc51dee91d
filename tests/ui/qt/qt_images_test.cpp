// The image lists filled from the program's own bundle, drawn through the
// QPainter canvas: counts and the model's base count, the disabled look on
// pixels, the checked accessors, and a picture of a few images.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "model/core/model_services.h"
#include "ui/qt/painter_canvas.h"
#include "ui/qt/qt_images.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace qt_images_test {
namespace {

TEST(QtImages, TheBundleFillsTheSevenListsAndTellsTheModelItsBaseCount) {
  InstallImageResources();
  TKuvoImages& images = KuvoImages();
  const int32_t base = images.GetBaseImageCount();
  EXPECT_EQ(base, 147);
  EXPECT_EQ(GetBaseImageCount(), base);
  EXPECT_EQ(images.OverlayIcons.Count, 12);
  EXPECT_EQ(images.smallImages.Count, base * 13);
  EXPECT_EQ(images.OverlayedSmallImages.Count, base * 13);
  EXPECT_EQ(images.smallButtonImages.Count, 14);
  EXPECT_EQ(images.mediumButtonImages.Count, 14);
  EXPECT_EQ(images.mediumButtonImages.Width, 24);
  EXPECT_EQ(images.largeButtonImages.Count, 14);
  EXPECT_EQ(images.ilTreeViewStateImages.Count, 8);
  EXPECT_EQ(&SmallImages(), &images.smallImages);
  EXPECT_EQ(KuvoBitmap(1, 0).size(), QSize(16, 16));
  EXPECT_EQ(KuvoBitmap(2, 5).size(), QSize(32, 32));
  EXPECT_TRUE(KuvoBitmap(0, 8).isNull());
  EXPECT_TRUE(KuvoBitmap(base * 13, 0).isNull());
  EXPECT_TRUE(KuvoIcon(-1, 0).isNull());
  EXPECT_FALSE(KuvoIcon(3, 3).isNull());
}

TEST(QtImages, DisabledImagesKeepWhiteAndDarkenOtherColoursOnPixels) {
  TKuvoResourceImageList list(2, 1);
  TPixelImage image(2, 1);
  image.At(0, 0) = 0xFFFFFFFFu;
  image.At(1, 0) = 0xFFC8C8C8u;  // 200, 200, 200
  list.Add(image);
  QImage target(4, 2, QImage::Format_ARGB32);
  target.fill(Qt::black);
  {
    TPainterCanvas canvas(target);
    list.Draw(canvas, 0, 0, 0, false);
    list.Draw(canvas, 2, 0, 0, true);
    list.Draw(canvas, 0, 1, 5, false);  // no such image: nothing
  }
  EXPECT_EQ(target.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(target.pixel(1, 0), 0xFFB2B2B2u);  // 200 -> 178
  EXPECT_EQ(target.pixel(3, 0), 0xFFC8C8C8u);  // enabled: as it is
  EXPECT_EQ(target.pixel(0, 1), 0xFF000000u);
}

// Rows of images: small images plain, disabled and with each overlay icon;
// the button glyphs in three sizes; the tree-view states.
class TImageSheet : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    TPainterCanvas canvas(*this);
    canvas.Brush.Color = clWindow;
    canvas.FillRect({0, 0, width(), height()});
    TKuvoImages& images = KuvoImages();
    const int32_t base = images.GetBaseImageCount();
    for (int32_t i = 0; i < 21; ++i) {
      images.smallImages.Draw(canvas, 4 + i * 20, 4, i);
      images.smallImages.Draw(canvas, 4 + i * 20, 24, i, false);
    }
    for (int32_t s = 1; s <= 12; ++s) images.OverlayedSmallImages.Draw(canvas, 4 + (s - 1) * 20, 44, base * s + 1);
    for (int32_t i = 0; i < 14; ++i) {
      images.smallButtonImages.Draw(canvas, 4 + i * 36, 68, i);
      images.mediumButtonImages.Draw(canvas, 4 + i * 36, 88, i);
      images.largeButtonImages.Draw(canvas, 4 + i * 36, 116, i);
    }
    for (int32_t i = 0; i < 8; ++i) images.ilTreeViewStateImages.Draw(canvas, 4 + i * 20, 152, i);
  }
};

TEST(QtImages, APictureOfTheImageLists) {
  InstallImageResources();
  TImageSheet sheet;
  sheet.resize(510, 172);
  const QImage picture = RenderWidget(sheet);
  // The closed folder (image 1) drew something other than the window colour.
  bool drawn = false;
  for (int x = 24; x < 40 && !drawn; ++x)
    for (int y = 4; y < 20 && !drawn; ++y) drawn = picture.pixel(x, y) != 0xFFFFFFFFu;
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(SaveWidgetPicture(sheet, test::PicturePath("image_lists")));
}

}  // namespace
}  // namespace qt_images_test
}  // namespace kuvo
