// The window administrator: one instance, the window list with its menu and
// stepping, opening objects (stubs, black boxes, the main form), the test
// whether a kind is loaded during a fill, and what a layer above keeps with
// it when that fails.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "model/cache/object_cache.h"
#include "model/core/object_type.h"
#include "support/message_capture.h"
#include "ui/plan/win_admin.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace win_admin_test {
namespace {

class TFakeWindow : public IAdminWindow {
 public:
  explicit TFakeWindow(std::string caption) : Caption(std::move(caption)) {}
  std::string GetCaption() const override { return Caption; }
  bool IsMinimized() const override { return Minimized; }
  void Restore() override {
    if (FailToRestore) throw std::runtime_error("no window");
    Minimized = false;
  }
  void ShowAndFocus() override { ++Shown; }
  std::string Caption;
  bool Minimized = false;
  bool FailToRestore = false;
  int Shown = 0;
};

class WinAdminTest : public test::UiPlanTest {
 protected:
  void SetUp() override {
    admin_ = &TWinAdmin::GetInstance();
    admin_->OnBeep = [this] { ++beeps_; };
  }
  void TearDown() override {
    TWinAdmin::ReleaseInstance();
    RegisterWinAdminPart(nullptr);
  }

  TWinAdmin* admin_ = nullptr;
  int beeps_ = 0;
};

TEST_F(WinAdminTest, ThereIsOneAdministratorAndThePlanEditorAsksIt) {
  EXPECT_EQ(&TWinAdmin::GetInstance(), admin_);
  EXPECT_EQ(&GetPlanWindowAdmin(), static_cast<IPlanWindowAdmin*>(admin_));
  EXPECT_FALSE(admin_->IsEditingAllowed(*control_));
  TWinAdmin::ReleaseInstance();
  EXPECT_FALSE(TWinAdmin::HasInstance());
  EXPECT_NE(&GetPlanWindowAdmin(), nullptr);  // the built-in answers again
  admin_ = &TWinAdmin::GetInstance();
}

TEST_F(WinAdminTest, StepsThroughItsWindowsAndBeepsWhereThereIsNowhereToGo) {
  TFakeWindow a("A");
  TFakeWindow b("B");
  TFakeWindow c("C");
  TFakeWindow stranger("D");
  admin_->RegisterWindow(&a);
  admin_->ShowNextWindow(&a);  // only one window
  EXPECT_EQ(beeps_, 1);
  admin_->RegisterWindow(&b);
  admin_->RegisterWindow(&c);
  admin_->RegisterWindow(&b);  // once
  EXPECT_EQ(admin_->WindowCount(), 3);
  admin_->ShowNextWindow(&c);  // wraps round to the first
  EXPECT_EQ(a.Shown, 1);
  c.Minimized = true;
  admin_->ShowPreviousWindow(&a);  // wraps round to the last, restored first
  EXPECT_EQ(c.Shown, 1);
  EXPECT_FALSE(c.Minimized);
  admin_->ShowPreviousWindow(&stranger);
  EXPECT_EQ(beeps_, 2);
  EXPECT_EQ(admin_->GetWindowImageIndex(2), 0);
  EXPECT_EQ(admin_->GetWindowImageIndex(3), -1);
  admin_->UnregisterWindow(&b);
  admin_->UnregisterWindow(&a);
  admin_->UnregisterWindow(&c);
}

// The window entries are rebuilt in front; fixed entries without a click
// handler stay below them.
TEST_F(WinAdminTest, TheWindowMenuKeepsItsFixedEntries) {
  TFakeWindow a("Plan A");
  TFakeWindow b("Flow B");
  admin_->RegisterWindow(&a);
  TAdminMenuItem menu;
  auto fixed = std::make_unique<TAdminMenuItem>();
  fixed->Caption = "Cascade";
  menu.Items.push_back(std::move(fixed));
  admin_->FillWindowMenu(menu);
  admin_->RegisterWindow(&b);
  admin_->FillWindowMenu(menu);
  ASSERT_EQ(menu.Items.size(), 3u);
  EXPECT_EQ(menu.Items[0]->Caption, "Plan A");
  EXPECT_EQ(menu.Items[1]->Caption, "Flow B");
  EXPECT_EQ(menu.Items[1]->Tag, 1);
  EXPECT_EQ(menu.Items[2]->Caption, "Cascade");
  menu.Items[1]->OnClick(*menu.Items[1]);
  EXPECT_EQ(b.Shown, 1);
  admin_->UnregisterWindow(&a);
  admin_->UnregisterWindow(&b);
}

TEST_F(WinAdminTest, OpeningObjectsReportsStubsAndBlackBoxesAndOpensNothing) {
  test::TAnsweringUI messages;
  TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &messages);
  EXPECT_EQ(admin_->OpenObject(nullptr, false), nullptr);
  EXPECT_TRUE(messages.Texts.empty());

