// The edit with image buttons: its indents and text area, the images it
// paints, the cursor and the click over an image, Enter, and the test
// exception.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/common/kuvo_edit.h"
#include "ui/recording_canvas.h"

namespace kuvo {
namespace {

using test::TRecordingCanvas;

class KuvoEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    icons.Count = 3;
    buttons.Count = 2;
    edit.SetBounds(0, 0, 200, 20);
    edit.OnImageClickL = [this](TKuvoEdit&) { clicks.push_back("left"); };
    edit.OnImageClickR = [this](TKuvoEdit&) { clicks.push_back("right"); };
    edit.OnClick = [this](TKuvoEdit&) { clicks.push_back("click"); };
  }
  void ClickAt(int32_t x) {
    edit.MouseAt(x, 5);
    edit.Click();
  }

  TImageList icons;    // 16 × 16
  TImageList buttons;  // 16 × 16
  TKuvoEdit edit{"edFlow"};
  std::vector<std::string> clicks;
};

TEST_F(KuvoEditTest, IndentsAndTheTextAreaFollowTheValidImages) {
  struct TCase {
    const TImageList* left;
    int32_t left_index;
    const TImageList* right;
    int32_t right_index;
    bool ctl3d;
    TRect text;
  };
  const std::vector<TCase> cases = {
      {nullptr, 1, nullptr, 1, true, {0, 0, 200, 20}},
      {&icons, 2, nullptr, -1, true, {18, 0, 200, 20}},
      {&icons, -1, &buttons, 1, true, {0, 0, 182, 20}},
      {&icons, 3, &buttons, 0, true, {0, 0, 182, 20}},
      {&icons, 0, &buttons, 0, false, {20, 0, 180, 20}},
  };
  for (const TCase& c : cases) {
    edit.SetImagesL(c.left);
    edit.SetImageIndexL(c.left_index);
    edit.SetImagesR(c.right);
    edit.SetImageIndexR(c.right_index);
    edit.Ctl3D = c.ctl3d;
    EXPECT_EQ(edit.TextRect(), c.text) << c.left_index << "/" << c.right_index;
  }
  // Narrower than its two indents: one pixel of text.
  edit.SetBounds(0, 0, 30, 20);
  EXPECT_EQ(edit.TextRect(), (TRect{20, 0, 21, 20}));
}

TEST_F(KuvoEditTest, TheImagesArePaintedAtBothEnds) {
  edit.SetImagesL(&icons);
  edit.SetImageIndexL(2);
  TRecordingCanvas canvas;
  edit.Paint(canvas);
  EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"image 2 0,0-16,16"}));
  edit.SetImagesR(&buttons);
  edit.SetImageIndexR(1);
  canvas.Calls.clear();
  edit.Paint(canvas);
  EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"image 2 0,0-16,16", "image 1 183,0-199,16"}));
  // No valid image, nothing painted.
  edit.SetImageIndexL(-1);
  edit.SetImageIndexR(5);
  canvas.Calls.clear();
  edit.Paint(canvas);
  EXPECT_TRUE(canvas.Calls.empty());
}

TEST_F(KuvoEditTest, ClicksAndCursorsOverTheImages) {
  edit.SetImagesL(&icons);
  edit.SetImageIndexL(0);
  edit.SetImagesR(&buttons);
  edit.SetImageIndexR(0);
  struct TCase {
    int32_t x;
    TEditCursor cursor;
    const char* click;
  };
  for (const TCase& c : std::vector<TCase>{{0, TEditCursor::Hand, "left"},
                                           {18, TEditCursor::Hand, "left"},
                                           {19, TEditCursor::Text, "click"},
                                           {182, TEditCursor::Text, "click"},
                                           {183, TEditCursor::Hand, "right"}}) {
    clicks.clear();
    edit.MouseAt(c.x, 5);
    EXPECT_EQ(edit.Cursor(), c.cursor) << c.x;
    edit.Click();
    EXPECT_EQ(clicks, (std::vector<std::string>{c.click})) << c.x;
  }
  // Without a handler the image shows the arrow and clicks are ordinary.
  edit.OnImageClickR = nullptr;
  edit.MouseAt(190, 5);
  EXPECT_EQ(edit.Cursor(), TEditCursor::Arrow);
  clicks.clear();
  edit.Click();
  EXPECT_EQ(clicks, (std::vector<std::string>{"click"}));
}

TEST_F(KuvoEditTest, AReadOnlyEditPassesImageClicksOnButKeepsTheHand) {
  edit.SetImagesL(&icons);
  edit.SetImageIndexL(0);
  edit.ReadOnly = true;
  edit.MouseAt(5, 5);
  EXPECT_EQ(edit.Cursor(), TEditCursor::Hand);
  ClickAt(5);
  EXPECT_EQ(clicks, (std::vector<std::string>{"click"}));
}

TEST_F(KuvoEditTest, EnterTypesNoLineBreakAndCtrlEnterIsNotHeard) {
  std::vector<char32_t> heard;
  edit.OnKeyPress = [&](TKuvoEdit&, char32_t& key) {
    heard.push_back(key);
    key = 0;
  };
  EXPECT_FALSE(edit.KeyPress(U'\r', {.Ctrl = true}));
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(edit.KeyPress(U'\r', {}));
  EXPECT_EQ(heard, (std::vector<char32_t>{U'\r'}));
  EXPECT_TRUE(edit.KeyPress(U'a', {}));
}

TEST(TestExceptionTest, ItsMessageIsFixed) {
  try {
    throw ETestException();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Test Exception");
  }
}

}  // namespace
}  // namespace kuvo
