// The process-wide object cache TObjCache: the current project, installation
// and destruction, plan use counters, change propagation through plans that
// contain plans, id sequences after a load, GUID corrections of old model
// files, and writing a selection (dependency walk, exclusions, plan stubs,
// temporary copies written as their cached objects).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/service_slot.h"
#include "model/cache/cache_base.h"
#include "model/cache/obj_cache.h"
#include "model/cache/object_cache_save.h"
#include "model/cache/plan_services.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/citation.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/owned_object.h"
#include "model/core/register_core_classes.h"
#include "model/core/sequence.h"
#include "support/cache_builders.h"
#include "support/model_file.h"
#include "support/model_stream.h"

namespace kuvo {
namespace obj_cache_test {
namespace {

class TPlainObject : public TOwnedKuvoObject {
 public:
  TPlainObject() = default;
  TPlainObject(int32_t type_id, int32_t id, const std::string& name) {
    SetTypeId(type_id);
    SetId(id);
    SetName(name);
  }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TPlainObject>(); }
  // Type id, id and name: enough to see which objects a write took.
  void WriteToStream(TKuvoFileStream& stream) override {
    stream.WriteLine(IntToText(GetTypeId()) + "," + IntToText(GetId()) + "," + GetName());
  }
};

// A process whose property lists 5 and 17 hold the objects it links to.
class TLinkingProcess : public TPlainObject, public IProcess {
 public:
  using TPlainObject::TPlainObject;
  TLinkingProcess() = default;
  int32_t GetObjectPropertyCount() const override { return 18; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TLinkingProcess>(); }
};

class TFakeProject : public TPlainObject, public IProject {
 public:
  TFakeProject() : TPlainObject(800000, 1, "P") {}
  bool IsCurrentProject() const override { return true; }
  bool AddObject(IDataObject*) override { return false; }
  bool AddObjects(IDataObjectList*) override { return false; }
  void RemoveObjectByGuid(const TGUID&) override {}
  bool GetAutoSave() const override { return false; }
};

// A plan that uses objects and other plans, with instances that are
// current until marked.
class TFakePlan : public TPlainObject, public IPlanPropagation, public ICachePlan {
 public:
  TFakePlan(int32_t id, const std::string& name) : TPlainObject(200000, id, name) {}
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override {
    return std::find(uses.begin(), uses.end(), other) != uses.end();
  }
  bool HasCurrentInstances() const override { return !outdated; }
  void MarkInstancesOutdated() override { outdated = true; }
  bool UsesPlan(const TKuvoObject* plan) const override { return plan == this || UsesObject(plan, 0); }
  int32_t GetUseCount() const override { return use_count; }
  void ChangeUseCount(int32_t delta) override { use_count += delta; }
  bool IsPrivateCopy() const override { return false; }
  void ReleaseSubPlans() override {}
  int32_t GetProcessInstanceCount() const override { return 0; }
  TKuvoRootObject* GetProcessInstance(int32_t) const override { return nullptr; }
  void Calculate() override {}
  void UpdateVariableFlowSpecs(TKuvoRootObject*) override {}
  void RefreshInstancesOf(const TKuvoObject*) override {}

  std::vector<const TKuvoObject*> uses;
  bool outdated = false;
  int32_t use_count = 0;
};

TEST(ObjCacheLifeTest, DestroyingPutsTheProcessWideCacheBack) {
  auto outer = std::make_unique<TObjCache>();
  SetObjectCache(outer.get());
  {
    TObjCache other;
    EXPECT_EQ(GetObjectCache(), outer.get());
  }
  EXPECT_EQ(GetObjectCache(), outer.get());
  outer.reset();
  EXPECT_EQ(GetObjectCache(), nullptr);
}

class ObjCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::AddFolder(cache_, 200000, "Plans");
    test::AddFolder(cache_, 300000, "Processes");
    test::AddFolder(cache_, 400000, "Flows");
  }
  template <class T = TPlainObject>
  T* Add(int32_t type_id, int32_t id, const std::string& name) {
    return test::InsertObject(cache_, std::make_unique<T>(type_id, id, name));
  }
  TFakePlan* AddPlan(int32_t id, const std::string& name) {
    return test::InsertObject(cache_, std::make_unique<TFakePlan>(id, name));
  }

