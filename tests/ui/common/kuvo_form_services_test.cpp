// What an editor form asks of the program around it: the window
// administrator (next and previous window by Ctrl+Tab, the window list, the
// database manager, the storage location, the documentation, leaving the
// list at close), the help viewer, and the form's own keys, mouse wheel,
// icon and memory indicator.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "model/core/application_controller.h"
#include "ui/common/flow_form_fixture.h"
#include "ui/common/form_services.h"
#include "ui/common/kuvo_edit.h"
#include "ui/common/object_images.h"

namespace kuvo {
namespace kuvo_form_services_test {
namespace {

using test::FlowFormTest;
using test::TFlowForm;

// Records every call as one line.
class TRecordingAdmin : public IFormWindowAdmin {
 public:
  void ShowNextWindow(TKuvoFormBase& form) override { calls.push_back("next " + form.Caption); }
  void ShowPreviousWindow(TKuvoFormBase& form) override { calls.push_back("previous " + form.Caption); }
  void PopupWindowMenu(TKuvoFormBase& form) override { calls.push_back("windows " + form.Caption); }
  void ShowInfo() override { calls.push_back("info"); }
  void OpenWindow(int32_t type_id, int32_t id) override {
    calls.push_back("open " + std::to_string(type_id) + " " + std::to_string(id));
  }
  void ShowObjectLocation(TKuvoObject* object) override { located = object; }
  bool ShowDocumentation(TKuvoObject* object, bool editable) override {
    calls.push_back(std::string("documentation ") + (editable ? "editable" : "read-only"));
    return links_changed;
  }
  void UnregisterWindow(TKuvoFormBase& form) override { calls.push_back("unregister " + form.Caption); }

  std::vector<std::string> calls;
  TKuvoObject* located = nullptr;
  bool links_changed = false;

 private:
  TScopedService<IFormWindowAdmin> registered_{FormWindowAdminSlot(), this};
};

class THelp : public IHelpViewer {
 public:
  void ShowContext(int32_t context) override {
    if (fail) throw Exception("no help file");
    contexts.push_back(context);
  }
  void ShowIndex() override {
    if (fail) throw Exception("no help file");
    contexts.push_back(-1);
  }
  bool fail = false;
  std::vector<int32_t> contexts;

