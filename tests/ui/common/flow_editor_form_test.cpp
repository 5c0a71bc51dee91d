// The flow editor form on a flow read from a real database: the edits made
// in the form reach the store and come back when the database is opened
// again, and nothing else changes. The model of tests/data/model/flows
// (flow_model.zrm) is saved into a temporary encrypted store first.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "foundation/service_slot.h"
#include "model/core/application_controller.h"
#include "model/core/register_core_classes.h"
#include "model/core/user.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/processes/register_process_classes.h"
#include "support/fill_round_trip.h"
#include "ui/common/flow_editor_form.h"

namespace kuvo {
namespace flow_editor_form_test {
namespace {

class FlowEditorStoreTest : public test::FillRoundTripTest {
 protected:
  void SetUp() override {
    test::FillRoundTripTest::SetUp();
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    Save("model/flows/flow_model.zrm");
  }
  void TearDown() override {
    TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
    login.SetGuid(TGUID{});
    login.SetUserRights(TKuvoUserRights::gurGuest);
    test::FillRoundTripTest::TearDown();
  }
  // A cache filled from the store, as a program opens the database.
  std::unique_ptr<TObjCache> OpenStore() {
    auto cache = std::make_unique<TObjCache>();
    cache->AttachDatabase(store_.get());
    const TScopedService<IObjectCache> registered(ObjectCacheSlot(), cache.get());
    cache->Fill(nullptr, false);
    return cache;
  }
  static void LogInAdmin(TObjCache& cache) {
    auto* anna = dynamic_cast<TUser*>(cache.GetObjectById(1, Ord(TObjectType::User)));
    ASSERT_NE(anna, nullptr);
    anna->SetUserRights(TKuvoUserRights::gurAdmin);
    TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
    login.SetGuid(anna->GetGuid());
    login.SetUserRights(TKuvoUserRights::gurAdmin);
  }
  // The grid row of the flow's conversion into the quantity of that name.
  static int32_t RowOf(TFlowEditorForm& form, const std::string& quantity) {
    TGridControl& grid = *form.ggConversions;
    for (int32_t row = grid.FixedRows; row < grid.RowCount; ++row)
      if (form.GetCellText(grid, TFlowEditorForm::kQuantityColumn, row, false) == quantity) return row;
    return -1;
  }
};

TEST_F(FlowEditorStoreTest, ANameAndAFactorChangedInTheFormAreStoredAndNothingElse) {
  std::unique_ptr<TObjCache> opened = OpenStore();
  const std::vector<std::string> before = test::WriteCacheLines(*opened, nullptr);
  {
    const TScopedService<IObjectCache> registered(ObjectCacheSlot(), opened.get());
    LogInAdmin(*opened);
    TFlowEditorForm form;
    form.Create();
    int32_t id = 1;
    form.LoadObject(400000, id, false);
    form.UpdateCaption();
    ASSERT_FALSE(form.IsReadOnly());
    EXPECT_EQ(form.edName->Text, "Steel");

    form.edName->OnEnter(*form.edName);
    form.edName->Text = "Stainless steel";
    form.edName->OnExit(*form.edName);
    const int32_t row = RowOf(form, "Global warming");
    ASSERT_GT(row, 0);
    EXPECT_EQ(form.GetCellText(*form.ggConversions, TFlowEditorForm::kFactorColumn, row, false), "2");
    std::string value = "2.5";
    bool can_change = true;
    form.ggConversions->OnChangeCell(TFlowEditorForm::kFactorColumn, row, value, can_change);
    EXPECT_TRUE(can_change);
    EXPECT_TRUE(form.Action(TKuvoAction::acSave).Enabled);
    EXPECT_TRUE(form.acSaveExecute());
    EXPECT_FALSE(form.IsModified());
  }

  std::unique_ptr<TObjCache> reopened = OpenStore();
  const std::vector<std::string> after = test::WriteCacheLines(*reopened, nullptr);
  auto* steel = dynamic_cast<TFlow*>(reopened->GetObjectById(1, Ord(TObjectType::Flow)));
  ASSERT_NE(steel, nullptr);
  EXPECT_EQ(steel->GetName(), "Stainless steel");
  int conversions_into_gwp = 0;
  for (int32_t i = 0; i < steel->GetConversionCount(); ++i) {
    const TFlowQuantityConversion* conversion = steel->GetConversion(i);
    if (conversion->GetQuantity() == nullptr || conversion->GetQuantity()->GetName() != "Global warming") continue;
    ++conversions_into_gwp;
    EXPECT_DOUBLE_EQ(conversion->GetFactor(), 2.5);
  }
  EXPECT_EQ(conversions_into_gwp, 1);

  // Every other line of the database is as it was: only the flow's header
  // line (its name), the one conversion line and at most its change time
  // (a date line) differ.
  ASSERT_EQ(after.size(), before.size());
  std::vector<std::string> changed;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) changed.push_back(before[i] + "  ->  " + after[i]);
  const auto has = [&changed](const std::string& line) {
    return std::find(changed.begin(), changed.end(), line) != changed.end();
  };
  EXPECT_TRUE(has("400000,1,Steel,{C4000000-0000-4000-8000-000000000001},0,4,0,{3467D371-E529-4317-96EE-29BBD652F69F}"
                  "  ->  400000,1,Stainless steel,{C4000000-0000-4000-8000-000000000001},0,4,0,"
                  "{3467D371-E529-4317-96EE-29BBD652F69F}"));
  EXPECT_TRUE(has("4,0,2,10  ->  4,0,2.5,10"));
  EXPECT_LE(changed.size(), 3u) << ::testing::PrintToString(changed);
  for (const std::string& line : changed) {
    if (line.find("Steel") == std::string::npos && line.find("2.5") == std::string::npos) {
      EXPECT_EQ(line.substr(2, 1), ".") << line;  // a change time "dd.mm.yyyy ..."
    }
  }
}

}  // namespace
}  // namespace flow_editor_form_test
}  // namespace kuvo
