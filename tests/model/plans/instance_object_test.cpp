// Plan instance objects: the key row they write, refresh and delete in a real
// encrypted SQLite store (xPlCmnt rows through the comment key columns), the
// plan found again when a row is loaded, the JSON and stream forms of the
// instance id, copies, the owner flag, visitor dispatch and the formula view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "model/core/object_type.h"
#include "model/params/formula_objects.h"
#include "model/plans/instance_object.h"
#include "model/plans/plan_base.h"
#include "storage/connection.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/error_text.h"
#include "support/fake_object_cache.h"
#include "support/temp_store.h"

namespace kuvo {
namespace instance_object_test {
namespace {

using test::ErrorText;
using test::TFakeObjectCache;

// A plan that can be told it is clearing its instance lists.
class TClearingPlan : public TBasicPlan {
 public:
  bool IsClearingInstances() const override { return clearing; }
  bool clearing = false;
};

std::unique_ptr<TClearingPlan> MakePlan(int32_t id) {
  auto plan = std::make_unique<TClearingPlan>();
  plan->SetTypeId(Ord(TObjectType::Plan) * kTypeIdFactor);
  plan->SetId(id);
  return plan;
}

// The smallest concrete instance: a comment's key columns and nothing more.
class TTestInstance : public TInstanceObject {
 public:
  explicit TTestInstance(TBasicPlan* plan) : TInstanceObject(plan) {}
  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override {
    return nullptr;
  }
  TInstanceKeyFieldIds GetKeyFieldIds() const override { return kCommentKeyFieldIds; }
  std::unique_ptr<TInstanceObject> CreateCopy(TBasicPlan* plan) const override {
    auto copy = std::make_unique<TTestInstance>(plan);
    copy->Assign(this);
    return copy;
  }
  bool UsesObject(const TKuvoObject* object, int32_t mode) const override { return false; }
  void ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object, bool keep_states) override {}
  bool CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                bool skip_process_links) override {
    return false;
  }
};

// ---------------------------------------------------------------- the key row

// One encrypted database for the suite (a keyed open is slow); each test
// starts with an empty comment table.
class InstanceObjectStoreTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override { Exec("DELETE FROM xPlCmnt;"); }

  // The comment rows of the plan, opened; the caller releases them.
  static IDataSetPtr Rows(int32_t plan_id) {
    IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtPlanComments,
                                         CreateEqualsConstraint(fid::xPlCmnt_xPl_ID, plan_id));
    rows->Open();
    return rows;
  }
  static void Release(const IDataSetPtr& rows) {
    rows->Close();
    store_->ReleaseDataSet(rows);
  }
};

TEST_F(InstanceObjectStoreTest, AnInstanceWithoutIdOrPlanIsInvalidAndWritesNothing) {
  auto plan = MakePlan(3);
  TTestInstance unnumbered(plan.get());  // id -1
  TTestInstance orphan(nullptr);
  orphan.SetInstanceId(5);

  IDataSetPtr rows = Rows(3);
  EXPECT_EQ(ErrorText([&] { unnumbered.SaveToDataSet(*rows); }), "Invalid Instance!!!");
  EXPECT_EQ(ErrorText([&] { orphan.SaveToDataSet(*rows); }), "Invalid Instance!!!");
  Release(rows);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xPlCmnt"), 0);
}

TEST_F(InstanceObjectStoreTest, SavingAppendsAKeyRowUnlessTheCurrentRowIsTheInstancesOwn) {
  auto plan = MakePlan(3);
  TTestInstance first(plan.get());
  first.SetInstanceId(5);
  TTestInstance second(plan.get());
  second.SetInstanceId(6);

  IDataSetPtr rows = Rows(3);
  first.SaveToDataSet(*rows);   // empty dataset: appended
  second.SaveToDataSet(*rows);  // current row holds 5: appended
  Release(rows);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xPlCmnt WHERE xPl_ID = 3 AND xInstanz_ID IN (5, 6)"), 2);

  // The current row is the instance's own: it is edited and keeps its key,
  // even when the instance's plan now has another id.
  Exec("DELETE FROM xPlCmnt WHERE xInstanz_ID = 6; UPDATE xPlCmnt SET xColor = 77;");
  plan->SetId(9);
  rows = Rows(3);
  first.SaveToDataSet(*rows);
  Release(rows);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xPlCmnt"), 1);
  EXPECT_EQ(Scalar("SELECT xPl_ID FROM xPlCmnt WHERE xInstanz_ID = 5"), 3);
  EXPECT_EQ(Scalar("SELECT xColor FROM xPlCmnt WHERE xInstanz_ID = 5"), 77);
}

