// Projects: class facts, texts (trimmed properties, selectors, hint), the
// rules for members (group, stubs, duplicates, projects), removal saving the
// project, the current project and the null project, JSON, stream blocks,
// references (resolving, required references, replacement, dependency order,
// search), the comparison of member lists, and rows in a real encrypted
// SQLite database: texts, member rows kept in line, deletion with rollback,
// history.
#include "model/core/project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/citation.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/model_factory.h"
#include "model/core/search_criteria.h"
#include "model_test_objects.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"
#include "support/error_text.h"
#include "support/fake_object_cache.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace project_test {
namespace {

using test::ErrorText;
using test::LinesOf;
using test::StreamOf;
using test::TFakeObjectCache;
using test::TTestProcess;
using test::WriteStream;

const TGUID kGroupA{0x33333333, 0x4444, 0x5555, {0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}};

std::unique_ptr<TCitation> MakeCitation(int32_t id, const std::string& name) {
  auto citation = std::make_unique<TCitation>();
  citation->SetId(id);
  citation->SetName(name);
  citation->SetTypeId(1300000);
  return citation;
}

std::unique_ptr<TProject> MakeProject(int32_t id, const std::string& name) {
  auto project = std::make_unique<TProject>();
  project->SetId(id);
  project->SetName(name);
  project->SetTypeId(800000);
  return project;
}

// The fake cache with a current project (the null project when none) and,
// optionally, an attached store.
class TProjectCache : public TFakeObjectCache {
 public:
  explicit TProjectCache(TDatabaseInfoBase* store = nullptr) { database = store; }
  bool HasCurrentProject() const override { return current_ != nullptr; }
  IProject* GetCurrentProject() override { return current_ != nullptr ? current_ : &null_project_; }
  void SetCurrentProject(IProject* project) override { current_ = project; }
  void ClearCurrentProject() override {
    current_ = nullptr;
    ++clears;
  }

  int clears = 0;

