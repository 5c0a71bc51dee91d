// Flow models end to end: a hand-written model file (unit groups, quantities
// with an impact-category folder, flows with conversions and a cost line,
// weighting and normalisation sets; tests/data/model/flows/README.md) loads
// through the object cache with the registered model classes. The loaded
// objects are found by name and GUID and refer to each other as the file
// says; the file is written back line for line; flows convert into a
// quantity, a quantity folder and a weighting set with hand-checkable
// factors; the weighting sets serve as assessment methods with their
// indicators; the search finds flows, quantities and unit groups by what
// they refer to; and a quantity that a flow's conversion uses is found by
// where-used and its deletion refused with the system's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/register_core_classes.h"
#include "model/core/search_criteria.h"
#include "model/core/user.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/flows/weighting_set.h"
#include "model/params/register_params_classes.h"
#include "model/processes/flow_lcc.h"
#include "model/processes/register_process_classes.h"
#include "support/controller_cache.h"
#include "support/message_capture.h"
#include "support/model_file.h"
#include "support/search_builders.h"

namespace kuvo {
namespace flow_model_test {
namespace {

using test::CommonDescription;
using test::ExpectWrittenBackAs;
using test::LogInAsAdministrator;
using test::OpenCriteria;
using test::RowDescription;
using test::TMessageRecorder;
using test::TModelFileReader;

constexpr const char* kModelFile = "model/flows/flow_model.zrm";

TGUID Guid(const char* text) {
  TGUID guid;
  EXPECT_TRUE(TryStrToGuid(text, guid)) << text;
  return guid;
}

// The model of the file, loaded into a registered object cache:
//   unit groups 1 Mass (kg; g, t), 2 Energy (MJ; kWh), 3 Currency (EUR);
//   quantities in 500000: 1 Mass, 2 Energy content, 3 Costs; in the impact
//     folder 500001: 4 Global warming, 5 Acidification (mass units, output
//     type), 6 Primary energy (energy units, input type);
//   flows 1 Steel (Mass; Energy content 20, Global warming 2,
//     Acidification 0.01, Costs 0.88 with a flow cost of 0.8 + 10 %),
//     2 Methane (emission, Mass; Global warming 25), 3 Electricity (Energy
//     content; Global warming 0.5, Primary energy 2.5 dynamic);
//   weighting sets 1 Eco points (Global warming 4, Acidification 0.02,
//     Primary energy 10) and 2 Climate only (Global warming 1) in 1000001,
//     normalisation set 3 Normalization Europe (Global warming 8, Primary
//     energy 100) in 1000002.
class FlowModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    reader_.Load(cache_, kModelFile);
  }

  TFlow* Flow(int32_t id) { return dynamic_cast<TFlow*>(cache_.GetObjectById(id, Ord(TObjectType::Flow))); }
  TQuantity* Quantity(int32_t id) {
    return dynamic_cast<TQuantity*>(cache_.GetObjectById(id, Ord(TObjectType::Quantity)));
  }
  TUnit* Unit(int32_t id) { return dynamic_cast<TUnit*>(cache_.GetObjectById(id, Ord(TObjectType::StandardUnit))); }
  TInterpretation* Set(int32_t id) {
    return dynamic_cast<TInterpretation*>(cache_.GetObjectById(id, Ord(TObjectType::Interpretation)));
  }
  TKuvoType* Folder(int32_t type_id) { return dynamic_cast<TKuvoType*>(cache_.GetTypeById(type_id)); }

