// Quantities, flows, unit groups and interpretations rebuilt from the history
// of the real encrypted store together with the rows they keep in other
// tables: each is created, changed twice (its own row and its related rows)
// and deleted through the object cache, then rebuilt as it was after each
// transaction and compared with the live object of that moment, directly and
// through the history cache by id and GUID. The related rows' own rule
// (CreateRowsAfterTransaction) is tested on hand-made history rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "groupware/historic_rows.h"
#include "groupware/history_columns.h"
#include "groupware/model_historians.h"
#include "groupware/type_historian.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/model_factory.h"
#include "model/core/user.h"
#include "model/flows/register_flow_classes.h"
#include "model/processes/flow_lcc.h"
#include "model/processes/register_process_classes.h"
#include "support/param_owner.h"
#include "support/cache_builders.h"
#include "support/controller_cache.h"
#include "support/temp_store.h"

namespace kuvo::test {
namespace model_historians_test {
namespace {

constexpr int32_t kFlowFolder = Ord(TObjectType::Flow) * kTypeIdFactor;
constexpr int32_t kQuantityFolder = Ord(TObjectType::Quantity) * kTypeIdFactor;
constexpr int32_t kUnitFolder = Ord(TObjectType::StandardUnit) * kTypeIdFactor;
constexpr int32_t kInterpretationFolder = Ord(TObjectType::Interpretation) * kTypeIdFactor;
constexpr int32_t kProjectFolder = Ord(TObjectType::Project) * kTypeIdFactor;
constexpr int32_t kGlobalFolder = Ord(TObjectType::GlobalParameter) * kTypeIdFactor;

const THistoricObject& Historic(const TKuvoObject& object) { return dynamic_cast<const THistoricObject&>(object); }

// The transactions of one object's life.
struct TLife {
  int32_t Created = 0;
  int32_t Changed = 0;
  int32_t ChangedAgain = 0;
  int32_t Deleted = 0;
};

class ModelHistorianTest : public TempStoreSuite<> {
 protected:
  static void SetUpTestSuite() {
    TempStoreSuite<>::SetUpTestSuite();
    store_->CreateHistoryTriggers();
  }

  void SetUp() override {
    for (const char* table : {"xGroessen", "xFluesse", "xUmrechF", "xStandardEinheiten", "xEinheiten", "xBewert",
                              "xBFaktor", "xFlowCost", "xMachCost", "xPersCost", "xBenutzer", "xProjekte", "xProjObj",
                              "xGlobal", "xGlobalPS"})
      Exec(std::string("DELETE FROM ") + table + "; DELETE FROM " + table + "_history;");
    Exec("DELETE FROM xObjRefs;");
    RegisterUserClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterProjectClasses();
    RegisterGlobalParamClass();
    cache_ = controller_.Start(nullptr);
    ASSERT_NE(cache_, nullptr);
    cache_->AttachDatabase(store_);
    for (const auto& [id, name] : std::vector<std::pair<int32_t, std::string>>{{kFlowFolder, "Flows"},
                                                                               {kQuantityFolder, "Quantities"},
                                                                               {kUnitFolder, "Units"},
                                                                               {kInterpretationFolder, "Methods"},
                                                                               {kProjectFolder, "Projects"},
                                                                               {kGlobalFolder, "Globals"}})
      AddFolder(*cache_, id, name);
    AddFolder(*cache_, Ord(TObjectType::User) * kTypeIdFactor, "Users");
    auto user = std::make_unique<TUser>();
    user->SetId(1);
    user->SetName("Admin");
    user->SetTypeId(Ord(TObjectType::User) * kTypeIdFactor);
    user->SetUserRights(TKuvoUserRights::gurAdmin);
    TUser* admin = InsertObject(*cache_, std::move(user));
    cache_->RegisterIdSequences();
    LogInAsAdministrator(admin->GetGuid());
    RegisterGroupwareHistorians();
  }
  void TearDown() override {
    HistorianFactorySlot().Register(nullptr);
    controller_.Stop();
  }

  // The transaction of the latest history row of the kind's table (a save
  // may add transactions that change nothing of the object).
  static int32_t LastTransaction(const std::string& table) {
    return Scalar("SELECT MAX(history_transaction) FROM " + table + "_history");
  }