 private:
  IProject* current_ = nullptr;
  TNullProject null_project_;
};

std::vector<std::tuple<std::string, std::string, std::string, int32_t>> Lines(const TKuvoChangeReport& report) {
  std::vector<std::tuple<std::string, std::string, std::string, int32_t>> lines;
  for (const TKuvoChangeDetail& detail : report.GetDetails())
    lines.emplace_back(detail.GetItemName(), detail.GetOldValue(), detail.GetNewValue(), detail.GetLevel());
  return lines;
}

// ---------------------------------------------------------------- class and texts

TEST(ProjectTest, ANewProjectIsEmptyOfKindEightAndSavesItself) {
  TProject project;
  EXPECT_EQ(project.GetObjectClass(), TObjectType::Project);
  EXPECT_EQ(project.GetSTypeId(), 8);
  EXPECT_EQ(project.GetStorageRank(), 15);
  EXPECT_EQ(project.Get_I_TYPE(), 800000);
  EXPECT_EQ(project.GetKindCaption(), "Projects");
  EXPECT_EQ(project.GetClassCaption(), "Project");
  EXPECT_TRUE(project.GetAutoSave());
  EXPECT_EQ(project.GetObjectCount(), 0);
  EXPECT_EQ(project.GetObject(0), nullptr);
  EXPECT_EQ(project.GetStringPropertyCount(), 6);
  for (int32_t selector = 0; selector < 6; ++selector) EXPECT_EQ(project.GetTextBySelector(selector), "");
  const std::vector<int32_t> ids(project.GetFieldIds().begin(), project.GetFieldIds().end());
  EXPECT_EQ(ids, (std::vector<int32_t>{445, 446, 448, 447, 455, 456, 457, 735, 656, 677, 709, 722}));
}

TEST(ProjectTest, TextPropertiesAreTrimmedWhileSelectorsKeepTheTextAsHeld) {
  TProject project;
  project.SetTextBySelector(0, "Compare two frames  ");
  EXPECT_EQ(project.GetStringProperty(0), "Compare two frames");
  EXPECT_EQ(project.GetTextBySelector(0), "Compare two frames  ");
  project.SetStringProperty(5, "reviewed\r\n");
  EXPECT_EQ(project.GetTextBySelector(5), "reviewed");

  // Selectors outside 0..5: empty, nothing changed.
  project.SetTextBySelector(6, "x");
  project.SetTextBySelector(-1, "x");
  EXPECT_EQ(project.GetTextBySelector(6), "");
  EXPECT_EQ(project.GetTextBySelector(-1), "");
  EXPECT_EQ(ErrorText([&] { project.GetStringProperty(6); }), "No such property 6 in class TProject");
  EXPECT_EQ(ErrorText([&] { project.SetStringProperty(6, "x"); }), "No Such property 6 in class TProject");
}

TEST(ProjectTest, TheHintIsTheGoalWithLineBreaksAsBlanks) {
  TProject project;
  project.SetTextBySelector(TProject::kGoal, "first line\r\nsecond line");
  EXPECT_EQ(project.GetHint(), "first line second line");
}

TEST(ProjectTest, TheModelFactoryCreatesProjectsOnceRegistered) {
  TModelFactoryRegistryGuard guard;
  RegisterProjectClasses();
  std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(8);
  EXPECT_NE(dynamic_cast<TProject*>(object.get()), nullptr);
  EXPECT_NE(dynamic_cast<IProject*>(object.get()), nullptr);
}

// ---------------------------------------------------------------- members

TEST(ProjectMemberTest, AddObjectTakesOnlyObjectsOfTheProjectsOrThePublicGroup) {
  auto project = MakeProject(1, "Study");
  auto member = MakeCitation(5, "Handbook");
  auto stub = MakeCitation(6, "Stub");
  stub->SetStub(true);
  auto other_project = MakeProject(2, "Other study");
  auto foreign = MakeCitation(7, "Foreign");
  foreign->SetGroupGuid(kGroupA);

  struct TCase {
    const char* what;
    TKuvoObject* object;
    bool accepted;
  };
  const TCase cases[] = {
      {"nil", nullptr, false},
      {"a plain object", member.get(), true},
      {"the same object again", member.get(), false},
      {"a stub", stub.get(), false},
      {"another project", other_project.get(), false},
      {"this project", project.get(), false},
      {"an object of another group", foreign.get(), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(project->AddObject(c.object), c.accepted);
  }
  EXPECT_EQ(project->GetObjects(), std::vector<TKuvoObject*>{member.get()});

  // A project of a group takes objects of its group and of the public group.
  project->SetGroupGuid(kGroupA);
  auto public_object = MakeCitation(8, "Public");
  EXPECT_TRUE(project->AddObject(foreign.get()));
  EXPECT_TRUE(project->AddObject(public_object.get()));
  EXPECT_EQ(project->GetObjects(), (std::vector<TKuvoObject*>{member.get(), foreign.get(), public_object.get()}));
  EXPECT_EQ(project->FindObjectByGuid(foreign->GetGuid()), foreign.get());
  EXPECT_EQ(project->FindObjectByGuid(NewGuid()), nullptr);
}

TEST(ProjectMemberTest, ObjectsComeInThroughTheInterfaces) {
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  auto b = MakeCitation(6, "B");
  IProject& as_interface = *project;
  EXPECT_TRUE(as_interface.AddObject(static_cast<IDataObject*>(a.get())));
  EXPECT_FALSE(as_interface.AddObject(static_cast<IDataObject*>(nullptr)));

  TKuvoObjectList list;
  list.Add(a.get());
  EXPECT_FALSE(as_interface.AddObjects(&list));  // nothing new
  list.Add(b.get());
  EXPECT_TRUE(as_interface.AddObjects(&list));
  EXPECT_EQ(project->GetObjects(), (std::vector<TKuvoObject*>{a.get(), b.get()}));
  EXPECT_FALSE(as_interface.AddObjects(nullptr));
}

TEST(ProjectMemberTest, RemovingAMemberSavesTheProjectAtOnceAddingDoesNot) {
  TProjectCache cache;
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  auto b = MakeCitation(6, "B");
  project->AddObject(a.get());
  project->AddObject(b.get());
  EXPECT_TRUE(cache.saves.empty());

  project->RemoveObject(b.get());
  project->RemoveObject(b.get());  // no member: nothing
  project->RemoveObjectByGuid(NewGuid());
  ASSERT_EQ(cache.saves.size(), 1u);
  EXPECT_EQ(cache.saves[0].Object, project.get());
  EXPECT_EQ(cache.saves[0].Mode, 1);

  static_cast<IProject&>(*project).RemoveObjectByGuid(a->GetGuid());
  EXPECT_EQ(project->GetObjectCount(), 0);
  EXPECT_EQ(cache.saves.size(), 2u);
}

TEST(ProjectMemberTest, WithoutACacheRemovingOnlyChangesTheList) {
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  project->AddObject(a.get());
  project->RemoveObject(a.get());
  EXPECT_EQ(project->GetObjectCount(), 0);
}

TEST(ProjectMemberTest, TheCurrentProjectIsClearedWhenItIsDestroyed) {
  TProjectCache cache;
  auto project = MakeProject(1, "Study");
  auto other = MakeProject(2, "Other");
  EXPECT_FALSE(project->IsCurrentProject());
  cache.SetCurrentProject(project.get());
  EXPECT_TRUE(project->IsCurrentProject());
  EXPECT_FALSE(other->IsCurrentProject());

  other.reset();
  EXPECT_EQ(cache.clears, 0);
  project.reset();
  EXPECT_EQ(cache.clears, 1);
  EXPECT_FALSE(cache.HasCurrentProject());
}

TEST(ProjectMemberTest, TheNullProjectAcceptsNothing) {
  TProjectCache cache;
  IProject* null_project = cache.GetCurrentProject();
  ASSERT_NE(null_project, nullptr);
  auto a = MakeCitation(5, "A");
  TKuvoObjectList list;
  list.Add(a.get());
  EXPECT_FALSE(null_project->AddObject(a.get()));
  EXPECT_FALSE(null_project->AddObjects(&list));
  EXPECT_FALSE(null_project->IsCurrentProject());
  EXPECT_TRUE(null_project->GetAutoSave());
  null_project->RemoveObjectByGuid(a->GetGuid());
  null_project->Save();
  EXPECT_EQ(null_project->GetId(), -1);
  EXPECT_TRUE(IsNullGuid(null_project->GetGuid()));
  EXPECT_EQ(null_project->GetName(), "");
  EXPECT_TRUE(cache.saves.empty());
}

TEST(ProjectMemberTest, CopiesTakeTextsAndMembersButStubsNeither) {
  auto source = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  source->AddObject(a.get());
  source->SetTextBySelector(TProject::kReview, "ok  ");

  std::unique_ptr<TKuvoObject> clone = source->Clone();
  auto* copy = dynamic_cast<TProject*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTextBySelector(TProject::kReview), "ok  ");
  EXPECT_EQ(copy->GetObjects(), std::vector<TKuvoObject*>{a.get()});

  copy->Assign(source.get());  // members are replaced, not appended
  EXPECT_EQ(copy->GetObjectCount(), 1);
  copy->Assign(copy);
  EXPECT_EQ(copy->GetObjectCount(), 1);

  TProject stub;
  stub.SetStub(true);
  stub.Assign(source.get());
  EXPECT_EQ(stub.GetObjectCount(), 0);
  EXPECT_EQ(stub.GetTextBySelector(TProject::kReview), "");
}

// ---------------------------------------------------------------- references

TEST(ProjectReferenceTest, MembersCountAsUsedInModeOneAndAreReplaced) {
  TProjectCache cache;
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  auto b = MakeCitation(6, "B");
  auto stub = MakeCitation(7, "stub");
  stub->SetStub(true);
  project->AddObject(a.get());

  EXPECT_TRUE(project->UsesObject(a.get(), 1));
  EXPECT_FALSE(project->UsesObject(a.get(), 0));
  EXPECT_FALSE(project->UsesObject(b.get(), 1));
  EXPECT_FALSE(project->UsesObject(project.get(), 1));

  project->ReplaceReference(a.get(), stub.get(), 0);  // a stub replaces nothing
  EXPECT_EQ(project->GetObjects(), std::vector<TKuvoObject*>{a.get()});
  project->ReplaceReference(a.get(), nullptr, 0);
  EXPECT_EQ(project->GetObjects(), std::vector<TKuvoObject*>{a.get()});
  EXPECT_TRUE(cache.saves.empty());
  project->ReplaceReference(a.get(), b.get(), 0);
  EXPECT_EQ(project->GetObjects(), std::vector<TKuvoObject*>{b.get()});
  EXPECT_EQ(cache.saves.size(), 1u);  // the removal saved the project
}

TEST(ProjectReferenceTest, ResolvingReplacesMembersDropsDeletedOnesAndKeepsUnknownOnes) {
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  auto b = MakeCitation(6, "B");
  auto c = MakeCitation(7, "C");
  auto cached_a = MakeCitation(5, "A (cached)");
  auto deleted_b = MakeCitation(6, "B (deleted)");
  deleted_b->SetState(TObjectState::os_Deleted);
  project->AddObject(a.get());
  project->AddObject(b.get());
  project->AddObject(c.get());

  std::vector<TGUID> asked;
  project->ResolveReferencesFromCache([&](IChangeTrackedObj* requester, const TGUID& guid) -> IChangeTrackedObj* {
    EXPECT_EQ(requester, project.get());
    asked.push_back(guid);
    if (guid == a->GetGuid()) return cached_a.get();
    if (guid == b->GetGuid()) return deleted_b.get();
    return nullptr;
  });
  EXPECT_EQ(asked, (std::vector<TGUID>{c->GetGuid(), b->GetGuid(), a->GetGuid()}));  // last first
  EXPECT_EQ(project->GetObjects(), (std::vector<TKuvoObject*>{cached_a.get(), c.get()}));
}

TEST(ProjectReferenceTest, MembersAreRequiredWithStateTwoAndTheirClass) {
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  TTestProcess process(TObjectType::Process, "Rolling", 9);
  project->AddObject(a.get());
  project->AddObject(&process);

  TRequiredReferenceList list;
  project->CollectRequiredReferences(list);
  ASSERT_EQ(list.Count(), 2u);
  for (const TRequiredReference& item : list.Items()) {
    EXPECT_EQ(item.RequiredState, 2);
    if (item.Guid == a->GetGuid())
      EXPECT_EQ(item.ObjectType, TObjectType::Citation);
    else
      EXPECT_EQ(item.Guid, process.GetGuid());
  }
}

TEST(ProjectReferenceTest, MembersArePlacedInFrontOfTheProjectAndVisited) {
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  TTestProcess process(TObjectType::Process, "Rolling", 9);
  project->AddObject(&process);
  project->AddObject(a.get());
  TTestProcess unrelated(TObjectType::Process, "Other", 10);

  std::vector<TKuvoObject*> list{&unrelated};
  unrelated.SetInDependencyList(true);
  int32_t sorted = 1;
  EXPECT_TRUE(project->AddToDependencyList(list, sorted, true, false));
  EXPECT_EQ(list, (std::vector<TKuvoObject*>{a.get(), &unrelated, &process, project.get()}));
  EXPECT_EQ(sorted, 4);
  EXPECT_FALSE(project->AddToDependencyList(list, sorted, true, false));
  EXPECT_EQ(sorted, 4);

  struct TRecorder : IDataModelVisitor {
    void Process(IChangeTrackedObj* element) override { visited.push_back(element->GetName()); }
    std::string GetResultAsString() const override { return {}; }
    std::vector<std::string> visited;
  } visitor;
  project->Accept(&visitor);
  EXPECT_EQ(visitor.visited, (std::vector<std::string>{"Study", "Rolling", "A"}));
}

TEST(ProjectReferenceTest, TheProjectSearchPropertyFindsProjectsByTheirMembers) {
  TProjectCache cache;
  auto project = MakeProject(1, "Study");
  auto member = MakeCitation(5, "A");
  auto stranger = MakeCitation(6, "B");
  auto other_project = MakeProject(2, "Other");
  for (TKuvoObject* object :
       std::vector<TKuvoObject*>{project.get(), member.get(), stranger.get(), other_project.get()})
    cache.AddObject(object);
  project->AddObject(member.get());

  TUVSPTree tree;
  project->FillSearchPropertyNodes(tree);
  const TUVSPNode* node = tree.FindRoot(3533);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->Description, nullptr);
  EXPECT_EQ(node->Description->PropertyId, 3533);