  TModelFactoryRegistryGuard registry_;
  TObjectCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TModelFileReader reader_;
};

TEST_F(FlowModelTest, TheObjectsAreFoundByNameAndGuidAndReferToEachOtherAsTheFileSays) {
  EXPECT_EQ(cache_.GetObjectCount(Ord(TObjectType::StandardUnit)), 3);
  EXPECT_EQ(cache_.GetObjectCount(Ord(TObjectType::Quantity)), 6);
  EXPECT_EQ(cache_.GetObjectCount(Ord(TObjectType::Flow)), 3);
  EXPECT_EQ(cache_.GetObjectCount(Ord(TObjectType::Interpretation)), 3);

  TFlow* steel = Flow(1);
  TFlow* methane = Flow(2);
  TFlow* electricity = Flow(3);
  ASSERT_TRUE(steel != nullptr && methane != nullptr && electricity != nullptr);
  TQuantity* mass = Quantity(1);
  TQuantity* energy = Quantity(2);
  TQuantity* costs = Quantity(3);
  TQuantity* acidification = Quantity(5);
  ASSERT_TRUE(mass != nullptr && energy != nullptr && costs != nullptr && acidification != nullptr);

  // By name prefix (case ignored), by GUID text, by GUID in the kind or in
  // every list; an empty name gives the kind's first object.
  EXPECT_EQ(cache_.FindObjectByName("ste", 400000), steel);
  EXPECT_EQ(cache_.FindObjectByName("ELECTR", 400000), electricity);
  EXPECT_EQ(cache_.FindObjectByName("{7E18D0AD-E78E-47A0-8E96-1C0A581902E2}", 500000), mass);
  EXPECT_EQ(cache_.FindObjectByName("", 600000), Unit(1));
  EXPECT_EQ(cache_.GetObjectByGuid(kCostQuantityGuid, Ord(TObjectType::Quantity)), costs);
  EXPECT_EQ(cache_.GetObjectByGuid(kDefaultUnitGroupGuid, 0), Unit(1));
  EXPECT_EQ(cache_.GetObjectByGuid(Guid("{C4000000-0000-4000-8000-000000000002}"), 0), methane);
  EXPECT_EQ(cache_.GetObjectByGuid(Guid("{C4000000-0000-4000-8000-000000000002}"), 5), nullptr);
  // A folder id names its kind: the sub-folder's objects are found too.
  EXPECT_EQ(cache_.FindObjectByName("Acid", 500000), acidification);

  // Unit groups: symbols and factors.
  EXPECT_EQ(Unit(1)->GetReferenceSymbol(), "kg");
  EXPECT_DOUBLE_EQ(Unit(1)->GetSymbolFactor("T"), 1000);
  EXPECT_DOUBLE_EQ(Unit(2)->GetSymbolFactor("kWh"), 3.6);
  EXPECT_EQ(Unit(3)->GetReferenceSymbol(), "EUR");

  // Quantities: unit group, kind, and the lists the flows filled.
  EXPECT_EQ(energy->GetReferenceUnit(), Unit(2));
  EXPECT_EQ(Quantity(6)->GetInputOutputType(), 1);
  EXPECT_EQ(Quantity(4)->GetInputOutputType(), 2);
  ASSERT_EQ(mass->GetReferenceFlowCount(), 2);
  EXPECT_EQ(mass->GetReferenceFlow(0), steel);
  EXPECT_EQ(mass->GetReferenceFlow(1), methane);
  EXPECT_TRUE(energy->IsReferenceFlow(electricity));
  EXPECT_EQ(Quantity(4)->GetConversionCount(), 3);
  ASSERT_EQ(acidification->GetConversionCount(), 1);
  EXPECT_EQ(acidification->GetConversion(0)->GetFlow(), steel);

  // Flows: reference quantity, texts, conversions, the cost object.
  EXPECT_EQ(steel->GetReferenceQuantity(), mass);
  EXPECT_EQ(electricity->GetReferenceQuantity(), energy);
  EXPECT_EQ(steel->GetStringProperty(1), "Fe");
  EXPECT_EQ(steel->GetStringProperty(0), "7439-89-6");
  EXPECT_EQ(steel->GetStringProperty(2), "Hot rolled coil\r\nfrom the blast furnace route");
  EXPECT_EQ(methane->GetIntProperty(0), kFlowTypeEmission);
  ASSERT_EQ(steel->GetConversionCount(), 4);
  EXPECT_EQ(steel->GetConversion(0)->GetQuantity(), energy);
  EXPECT_EQ(steel->GetConversion(0)->GetVariation(), 5);
  EXPECT_TRUE(electricity->GetConversion(1)->GetDynamic());
  EXPECT_TRUE(HasDynamicConversion(*electricity));
  EXPECT_FALSE(HasDynamicConversion(*steel));
  auto* cost = dynamic_cast<TFlowCost*>(steel->GetCost());
  ASSERT_NE(cost, nullptr);
  EXPECT_DOUBLE_EQ(cost->GetTotal(), 0.88);
  EXPECT_EQ(methane->GetCost(), nullptr);
  // The cost conversion follows the cost object's total.
  cost->SetPrice(1.0);
  steel->UpdateCostConversion();
  EXPECT_DOUBLE_EQ(steel->GetConversion(3)->GetFactor(), 1.1);

  // Weighting sets: kind by folder, weights linked to the cached quantities.
  EXPECT_EQ(Set(1)->GetObjectClass(), TObjectType::Interpretation);
  ASSERT_EQ(Set(1)->GetWeightCount(), 3);
  EXPECT_EQ(Set(1)->GetWeight(1)->FQuantity, acidification);
  EXPECT_DOUBLE_EQ(Set(1)->GetReciprocalFactor(acidification), 50);
  EXPECT_DOUBLE_EQ(Set(3)->GetReciprocalFactor(Quantity(6)), 0.01);
}

TEST_F(FlowModelTest, TheModelIsWrittenBackLineForLine) {
  ExpectWrittenBackAs(cache_, kModelFile);
}

TEST_F(FlowModelTest, FlowsConvertIntoAQuantityAFolderAndAWeightingSet) {
  TFlow* steel = Flow(1);
  TFlow* methane = Flow(2);
  TFlow* electricity = Flow(3);
  TKuvoType* impacts = Folder(500001);
  TKuvoType* quantities = Folder(500000);
  TInterpretation* eco = Set(1);
  TInterpretation* europe = Set(3);
  ASSERT_TRUE(steel && methane && electricity && impacts && quantities && eco && europe);
  struct TCase {
    const char* what;
    TFlow* flow;
    IDataObject* measure;
    const TUnit* unit;
    int32_t mode;
    const IQuantityWeighting* normalisation;
    double expected;
    bool mixed;
  };
  const TCase cases[] = {
      {"steel in its reference quantity", steel, Quantity(1), nullptr, 0, nullptr, 1, false},
      {"steel in energy content", steel, Quantity(2), nullptr, 0, nullptr, 20, false},
      {"steel in costs", steel, Quantity(3), nullptr, 0, nullptr, 0.88, false},
      {"methane in primary energy (no conversion)", methane, Quantity(6), nullptr, 0, nullptr, 0, false},
      {"steel, mode 2: a neutral reference quantity of no emission", steel, Quantity(1), nullptr, 2, nullptr, -1,
       false},
      // Impact folder: 2 + 0.01, both in mass units.
      {"steel in the impact folder", steel, impacts, nullptr, 0, nullptr, 2.01, false},
      // Global warming (mass) and primary energy (energy) mix unit groups.
      {"electricity in the impact folder", electricity, impacts, nullptr, 0, nullptr, 0, true},
      {"electricity in the impact folder, mass units", electricity, impacts, Unit(1), 0, nullptr, 0.5, false},
      {"electricity in the impact folder, energy units", electricity, impacts, Unit(2), 0, nullptr, 2.5, false},
      // The root folder holds the reference quantity too: 1 + 2 + 0.01 (kg).
      {"steel in all quantities, mass units", steel, quantities, Unit(1), 0, nullptr, 3.01, false},
      // Weighting set: 2 / 4 + 0.01 / 0.02; the unweighted quantities drop out.
      {"steel in eco points", steel, eco, nullptr, 0, nullptr, 1.0, false},
      // 0.5 / 4 + 2.5 / 10; a weighting set may mix unit groups.
      {"electricity in eco points", electricity, eco, nullptr, 0, nullptr, 0.375, false},
      {"methane in eco points", methane, eco, nullptr, 0, nullptr, 6.25, false},
      // Mode 2: primary energy is of input type and counts negatively.
      {"electricity in eco points, mode 2", electricity, eco, nullptr, 2, nullptr, -0.125, false},
      {"methane in eco points, mode 2", methane, eco, nullptr, 2, nullptr, 6.25, false},
      // Normalised: 2 / 8 / 4; acidification has no normalisation factor.
      {"steel in eco points, normalised", steel, eco, nullptr, 0, europe, 0.0625, false},
      // 0.5 / 8 / 4 + 2.5 / 100 / 10.
      {"electricity in eco points, normalised", electricity, eco, nullptr, 0, europe, 0.018125, false},
      {"steel in global warming, normalised", steel, Quantity(4), nullptr, 0, europe, 0.25, false},
  };
  for (const TCase& c : cases) {
    bool mixed = false;
    EXPECT_NEAR(c.flow->GetConversionFactor(c.measure, c.unit, mixed, nullptr, c.mode, c.normalisation), c.expected,
                1e-12)
        << c.what;
    EXPECT_EQ(mixed, c.mixed) << c.what;
  }

  // The static factor tells of the dynamic conversion.
  bool dynamic = false;
  bool mixed = false;
  EXPECT_DOUBLE_EQ(GetStaticConversionFactor(*electricity, impacts, Unit(2), dynamic, mixed), 2.5);
  EXPECT_TRUE(dynamic);
  EXPECT_FALSE(mixed);
  EXPECT_EQ(GetCommonReferenceUnit(*steel, impacts), Unit(1));
  EXPECT_EQ(GetCommonReferenceUnit(*electricity, impacts), nullptr);
}

TEST_F(FlowModelTest, TheWeightingSetsAreTheAssessmentMethodsWithTheirIndicators) {
  // Normalisation sets are no assessment methods.
  const std::vector<TInterpretation*> methods = GetAssessmentMethods(cache_);
  ASSERT_EQ(methods.size(), 2u);
  EXPECT_EQ(methods[0], Set(1));
  EXPECT_EQ(methods[1], Set(2));
  EXPECT_EQ(GetAssessmentMethodList(cache_), "Eco points\r\nClimate only");
  EXPECT_EQ(FindAssessmentMethod(cache_, "ECO POINTS"), Set(1));
  EXPECT_EQ(FindAssessmentMethod(cache_, "Eco"), nullptr);
  // A normalisation set is no assessment method, though the name search finds it.
  EXPECT_EQ(FindAssessmentMethod(cache_, "Normalization Europe"), nullptr);

  TInterpretation* eco = Set(1);
  EXPECT_EQ(eco->GetIndicatorList(), "Global warming\r\nAcidification\r\nPrimary energy");
  EXPECT_EQ(Set(2)->GetIndicatorList(), "Global warming");
  TWeight* weight = eco->FindIndicatorWeight("  acidification ");
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->FQuantity, Quantity(5));
  EXPECT_EQ(weight->FVariation, 20);
  EXPECT_EQ(eco->FindIndicatorWeight("Mass"), nullptr);
  EXPECT_EQ(eco->GetObjectClass(), TObjectType::Interpretation);
  EXPECT_TRUE(eco->UsesObject(Quantity(6), 1));
  EXPECT_FALSE(Set(2)->UsesObject(Quantity(6), 1));
}

