// The face of a process box: a fill with a white-to-colour gradient inside
// its outline, or, while the plan shows pictures, the picture its instance,
// process or sub-plan names. Picture paths come from model data: only
// picture files inside the program folder are shown, whatever the path,
// ".." or symbolic link tries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/program_settings.h"
#include "foundation/system_info.h"
#include "model/cache/obj_cache.h"
#include "model/processes/process_base.h"
#include "support/temp_dir.h"
#include "foundation/messages.h"
#include "foundation/service_slot.h"
#include "ui/plan/box_painting.h"
#include "ui/plan/plan_window_admin.h"
#include "ui/recording_canvas.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace process_box_test {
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

  // CTest runs the tests of this fixture side by side: each gets a folder
  // of its own inside the program folder.
  const std::string name_ =
      std::string("box-pictures-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string folder_ = CombinePath(GetSpecialFolder(sfProgram), name_);
  std::string Link(const std::string& file) const { return "<Kuvo-directory>\\" + name_ + "\\" + file; }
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
      {Link("mill.png"), true},
      {folder_ + "/mill.png", true},
      {Link("text.png"), false},
      {Link("escape.png"), false},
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
  mill_->SetStringProperty(kProcGraphic, Link("mill.png"));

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
  box->BasicPI()->SetGraphicUri(Link("escape.png"));
  box->LoadGraphic();
  EXPECT_EQ(box->Graphic(), nullptr);
  test::TRecordingCanvas refused;
  box->Paint(refused);
  EXPECT_TRUE(refused.Drew("gradient"));

  // Zoomed out, the picture is drawn at model size off-screen, scaled down
  // in one halftone copy and framed.
  box->BasicPI()->SetGraphicUri("");
  box->LoadGraphic();
  control_->SetViewScale(50);
  test::TRecordingCanvas zoomed;
  box->Paint(zoomed);
  EXPECT_EQ(zoomed.Calls, (std::vector<std::string>{
                              "bitmap 150x42",
                              "fill 0,0-75,21",
                              "halftone 0,0-75,21 from 0,0-150,42",
                              "  picture 0,0-150,42 " + std::to_string(kPng.size()),
                              "frame3d 0,0-75,21 " + std::to_string(clBtnHighlight) + "/" +
                                  std::to_string(clBtnShadow) + " w1",
                          }));
}

TEST(ProcessBoxGradient, ShrinksByThePenWidthAndOneMoreOnTheRight) {
  EXPECT_EQ(ProcessBoxGradientArea({0, 0, 150, 42}, 1), (TRect{1, 1, 148, 41}));
  EXPECT_EQ(ProcessBoxGradientArea({10, 20, 110, 62}, 2), (TRect{12, 22, 107, 60}));
}