  // Saves a new object; the live one the cache then holds.
  template <class T>
  T* Create(std::unique_ptr<T> object, int32_t folder) {
    object->SetTypeId(folder);
    cache_->SaveObject(object.get(), kSaveCompare, 0);
    auto* live = dynamic_cast<T*>(cache_->GetObjectById(object->GetId(), object->GetSTypeId()));
    EXPECT_NE(live, nullptr);
    return live;
  }

  // A new quantity saved in the quantities' folder.
  TQuantity* NewQuantity(const std::string& name) {
    auto quantity = std::make_unique<TQuantity>();
    quantity->SetName(name);
    return Create(std::move(quantity), kQuantityFolder);
  }

  // Saves an edited clone of the live object.
  template <class T>
  void Change(T& live, const std::function<void(T&)>& edit) {
    std::unique_ptr<TKuvoObject> copy = live.Clone();
    edit(dynamic_cast<T&>(*copy));
    cache_->SaveObject(copy.get(), kSaveCompare, 0);
  }

  // Creates, changes twice and deletes the object, keeping a clone of the
  // live object after each save; then checks the copies after each
  // transaction against those clones with `same` (copy, live), and the
  // history cache's copies of the deleted object. `table` is the kind's own.
  // Each change touches the object's own row: a save that changes only
  // other tables leaves that row alone when the clock has not moved on a
  // millisecond since the last save (its last-change time is all that
  // would differ), and the kind's table then has no history row for it.
  template <class T>
  void ExpectEachStateRebuilt(THistorian& historian, const std::string& table, std::unique_ptr<T> created,
                              int32_t folder,
                              const std::function<void(T&)>& change, const std::function<void(T&)>& change_again,
                              const std::function<void(const T&, const T&)>& same) {
    TLife life;
    T* live = Create(std::move(created), folder);
    ASSERT_NE(live, nullptr);
    life.Created = LastTransaction(table);
    const int32_t id = live->GetId();
    const int32_t kind = live->GetSTypeId();
    const TGUID guid = live->GetGuid();
    std::vector<std::unique_ptr<TKuvoObject>> snapshots;
    snapshots.push_back(live->Clone());
    Change<T>(*live, change);
    life.Changed = LastTransaction(table);
    live = dynamic_cast<T*>(cache_->GetObjectById(id, kind));
    snapshots.push_back(live->Clone());
    Change<T>(*live, change_again);
    life.ChangedAgain = LastTransaction(table);
    live = dynamic_cast<T*>(cache_->GetObjectById(id, kind));
    snapshots.push_back(live->Clone());
    cache_->DeleteDataObjectByGuid(guid);
    ASSERT_EQ(cache_->GetObjectById(id, kind), nullptr);
    life.Deleted = LastTransaction(table);
    ASSERT_LT(life.Created, life.Changed);
    ASSERT_LT(life.Changed, life.ChangedAgain);
    ASSERT_LT(life.ChangedAgain, life.Deleted);
    const auto& as_created = dynamic_cast<const T&>(*snapshots[0]);
    const auto& as_changed = dynamic_cast<const T&>(*snapshots[1]);
    const auto& as_changed_again = dynamic_cast<const T&>(*snapshots[2]);

    struct TExpected {
      int32_t transaction;
      const T* equal_to;
      TObjectState state;
      int32_t data_transaction;
    };
    const std::vector<TExpected> cases = {
        {-1, &as_created, TObjectState::os_NotYetExistant, -1},
        {life.Created - 1, &as_created, TObjectState::os_NotYetExistant, -1},
        {life.Created, &as_created, TObjectState::os_Added, life.Created},
        {life.Changed, &as_changed, TObjectState::os_Added, life.Changed},
        {life.ChangedAgain, &as_changed_again, TObjectState::os_Added, life.ChangedAgain},
        {life.Deleted, &as_changed_again, TObjectState::os_Deleted, life.Deleted},
        {life.Deleted + 5, &as_changed_again, TObjectState::os_Deleted, life.Deleted},
    };
    // Rebuilding writes nothing (a project, for one, saves itself when a
    // member leaves).
    const int32_t changes_before = Scalar("SELECT total_changes()");
    for (const TExpected& want : cases) {
      SCOPED_TRACE("after transaction " + std::to_string(want.transaction));
      std::unique_ptr<TKuvoObject> copy =
          historian.CreateInStateAfterTransactionNr(*snapshots[2], want.transaction, false);
      ASSERT_NE(copy, nullptr);
      same(dynamic_cast<const T&>(*copy), *want.equal_to);
      EXPECT_EQ(copy->GetState(), want.state);
      EXPECT_EQ(Historic(*copy).GetDesiredTransactionNr(), want.transaction);
      EXPECT_EQ(Historic(*copy).GetTransactionData()->GetTransactionNr(), want.data_transaction);
      // A clone (what the history cache hands out) shows the same.
      std::unique_ptr<TKuvoObject> clone = copy->Clone();
      copy.reset();
      same(dynamic_cast<const T&>(*clone), *want.equal_to);
    }

    // The deleted object through the history cache, by id and by GUID.
    THistoryCache history(*cache_);
    history.SetDatabaseInfo(store_);
    std::unique_ptr<TKuvoObject> by_id = history.CreateHistoricObject(id, kind, life.Changed);
    ASSERT_NE(by_id, nullptr);
    same(dynamic_cast<const T&>(*by_id), as_changed);
    TKuvoObject* by_guid = history.GetHistoricObjectByGUID(guid, static_cast<TObjectType>(kind), life.ChangedAgain);
    ASSERT_NE(by_guid, nullptr);
    same(dynamic_cast<const T&>(*by_guid), as_changed_again);
    TKuvoObject* first = history.GetHistoricObjectByGUID(guid, static_cast<TObjectType>(kind), life.Created);
    ASSERT_NE(first, nullptr);
    same(dynamic_cast<const T&>(*first), as_created);
    EXPECT_EQ(Scalar("SELECT total_changes()"), changes_before);
  }