TEST_F(InstanceObjectStoreTest, DeletingRemovesOnlyTheRowOfInstanceAndPlan) {
  Exec("INSERT INTO xPlCmnt (xPl_ID, xInstanz_ID) VALUES (3, 5), (3, 6), (4, 5);");
  auto plan = MakePlan(3);
  TTestInstance instance(plan.get());
  instance.SetInstanceId(5);

  IDataSetPtr rows = Rows(3);
  instance.DeleteFromDataSet(*rows);
  Release(rows);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xPlCmnt WHERE xPl_ID = 3 AND xInstanz_ID = 5"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xPlCmnt"), 2);
}

TEST_F(InstanceObjectStoreTest, LoadingARowSetsTheIdAndThePlanTheCacheHolds) {
  Exec("INSERT INTO xPlCmnt (xPl_ID, xInstanz_ID) VALUES (3, 12), (8, 13);");
  TFakeObjectCache cache;
  auto cached = MakePlan(3);
  cache.AddObject(cached.get());
  auto other = MakePlan(99);

  TTestInstance loaded(other.get());
  IDataSetPtr rows = Rows(3);
  loaded.ReadFromDataSet(*rows);  // through IDataReader
  Release(rows);
  EXPECT_EQ(loaded.GetInstanceId(), 12);
  EXPECT_EQ(loaded.GetPlan(), cached.get());

  // Plan 8 is not in the cache: the instance keeps its plan.
  TTestInstance unresolved(other.get());
  rows = Rows(8);
  unresolved.LoadFromDataSet(*rows);
  Release(rows);
  EXPECT_EQ(unresolved.GetInstanceId(), 13);
  EXPECT_EQ(unresolved.GetPlan(), other.get());
}

// ---------------------------------------------------------------- JSON and stream

TEST(InstanceObjectFormsTest, JsonCarriesTheInstanceIdAndAMissingIdReadsZero) {
  TTestInstance instance(nullptr);
  instance.SetInstanceId(7);
  std::unique_ptr<TJSONObjectSOAdapter> json = instance.ToJSONObject();
  EXPECT_EQ(json->AsJSON(), R"({"instanceId":7})");

  TTestInstance read(nullptr);
  read.ReadJSON(*json);
  EXPECT_EQ(read.GetInstanceId(), 7);

  std::unique_ptr<TJSONObjectSOAdapter> empty = TJSONObjectSOAdapter::Create();
  read.ReadJSON(*empty);
  EXPECT_EQ(read.GetInstanceId(), 0);
  empty->SetString("instanceId", "8");  // not an integer
  read.ReadJSON(*empty);
  EXPECT_EQ(read.GetInstanceId(), 0);
}

TEST(InstanceObjectFormsTest, TheStreamLineIsTheIdAndReadsBackByItsFirstField) {
  TMemoryStream bytes;
  {
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "test.zrm");
    TTestInstance instance(nullptr);
    instance.SetInstanceId(12);
    instance.WriteToStream(*stream);
    stream->Close();
  }
  TMemoryStream memory(bytes.Bytes());
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
  const std::string line = stream->ReadLine();
  EXPECT_EQ(line, "12");

  struct TCase {
    std::string Line;
    int32_t Id;
  };
  for (const TCase& c : std::vector<TCase>{{line, 12}, {"", 0}, {"x", -1}, {" 4 ,\"text\"", 4}}) {
    TTestInstance read(nullptr);
    read.ReadFromStream(c.Line, *stream);
    EXPECT_EQ(read.GetInstanceId(), c.Id) << c.Line;
  }
}

// ---------------------------------------------------------------- copies and owner