  auto matches = [&](const TKuvoObject& required, bool with_property) {
    TSearchCriteria criteria;
    if (with_property) criteria.ReferenceProperties.Add(*node->Description);
    criteria.ReferencedObjects = {required.GetGuid()};
    return project->MatchesReferencesEx(criteria);
  };
  EXPECT_TRUE(matches(*member, true));
  EXPECT_FALSE(matches(*member, false));
  EXPECT_FALSE(matches(*stranger, true));
  EXPECT_TRUE(matches(*project, true));  // a project contains itself
  EXPECT_FALSE(matches(*other_project, true));
  EXPECT_TRUE(project->ContainsProject(project.get()));
  EXPECT_FALSE(project->ContainsProject(other_project.get()));
}

// ---------------------------------------------------------------- JSON

TEST(ProjectJsonTest, TextsAndItemsFollowTheOwnedObjectsKeysAndAreNotReadBack) {
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  TTestProcess process(TObjectType::Process, "Rolling", 9);
  project->AddObject(a.get());
  project->AddObject(&process);
  const char* const texts[] = {"goal", "function", "bounds", "quality", "versus", "review"};
  for (int32_t selector = 0; selector < 6; ++selector) project->SetTextBySelector(selector, texts[selector]);

  std::unique_ptr<TJSONObjectSOAdapter> json = project->ToJSONObject();
  const std::string items = "\"items\":[{\"uuid\":\"" + GuidToStr(a->GetGuid()) +
                            "\",\"objectClass\":13},{\"uuid\":\"" + GuidToStr(process.GetGuid()) +
                            "\",\"objectClass\":3}]}";
  const std::string expected = "\"objectReferences\":[],\"goal\":\"goal\",\"function\":\"function\","
                               "\"systemBoundaries\":\"bounds\",\"requirements\":\"quality\","
                               "\"systemComparison\":\"versus\",\"review\":\"review\"," +
                               items;
  EXPECT_TRUE(EndsWithStr(expected, json->AsJSON(), false)) << json->AsJSON();
  EXPECT_TRUE(StartsWithStr("{\"@objectType\":\"Project\"", json->AsJSON(), false));

  TProject read;
  read.ReadFromJSON(*json);
  EXPECT_EQ(read.GetGuid(), project->GetGuid());
  EXPECT_EQ(read.GetTextBySelector(TProject::kGoal), "");
  EXPECT_EQ(read.GetObjectCount(), 0);

  project->SetStub(true);  // a stub lists its members too
  json = project->ToJSONObject();
  EXPECT_TRUE(EndsWithStr(items, json->AsJSON(), false)) << json->AsJSON();
}