// Boxes over the mill (fixed, no exchange in) and the press (steel in from
// the mill, screws out, unconnected), with 16 × 16 icons for every index.
class ProcessBoxPaintTest : public test::UiPlanTest {
 protected:
  ProcessBoxPaintTest() {
    images_.Count = 1000;
    control_->Images = &images_;
    control_->LoadPlan(AddTwoBoxPlan(), false);
    mill_box_ = control_->FindBox(control_->BasicP()->GetProcessInstance(0));
    press_box_ = control_->FindBox(control_->BasicP()->GetProcessInstance(1));
  }
  std::vector<std::string> Paint(TProzessInstanz* box) {
    test::TRecordingCanvas canvas;
    canvas.RecordFillColors = true;
    box->Paint(canvas);
    return canvas.Calls;
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  TImageList images_;
  TProzessInstanz* mill_box_ = nullptr;
  TProzessInstanz* press_box_ = nullptr;
};

// The icon sits at the top right, further in when connection marks show;
// an index outside the list draws none.
TEST_F(ProcessBoxPaintTest, TheIconSitsTopRightClearOfTheMarks) {
  const std::string index = std::to_string(press_box_->ImageIndex());
  ASSERT_GE(press_box_->ImageIndex(), 0);
  EXPECT_TRUE(Has(Paint(press_box_), "image " + index + " 131,3-147,19"));
  control_->ShowConnectionMarks = true;
  EXPECT_TRUE(Has(Paint(press_box_), "image " + index + " 128,3-144,19"));
  control_->SetViewScale(200);
  EXPECT_TRUE(Has(Paint(press_box_), "image " + index + " 256,6-288,38"));
  images_.Count = press_box_->ImageIndex();
  for (const std::string& call : Paint(press_box_)) EXPECT_NE(call.rfind("image", 0), 0u) << call;
  EXPECT_EQ(press_box_->GetMinWidth(), 31);
  control_->Images = nullptr;
  EXPECT_EQ(press_box_->GetMinHeight(), 15);
}

// Marks on the left for inputs, on the right for outputs: black for each
// connected flow the instance has, red for each marked exchange still open.
TEST_F(ProcessBoxPaintTest, ConnectionMarksCountConnectedAndOpenExchanges) {
  control_->ShowConnectionMarks = true;
  const std::string black = " c" + std::to_string(clBlack);
  const std::string red = " c" + std::to_string(clRed);
  const std::vector<std::string> press = Paint(press_box_);
  EXPECT_TRUE(Has(press, "fill 2,4-4,7" + black));   // steel in, connected
  EXPECT_TRUE(Has(press, "fill 146,4-148,7" + red));  // screws out, open
  EXPECT_FALSE(Has(press, "fill 2,8-4,11" + black));
  EXPECT_FALSE(Has(press, "fill 2,8-4,11" + red));
  EXPECT_FALSE(Has(press, "fill 146,8-148,11" + red));
  const std::vector<std::string> mill = Paint(mill_box_);
  EXPECT_TRUE(Has(mill, "fill 146,4-148,7" + black));  // steel out, connected
  for (const std::string& call : mill) EXPECT_EQ(call.rfind("fill 2,", 0), std::string::npos) << call;

  // Zoomed in the bars keep their 2 pixels and step by 4 units.
  AddExchange(*press_, false, *steel_, 1.0);
  control_->SetViewScale(200);
  const std::vector<std::string> zoomed = Paint(press_box_);
  EXPECT_TRUE(Has(zoomed, "fill 292,8-294,14" + red));
  EXPECT_TRUE(Has(zoomed, "fill 292,16-294,22" + red));
}

// While the preview is on, each box shows its share of the plan's total at
// its lower right corner, not bold; a box without share shows nothing.
TEST_F(ProcessBoxPaintTest, ContributionLabelsShowTheBoxesShares) {
  control_->Contributions().Add(mill_box_, TGUID{}, 3.0, 0.0);
  control_->Contributions().Add(press_box_, TGUID{}, 1.0, 0.0);
  control_->Contributions().ComputePercentages();
  test::TRecordingCanvas off;
  mill_box_->Paint(off);
  const std::vector<std::string> off_texts = off.Texts();
  EXPECT_EQ(std::count(off_texts.begin(), off_texts.end(), "75.0 %"), 0);

  control_->LCIAPreviewActive = true;
  TTextMetricsCanvas metrics;
  metrics.Font.Assign(TKuvoSettings::Instance().DefPlanPrcFont);
  metrics.Font.SetSize(metrics.Font.Size());
  for (auto [box, label] : {std::pair{mill_box_, "75.0 %"}, std::pair{press_box_, "25.0 %"}}) {
    const int32_t x = 150 - metrics.TextWidth(label) - 5;
    const int32_t y = 42 - metrics.TextHeight(label) - 5;
    EXPECT_TRUE(Has(Paint(box), "text " + std::to_string(x) + "," + std::to_string(y) + " " + label)) << label;
  }
  control_->Contributions().Clear();
  test::TRecordingCanvas none;
  mill_box_->Paint(none);
  for (const std::string& text : none.Texts()) EXPECT_EQ(text.find('%'), std::string::npos) << text;
}

// Below 100 % the face is drawn at model size off-screen, copied down in
// one halftone step and framed in 3-D; at 100 % and above directly, without
// frame.
TEST_F(ProcessBoxPaintTest, ZoomedOutBoxesAreDrawnOffScreenAndFramed) {
  struct TCase {
    int32_t scale;
    bool off_screen;
    std::string target;
  };
  const std::vector<TCase> cases = {
      {50, true, "0,0-75,21"}, {25, true, "0,0-38,10"}, {100, false, ""}, {150, false, ""}};
  for (const TCase& c : cases) {
    control_->SetViewScale(c.scale);
    const std::vector<std::string> calls = Paint(press_box_);
    ASSERT_FALSE(calls.empty());
    if (!c.off_screen) {
      EXPECT_EQ(calls[0].rfind("fill 0,0-", 0), 0u) << c.scale;
      EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                              [](const std::string& call) { return call.rfind("frame3d", 0) == 0 ||
                                                                   call.rfind("halftone", 0) == 0; }),
                0)
          << c.scale;
      continue;
    }
    EXPECT_EQ(calls[0], "bitmap 150x42") << c.scale;
    EXPECT_EQ(calls[1].rfind("fill " + c.target, 0), 0u) << c.scale;
    EXPECT_EQ(calls[2], "halftone " + c.target + " from 0,0-150,42") << c.scale;
    EXPECT_EQ(calls[3].rfind("  fill 0,0-150,42", 0), 0u) << c.scale;
    EXPECT_EQ(calls.back(), "frame3d " + c.target + " " + std::to_string(clBtnHighlight) + "/" +
                                std::to_string(clBtnShadow) + " w1")
        << c.scale;
  }
}

