// The busy-cursor stack against a fake screen that records every cursor it is
// given (nesting and unwinding in any order, repeated restores, headless
// use), and the picture helpers on small files made here.
#include "foundation/busy_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_text.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace busy_cursor_test {
namespace {

using test::ErrorText;

constexpr TCursor kBefore = 1;  // what the screen shows before the first guard
constexpr TCursor kOther = 5;

class FakeScreen : public IScreenCursor {
 public:
  TCursor GetCursor() const override { return cursor; }
  void SetCursor(TCursor value) override {
    cursor = value;
    sets.push_back(value);
  }

  TCursor cursor = kBefore;
  std::vector<TCursor> sets;
};

class BusyCursorTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(GetCursorStack().IsEmpty()) << "a guard was left on the stack"; }

  FakeScreen screen;
  TScopedService<IScreenCursor> registration{ScreenCursorSlot(), &screen};
};

TEST_F(BusyCursorTest, OlderGuardReleasedFirstChangesNothingUntilTheNewerGoes) {
  TCursorGuard a = BusyCursor();
  TCursorGuard b = PushCursor(kOther);
  EXPECT_EQ(screen.cursor, kOther);
  a->Restore();
  EXPECT_EQ(screen.cursor, kOther);
  EXPECT_EQ(GetCursorStack().Count(), 2u);
  b->Restore();
  EXPECT_EQ(screen.cursor, kBefore);
  EXPECT_EQ(screen.sets, (std::vector<TCursor>{crHourGlass, kOther, crHourGlass, kBefore}));
}

TEST_F(BusyCursorTest, NewerGuardReleasedFirstShowsTheOlderOnesCursor) {
  TCursorGuard a = BusyCursor();
  TCursorGuard b = PushCursor(kOther);
  b.reset();  // dropping the last reference restores
  EXPECT_EQ(screen.cursor, crHourGlass);
  a.reset();
  EXPECT_EQ(screen.cursor, kBefore);
}

TEST_F(BusyCursorTest, MiddleGuardReleasedFirstUnwindsThroughItLater) {
  TCursorGuard a = PushCursor(2);
  TCursorGuard b = PushCursor(3);
  TCursorGuard c = PushCursor(4);
  b->Restore();
  EXPECT_EQ(screen.cursor, 4);
  c->Restore();  // unwinds c and the released b, stops at the active a
  EXPECT_EQ(screen.cursor, 2);
  EXPECT_EQ(GetCursorStack().Count(), 1u);
  a->Restore();
  EXPECT_EQ(screen.cursor, kBefore);
}

TEST_F(BusyCursorTest, RepeatedRestoreAndReleaseRestoreOnce) {
  TCursorGuard a = BusyCursor();
  TCursorGuard b = PushCursor(kOther);
  b->Restore();
  b->Restore();
  b.reset();
  EXPECT_EQ(screen.cursor, crHourGlass);
  EXPECT_EQ(GetCursorStack().Count(), 1u);
  a->Restore();
  EXPECT_EQ(screen.sets, (std::vector<TCursor>{crHourGlass, kOther, crHourGlass, kBefore}));
}

TEST_F(BusyCursorTest, CopiesOfAGuardRestoreWhenTheLastGoes) {
  TCursorGuard a = BusyCursor();
  TCursorGuard copy = a;
  a.reset();
  EXPECT_EQ(screen.cursor, crHourGlass);
  copy.reset();
  EXPECT_EQ(screen.cursor, kBefore);
}

TEST_F(BusyCursorTest, PushingTheShownCursorStacksWithoutTouchingTheScreen) {
  TCursorGuard a = PushCursor(kBefore);
  EXPECT_TRUE(screen.sets.empty());
  EXPECT_EQ(GetCursorStack().Count(), 1u);
  a.reset();
  EXPECT_TRUE(screen.sets.empty());
}