// ---------------------------------------------------------------- stream

class ProjectStreamTest : public ::testing::Test {
 protected:
  // A project read from `bytes` that ends with its lines.
  static std::unique_ptr<TProject> Read(const std::string& bytes) {
    auto project = std::make_unique<TProject>();
    EXPECT_TRUE(test::ReadInto(*project, bytes));
    return project;
  }

  TProjectCache cache_;
};

TEST_F(ProjectStreamTest, TextBlocksComeInTheirOrderFollowedByTheMembers) {
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  TTestProcess process(TObjectType::Process, "Rolling", 12);
  cache_.AddObject(a.get());
  cache_.AddObject(&process);
  project->AddObject(a.get());
  project->AddObject(&process);
  project->SetTextBySelector(TProject::kGoal, "g1\r\ng2");
  project->SetTextBySelector(TProject::kFunction, "f, with comma");
  project->SetTextBySelector(TProject::kSystemBoundaries, "b\n");  // a final break starts no line
  project->SetTextBySelector(TProject::kReview, "r");

  const std::string bytes = WriteStream(*project);
  const std::vector<std::string> lines = LinesOf(bytes);
  ASSERT_GE(lines.size(), 4u);
  // Header, change line, no properties of a stream's property version, no references.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 4), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
            (std::vector<std::string>{"1", "b",                 // system boundaries
                                      "0",                      // system comparison
                                      "0",                      // requirements
                                      "1", "\"f, with comma\"",  // function
                                      "2", "g1", "g2",          // goal
                                      "1", "r",                 // review
                                      "2", "5,13", "12,3"}));

  std::unique_ptr<TProject> read = Read(bytes);
  EXPECT_EQ(read->GetTextBySelector(TProject::kGoal), "g1\r\ng2");
  EXPECT_EQ(read->GetTextBySelector(TProject::kFunction), "f, with comma");
  EXPECT_EQ(read->GetTextBySelector(TProject::kSystemBoundaries), "b");
  EXPECT_EQ(read->GetTextBySelector(TProject::kReview), "r");
  EXPECT_EQ(read->GetObjects(), (std::vector<TKuvoObject*>{a.get(), &process}));
  EXPECT_EQ(read->GetName(), "Study");
}