  TModelFactoryRegistryGuard registry_;
  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
};

TEST_F(ObjCacheTest, TheCurrentProjectIsNeverNil) {
  EXPECT_FALSE(cache_.HasCurrentProject());
  ASSERT_NE(cache_.GetCurrentProject(), nullptr);
  IProject* null_project = cache_.GetCurrentProject();
  TFakeProject project;
  IProject* as_project = &project;
  cache_.SetCurrentProject(as_project);
  EXPECT_EQ(cache_.GetCurrentProject(), as_project);
  cache_.Clear();
  EXPECT_FALSE(cache_.HasCurrentProject());
  EXPECT_EQ(cache_.GetCurrentProject(), null_project);
  EXPECT_TRUE(cache_.IsEmpty());
}

TEST_F(ObjCacheTest, PlansCountTheCacheAsAUser) {
  TFakePlan* plan = AddPlan(1, "A");
  EXPECT_EQ(plan->use_count, 1);
  cache_.InsertObject(std::unique_ptr<TKuvoObject>());  // nil: nothing
  TPlainObject* process = Add(300000, 2, "p");
  cache_.RemoveObject(plan);
  EXPECT_EQ(plan->use_count, 0);
  cache_.RemoveObject(plan);  // no longer held: no second count
  EXPECT_EQ(plan->use_count, 0);
  cache_.RemoveObject(process);
  delete plan;
  delete process;
}

TEST_F(ObjCacheTest, AChangeReachesThePlansThatContainTheUsingPlan) {
  TPlainObject* flow = Add(400000, 1, "Steel");
  TPlainObject* other = Add(400000, 2, "Air");
  TFakePlan* a = AddPlan(10, "A");
  TFakePlan* b = AddPlan(11, "B");
  TFakePlan* c = AddPlan(12, "C");
  a->uses = {flow};
  b->uses = {a};
  cache_.PropagateObjectChange(other);
  EXPECT_FALSE(a->outdated || b->outdated || c->outdated);
  cache_.PropagateObjectChange(flow);
  EXPECT_TRUE(a->outdated);
  EXPECT_TRUE(b->outdated);
  EXPECT_FALSE(c->outdated);
  cache_.PropagateObjectChange(nullptr);
}

TEST_F(ObjCacheTest, IdSequencesStartAboveTheHighestIdPerClass) {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Flow), ModelClassOf<TPlainObject>());
  TModelFactory::RegisterModelClass(Ord(TObjectType::Process), ModelClassOf<TLinkingProcess>());
  cache_.InitIdSequences();
  EXPECT_EQ(GetSequence(&ModelClassOf<TPlainObject>())->Current(), 2);  // empty: 1 + 1
  Add(400000, 5, "a");
  Add(400000, 80, "b");
  Add<TLinkingProcess>(300000, 1200, "p");
  cache_.InitIdSequences();
  EXPECT_EQ(GetSequence(&ModelClassOf<TPlainObject>())->Current(), 81);
  EXPECT_EQ(GetSequence(&ModelClassOf<TLinkingProcess>())->Current(), 1201);
}

class ObjCacheFileTest : public test::ModelFileTest {
 protected:
  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
};

TEST_F(ObjCacheFileTest, OldModelFilesGetTheFixedGuidsOfTheBuiltInFolders) {
  reader_.Load(cache_, "model/cache/guid_corrections_6102.zrm");
  IFolder* top = cache_.GetTypeByGuid(kBuiltInFolders[2].Guid);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetId(), 1300005);
  EXPECT_EQ(cache_.GetTypeById(1300000)->GetGuid(), StrToGuid("{AD000000-0000-4000-8000-000000000013}"));
  EXPECT_FALSE(cache_.IsEmpty());
}

// ---------------------------------------------------------------- writing a selection

