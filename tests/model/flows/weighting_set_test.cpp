// Weighting sets: weights and reciprocal factors, the indicator lists and
// assessment methods the engine reads (in their order), the kind rule, the
// conversion of a flow through a weighting set on a hand-checkable table,
// copy, references and comparison, and the stream, JSON and row forms (rows
// against a real encrypted SQLite store) read back to the same form.
#include "model/flows/weighting_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "model/cache/object_cache.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "storage/connection.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/flow_cache_fixture.h"
#include "support/message_capture.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace weighting_set_test {
namespace {

constexpr double kTol = 1e-12;

std::unique_ptr<TInterpretation> ReadStream(const std::string& bytes) {
  return test::ReadObject<TInterpretation>(bytes, Ord(TObjectType::Interpretation));
}

// The weights as text: quantity name, factor, variation.
std::vector<std::string> WeightTexts(const TInterpretation& set) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < set.GetWeightCount(); ++i) {
    const TWeight* weight = set.GetWeight(i);
    texts.push_back((weight->FQuantity != nullptr ? weight->FQuantity->GetName() : "?") + " " +
                    FloatToText(weight->FFactor) + " " + IntToText(weight->FVariation));
  }
  return texts;
}

// A registered object cache with the folders of units, quantities, flows and
// the two kinds of sets; unit groups "kg" and "Pt"; the quantities Mass (kg,
// the flows' reference), GWP (kg) and Points (Pt).
class WeightingSetTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    RegisterFlowClasses();
    AddFlowFolders();
    TKuvoType* root = AddFolder(1000000, "Interpretations");
    weightings_ = AddFolder(1000001, "Weightings", root);
    AddFolder(1000002, "Normalizations", root);
    AddFolder(1000003, "Older weightings", weightings_);
    kg_ = AddUnit(1, "kg", "kg");
    pt_ = AddUnit(2, "Pt", "Pt");
    mass_ = AddQuantity(11, "Mass", kg_);
    gwp_ = AddQuantity(12, "GWP", kg_);
    points_ = AddQuantity(13, "Points", pt_);
  }

  static std::unique_ptr<TInterpretation> MakeSet(int32_t id, const std::string& name, int32_t folder = 1000001) {
    auto set = std::make_unique<TInterpretation>();
    set->SetId(id);
    set->SetTypeId(folder);
    set->SetName(name);
    return set;
  }
  static void AddWeight(TInterpretation& set, TQuantity* quantity, double factor, int32_t variation = 0) {
    set.AddWeight(std::make_unique<TWeight>(quantity, factor, variation));
  }

  TKuvoType* weightings_ = nullptr;
  TUnit* kg_ = nullptr;
  TUnit* pt_ = nullptr;
  TQuantity* mass_ = nullptr;
  TQuantity* gwp_ = nullptr;
  TQuantity* points_ = nullptr;
};

// ---------------------------------------------------------------- weights

TEST_F(WeightingSetTest, WeightsByIndexAndReciprocalFactors) {
  TInterpretation set;
  AddWeight(set, gwp_, 4);
  AddWeight(set, points_, 0);
  AddWeight(set, gwp_, 10);  // a second weight of the same quantity: the first counts
  EXPECT_EQ(set.GetWeight(-1), nullptr);
  EXPECT_EQ(set.GetWeight(set.GetWeightCount()), nullptr);
  EXPECT_EQ(set.GetWeight(1)->FQuantity, points_);
  EXPECT_DOUBLE_EQ(set.GetReciprocalFactor(gwp_), 0.25);
  EXPECT_EQ(set.GetReciprocalFactor(points_), 0);
  EXPECT_EQ(set.GetReciprocalFactor(mass_), 0);
  EXPECT_EQ(set.GetReciprocalFactor(nullptr), 0);

  set.DeleteWeight(0);
  set.DeleteWeight(7);  // outside: nothing
  EXPECT_EQ(set.GetWeightCount(), 2);
  EXPECT_DOUBLE_EQ(set.GetReciprocalFactor(gwp_), 0.1);
}