  TModelFactoryRegistryGuard registry_;
  TTestController<TObjectCache> controller_;
  TObjectCache* cache_ = nullptr;
};

// ---------------------------------------------------------------- quantities

using TConversionRows = std::vector<std::tuple<int32_t, double, int32_t, bool>>;

// Flow id (quantity id from the flow's side), factor, variation, dynamic;
// sorted.
template <class TOwner>
TConversionRows ConversionsOf(const TOwner& owner, bool by_quantity) {
  TConversionRows rows;
  for (int32_t i = 0; i < owner.GetConversionCount(); ++i) {
    const TFlowQuantityConversion* conversion = owner.GetConversion(i);
    rows.emplace_back(by_quantity ? conversion->GetQuantityID() : conversion->GetFlow()->GetId(),
                      conversion->GetFactor(), conversion->GetVariation(), conversion->GetDynamic());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST_F(ModelHistorianTest, AQuantityIsRebuiltWithItsConversionsAfterEachTransaction) {
  auto make_flow = [&](const std::string& name) {
    auto flow = std::make_unique<TFlow>();
    flow->SetName(name);
    return Create(std::move(flow), kFlowFolder);
  };
  TFlow* steel = make_flow("Steel");
  TFlow* copper = make_flow("Copper");
  // Conversions a quantity edit adds; the clone being saved lists them.
  std::vector<std::unique_ptr<TFlowQuantityConversion>> added;

  auto mass = std::make_unique<TQuantity>();
  mass->SetName("Mass");
  mass->SetStringProperty(0, "first");
  added.push_back(std::make_unique<TFlowQuantityConversion>(steel, mass.get(), 2.0));
  mass->AddConversion(added.back().get());
  TQuantityHistorian historian(nullptr, cache_, cache_, store_);
  ExpectEachStateRebuilt<TQuantity>(
      historian, "xGroessen", std::move(mass), kQuantityFolder,
      [&](TQuantity& quantity) {
        quantity.SetName("Mass, changed");
        quantity.GetConversion(0)->SetFactor(3.0);
        added.push_back(std::make_unique<TFlowQuantityConversion>(copper, &quantity, 5.0));
        added.back()->SetVariation(10);
        added.back()->SetDynamic(true);
        quantity.AddConversion(added.back().get());
      },
      [&](TQuantity& quantity) {
        quantity.SetStringProperty(0, "third");
        for (int32_t i = quantity.GetConversionCount() - 1; i >= 0; --i) {
          if (quantity.GetConversion(i)->GetFlow() == steel)
            quantity.DeleteConversion(i, false);
          else
            quantity.GetConversion(i)->SetFactor(6.0);
        }
      },
      [&](const TQuantity& copy, const TQuantity& live) {
        EXPECT_EQ(copy.GetId(), live.GetId());
        EXPECT_EQ(copy.GetGuid(), live.GetGuid());
        EXPECT_EQ(copy.GetName(), live.GetName());
        EXPECT_EQ(copy.GetComment(), live.GetComment());
        EXPECT_EQ(ConversionsOf(copy, false), ConversionsOf(live, false));
        for (int32_t i = 0; i < copy.GetConversionCount(); ++i)
          EXPECT_EQ(copy.GetConversion(i)->GetQuantity(), &copy);
      });
  // The live flows were not touched by the copies.
  EXPECT_EQ(steel->GetConversionCount(), 0);
  EXPECT_EQ(copper->GetConversionCount(), 0);
}

// ---------------------------------------------------------------- flows

TEST_F(ModelHistorianTest, AFlowIsRebuiltWithItsConversionsAndCostAfterEachTransaction) {
  TQuantity* mass = NewQuantity("Mass");
  TQuantity* energy = NewQuantity("Energy");
  const auto priced = [](double price) {
    auto cost = std::make_unique<TFlowCost>();
    cost->SetPrice(price);
    return cost;
  };
  const auto price_of = [](const TFlow& flow) {
    const auto* cost = dynamic_cast<const TFlowCost*>(flow.GetCost());
    return cost != nullptr ? cost->GetPrice() : -1.0;
  };

  auto steel = std::make_unique<TFlow>();
  steel->SetName("Steel");
  steel->AddConversion(std::make_unique<TFlowQuantityConversion>(steel.get(), mass, 1.5));
  steel->SetCost(priced(4.0));
  TFlowHistorian historian(nullptr, cache_, cache_, store_);
  ExpectEachStateRebuilt<TFlow>(
      historian, "xFluesse", std::move(steel), kFlowFolder,
      [&](TFlow& flow) {
        flow.SetName("Steel, changed");
        flow.GetConversion(0)->SetFactor(2.5);
        auto conversion = std::make_unique<TFlowQuantityConversion>(&flow, energy, 20.0);
        conversion->SetVariation(5);
        flow.AddConversion(std::move(conversion));
        flow.SetCost(priced(4.5));
      },
      [&](TFlow& flow) {
        flow.SetName("Steel, changed again");
        for (int32_t i = flow.GetConversionCount() - 1; i >= 0; --i)
          if (flow.GetConversion(i)->GetQuantity() == mass) flow.DeleteConversion(i, true);
        flow.SetCost(nullptr);
      },
      [&](const TFlow& copy, const TFlow& live) {
        EXPECT_EQ(copy.GetId(), live.GetId());
        EXPECT_EQ(copy.GetName(), live.GetName());
        EXPECT_EQ(ConversionsOf(copy, true), ConversionsOf(live, true));
        for (int32_t i = 0; i < copy.GetConversionCount(); ++i) EXPECT_EQ(copy.GetConversion(i)->GetFlow(), &copy);
        EXPECT_EQ(price_of(copy), price_of(live));
      });
  EXPECT_EQ(mass->GetConversionCount(), 0);
  EXPECT_EQ(energy->GetConversionCount(), 0);
}

// ---------------------------------------------------------------- unit groups

TEST_F(ModelHistorianTest, AUnitGroupIsRebuiltWithItsSymbolsAfterEachTransaction) {
  const auto symbols_of = [](const TUnit& unit) {
    std::vector<std::pair<std::string, double>> symbols = unit.GetUnitSymbols();
    std::sort(symbols.begin(), symbols.end());
    return symbols;
  };
  auto mass = std::make_unique<TUnit>();
  mass->SetName("Units of mass");
  mass->SetReferenceSymbol("kg");
  mass->AddSymbol("g", 0.001);
  mass->AddSymbol("t", 1000);
  TUnitHistorian historian(nullptr, cache_, cache_, store_);
  ExpectEachStateRebuilt<TUnit>(
      historian, "xStandardEinheiten", std::move(mass), kUnitFolder,
      [](TUnit& unit) {
        unit.SetName("Mass units");
        unit.GetSymbol(unit.IndexOfSymbol("t")).SetFactor(1000.5);
      },
      [](TUnit& unit) {
        const double t = unit.GetSymbolFactor("t");
        unit.ClearSymbols();
        unit.AddSymbol("t", t);
        unit.AddSymbol("mg", 1e-6);
        unit.SetReferenceSymbol("kg ");
      },
      [&](const TUnit& copy, const TUnit& live) {
        EXPECT_EQ(copy.GetName(), live.GetName());
        EXPECT_EQ(copy.GetReferenceSymbol(), live.GetReferenceSymbol());
        EXPECT_EQ(symbols_of(copy), symbols_of(live));
      });
}

// ---------------------------------------------------------------- interpretations

TEST_F(ModelHistorianTest, AnInterpretationIsRebuiltWithItsWeightsAfterEachTransaction) {
  TQuantity* climate = NewQuantity("Climate change");
  TQuantity* water = NewQuantity("Water use");
  const auto weights_of = [](const TInterpretation& set) {
    std::vector<std::tuple<int32_t, double, int32_t>> weights;
    for (int32_t i = 0; i < set.GetWeightCount(); ++i) {
      const TWeight* weight = set.GetWeight(i);
      weights.emplace_back(weight->FQuantity != nullptr ? weight->FQuantity->GetId() : -1, weight->FFactor,
                           weight->FVariation);
    }
    std::sort(weights.begin(), weights.end());
    return weights;
  };
  auto method = std::make_unique<TInterpretation>();
  method->SetName("Weighting");
  method->SetObjectClass(TObjectType::Weighting);
  method->AddWeight(std::make_unique<TWeight>(climate, 0.5, 0));
  TInterpretationHistorian historian(nullptr, cache_, cache_, store_);
  ExpectEachStateRebuilt<TInterpretation>(
      historian, "xBewert", std::move(method), kInterpretationFolder,
      [&](TInterpretation& set) {
        set.SetName("Weighting, changed");
        set.AddWeight(std::make_unique<TWeight>(water, 2.0, 15));
      },
      [&](TInterpretation& set) {
        set.SetName("Weighting, changed again");
        set.GetWeight(0)->FFactor = 0.25;
        set.DeleteWeight(1);
      },
      [&](const TInterpretation& copy, const TInterpretation& live) {
        EXPECT_EQ(copy.GetName(), live.GetName());
        EXPECT_EQ(copy.GetObjectClass(), live.GetObjectClass());
        EXPECT_EQ(weights_of(copy), weights_of(live));
      });
}

// ---------------------------------------------------------------- projects

TEST_F(ModelHistorianTest, AProjectIsRebuiltWithItsMembersAfterEachTransaction) {
  TQuantity* mass = NewQuantity("Mass");
  TQuantity* energy = NewQuantity("Energy");
  const auto members_of = [](const TProject& project) {
    std::vector<std::string> names;
    for (const TKuvoObject* member : project.GetObjects()) names.push_back(member->GetName());
    std::sort(names.begin(), names.end());
    return names;
  };
  auto project = std::make_unique<TProject>();
  project->SetName("Study");
  project->AddObject(mass);
  TProjectHistorian historian(nullptr, cache_, cache_, store_);
  ExpectEachStateRebuilt<TProject>(
      historian, "xProjekte", std::move(project), kProjectFolder,
      [&](TProject& changed) {
        changed.SetName("Study, changed");
        changed.AddObject(energy);
      },
      [&](TProject& changed) {
        changed.SetName("Study, changed again");
        changed.RemoveObject(mass);
      },
      [&](const TProject& copy, const TProject& live) {
        EXPECT_EQ(copy.GetName(), live.GetName());
        EXPECT_EQ(members_of(copy), members_of(live));
      });
}

// ---------------------------------------------------------------- global parameters

TEST_F(ModelHistorianTest, AGlobalParameterSetIsRebuiltWithItsParametersAfterEachTransaction) {
  const auto parameters_of = [](const TGlobalParam& set) {
    std::vector<std::pair<std::string, double>> values;
    const TParamList& parameters = set.GetParameters();
    for (int i = 0; i < parameters.Count(); ++i)
      values.emplace_back(parameters.GetItem(i)->GetName(), parameters.GetItem(i)->GetValue());
    return values;
  };
  auto set = std::make_unique<TGlobalParam>();
  set->SetName("Site");
  AddTestParameter(*set, "grid", 1.0);
  TGlobalParamHistorian historian(nullptr, cache_, cache_, store_);
  ExpectEachStateRebuilt<TGlobalParam>(
      historian, "xGlobal", std::move(set), kGlobalFolder,
      [](TGlobalParam& changed) {
        changed.SetName("Site, changed");
        changed.GetParameters().FindByName("grid")->SetValue(2.0);
        AddTestParameter(changed, "heat", 5.0);
      },
      [](TGlobalParam& changed) {
        changed.SetName("Site, changed again");
        TParamList& parameters = changed.GetParameters();
        parameters.Delete(parameters.IndexOfName("grid"), true);
      },
      [&](const TGlobalParam& copy, const TGlobalParam& live) {
        EXPECT_EQ(copy.GetName(), live.GetName());
        EXPECT_EQ(parameters_of(copy), parameters_of(live));
      });
}

// ---------------------------------------------------------------- the factory

TEST_F(ModelHistorianTest, TheFactoryHandsOutAHistorianForEveryKindThatHasOne) {
  IHistorianFactory* factory = HistorianFactorySlot().Get();
  ASSERT_NE(factory, nullptr);
  THistoryCache history(*cache_);
  for (const TObjectType kind : {TObjectType::Plan, TObjectType::Process, TObjectType::ProductModel,
                                 TObjectType::Flow, TObjectType::Quantity, TObjectType::StandardUnit,
                                 TObjectType::User, TObjectType::Project, TObjectType::QualityIndicator,
                                 TObjectType::Interpretation, TObjectType::GlobalParameter, TObjectType::Citation}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_TRUE(THistorianFactory::IsRegisteredHistorian(Ord(kind)));
    EXPECT_NE(factory->CreateHistorian(Ord(kind), history, *cache_, *cache_, store_), nullptr);
  }
  for (const TObjectType kind : {TObjectType::Balance}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(factory->CreateHistorian(Ord(kind), history, *cache_, *cache_, store_), nullptr);
  }
  // A flow historian asked for a quantity answers nil.
  TFlowHistorian flows(nullptr, cache_, cache_, store_);
  TQuantity quantity;
  EXPECT_EQ(flows.CreateInStateAfterTransactionNr(quantity, 3, false), nullptr);
}

// ---------------------------------------------------------------- related rows

class HistoricRowsTest : public TempStoreSuite<> {
 protected:
  void SetUp() override { Exec("DELETE FROM xUmrechF; DELETE FROM xUmrechF_history;"); }

  static void Live(int32_t flow, double factor) {
    Exec("INSERT INTO xUmrechF (xG_ID, xF_ID, xUmrechnungsFaktor) VALUES (7, " + std::to_string(flow) + ", " +
         std::to_string(factor) + ")");
  }
  static void History(int32_t flow, double factor, const char* action, int32_t transaction) {
    Exec("INSERT INTO xUmrechF_history (xG_ID, xF_ID, xUmrechnungsFaktor, history_action, history_transaction) "
         "VALUES (7, " +
         std::to_string(flow) + ", " + std::to_string(factor) + ", '" + action + "', " +
         std::to_string(transaction) + ")");
  }
  // Flow id and factor of the quantity 7's rows after the transaction.
  static std::vector<std::pair<int32_t, double>> After(int32_t transaction) {
    std::vector<std::pair<int32_t, double>> rows;
    for (const THistoricRow& row :
         CreateRowsAfterTransaction(*store_, TKuvoDBTables::zdbtFQConversion,
                                    CreateEqualsConstraint(fid::xUmrechF_xG_ID, Variant(7)), {fid::xUmrechF_xF_ID},
                                    transaction))
      rows.emplace_back(row->GetAsInteger(fid::xUmrechF_xF_ID), row->GetAsFloat(fid::xUmrechF_xUmrechnungsFaktor));
    return rows;
  }
};

TEST_F(HistoricRowsTest, ARowStandsAsTheFirstHistoryRowAfterTheTransactionSays) {
  // Flow 1: unchanged since before the history (no rows): as it is now.
  Live(1, 1.0);
  // Flow 2: inserted at 3 with 2.0, updated at 5 to 2.5 (the update row
  // holds 2.0), updated at 8 to 2.8 (its row holds 2.5).
  History(2, 2.0, "I", 3);
  History(2, 2.0, "U", 5);
  History(2, 2.5, "U", 8);
  Live(2, 2.8);
  // Flow 3: inserted at 6 with 3.0, deleted at 9 (the delete row holds 3.0).
  History(3, 3.0, "I", 6);
  History(3, 3.0, "D", 9);
  // Flow 4: deleted at 4 and inserted again at 7 with 4.7.
  Live(4, 4.7);
  History(4, 4.0, "D", 4);
  History(4, 4.7, "I", 7);
  // Flow 5: in another quantity.
  Exec("INSERT INTO xUmrechF (xG_ID, xF_ID, xUmrechnungsFaktor) VALUES (8, 5, 5.0)");

  using TRows = std::vector<std::pair<int32_t, double>>;
  const std::vector<std::pair<int32_t, TRows>> cases = {
      {-1, {{1, 1.0}, {4, 4.0}}},
      {2, {{1, 1.0}, {4, 4.0}}},
      {3, {{1, 1.0}, {2, 2.0}, {4, 4.0}}},
      {4, {{1, 1.0}, {2, 2.0}}},
      {5, {{1, 1.0}, {2, 2.5}}},
      {6, {{1, 1.0}, {2, 2.5}, {3, 3.0}}},
      {7, {{1, 1.0}, {2, 2.5}, {4, 4.7}, {3, 3.0}}},
      {8, {{1, 1.0}, {2, 2.8}, {4, 4.7}, {3, 3.0}}},
      {9, {{1, 1.0}, {2, 2.8}, {4, 4.7}}},
      {100, {{1, 1.0}, {2, 2.8}, {4, 4.7}}},
  };
  for (const auto& [transaction, want] : cases) {
    SCOPED_TRACE("after transaction " + std::to_string(transaction));
    EXPECT_EQ(After(transaction), want);
  }
}

// A damaged history row of a related row refuses the rows after every
// transaction, not only after those before it.
TEST_F(HistoricRowsTest, ADamagedHistoryRowRefusesEveryTransaction) {
  Live(2, 2.8);
  History(2, 2.0, "I", 3);
  for (const char* damaged : {"NULL, '2024-03-01 10:00:00'", "'x', '2024-03-01 10:00:00'", "5, 1e308"}) {
    SCOPED_TRACE(damaged);
    Exec("DELETE FROM xUmrechF_history WHERE history_action = 'U'");
    Exec(std::string("INSERT INTO xUmrechF_history (xG_ID, xF_ID, xUmrechnungsFaktor, history_action, "
                     "history_transaction, history_date) VALUES (7, 2, 2.0, 'U', ") +
         damaged + ")");
    for (const int32_t transaction : {-1, 3, 100}) EXPECT_THROW(After(transaction), EDamagedHistoryRow);
  }
}

TEST_F(HistoricRowsTest, TheStoreViewReadsTablesAsTheyWereInKeyOrder) {
  // Flows 10 and 2 still there; flow 9 deleted at 5 (its row holds 9.0).
  Live(10, 10.0);
  Live(2, 2.0);
  History(9, 9.0, "D", 5);
  THistoricStoreView then(*store_, 4);
  EXPECT_EQ(then.GetVersion(), store_->GetVersion());
  IDataSetPtr rows = then.OpenTable(TKuvoDBTables::zdbtFQConversion, CreateEqualsConstraint(fid::xUmrechF_xG_ID, 7));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->RecordCount(), 3);
  std::vector<int32_t> flows;
  for (rows->First(); !rows->Eof(); rows->Next()) flows.push_back(rows->GetAsInteger(fid::xUmrechF_xF_ID));
  EXPECT_EQ(flows, (std::vector<int32_t>{2, 9, 10})) << "numbers by value, the deleted row in its place";
  // Past the last row the fields still read it, as a table's data set does.
  EXPECT_EQ(rows->GetAsInteger(fid::xUmrechF_xF_ID), 10);
  EXPECT_DOUBLE_EQ(rows->GetAsFloat(fid::xUmrechF_xUmrechnungsFaktor), 10.0);
  // After the deletion only the rows there now.
  IDataSetPtr now = THistoricStoreView(*store_, 5).OpenTable(TKuvoDBTables::zdbtFQConversion, nullptr);
  EXPECT_EQ(now->RecordCount(), 2);
  // A table without rows reads empty.
  IDataSetPtr none = then.OpenTable(TKuvoDBTables::zdbtFlowCost, nullptr);
  none->First();
  EXPECT_TRUE(none->Eof());
  EXPECT_EQ(none->RecordCount(), 0);
}

}  // namespace
}  // namespace model_historians_test
}  // namespace kuvo::test