// ---------------------------------------------------------------- search

// The names of the kind's objects that match, in list order.
std::vector<std::string> Matching(TObjectCache& cache, TObjectType kind, TSearchCriteria& criteria) {
  std::vector<std::string> names;
  for (TKuvoObject* object : *cache.GetObjectList(Ord(kind)))
    if (auto* searchable = dynamic_cast<TSearchableKuvoObject*>(object);
        searchable != nullptr && searchable->MatchesSearchCriteria(criteria))
      names.push_back(object->GetName());
  return names;
}

using Names = std::vector<std::string>;

TEST_F(FlowModelTest, FlowsAreFoundByTheirReferenceQuantityAndTheQuantitiesOfTheirConversions) {
  TFlow* steel = Flow(1);
  const auto by_reference = RowDescription(*steel, TKuvoPropertyType::zptObject, kSearchNumberReferenceQuantity);
  const auto by_conversion = RowDescription(*steel, TKuvoPropertyType::zptObject, kSearchNumberConversionQuantity);
  EXPECT_EQ(by_conversion->SearchNumber(), 1710743);

  // What a description reaches.
  std::unique_ptr<TKuvoObjectList> reached = Flow(3)->GetReferencedObjects(*by_conversion);
  ASSERT_EQ(reached->Count(), 2);
  EXPECT_EQ((*reached)[0], Quantity(4));
  EXPECT_EQ((*reached)[1], Quantity(6));
  reached = Flow(3)->GetReferencedObjects(*by_reference);
  ASSERT_EQ(reached->Count(), 1);
  EXPECT_EQ((*reached)[0], Quantity(2));
  // A common property (own id) reaches nothing through the rows.
  EXPECT_EQ(Flow(3)->GetReferencedObjects(*CommonDescription(3307))->Count(), 0);

  {
    TSearchCriteria criteria;
    OpenCriteria(criteria, {400000});
    criteria.SearchReferences = true;
    criteria.ReferenceProperties.Add(std::make_unique<TSearchablePropertyDescription>(*by_reference));
    criteria.ReferencedObjects = {Quantity(1)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Flow, criteria), (Names{"Steel", "Methane"}));
    criteria.ReferencedObjects = {Quantity(2)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Flow, criteria), (Names{"Electricity"}));
    // Asked for the reference quantity only, a converted quantity is no hit.
    criteria.ReferencedObjects = {Quantity(4)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Flow, criteria), Names{});
  }
  {
    TSearchCriteria criteria;
    OpenCriteria(criteria, {400000});
    criteria.SearchReferences = true;
    criteria.ReferenceProperties.Add(std::make_unique<TSearchablePropertyDescription>(*by_conversion));
    criteria.ReferencedObjects = {Quantity(4)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Flow, criteria), (Names{"Steel", "Methane", "Electricity"}));
    criteria.ReferencedObjects = {Quantity(5)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Flow, criteria), (Names{"Steel"}));
    EXPECT_TRUE(steel->MatchesReferences(criteria));
    // All of several references: only a flow converting into both.
    criteria.ReferencedObjects = {Quantity(4)->GetGuid(), Quantity(6)->GetGuid()};
    criteria.RequireAllReferences = true;
    EXPECT_EQ(Matching(cache_, TObjectType::Flow, criteria), (Names{"Electricity"}));
  }
}