TEST_F(WeightingSetTest, IndicatorsInWeightOrderAndTheLastOfEqualNamesWins) {
  TQuantity* second_gwp = AddQuantity(14, "gwp", kg_);
  TInterpretation set;
  AddWeight(set, points_, 1, 5);
  AddWeight(set, gwp_, 1, 10);
  AddWeight(set, mass_, 1, 15);
  AddWeight(set, second_gwp, 1, 20);
  EXPECT_EQ(set.GetIndicatorNames(), (std::vector<std::string>{"Points", "GWP", "Mass", "gwp"}));
  EXPECT_EQ(set.GetIndicatorList(), "Points\r\nGWP\r\nMass\r\ngwp");
  EXPECT_EQ(set.GetHint(), "Points, GWP, Mass, gwp");

  TWeight* found = set.FindIndicatorWeight("  GWP ");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->FQuantity, second_gwp);
  EXPECT_EQ(found->FVariation, 20);
  EXPECT_EQ(set.FindIndicatorWeight("points")->FQuantity, points_);
  EXPECT_EQ(set.FindIndicatorWeight("Poin"), nullptr);

  TInterpretation empty;
  EXPECT_EQ(empty.GetIndicatorList(), "");
  EXPECT_EQ(empty.GetHint(), "");
}

TEST_F(WeightingSetTest, AssessmentMethodsAreTheVisibleOpenSetsOfTheWeightingFolderInCacheOrder) {
  Insert(MakeSet(21, "Eco-indicator 99 (H)"));
  Insert(MakeSet(22, "Eco-indicator 99"));
  TInterpretation* hidden = Insert(MakeSet(23, "Hidden method"));
  hidden->SetVisible(false);
  TInterpretation* closed = Insert(MakeSet(24, "Black box"));
  closed->SetBlackBox(true);
  Insert(MakeSet(25, "Normalisation", 1000002));
  Insert(MakeSet(26, "CML 2001"));

  std::vector<std::string> names;
  for (const TInterpretation* method : GetAssessmentMethods(cache_)) names.push_back(method->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Eco-indicator 99 (H)", "Eco-indicator 99", "CML 2001"}));
  EXPECT_EQ(GetAssessmentMethodList(cache_), "Eco-indicator 99 (H)\r\nEco-indicator 99\r\nCML 2001");

  // The whole name, case ignored; a prefix alone is no match; black boxes are skipped.
  EXPECT_EQ(FindAssessmentMethod(cache_, "eco-INDICATOR 99")->GetId(), 22);
  EXPECT_EQ(FindAssessmentMethod(cache_, "Eco-indicator"), nullptr);
  EXPECT_EQ(FindAssessmentMethod(cache_, "Black box"), nullptr);
  EXPECT_EQ(FindAssessmentMethod(cache_, "Missing"), nullptr);
}

TEST_F(WeightingSetTest, KindFromStoredClassOrFolder) {
  auto set = MakeSet(30, "Set", 1000003);
  EXPECT_EQ(set->GetObjectClass(), TObjectType::Interpretation);  // stored by the constructor
  EXPECT_EQ(set->GetKindCaption(), "Interpretation");
  EXPECT_EQ(set->GetClassCaption(), "Weighting");
  EXPECT_EQ(set->GetSTypeId(), 10);
  EXPECT_EQ(set->GetStorageRank(), 10);
  EXPECT_EQ(set->Get_I_TYPE(), 1000000);
  set->SetObjectClass(TObjectType::Weighting);
  EXPECT_EQ(set->GetKindCaption(), "Weighting");
  set->SetObjectClass(TObjectType::Normalization);
  EXPECT_EQ(set->GetKindCaption(), "Normalization");
}

// ---------------------------------------------------------------- conversion

TEST_F(WeightingSetTest, AFlowConvertsThroughAWeightingSetAcrossUnitGroups) {
  // Flow counted in Mass (kg); 1 kg of it is 3 kg GWP and 8 Pt.
  auto flow_object = std::make_unique<TFlow>();
  TFlow* flow = flow_object.get();
  flow->SetId(41);
  flow->SetTypeId(400000);
  flow->SetReferenceQuantity(mass_);
  flow->AddConversion(std::make_unique<TFlowQuantityConversion>(flow, gwp_, 3));
  flow->AddConversion(std::make_unique<TFlowQuantityConversion>(flow, points_, 8));
  Insert(std::move(flow_object));

  TInterpretation without_mass;
  AddWeight(without_mass, gwp_, 2);
  AddWeight(without_mass, points_, 4);
  TInterpretation with_mass;
  AddWeight(with_mass, mass_, 10);
  AddWeight(with_mass, gwp_, 2);
  AddWeight(with_mass, points_, 4);
  TInterpretation normalisation;  // only GWP: Points drop out
  AddWeight(normalisation, gwp_, 0.5);
  TInterpretation empty;

  struct TCase {
    const char* Name;
    TInterpretation* Measure;
    const IQuantityWeighting* Normalisation;
    const TUnit* Unit;
    double Expected;
  };
  const std::vector<TCase> cases = {
      {"3/2 + 8/4", &without_mass, nullptr, nullptr, 3.5},
      {"1/10 + 3/2 + 8/4", &with_mass, nullptr, nullptr, 3.6},
      {"normalised: 3 * (1/0.5) * (1/2)", &without_mass, &normalisation, nullptr, 3.0},
      {"only the kg quantities: 1/10 + 3/2", &with_mass, nullptr, kg_, 1.6},
      {"only the Pt quantities: 8/4", &with_mass, nullptr, pt_, 2.0},
      {"no weights", &empty, nullptr, nullptr, 0.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bool mixed = false;
    EXPECT_NEAR(flow->GetConversionFactor(c.Measure, c.Unit, mixed, nullptr, 0, c.Normalisation), c.Expected,
                kTol);
    EXPECT_FALSE(mixed);  // weighting sets may mix unit groups
  }
}

// ---------------------------------------------------------------- copy, references, comparison

TEST_F(WeightingSetTest, AssignCopiesWeightsInOrderAndAssigningItselfChangesNothing) {
  auto source = MakeSet(31, "Source");
  AddWeight(*source, points_, 4, 5);
  AddWeight(*source, gwp_, 2, 10);
  auto target = MakeSet(32, "Target");
  AddWeight(*target, mass_, 1);
  target->Assign(target.get());
  EXPECT_EQ(WeightTexts(*target), (std::vector<std::string>{"Mass 1 0"}));

  target->Assign(source.get());
  EXPECT_EQ(WeightTexts(*target), (std::vector<std::string>{"Points 4 5", "GWP 2 10"}));
  EXPECT_NE(target->GetWeight(0), source->GetWeight(0));
  std::unique_ptr<TKuvoObject> clone = source->Clone();
  EXPECT_EQ(WeightTexts(dynamic_cast<TInterpretation&>(*clone)), WeightTexts(*source));
}

TEST_F(WeightingSetTest, UsesReplacesAndRescales) {
  TInterpretation set;
  AddWeight(set, gwp_, 2);
  AddWeight(set, points_, 4);
  EXPECT_TRUE(set.UsesObject(gwp_, 0));
  EXPECT_FALSE(set.UsesObject(mass_, 0));

  set.ReplaceReference(gwp_, mass_, 0);  // not yet used: the weight moves
  EXPECT_EQ(WeightTexts(set), (std::vector<std::string>{"Mass 2 0", "Points 4 0"}));
  set.ReplaceReference(points_, mass_, 0);  // already used: the weight goes
  EXPECT_EQ(WeightTexts(set), (std::vector<std::string>{"Mass 2 0"}));

  AddWeight(set, points_, 4);
  EXPECT_TRUE(set.RescaleUnit(pt_, 1000));
  EXPECT_EQ(WeightTexts(set), (std::vector<std::string>{"Mass 2 0", "Points 4000 0"}));
  TUnit unused;
  EXPECT_FALSE(set.RescaleUnit(&unused, 1000));

  TRequiredReferenceList required;
  set.CollectRequiredReferences(required);
  EXPECT_TRUE(required.ContainsGuid(mass_->GetGuid()));
  EXPECT_TRUE(required.ContainsGuid(points_->GetGuid()));
}

TEST_F(WeightingSetTest, ComparisonOfWeights) {
  auto stored = MakeSet(33, "Method");
  AddWeight(*stored, gwp_, 2, 5);
  AddWeight(*stored, points_, 4, 5);

  auto variation_only = MakeSet(33, "Method");
  variation_only->Assign(stored.get());
  variation_only->GetWeight(0)->FVariation = 7;
  TKuvoChangeReport data;
  stored->CompareTo(*variation_only, data, "%.3g");
  EXPECT_TRUE(data.FDataChanged);
  EXPECT_FALSE(data.HasChangedReferences());
  ASSERT_EQ(data.GetDetails().Count(), 2);  // the section caption, then the one line
  EXPECT_EQ(data.GetDetails()[0].GetItemName(), "Quantity");
  EXPECT_EQ(data.GetDetails()[1].GetItemName(), "GWP");
  EXPECT_EQ(data.GetDetails()[1].GetOldValue(), "2\tkg\t5 %");
  EXPECT_EQ(data.GetDetails()[1].GetNewValue(), "2\tkg\t7 %");

  auto edited = MakeSet(33, "Method");
  AddWeight(*edited, points_, 8, 5);  // factor changed, GWP gone
  AddWeight(*edited, mass_, 1, 0);    // new
  TKuvoChangeReport structure;
  stored->CompareTo(*edited, structure, "%.3g");
  EXPECT_EQ(structure.FChangedObject, stored.get());
  ASSERT_EQ(structure.GetChangedReferences().Count(), 3);
  std::vector<std::vector<std::string>> lines;
  for (const TKuvoChangeDetail& detail : structure.GetDetails())
    lines.push_back({detail.GetItemName(), detail.GetOldValue(), detail.GetNewValue()});
  EXPECT_EQ(lines, (std::vector<std::vector<std::string>>{{"Quantity", "", ""},
                                                          {"GWP", "2\tkg\t5 %", "not present"},
                                                          {"Points", "4\tPt\t5 %", "8\tPt\t5 %"},
                                                          {"Mass", "not present", "1\tkg\t0 %"}}));
}

// ---------------------------------------------------------------- stream and JSON

TEST_F(WeightingSetTest, StreamLinesReadBackLineForLine) {
  auto set = MakeSet(34, "Stream method");
  AddWeight(*set, gwp_, 2, 0);
  AddWeight(*set, points_, 0.25, 5);
  const std::string bytes = test::WriteStream(*set);
  std::vector<std::string> lines = test::LinesOf(bytes);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"2", "12,2,0", "13,0.25,5"}));

  std::unique_ptr<TInterpretation> read = ReadStream(bytes);
  EXPECT_EQ(WeightTexts(*read), WeightTexts(*set));
  EXPECT_EQ(test::WriteStream(*read), bytes);

  // A quantity id the model does not hold drops that weight only.
  lines.resize(lines.size() - 3);
  std::vector<std::string> edited = lines;
  for (const char* own : {"3", "99,5,1", "13,4,2", "12,\"1,5\",3"}) edited.push_back(own);
  EXPECT_EQ(WeightTexts(*ReadStream(test::StreamOf(edited))), (std::vector<std::string>{"Points 4 2", "GWP 1.5 3"}));

  // An empty set writes the count 0 and reads no weight line.
  auto empty = MakeSet(35, "Empty");
  const std::vector<std::string> empty_lines = test::LinesOf(test::WriteStream(*empty));
  EXPECT_EQ(empty_lines.back(), "0");
  EXPECT_EQ(ReadStream(test::WriteStream(*empty))->GetWeightCount(), 0);
}