  shop_->SetStub(true);
  EXPECT_EQ(admin_->OpenObject(shop_, false), nullptr);
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0],
            "The object \"" + shop_->GetDisplayNameWithType() + "\" does not exist in the current database.");

  mill_->SetBlackBox(true);
  int disabled = 0;
  int enabled = 0;
  admin_->OnDisableThreadWindows = [&disabled] { ++disabled; };
  admin_->OnEnableThreadWindows = [&enabled] { ++enabled; };
  EXPECT_EQ(admin_->OpenObject(mill_, false), nullptr);
  ASSERT_EQ(messages.Texts.size(), 2u);
  EXPECT_EQ(messages.Texts[1], mill_->GetDisplayNameWithType() + " is a black box module. Details are not available.");
  EXPECT_EQ(disabled, 1);
  EXPECT_EQ(enabled, 1);
}

TEST_F(WinAdminTest, TheMainFormIsShownForTypeCodeZeroAndWindowsAreEnabledOnEveryWayOut) {
  TFakeWindow main("Main");
  admin_->MainForm = &main;
  int enabled = 0;
  admin_->OnEnableThreadWindows = [&enabled] { ++enabled; };
  main.Minimized = true;
  EXPECT_EQ(admin_->OpenWindow(0, -5, true, false, nullptr), &main);  // silent: only restored
  EXPECT_FALSE(main.Minimized);
  EXPECT_EQ(main.Shown, 0);
  EXPECT_EQ(admin_->OpenWindow(0, 0, false, false, nullptr), &main);
  EXPECT_EQ(main.Shown, 1);
  main.Minimized = true;
  main.FailToRestore = true;
  EXPECT_THROW(admin_->OpenWindow(0, 0, false, false, nullptr), std::runtime_error);
  EXPECT_EQ(enabled, 3);
  admin_->MainForm = nullptr;
}

// The fill lowers its stage as it loads the kinds: processes are in once
// the stage is below 3000.
TEST_F(WinAdminTest, AKindCountsAsLoadedOnceTheFillStageIsBelowItsThousand) {
  auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache());
  ASSERT_NE(cache, nullptr);
  test::TAnsweringUI messages;
  TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &messages);
  const int32_t processes = GetLongTypeID(TObjectType::Process);
  cache->SetFillStage(2500);
  EXPECT_TRUE(admin_->CheckTypeLoaded(processes, true));
  cache->SetFillStage(3000);
  EXPECT_FALSE(admin_->CheckTypeLoaded(processes, false));
  EXPECT_TRUE(messages.Texts.empty());
  EXPECT_FALSE(admin_->CheckTypeLoaded(processes, true));
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], "The loading process is still in progress. The desired action couldn't be executed.");
  EXPECT_EQ(admin_->OpenWindow(processes, 1, false, false, nullptr), nullptr);
  EXPECT_TRUE(admin_->CheckTypeLoaded(1400000, false));  // kind 14: the fill does not track it
  cache->SetFillStage(0);  // no fill runs: everything is loaded
  EXPECT_TRUE(admin_->CheckTypeLoaded(GetLongTypeID(TObjectType::Balance), false));
}

class TBrokenPart : public IWinAdminPart {
 public:
  TBrokenPart() { throw std::runtime_error("definitions unreadable"); }
};

TEST_F(WinAdminTest, APartThatFailsIsReportedAndTheAdministratorStartsWithoutIt) {
  TWinAdmin::ReleaseInstance();
  RegisterWinAdminPart([]() -> std::unique_ptr<IWinAdminPart> { return std::make_unique<TBrokenPart>(); });
  test::TAnsweringUI messages;
  TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &messages);
  admin_ = &TWinAdmin::GetInstance();
  EXPECT_EQ(admin_->Part(), nullptr);
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], "definitions unreadable");
}

}  // namespace
}  // namespace win_admin_test
}  // namespace kuvo