class ObjCacheWriteTest : public ObjCacheTest {
 protected:
  void SetUp() override {
    ObjCacheTest::SetUp();
    RegisterCoreClasses();
    test::AddFolder(cache_, 1300000, "Citations");
    TModelFactory::RegisterModelClass(Ord(TObjectType::Process), ModelClassOf<TLinkingProcess>());
  }
  std::vector<std::string> Write(const TKuvoObjectList& objects, std::span<const int32_t> types,
                                 const TKuvoObjectList* excluded) {
    TMemoryStream bytes;
    TKuvoFileStreamOptions options;
    options.Language = "English";
    std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "out.zrm", options);
    cache_.WriteObjectsToStream(*out, objects, types, excluded, nullptr);
    out->Close();
    return test::LinesOf(bytes.Bytes());
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
};

TEST_F(ObjCacheWriteTest, ProcessesLinkToStubsOfWhatIsNotWritten) {
  auto citation = std::make_unique<TCitation>();
  citation->SetTypeId(1300000);
  citation->SetId(7);
  citation->SetName("Handbook");
  TCitation* source = test::InsertObject(cache_, std::move(citation));
  auto* process = Add<TLinkingProcess>(300000, 1, "Rolling");
  process->AddPropertyObject(5, source);
  TKuvoObjectList selection;
  selection.Add(process);

  const std::array<int32_t, 1> with_processes{300000};
  const std::vector<std::string> lines = Write(selection, with_processes, nullptr);
  EXPECT_TRUE(Has(lines, "Rolling"));
  EXPECT_TRUE(Has(lines, "Handbook"));  // as a stub copy, in the citation root
  EXPECT_EQ(cache_.GetObjectCount(1300000), 1);  // the stub went again
  EXPECT_FALSE(source->IsStub());
  EXPECT_FALSE(process->GetInDependencyList());

  // Without the process root the link is followed as any reference.
  const std::vector<std::string> plain = Write(selection, {}, nullptr);
  EXPECT_TRUE(Has(plain, "Handbook"));

  // An excluded object is not written, although the process references it.
  TKuvoObjectList excluded;
  excluded.Add(source);
  EXPECT_FALSE(Has(Write(selection, {}, &excluded), "Handbook"));
}

int g_live_sources = 0;

// A citation class that counts its objects, so that stubs left behind show.
class TCountedSource : public TPlainObject {
 public:
  TCountedSource() { ++g_live_sources; }
  ~TCountedSource() override { --g_live_sources; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TCountedSource>(); }
};

// A process whose lines cannot be written.
class TUnwritableProcess : public TLinkingProcess {
 public:
  using TLinkingProcess::TLinkingProcess;
  void WriteToStream(TKuvoFileStream&) override { throw EWriteError("disk full"); }
};

TEST_F(ObjCacheWriteTest, AFailedWriteFreesTheStubsItMade) {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Citation), ModelClassOf<TCountedSource>());
  auto source = std::make_unique<TCountedSource>();
  source->SetTypeId(1300000);
  source->SetId(7);
  TCountedSource* cached = test::InsertObject(cache_, std::move(source));
  auto* process = Add<TUnwritableProcess>(300000, 1, "Rolling");
  process->AddPropertyObject(17, cached);
  TKuvoObjectList selection;
  selection.Add(process);
  const std::array<int32_t, 1> with_processes{300000};
  EXPECT_THROW(Write(selection, with_processes, nullptr), EWriteError);
  EXPECT_EQ(g_live_sources, 1);
  EXPECT_FALSE(process->GetInDependencyList());
}

TEST_F(ObjCacheWriteTest, TemporaryCopiesAreWrittenAsTheirCachedObjects) {
  TPlainObject* process = Add(300000, 1, "Rolling");
  TTempObjCache temp(&cache_, false);
  SetTempObjCache(&temp);
  temp.SetActive(true);
  auto* copy = new TPlainObject(300000, process->GetId(), "Rolling (scenario copy)");
  temp.Add(copy);
  TKuvoObjectList selection;
  selection.Add(copy);
  const std::vector<std::string> lines = Write(selection, {}, nullptr);
  SetTempObjCache(nullptr);
  EXPECT_TRUE(Has(lines, "Rolling"));
  EXPECT_FALSE(Has(lines, "scenario copy"));
  EXPECT_FALSE(copy->GetInDependencyList());
}

}  // namespace
}  // namespace obj_cache_test
}  // namespace kuvo