// The window administrator the double-click goes to: it records what it is
// asked and answers as set.
class TRecordingAdmin : public IPlanWindowAdmin {
 public:
  bool IsEditingAllowed(const TPlan&) override { return Allowed; }
  bool EditProcessInstance(TBasicProcessInstance& instance, bool editable) override {
    Edited.push_back(&instance);
    EditableArgs.push_back(editable);
    return ReportsChange;
  }
  void ShowBlackBoxMessage(TBasicProcessInstance& instance) override { BlackBoxed.push_back(&instance); }
  bool Allowed = false;
  bool ReportsChange = false;
  std::vector<TBasicProcessInstance*> Edited;
  std::vector<bool> EditableArgs;
  std::vector<TBasicProcessInstance*> BlackBoxed;
};

// Ctrl+double-click opens the instance (the plan's handler, else the
// black-box notice); a plain one opens its editor, editable only when the
// plan and its form allow it, and a reported change marks the plan changed
// and refreshes the view. The next mouse-down is ignored in every case.
TEST_F(ProcessBoxPaintTest, DoubleClickOpensOrEditsTheInstance) {
  struct TCase {
    bool ctrl;
    bool open_handler;
    bool plan_editable;
    bool allowed;
    bool reports_change;
    // expected
    bool opened;
    bool black_box;
    int edits;  // -1 none, else the editable flag passed (0 or 1)
    bool changed;
  };
  const TCase cases[] = {
      {true, true, true, true, true, true, false, -1, false},
      {true, false, true, true, true, false, true, -1, false},
      {false, true, true, true, false, false, false, 1, false},
      {false, true, true, false, false, false, false, 0, false},
      {false, false, false, true, true, false, false, 0, true},
  };
  int row = 0;
  for (const TCase& c : cases) {
    TRecordingAdmin admin;
    admin.Allowed = c.allowed;
    admin.ReportsChange = c.reports_change;
    TScopedService<IPlanWindowAdmin> registered(PlanWindowAdminSlot(), &admin);
    TProzessInstanz* opened = nullptr;
    control_->OnOpenInstance = nullptr;
    if (c.open_handler) control_->OnOpenInstance = [&opened](TProzessInstanz* box) { opened = box; };
    int repaints = 0;
    control_->OnInvalidate = [&repaints] { ++repaints; };
    control_->Editable = c.plan_editable;
    control_->SetChange(false);
    IgnoreNextMouseDown = false;
    press_box_->LastMouseUpShift = TShiftState{.Ctrl = c.ctrl};
    press_box_->DblClick();
    EXPECT_EQ(opened == press_box_, c.opened) << row;
    EXPECT_EQ(admin.BlackBoxed.size(), c.black_box ? 1u : 0u) << row;
    ASSERT_EQ(admin.Edited.size(), c.edits < 0 ? 0u : 1u) << row;
    if (c.edits >= 0) {
      EXPECT_EQ(admin.Edited[0], press_box_->BasicPI()) << row;
      EXPECT_EQ(admin.EditableArgs[0], c.edits == 1) << row;
    }
    EXPECT_EQ(control_->GetChange(), c.changed) << row;
    EXPECT_EQ(repaints, c.changed ? 1 : 0) << row;
    EXPECT_TRUE(IgnoreNextMouseDown) << row;
    ++row;
  }
  IgnoreNextMouseDown = false;
  control_->OnInvalidate = nullptr;
}

// Captures the messages shown.
class TMessageCapture : public IKuvoMessageUI {
 public:
  int MessageBox(TWindowHandle, const std::string& text, const std::string&, uint32_t) override {
    Texts.push_back(text);
    return IDOK;
  }
  void AddLogWindowLine(const std::string&) override {}
  TWindowHandle GetMessageOwnerWindow() override { return 0; }
  std::vector<std::string> Texts;
};

// Without an administrator of the application: a plain double-click edits
// nothing, and Ctrl+double-click tells about a black-box process only.
TEST_F(ProcessBoxPaintTest, TheBuiltInAdministratorOnlyWarnsAboutBlackBoxes) {
  TMessageCapture messages;
  TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &messages);
  press_box_->DblClick();
  EXPECT_FALSE(control_->GetChange());
  press_box_->LastMouseUpShift = TShiftState{.Ctrl = true};
  press_box_->DblClick();
  EXPECT_TRUE(messages.Texts.empty());
  press_->SetBlackBox(true);
  press_box_->DblClick();
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], press_->GetDisplayNameWithType() + " is a black box module. Details are not available.");
  IgnoreNextMouseDown = false;
}

}  // namespace
}  // namespace process_box_test
}  // namespace kuvo