TEST_F(FlowModelTest, QuantitiesAreFoundByTheirUnitGroupAndTheFlowsConvertedIntoThem) {
  TQuantity* mass = Quantity(1);
  TUVSPTree tree;
  mass->FillSearchPropertyNodes(tree);
  TUVSPNode* node = tree.FindRoot(kSearchPropertyConvertedFlow);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Description->PropertyId, kSearchPropertyConvertedFlow);
  EXPECT_NE(tree.FindRoot(kSearchNumberQuantityUnit), nullptr);  // the table's unit row

  {
    TSearchCriteria criteria;
    OpenCriteria(criteria, {500000});
    criteria.SearchReferences = true;
    criteria.ReferenceProperties.Add(RowDescription(*mass, TKuvoPropertyType::zptObject, kSearchNumberQuantityUnit));
    criteria.ReferencedObjects = {Unit(2)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Quantity, criteria), (Names{"Energy content", "Primary energy"}));
    criteria.ReferencedObjects = {Unit(3)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Quantity, criteria), (Names{"Costs"}));
  }
  {
    TSearchCriteria criteria;
    OpenCriteria(criteria, {500000});
    criteria.SearchReferences = true;
    criteria.ReferenceProperties.Add(CommonDescription(kSearchPropertyConvertedFlow));
    // Methane: counted in mass, converted into global warming.
    criteria.ReferencedObjects = {Flow(2)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Quantity, criteria), (Names{"Mass", "Global warming"}));
    criteria.ReferencedObjects = {Flow(3)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Quantity, criteria),
              (Names{"Energy content", "Global warming", "Primary energy"}));
    // Only below the impact folder.
    criteria.TypeIds = TTypeIdList(500001);
    EXPECT_EQ(Matching(cache_, TObjectType::Quantity, criteria), (Names{"Global warming", "Primary energy"}));
  }
  {
    // Weighting sets by the quantities they weight.
    TSearchCriteria criteria;
    OpenCriteria(criteria, {1000000});
    criteria.SearchReferences = true;
    criteria.ReferenceProperties.Add(CommonDescription(kSearchPropertyWeightedQuantity));
    criteria.ReferencedObjects = {Quantity(6)->GetGuid()};
    EXPECT_EQ(Matching(cache_, TObjectType::Interpretation, criteria), (Names{"Eco points", "Normalization Europe"}));
  }
}