TEST_F(ProjectStreamTest, ALeadingEmptyLineReadsBackAsWritten) {
  auto project = MakeProject(1, "Study");
  project->SetTextBySelector(TProject::kGoal, "\r\nsecond\r\nthird");
  const std::string bytes = WriteStream(*project);
  const std::vector<std::string> lines = LinesOf(bytes);
  const auto goal = std::find(lines.begin(), lines.end(), "3");
  ASSERT_NE(goal, lines.end());
  EXPECT_EQ(std::vector<std::string>(goal, goal + 4), (std::vector<std::string>{"3", "", "second", "third"}));
  EXPECT_EQ(Read(bytes)->GetTextBySelector(TProject::kGoal), "\r\nsecond\r\nthird");
}

TEST_F(ProjectStreamTest, MemberLinesTheCacheCannotServeOrThatNameProjectsAreSkipped) {
  auto a = MakeCitation(5, "A");
  auto other_project = MakeProject(2, "Other");
  cache_.AddObject(a.get());
  cache_.AddObject(other_project.get());
  // The written member count "0" is the last line: replace it by hand-made lines.
  std::vector<std::string> lines = LinesOf(WriteStream(*MakeProject(1, "Study")));
  ASSERT_EQ(lines.back(), "0");
  lines.pop_back();
  for (const char* line : {"5", "99,13", "2,8", "5,13", "5,1300000", "x,y"}) lines.emplace_back(line);
  std::unique_ptr<TProject> read = Read(StreamOf(lines));
  EXPECT_EQ(read->GetObjects(), std::vector<TKuvoObject*>{a.get()});
}