TEST_F(BusyCursorTest, StackItemKeepsItsCursorsAndState) {
  TCursorStack stack;
  auto item = std::make_shared<TCursorStackItem>(kBefore, kOther);
  stack.Add(item);
  EXPECT_TRUE(item->IsActive());
  EXPECT_EQ(item->GetPreviousCursor(), kBefore);
  EXPECT_EQ(item->GetItemCursor(), kOther);
  item->Restore();
  EXPECT_FALSE(item->IsActive());
  EXPECT_EQ(item->GetItemCursor(), kBefore);
  EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(BusyCursorTest, StackFreedWithActiveItemsLeavesThemHarmless) {
  auto item = std::make_shared<TCursorStackItem>(kBefore, kOther);
  {
    TCursorStack stack;
    stack.Add(item);
  }
  screen.sets.clear();
  item->Restore();  // its stack is gone: nothing unwinds, nothing crashes
  EXPECT_FALSE(item->IsActive());
  EXPECT_TRUE(screen.sets.empty());
}

TEST(BusyCursorHeadless, WorksWithoutAScreen) {
  TScopedService<IScreenCursor> none(ScreenCursorSlot(), nullptr);
  EXPECT_EQ(GetScreenCursor(), crDefault);
  SetScreenCursor(kOther);
  EXPECT_EQ(GetScreenCursor(), crDefault);
  {
    TCursorGuard a = BusyCursor();
    TCursorGuard b = BusyCursor();
    EXPECT_EQ(GetCursorStack().Count(), 2u);
  }
  EXPECT_TRUE(GetCursorStack().IsEmpty());
}

// ---- Pictures ----

TEST(PictureHelpers, ClassForExtension) {
  struct Case {
    const char* ext;
    TGraphicClass expected;
  };
  const Case cases[] = {
      {".PNG", TGraphicClass::PngImage},  {"png", TGraphicClass::PngImage},  {".jpg", TGraphicClass::JPEGImage},
      {"JPEG", TGraphicClass::JPEGImage}, {".gif", TGraphicClass::GIFImage}, {".wmf", TGraphicClass::Metafile},
      {".EMF", TGraphicClass::Metafile},  {".bmp", TGraphicClass::Bitmap},   {".ico", TGraphicClass::Icon},
      {".tif", TGraphicClass::WICImage},  {"tiff", TGraphicClass::WICImage}, {"jpe", TGraphicClass::None},
      {"", TGraphicClass::None},          {".", TGraphicClass::None},        {"..png", TGraphicClass::None},
  };
  for (const Case& c : cases) EXPECT_EQ(GetGraphicClassForExt(c.ext), c.expected) << c.ext;
  EXPECT_EQ(GraphicClassName(TGraphicClass::PngImage), "TPngImage");
  EXPECT_EQ(GraphicClassName(TGraphicClass::None), "");
}

TEST(PictureHelpers, CreateGraphicForExt) {
  auto picture = CreateGraphicForExt(".Gif");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetClass(), TGraphicClass::GIFImage);
  EXPECT_TRUE(picture->Empty());
  EXPECT_EQ(ErrorText([] { CreateGraphicForExt(".xyz"); }), "Unknown picture file extension (..xyz)");
  EXPECT_EQ(ErrorText([] { CreateGraphicForExt("xyz"); }), "Unknown picture file extension (.xyz)");
  EXPECT_THROW(CreateGraphicForExt(""), EInvalidGraphic);
}

TEST(PictureHelpers, IsValidPictureFile) {
  test::TempDir dir;
  const std::string png_header("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  const std::string gif = "GIF89a\x01\x00\x01\x00";
  const std::string emf = std::string("\1\0\0\0", 4) + std::string(36, '\0') + " EMF" + std::string(40, '\0');
  struct Case {
    const char* name;
    std::string bytes;  // "" with `create` false: no file
    bool create;
    bool valid;
  };
  const Case cases[] = {
      {"real.png", png_header, true, true},
      {"text.png", "just some text\r\n", true, false},
      {"empty.png", "", true, false},
      {"anim.GIF", gif, true, true},
      {"gif-named.jpg", gif, true, false},
      {"scan.tif", png_header, true, true},  // the imaging class reads PNG too
      {"drawing.emf", emf, true, true},
      {"real.xyz", png_header, true, false},  // no class for the extension
      {"missing.png", "", false, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(c.name);
    if (c.create) test::WriteFileBytes(path, c.bytes);
    EXPECT_EQ(IsValidPictureFile(path), c.valid) << c.name;
  }
}

TEST(PictureHelpers, LoadFromFileKeepsThePictureOnFailure) {
  test::TempDir dir;
  const std::string good = dir.File("a.bmp");
  const std::string bad = dir.File("b.bmp");
  test::WriteFileBytes(good, "BM" + std::string(30, '\0'));
  test::WriteFileBytes(bad, "not a bitmap at all");
  TGraphic picture(TGraphicClass::Bitmap);
  picture.LoadFromFile(good);
  EXPECT_EQ(picture.Data().size(), 32u);
  EXPECT_EQ(ErrorText([&] { picture.LoadFromFile(bad); }), "File \"" + bad + "\" is not a valid TBitmap picture");
  EXPECT_EQ(picture.Data().size(), 32u);
  EXPECT_THROW(picture.LoadFromFile(dir.File("none.bmp")), EFOpenError);
}

}  // namespace
}  // namespace busy_cursor_test
}  // namespace kuvo