TEST_F(WeightingSetTest, JsonWeightsAndBack) {
  auto set = MakeSet(36, "Json method");
  AddWeight(*set, gwp_, 2.5, 10);
  auto adapter = set->ToJSONObject();
  TJSONArraySOAdapter* weights = adapter->GetArray("weights");
  ASSERT_NE(weights, nullptr);
  ASSERT_EQ(weights->Count(), 1);
  EXPECT_EQ(weights->GetItem(0)->AsJSON(),
            "{\"quantity-ref\":\"" + GuidToStr(gwp_->GetGuid()) + "\",\"factor\":2.5,\"variation\":10}");

  TInterpretation read;
  read.ReadFromJSON(*adapter);
  EXPECT_EQ(read.GetName(), "Json method");
  EXPECT_EQ(WeightTexts(read), WeightTexts(*set));
  EXPECT_EQ(read.ToJSONObject()->AsJSON(), adapter->AsJSON());

  auto empty = MakeSet(37, "Empty");
  EXPECT_NE(empty->ToJSONObject()->AsJSON().find("\"weights\":[]"), std::string::npos);
}

TEST_F(WeightingSetTest, AJsonWeightOfAnUnknownQuantityIsLinkedLaterOrRemovedWithALogLine) {
  const TGUID unknown = NewGuid();
  auto parsed = ParseJSONValue("{\"name\":\"Later\",\"weights\":[{\"quantity-ref\":\"" + GuidToStr(unknown) +
                               "\",\"factor\":3,\"variation\":1},{\"quantity-ref\":\"" +
                               GuidToStr(points_->GetGuid()) + "\",\"factor\":4,\"variation\":2}]}");
  auto* adapter = dynamic_cast<TJSONObjectSOAdapter*>(parsed.get());
  ASSERT_NE(adapter, nullptr);
  TInterpretation set;
  set.ReadFromJSON(*adapter);
  ASSERT_EQ(set.GetWeightCount(), 2);
  EXPECT_EQ(set.GetWeight(0)->FQuantity, nullptr);
  EXPECT_EQ(set.GetWeight(0)->GetQuantityGUID(), unknown);
  EXPECT_EQ(set.GetIndicatorNames(), (std::vector<std::string>{"Points"}));

  // A resolver that knows the GUID links the weight.
  set.RelinkWeights([&](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* {
    return guid == unknown ? static_cast<IChangeTrackedObj*>(gwp_) : cache_.GetObjectByGuid(guid, 0);
  });
  EXPECT_EQ(WeightTexts(set), (std::vector<std::string>{"GWP 3 1", "Points 4 2"}));

  TInterpretation unresolved;
  unresolved.ReadFromJSON(*adapter);
  test::TScopedMessageLog log;
  unresolved.RelinkWeights([&](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* {
    return cache_.GetObjectByGuid(guid, 0);
  });
  EXPECT_EQ(WeightTexts(unresolved), (std::vector<std::string>{"Points 4 2"}));
  EXPECT_NE(log.Text().find(GuidToStr(unknown)), std::string::npos);
}

// ---------------------------------------------------------------- rows

// One encrypted database for the suite (a keyed open is slow).
class WeightingSetStoreTest : public test::TempStoreSuite<WeightingSetTest> {
 protected:
  void SetUp() override {
    WeightingSetTest::SetUp();
    Exec("DELETE FROM xBewert; DELETE FROM xBFaktor; DELETE FROM xObjRefs;");
  }
  void TearDown() override { EXPECT_FALSE(store_->InTransaction()); }

  // The set's row of xBewert and its weights from xBFaktor, in row order, as
  // the object cache loads them.
  std::unique_ptr<TInterpretation> Load(int32_t id) {
    auto set = std::make_unique<TInterpretation>();
    IDataSetPtr row = store_->OpenTable(TKuvoDBTables::zdbtInterpretation, CreateEqualsConstraint(fid::xBewert_xID, id));
    row->Open();
    EXPECT_FALSE(row->Eof());
    set->ReadFromDataSet(*row);
    row->Close();
    store_->ReleaseDataSet(row);
    IDataSetPtr weights =
        store_->OpenTable(TKuvoDBTables::zdbtEvalFactors, CreateEqualsConstraint(fid::xBFaktor_xBew_ID, id));
    weights->Open();
    for (weights->First(); !weights->Eof(); weights->Next()) {
      auto* quantity = dynamic_cast<TQuantity*>(cache_.GetObjectById(weights->GetAsInteger(fid::xBFaktor_xG_ID), 5));
      set->AddWeight(std::make_unique<TWeight>(quantity, weights->GetAsFloat(fid::xBFaktor_xBFaktor),
                                               weights->GetAsInteger(fid::xBFaktor_xStreubreite)));
    }
    weights->Close();
    store_->ReleaseDataSet(weights);
    return set;
  }

  void Save(TInterpretation& set) {
    IDataSetPtr row = store_->OpenTable(TKuvoDBTables::zdbtInterpretation,
                                        CreateEqualsConstraint(fid::xBewert_xID, set.GetId()));
    set.WriteToDataSet(*row);
    store_->ReleaseDataSet(row);
    set.SaveDetailsToDB(*store_);
  }
};

TEST_F(WeightingSetStoreTest, RowsFollowTheWeightsAndReadBack) {
  auto set = MakeSet(51, "Stored method");
  AddWeight(*set, gwp_, 2, 5);
  AddWeight(*set, points_, 0.125, 10);
  Save(*set);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xBFaktor WHERE xBew_ID = 51"), 2);
  std::unique_ptr<TInterpretation> loaded = Load(51);
  EXPECT_EQ(loaded->GetName(), "Stored method");
  EXPECT_EQ(loaded->GetGuid(), set->GetGuid());
  EXPECT_EQ(WeightTexts(*loaded), WeightTexts(*set));
  EXPECT_EQ(test::WriteStream(*loaded), test::WriteStream(*set));

  // A weight removed, one changed, one added: the stale row goes, the others follow.
  set->DeleteWeight(0);
  set->GetWeight(0)->FFactor = 8;
  AddWeight(*set, mass_, 1, 0);
  Save(*set);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xBFaktor WHERE xBew_ID = 51"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xBFaktor WHERE xBew_ID = 51 AND xG_ID = 12"), 0);
  EXPECT_EQ(WeightTexts(*Load(51)), (std::vector<std::string>{"Points 8 10", "Mass 1 0"}));

  // Another set's rows are never touched; deleting removes the set's rows only.
  auto other = MakeSet(52, "Other");
  AddWeight(*other, gwp_, 1);
  Save(*other);
  EXPECT_TRUE(set->DeleteFromDB(*store_));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xBFaktor WHERE xBew_ID = 51"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xBewert WHERE xID = 51"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xBFaktor WHERE xBew_ID = 52"), 1);

  // A set without weights leaves no rows.
  other->DeleteWeight(0);
  other->SaveDetailsToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xBFaktor"), 0);
}

}  // namespace
}  // namespace weighting_set_test
}  // namespace kuvo