TEST_F(ProjectStreamTest, AStubWritesNoTextsOrMembers) {
  auto project = MakeProject(1, "Study");
  auto a = MakeCitation(5, "A");
  project->AddObject(a.get());
  project->SetTextBySelector(TProject::kGoal, "goal");
  project->SetStub(true);
  const std::string bytes = WriteStream(*project);
  EXPECT_EQ(LinesOf(bytes).size(), 2u);
  std::unique_ptr<TProject> read = Read(bytes);
  EXPECT_TRUE(read->IsStub());
  EXPECT_EQ(read->GetTextBySelector(TProject::kGoal), "");
}

// ---------------------------------------------------------------- comparison

TEST(ProjectCompareTest, MemberListsThatDifferByOneObjectGiveOneLineEachWay) {
  TFakeObjectCache cache;
  cache.AddFolder(1300000, "Citations");
  auto a = MakeCitation(5, "A");
  auto b = MakeCitation(6, "B");
  auto c = MakeCitation(7, "C");
  auto stored = MakeProject(1, "Study");
  auto edited = MakeProject(1, "Study");
  stored->AddObject(a.get());
  stored->AddObject(b.get());
  edited->AddObject(a.get());
  edited->AddObject(c.get());

  TKuvoChangeReport report;
  stored->CompareTo(*edited, report);
  EXPECT_EQ(Lines(report), (std::vector<std::tuple<std::string, std::string, std::string, int32_t>>{
                               {"Object list", "", "", 0},
                               {"Object", "B [Citations]", "not present", 1},
                               {"Object", "not present", "C [Citations]", 1}}));
  EXPECT_EQ(report.FChangedObject, stored.get());
  EXPECT_FALSE(report.FDataChanged);
  ASSERT_TRUE(report.HasChangedReferences());
  EXPECT_EQ(report.GetChangedReferences().Count(), 2);
  EXPECT_TRUE(report.GetChangedReferences().Contains(b.get()));
  EXPECT_TRUE(report.GetChangedReferences().Contains(c.get()));
}

