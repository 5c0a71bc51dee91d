// The face of a process box: a fill with a white-to-colour gradient inside
// its outline, or, while the plan shows pictures, the picture its instance,
// process or sub-plan names. Picture paths come from model data: only
// picture files inside the program folder are shown, whatever the path,
// ".." or symbolic link tries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/system_info.h"
#include "model/cache/obj_cache.h"
#include "model/processes/process_base.h"
#include "support/temp_dir.h"
#include "ui/plan/box_painting.h"
#include "ui/recording_canvas.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "picture";

class ProcessBoxFaceTest : public test::UiPlanTest {
 protected:
  ProcessBoxFaceTest() {
    control_->LoadPlan(std::make_unique<TPlan2>(), false);
    std::filesystem::create_directories(folder_);
    test::WriteFileBytes(folder_ + "/mill.png", kPng);
    test::WriteFileBytes(folder_ + "/text.png", "no picture");
    test::WriteFileBytes(outside_.File("secret.png"), kPng);
    std::filesystem::create_symlink(outside_.File("secret.png"), folder_ + "/escape.png");
  }
  ~ProcessBoxFaceTest() override { std::filesystem::remove_all(folder_); }

  const std::string folder_ = CombinePath(GetSpecialFolder(sfProgram), "box-pictures");
  test::TempDir outside_;
  // Pictures are resolved by a cache that knows the documented folders.
  TObjCache pictures_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &pictures_};
};

TEST_F(ProcessBoxFaceTest, OnlyPictureFilesInsideTheProgramFolderAreLoaded) {
  struct TCase {
    std::string link;
    bool loaded;
  };
  const std::vector<TCase> cases = {
      {"<Kuvo-directory>\\box-pictures\\mill.png", true},
      {folder_ + "/mill.png", true},
      {"<Kuvo-directory>\\box-pictures\\text.png", false},
      {"<Kuvo-directory>\\box-pictures\\escape.png", false},
      {"<Kuvo-directory>\\..\\..\\..\\..\\..\\..\\etc\\hostname", false},
      {folder_ + "/../../../../../../etc/hostname", false},
      {outside_.File("secret.png"), false},
      {"file://" + folder_ + "/mill.png", false},
      {"javascript:alert(1)", false},
      {"https://docs.example/mill.png", false},
      {"mill.png", false},
      {"", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(LoadPlanPicture(c.link) != nullptr, c.loaded) << c.link;
}

TEST_F(ProcessBoxFaceTest, APictureReplacesTheFaceOnlyWhileThePlanShowsPictures) {
  TProzessInstanz* box = control_->AddProcessBox(mill_, 0, 0);
  box->BasicPI()->SetColor(0x00FF00);
  mill_->SetStringProperty(kProcGraphic, "<Kuvo-directory>\\box-pictures\\mill.png");

  // Pictures off: the fill, then the gradient inside the one-pixel outline
  // (right edge one further in), from white to the fill colour.
  box->LoadGraphic();
  EXPECT_EQ(box->Graphic(), nullptr);
  test::TRecordingCanvas face;
  box->Paint(face);
  ASSERT_GE(face.Calls.size(), 2u);
  EXPECT_EQ(face.Calls[0], "fill 0,0-150,42");
  EXPECT_EQ(face.Calls[1], "gradient 1,1-148,41 16777215>65280 r1");
  EXPECT_FALSE(face.Drew("picture"));

  // Pictures on: the process's picture over the whole box, nothing else.
  control_->SetShowGraphics(true);
  ASSERT_NE(box->Graphic(), nullptr);
  test::TRecordingCanvas picture;
  box->Paint(picture);
  EXPECT_EQ(picture.Calls, std::vector<std::string>{"picture 0,0-150,42 " + std::to_string(kPng.size())});

  // The instance's own path goes first; one that leads outside shows the face.
  box->BasicPI()->SetGraphicUri("<Kuvo-directory>\\box-pictures\\escape.png");
  box->LoadGraphic();
  EXPECT_EQ(box->Graphic(), nullptr);
  test::TRecordingCanvas refused;
  box->Paint(refused);
  EXPECT_TRUE(refused.Drew("gradient"));

  // Zoomed out, the picture is drawn at model size and framed.
  box->BasicPI()->SetGraphicUri("");
  box->LoadGraphic();
  control_->SetViewScale(50);
  test::TRecordingCanvas zoomed;
  box->Paint(zoomed);
  EXPECT_EQ(zoomed.Calls.front(), "picture 0,0-150,42 " + std::to_string(kPng.size()));
  EXPECT_TRUE(zoomed.Drew("frame"));
}

TEST(ProcessBoxGradient, ShrinksByThePenWidthAndOneMoreOnTheRight) {
  EXPECT_EQ(ProcessBoxGradientArea({0, 0, 150, 42}, 1), (TRect{1, 1, 148, 41}));
  EXPECT_EQ(ProcessBoxGradientArea({10, 20, 110, 62}, 2), (TRect{12, 22, 107, 60}));
}

}  // namespace
}  // namespace kuvo