TEST(InstanceObjectCopyTest, ANewCopyHasNoIdAndAssignCopiesTheIdButNotThePlan) {
  auto plan = MakePlan(3);
  auto target_plan = MakePlan(4);
  TTestInstance source(plan.get());
  source.SetInstanceId(7);

  std::unique_ptr<TInstanceObject> copy = source.CreateCopy(target_plan.get());
  EXPECT_EQ(copy->GetInstanceId(), 7);
  EXPECT_EQ(copy->GetPlan(), target_plan.get());
  std::unique_ptr<TInstanceObject> fresh = source.CreateNewCopy(target_plan.get());
  EXPECT_EQ(fresh->GetInstanceId(), -1);
  EXPECT_EQ(fresh->GetPlan(), target_plan.get());
  EXPECT_EQ(source.GetInstanceId(), 7);

  TTestInstance other(target_plan.get());
  other.Assign(&source);
  EXPECT_EQ(other.GetInstanceId(), 7);
  EXPECT_EQ(other.GetPlan(), target_plan.get());
  source.Assign(&source);
  source.Assign(nullptr);
  EXPECT_EQ(source.GetInstanceId(), 7);
  EXPECT_EQ(source.GetPlan(), plan.get());
}

TEST(InstanceObjectCopyTest, TheOwnerIsFlaggedWithoutPlanAndWhileThePlanClears) {
  auto plan = MakePlan(3);
  TTestInstance orphan(nullptr);
  TTestInstance placed(plan.get());
  EXPECT_TRUE(orphan.IsOwnerFlagged());
  EXPECT_FALSE(placed.IsOwnerFlagged());
  plan->clearing = true;
  EXPECT_TRUE(placed.IsOwnerFlagged());
  EXPECT_EQ(placed.GetKindCaption(), "");
  EXPECT_FALSE(placed.ContainsText("x", false));
}

// ---------------------------------------------------------------- visitors

class TPlainVisitor : public IDataModelVisitor {
 public:
  void Process(IChangeTrackedObj* element) override { ++visits; }
  std::string GetResultAsString() const override { return {}; }
  int visits = 0;
};

class TInstanceVisitor : public IDataModelInstanceVisitor {
 public:
  void Process(IChangeTrackedObj* element) override {}
  void Process(IInstanceDataObject* element) override { seen.push_back(element); }
  std::string GetResultAsString() const override { return {}; }
  std::vector<IInstanceDataObject*> seen;
};

TEST(InstanceObjectVisitorTest, OnlyInstanceVisitorsSeeTheInstanceAndNilIsRefused) {
  TTestInstance instance(nullptr);
  TPlainVisitor plain;
  instance.Accept(&plain);
  EXPECT_EQ(plain.visits, 0);

  TInstanceVisitor visitor;
  static_cast<IVisitableDataModelElement&>(instance).Accept(&visitor);
  ASSERT_EQ(visitor.seen.size(), 1u);
  EXPECT_EQ(dynamic_cast<TInstanceObject*>(visitor.seen[0]), &instance);

  EXPECT_THROW(instance.Accept(nullptr), EArgumentException);
  EXPECT_EQ(ErrorText([&] { instance.Accept(nullptr); }), "Argument aVisitor (nil) may not be nil");
}

// ---------------------------------------------------------------- formulas

TEST(InstanceObjectFormulaTest, TheFormulaViewAnswersPlanIdAndTheObjectUnmapped) {
  auto plan = MakePlan(3);
  TTestInstance instance(plan.get());
  instance.SetInstanceId(4);
  TKuvoRootObject* root = &instance;

  auto* formula_instance = dynamic_cast<IFormulaInstance*>(root);
  ASSERT_NE(formula_instance, nullptr);
  EXPECT_EQ(formula_instance->GetPlan(), plan.get());
  EXPECT_EQ(formula_instance->GetInstanceId(), 4);
  EXPECT_EQ(formula_instance->MapObject(plan.get()), plan.get());
  EXPECT_EQ(formula_instance->MapObject(nullptr), nullptr);

  // The plan without network finds no instance of any kind.
  auto* formula_plan = dynamic_cast<IFormulaPlan*>(formula_instance->GetPlan());
  ASSERT_NE(formula_plan, nullptr);
  EXPECT_EQ(formula_plan->FindInstance(4, 2), nullptr);
  EXPECT_EQ(formula_plan->FindInstance(4, 4), nullptr);
}

}  // namespace
}  // namespace instance_object_test
}  // namespace kuvo