TEST_F(FlowModelTest, UnitGroupsAreFoundByTheSymbolsOfTheirConversions) {
  TUVSPTree tree;
  Unit(1)->FillSearchPropertyNodes(tree);
  ASSERT_NE(tree.FindRoot(kSearchPropertyUnitSymbol), nullptr);

  TSearchCriteria criteria;
  OpenCriteria(criteria, {600000});
  criteria.SearchPropertyTexts = true;
  criteria.TextProperties.Add(CommonDescription(kSearchPropertyUnitSymbol));
  criteria.PropertyWords = {"KWH"};
  EXPECT_EQ(Matching(cache_, TObjectType::StandardUnit, criteria), (Names{"Energy"}));
  criteria.PropertyWords = {"t"};
  criteria.WholeWordsOnly = true;
  EXPECT_EQ(Matching(cache_, TObjectType::StandardUnit, criteria), (Names{"Mass"}));
  // Without the symbol property the second chance does not apply.
  criteria.TextProperties.Clear();
  EXPECT_FALSE(Unit(1)->MatchesPropertyTextEx(criteria));
}

// ---------------------------------------------------------------- where-used

TEST_F(FlowModelTest, AQuantityThatAFlowConvertsIntoIsInUseAndItsDeletionIsRefused) {
  TQuantity* acidification = Quantity(5);
  TQuantity* costs = Quantity(3);
  // Acidification: Steel's conversion, then the weighting set's weight.
  TKuvoObject* first = cache_.FindFirstReferencingObject(acidification, 0);
  EXPECT_EQ(first, Flow(1));
  TKuvoObject* second = cache_.FindNextReferencingObject(acidification, first, 0);
  EXPECT_EQ(second, Set(1));
  EXPECT_EQ(cache_.FindNextReferencingObject(acidification, second, 0), nullptr);
  // Costs: only Steel's cost conversion.
  EXPECT_EQ(cache_.FindFirstReferencingObject(costs, 0), Flow(1));
  EXPECT_EQ(cache_.FindNextReferencingObject(costs, Flow(1), 0), nullptr);
  EXPECT_TRUE(cache_.IsObjectInUse(costs, false, false));
  EXPECT_TRUE(Flow(1)->UsesObject(costs, 1));
  EXPECT_FALSE(Flow(2)->UsesObject(costs, 1));

  // The administrator Anna may delete, but not what is in use.
  TMessageRecorder messages;
  auto* anna = dynamic_cast<TUser*>(cache_.GetObjectById(1, Ord(TObjectType::User)));
  ASSERT_NE(anna, nullptr);
  anna->SetUserRights(TKuvoUserRights::gurAdmin);
  TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
  const TKuvoUserRights rights = login.GetUserRights();
  LogInAsAdministrator(anna->GetGuid());
  const bool deleted = cache_.DeleteCachedObject(costs);
  login.SetGuid(TGUID{});
  login.SetUserRights(rights);
  EXPECT_FALSE(deleted);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Costs: Object is used. Deletion not possible!");
  EXPECT_EQ(Quantity(3), costs);
  EXPECT_EQ(Flow(1)->GetConversion(3)->GetQuantity(), costs);
}

}  // namespace
}  // namespace flow_model_test
}  // namespace kuvo