 private:
  TScopedService<IHelpViewer> registered_{HelpViewerSlot(), this};
};

class TTypedFlowForm : public TFlowForm {
 public:
  int32_t GetObjectTypeId() const override { return 400000; }
};

TShiftState Keys(bool ctrl, bool shift, bool alt) {
  TShiftState state;
  state.Ctrl = ctrl;
  state.Shift = shift;
  state.Alt = alt;
  return state;
}

class FormServicesTest : public FlowFormTest {
 protected:
  void SetUp() override {
    FlowFormTest::SetUp();
    LogInAs(TKuvoUserRights::gurAdmin);
  }
};

TEST_F(FormServicesTest, CtrlTabAndTheNavigationActionsGoToTheWindowAdministrator) {
  TRecordingAdmin admin;
  auto form = OpenFlow(1);
  form->Caption = "F";
  EXPECT_TRUE(form->FormKeyDown(VK_TAB, Keys(true, false, false)));
  EXPECT_TRUE(form->FormKeyDown(VK_TAB, Keys(true, true, false)));
  EXPECT_FALSE(form->FormKeyDown(VK_TAB, Keys(false, false, false)));  // the focus moves on, as usual
  form->miNextWinClick();
  form->miPreviousWinClick();
  form->acWinExecute();
  form->acInfoExecute();
  form->acGbExplExecute();
  form->acShowTypeExecute();
  form->FormClose();
  EXPECT_EQ(admin.calls, (std::vector<std::string>{"next F", "previous F", "next F", "previous F", "windows F", "info",
                                                   "open 0 0", "unregister F"}));
  EXPECT_EQ(admin.located, Flow(1));
}

TEST_F(FormServicesTest, AModalFormOffersNoWindowNavigation) {
  TRecordingAdmin admin;
  auto form = OpenFlow(1);
  form->Modal = true;
  form->acWinNavUpdate();
  for (TKuvoAction action : {TKuvoAction::acGbExpl, TKuvoAction::acShowType, TKuvoAction::acWin})
    EXPECT_FALSE(form->Action(action).Enabled);
  form->acWinExecute();
  form->acShowTypeExecute();
  EXPECT_TRUE(admin.calls.empty());
  EXPECT_EQ(admin.located, nullptr);
  form->Modal = false;
  form->acWinNavUpdate();
  EXPECT_TRUE(form->Action(TKuvoAction::acWin).Enabled);
}

TEST_F(FormServicesTest, ChangedDocumentationLinksMarkTheFormModifiedAndAReadOnlyFormShowsThemReadOnly) {
  TRecordingAdmin admin;
  auto form = OpenFlow(1);
  form->acDocuExecute();
  EXPECT_FALSE(form->IsModified());
  admin.links_changed = true;
  form->acDocuExecute();
  EXPECT_TRUE(form->IsModified());

  LogInAs(TKuvoUserRights::gurGuest);
  auto read_only = OpenFlow(2);
  read_only->acDocuExecute();
  EXPECT_EQ(admin.calls, (std::vector<std::string>{"documentation editable", "documentation editable",
                                                   "documentation read-only"}));
}

TEST_F(FormServicesTest, WithoutAWindowAdministratorNavigationDoesNothing) {
  auto form = OpenFlow(1);
  EXPECT_TRUE(form->FormKeyDown(VK_TAB, Keys(true, false, false)));
  form->acWinExecute();
  form->acDocuExecute();
  form->FormClose();
  EXPECT_FALSE(form->IsModified());
}

TEST_F(FormServicesTest, CtrlShiftAltERaisesTheTestException) {
  auto form = OpenFlow(1);
  EXPECT_THROW(form->FormKeyDown('E', Keys(true, true, true)), ETestException);
  EXPECT_FALSE(form->FormKeyDown('E', Keys(true, true, false)));
  EXPECT_FALSE(form->FormKeyDown('T', Keys(true, true, true)));
}

TEST_F(FormServicesTest, HelpOpensTheFormsContextAndSaysSoWhenItCannot) {
  TTypedFlowForm form;
  form.Create();
  form.acHelpTopicExecute();  // no viewer
  {
    THelp help;
    form.acHelpTopicExecute();
    form.acIndexExecute();
    EXPECT_EQ(help.contexts, (std::vector<int32_t>{400000, -1}));
    help.fail = true;
    form.acIndexExecute();
  }
  EXPECT_EQ(messages_.texts, (std::vector<std::string>{kNoHelpText, kNoHelpText}));
}

TEST_F(FormServicesTest, TheMouseWheelScrollsABoxByAThirdOfItsDelta) {
  auto form = OpenFlow(1);
  TFormControl box(TControlKind::ScrollBox, "sbMain");
  TFormControl combo(TControlKind::ComboBox, "cbUnit");
  TFormControl panel(TControlKind::Panel, "plMain");
  struct Case {
    const char* what;
    TFormControl* sender;
    int32_t range;
    int32_t delta;
    const TFormControl* active;
    bool handled;
    int32_t position;  // from 100
  };
  const Case cases[] = {
      {"down", &box, 500, -120, nullptr, true, 140},
      {"up", &box, 500, 120, nullptr, true, 60},
      {"up past the top", &box, 500, 600, nullptr, true, 0},
      {"down past the end", &box, 110, -120, nullptr, true, 110},
      {"a combo box has the focus", &box, 500, 120, &combo, false, 100},
      {"no vertical scroll bar", &box, 0, 120, nullptr, false, 100},
      {"not a scroll box", &panel, 500, 120, nullptr, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.sender->VertScrollRange = c.range;
    c.sender->VertScrollPosition = 100;
    EXPECT_EQ(form->sbMouseWheel(*c.sender, c.delta, c.active), c.handled);
    EXPECT_EQ(c.sender->VertScrollPosition, c.position);
  }
}

TEST_F(FormServicesTest, ARightPressOnAnUnselectedOutlookRowSelectsItAlone) {
  auto form = OpenFlow(1);
  TOutlookListControl list("olObjects");
  TOutlookItem group;
  group.IsGroup = true;
  group.Children.resize(2);
  group.Children[0].Selected = true;
  list.Data.Items = {group, TOutlookItem{}};
  list.Data.Items[1].Selected = true;
  TOutlookItem& target = list.Data.Items[0].Children[1];

  form->advOLMouseDown(list, TMouseButton::Left, &target);
  EXPECT_FALSE(target.Selected);
  form->advOLMouseDown(list, TMouseButton::Right, &target);
  EXPECT_TRUE(target.Selected);
  EXPECT_FALSE(list.Data.Items[0].Children[0].Selected);
  EXPECT_FALSE(list.Data.Items[1].Selected);
  // On a selected row the selection stays as it is.
  list.Data.Items[1].Selected = true;
  form->advOLMouseDown(list, TMouseButton::Right, &target);
  EXPECT_TRUE(list.Data.Items[1].Selected);
}

TEST_F(FormServicesTest, TheIconIsTheObjectsImageAndTheMemoryIndicatorExtendsItsCaption) {
  TFlowForm empty;
  empty.Create();
  empty.UpdateCaption();
  EXPECT_EQ(empty.IconIndex(), -1);
  auto form = OpenFlow(1);
  EXPECT_EQ(form->IconIndex(), GetObjectImageIndex(static_cast<const TKuvoTracedObj*>(Flow(1))));
  EXPECT_GE(form->IconIndex(), 0);

  form->SetMemoryCaption("Steel");
  form->ShowMemoryTimerTimer();
  EXPECT_TRUE(std::regex_match(form->Caption, std::regex(R"(Steel \([1-9][0-9]* KB memory / 0 GDI Handles used\))")))
      << form->Caption;
}

}  // namespace
}  // namespace kuvo_form_services_test
}  // namespace kuvo