TEST(ProjectCompareTest, SameMembersInAnyOrderAndEqualTextsAreNoChange) {
  auto a = MakeCitation(5, "A");
  auto a_copy = MakeCitation(5, "A copy");  // same id and kind: the same object
  auto b = MakeCitation(6, "B");
  auto stored = MakeProject(1, "Study");
  auto edited = MakeProject(1, "Study");
  stored->AddObject(a.get());
  stored->AddObject(b.get());
  edited->AddObject(b.get());
  edited->AddObject(a_copy.get());
  TKuvoChangeReport report;
  stored->CompareTo(*edited, report);
  EXPECT_FALSE(report.HasChanges());
  EXPECT_EQ(report.FChangedObject, nullptr);

  edited->SetTextBySelector(TProject::kGoal, "new goal");
  stored->CompareTo(*edited, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(Lines(report), (std::vector<std::tuple<std::string, std::string, std::string, int32_t>>{
                               {"Goal of project", "", "new goal", 0}}));
}

TEST(ProjectCompareTest, AWhollyChangedReportListsNoMembers) {
  auto a = MakeCitation(5, "A");
  auto stored = MakeProject(1, "Study");
  stored->AddObject(a.get());
  TKuvoChangeReport report;
  stored->CompareTo(*stored, report);
  EXPECT_TRUE(report.FCompletelyChanged);
  EXPECT_EQ(report.GetDetails().Count(), 0);
  EXPECT_FALSE(report.HasChangedReferences());
}

// ---------------------------------------------------------------- the store

using TMemberRows = std::vector<std::pair<int32_t, int32_t>>;

// One encrypted database for the suite, kept connected, that can be told
// to fail after a deletion (the transaction then rolls the deletion back);
// each test starts with empty tables.
class ProjectStoreTest : public test::TempStoreSuite<::testing::Test, test::TFailingDeleteStore> {
 protected:
  static void SetUpTestSuite() {
    TempStoreSuite::SetUpTestSuite();
    store_->CreateHistoryTriggers();  // history rows show what a save wrote
  }
  void SetUp() override {
    store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
    Exec("DELETE FROM xProjekte; DELETE FROM xProjObj; DELETE FROM xObjRefs; DELETE FROM xprojekte_history; "
         "DELETE FROM xprojobj_history;");
    cache_ = std::make_unique<TProjectCache>(store_);
    cache_->next_id = 41;
    a_ = MakeCitation(5, "A");
    b_ = MakeCitation(6, "B");
    process_ = std::make_unique<TTestProcess>(TObjectType::Process, "Rolling", 5);
  }
  void TearDown() override {
    EXPECT_FALSE(store_->InTransaction());
    cache_.reset();
  }

  // The project's member rows (member id, kind), sorted.
  static TMemberRows MemberRows(int32_t project_id) {
    TMemberRows rows;
    IDataSetPtr data =
        store_->OpenTable(TKuvoDBTables::zdbtProjectObjects, CreateEqualsConstraint(fid::xProjObj_xPj_ID, project_id));
    data->Open();
    for (data->First(); !data->Eof(); data->Next())
      rows.emplace_back(data->GetAsInteger(fid::xProjObj_xObj_ID), data->GetAsInteger(fid::xProjObj_xTyp_ID));
    data->Close();
    store_->ReleaseDataSet(data);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // Member rows written or deleted so far ('I' or 'D' history rows).
  static int32_t MemberHistory(const char* action) {
    return Scalar(std::string("SELECT COUNT(*) FROM xprojobj_history WHERE history_action = '") + action + "'");
  }
  static std::unique_ptr<TProject> Load(int32_t id) {
    auto loaded = std::make_unique<TProject>();
    IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtProject, CreateEqualsConstraint(fid::xProjekte_xID, id));
    loaded->ReadFromDataSet(*rows);
    store_->ReleaseDataSet(rows);
    return loaded;
  }

  std::unique_ptr<TProjectCache> cache_;
  std::unique_ptr<TCitation> a_;
  std::unique_ptr<TCitation> b_;
  std::unique_ptr<TTestProcess> process_;
};


TEST_F(ProjectStoreTest, TextsAreStoredAsHeldAndReadBack) {
  auto project = MakeProject(-1, "Study");
  const char* const texts[] = {"goal  ", "function", "two\r\nlines", "quality", "versus", "review"};
  for (int32_t selector = 0; selector < 6; ++selector) project->SetTextBySelector(selector, texts[selector]);
  project->SaveToDB(*store_);
  ASSERT_EQ(project->GetId(), 41);
  EXPECT_EQ(project->GetState(), TObjectState::os_Added);

  std::unique_ptr<TProject> loaded = Load(41);
  EXPECT_EQ(loaded->GetName(), "Study");
  EXPECT_EQ(loaded->GetGuid(), project->GetGuid());
  for (int32_t selector = 0; selector < 6; ++selector)
    EXPECT_EQ(loaded->GetTextBySelector(selector), texts[selector]) << selector;

  project->SetTextBySelector(TProject::kReview, "changed");
  project->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProjekte"), 1);
  EXPECT_EQ(Load(41)->GetTextBySelector(TProject::kReview), "changed");
}

TEST_F(ProjectStoreTest, AStubWritesNoTexts) {
  auto project = MakeProject(-1, "Study");
  project->SetTextBySelector(TProject::kGoal, "goal");
  project->SetStub(true);
  project->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProjekte WHERE xID = 41 AND COALESCE(xGoal, '') = ''"), 1);
}

TEST_F(ProjectStoreTest, MemberRowsFollowTheMembersRowByRow) {
  auto project = MakeProject(-1, "Study");
  project->AddObject(a_.get());
  project->AddObject(process_.get());  // the same id as a, another kind
  project->SaveToDB(*store_);
  const int32_t id = project->GetId();
  EXPECT_EQ(MemberRows(id), (TMemberRows{{5, 3}, {5, 13}}));
  EXPECT_EQ(MemberHistory("I"), 2);

  // Unchanged members: no row written or deleted.
  project->SaveToDB(*store_);
  EXPECT_EQ(MemberHistory("I"), 2);
  EXPECT_EQ(MemberHistory("D"), 0);

  // One removed: exactly its row goes (removing saves through the cache,
  // which here only records the call).
  project->RemoveObject(a_.get());
  project->SaveToDB(*store_);
  EXPECT_EQ(MemberRows(id), (TMemberRows{{5, 3}}));
  EXPECT_EQ(MemberHistory("D"), 1);
  EXPECT_EQ(MemberHistory("I"), 2);

  // One added: exactly one row is appended.
  project->AddObject(b_.get());
  project->SaveToDB(*store_);
  EXPECT_EQ(MemberRows(id), (TMemberRows{{5, 3}, {6, 13}}));
  EXPECT_EQ(MemberHistory("I"), 3);
  EXPECT_EQ(MemberHistory("D"), 1);
}

TEST_F(ProjectStoreTest, DuplicatesAndUnstoredObjectsGiveNoRows) {
  auto unstored = MakeCitation(-1, "new");
  auto project = MakeProject(-1, "Study");
  project->AddObject(a_.get());
  EXPECT_FALSE(project->AddObject(a_.get()));
  project->AddObject(unstored.get());
  project->SaveToDB(*store_);
  EXPECT_EQ(MemberRows(project->GetId()), (TMemberRows{{5, 13}}));

  // Rows of another project are never touched.
  Exec("INSERT INTO xProjObj (xPj_ID, xObj_ID, xTyp_ID) VALUES (99, 6, 13)");
  project->RemoveObject(a_.get());
  project->SaveToDB(*store_);
  EXPECT_TRUE(MemberRows(project->GetId()).empty());
  EXPECT_EQ(MemberRows(99), (TMemberRows{{6, 13}}));
}

TEST_F(ProjectStoreTest, DeletingRemovesMemberRowsAndRowInOneTransaction) {
  auto project = MakeProject(-1, "Study");
  project->AddObject(a_.get());
  project->AddObject(b_.get());
  project->SaveToDB(*store_);
  const int32_t id = project->GetId();
  Exec("INSERT INTO xProjObj (xPj_ID, xObj_ID, xTyp_ID) VALUES (99, 6, 13)");

  store_->fail_deletes_of = TKuvoDBTables::zdbtProject;
  EXPECT_THROW(project->DeleteFromDB(*store_), EDatabaseException);
  EXPECT_EQ(MemberRows(id).size(), 2u);  // rolled back
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProjekte"), 1);

  store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
  EXPECT_TRUE(project->DeleteFromDB(*store_));
  EXPECT_TRUE(MemberRows(id).empty());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProjekte"), 0);
  EXPECT_EQ(MemberRows(99).size(), 1u);
}

TEST_F(ProjectStoreTest, AQAStatusBatchWritesNoMemberRows) {
  struct TBatchCache : TProjectCache, IQAStatusBatch {
    using TProjectCache::TProjectCache;
    bool IsQAStatusBatch() const override { return true; }
  };
  cache_.reset();
  TBatchCache batch(store_);
  auto project = MakeProject(-1, "Study");
  project->AddObject(a_.get());
  project->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProjekte"), 1);
  EXPECT_TRUE(MemberRows(project->GetId()).empty());
  project->SaveDetailsToDB(*store_);
  EXPECT_TRUE(MemberRows(project->GetId()).empty());
}

TEST_F(ProjectStoreTest, DeletingDetailsDropsTheHistoryOfTheProjectAndItsMemberRows) {
  auto project = MakeProject(-1, "Study");
  project->AddObject(a_.get());
  project->SaveToDB(*store_);
  auto other = MakeProject(-1, "Other");
  other->AddObject(a_.get());
  other->SaveToDB(*store_);
  Exec("UPDATE xProjekte SET xObjectState = 2");
  // Writing the rows left history rows of both projects.
  const int32_t other_history = Scalar("SELECT COUNT(*) FROM xprojekte_history WHERE xID = 42");
  ASSERT_GT(Scalar("SELECT COUNT(*) FROM xprojekte_history WHERE xID = 41"), 0);
  ASSERT_GT(other_history, 0);
  ASSERT_EQ(MemberHistory("I"), 2);
  project->SetState(TObjectState::os_Modified);

  project->DeleteDetailsFromDB();
  EXPECT_EQ(project->GetState(), TObjectState::os_Normal);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xprojekte_history WHERE xID = 41"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xprojekte_history WHERE xID = 42"), other_history);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xprojobj_history WHERE xPj_ID = 41"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xprojobj_history WHERE xPj_ID = 42"), 1);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xProjekte WHERE xID = 41"), 0);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xProjekte WHERE xID = 42"), 2);
  EXPECT_EQ(MemberRows(41).size(), 1u);  // the rows themselves stay
}

TEST(ProjectStorelessTest, AStoreWithoutTablesWritesAndDeletesNothing) {
  TProjectCache cache;
  TDatabaseInfoBase store;
  auto a = MakeCitation(5, "A");
  auto project = MakeProject(-1, "Study");
  project->AddObject(a.get());
  project->SaveToDB(store);
  EXPECT_EQ(project->GetId(), -1);
  project->SaveDetailsToDB(store);
  EXPECT_TRUE(project->DeleteFromDB(store));
}

}  // namespace
}  // namespace project_test
}  // namespace kuvo
