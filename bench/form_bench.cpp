// The editor forms' own costs, toolkit-free:
//
//   BM_OpenCloseForm/N   a flow form created, loaded with one flow of a cache
//                        holding N flows, its caption and controls filled,
//                        asked to close and closed (N = 10 and 1000: the cost
//                        must not grow with N);
//   BM_ReadLayoutKeys    the 50 values of a form layout read from the options
//                        store one by one (the reference);
//   BM_RestoreLayout     the same layout restored by the form
//                        (LoadWindowSettings: placement, two panel sizes, 47
//                        column widths, the sort order); must stay within
//                        twice BM_ReadLayoutKeys.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "foundation/options_store.h"
#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/core/application_controller.h"
#include "model/core/folder.h"
#include "model/core/register_core_classes.h"
#include "model/core/user.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "ui/common/kuvo_form.h"

namespace {

using namespace kuvo;

constexpr int32_t kLayoutColumns = 47;

// A form with a name key, two text fields, two sized panels and one grid.
class TBenchForm : public TKuvoForm {
 public:
  TBenchForm() {
    side = Root().Add(TControlKind::Panel, "plSide");
    side->Align = TAlign::alLeft;
    bottom = Root().Add(TControlKind::Panel, "plBottom");
    bottom->Align = TAlign::alBottom;
    name = Root().Add(TControlKind::Edit, "edName");
    comment = Root().Add(TControlKind::Memo, "mComment");
    formula = Root().Add(TControlKind::Edit, "edFormula");
    grid = Root().Add<TGridControl>("ggValues");
    grid->SetColCount(kLayoutColumns);
  }
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    description.AddKeyControl(name);
    description.AddField(comment, TCopyPasteFieldType::cpftMultiline, TCopyPasteSeparatorType::cpstCRLF,
                         TFlowBase::kCommentText, kValueKindText);
    description.AddField(formula, TCopyPasteFieldType::cpftString, TCopyPasteSeparatorType::cpstCRLF, 1,
                         kValueKindText);
    description.AddField(grid, TCopyPasteFieldType::cpftTable, TCopyPasteSeparatorType::cpstCRLF);
    description.AddSizedPanel(side);
    description.AddSizedPanel(bottom);
  }
  TFormControl* side;
  TFormControl* bottom;
  TFormControl* name;
  TFormControl* comment;
  TFormControl* formula;
  TGridControl* grid;
};

// A cache of `count` flows in the flow folder, one quantity, and a user who
// is logged in as an administrator.
struct TFlowCache {
  explicit TFlowCache(int32_t count) {
    RegisterCoreClasses();
    RegisterFlowClasses();
    auto flows = std::make_unique<TKuvoType>();
    flows->SetId(400000);
    flows->SetName("Flows");
    cache->InsertType(std::move(flows));
    auto users = std::make_unique<TKuvoType>();
    users->SetId(700000);
    users->SetName("Users");
    cache->InsertType(std::move(users));
    auto user = std::make_unique<TUser>();
    user->SetTypeId(700000);
    user->SetId(1);
    user->SetName("Anna");
    user->SetUserRights(TKuvoUserRights::gurAdmin);
    const TGUID user_guid = user->GetGuid();
    cache->InsertObject(std::move(user));
    auto quantity = std::make_unique<TQuantity>();
    quantity->SetTypeId(500000);
    quantity->SetId(1);
    TQuantity* mass = quantity.get();
    cache->InsertObject(std::move(quantity));
    for (int32_t id = 1; id <= count; ++id) {
      auto flow = std::make_unique<TFlow>();
      flow->SetTypeId(400000);
      flow->SetId(id);
      flow->SetName("Flow " + IntToText(id));
      flow->SetReferenceQuantity(mass);
      mass->AddReferenceFlow(flow.get());
      cache->InsertObject(std::move(flow));
    }
    TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
    login.SetGuid(user_guid);
    login.SetUserRights(TKuvoUserRights::gurAdmin);
  }
  ~TFlowCache() {
    TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
    login.SetGuid(TGUID{});
    login.SetUserRights(TKuvoUserRights::gurGuest);
  }
  std::unique_ptr<TObjCache> cache = std::make_unique<TObjCache>();
  TScopedService<IObjectCache> registered{ObjectCacheSlot(), cache.get()};
};

void BM_OpenCloseForm(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  TFlowCache flows(count);
  int32_t next = 0;
  for (auto _ : state) {
    TBenchForm form;
    form.Create();
    int32_t id = next % count + 1;
    next += 7;
    form.LoadObject(400000, id, false);
    form.UpdateCaption();
    benchmark::DoNotOptimize(form.Caption);
    if (!form.FormCloseQuery()) state.SkipWithError("the form refused to close");
    form.FormClose();
  }
}
BENCHMARK(BM_OpenCloseForm)->Arg(10)->Arg(1000);

// The options store of a layout in a folder that holds no settings files.
struct TLayoutStore {
  TLayoutStore() {
    const std::string folder = "/nonexistent-kuvo-bench/";
    store = std::make_unique<TOptionsStore>(
        TOptionsStoreFiles{folder + "app.config", folder + "all.config", folder + "user.config"});
    TBenchForm form;
    form.SetOptionsStore(store.get());
    form.Create();
    form.side->SetWidth(150);
    form.bottom->SetHeight(80);
    for (int32_t i = 0; i < kLayoutColumns; ++i) form.grid->ColWidths[i] = 30 + i;
    form.grid->Sort(3, false);
    form.SaveWindowSettings("Bench form");
    keys.push_back("Bench form\\Subwidth1");
    keys.push_back("Bench form\\Subheight1");
    for (int32_t i = 0; i < kLayoutColumns; ++i) keys.push_back("Bench form\\Colwidth" + IntToText(i));
    keys.push_back("Bench form\\Sortorder");
  }
  std::unique_ptr<TOptionsStore> store;
  std::vector<std::string> keys;
};

void BM_ReadLayoutKeys(benchmark::State& state) {
  TLayoutStore layout;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string& key : layout.keys) sum += layout.store->GetValue(key).AsInteger();
    benchmark::DoNotOptimize(sum);
  }
  state.counters["keys"] = static_cast<double>(layout.keys.size());
}
BENCHMARK(BM_ReadLayoutKeys);

void BM_RestoreLayout(benchmark::State& state) {
  TLayoutStore layout;
  TBenchForm form;
  form.SetOptionsStore(layout.store.get());
  form.Create();
  for (auto _ : state) {
    form.LoadWindowSettings("Bench form");
    benchmark::DoNotOptimize(form.grid->ColWidths.data());
  }
}
BENCHMARK(BM_RestoreLayout);

}  // namespace

BENCHMARK_MAIN();
