// Folders: defaults and sub-folder creation, the content object class, the
// parent link and its lookups through the cache, sorting bits, required
// references and re-linking, the sorted folder collection, the folder list,
// the two stream lines (written, read back, older versions), the JSON form,
// and rows through the real SQLite store.
#include "model/core/folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/date_time.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "model/core/object_cache_interface.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/file_manager.h"
#include "storage/sqlite_store.h"
#include "folder_test_cache.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace kuvo {
namespace folder_test {
namespace {

using test::TFolderTestCache;

using test::ErrorText;

constexpr double kOneMinute = 1.0 / 1440.0;

TGUID Guid(uint32_t n) { return TGUID{n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// ---------------------------------------------------------------------------
// Creation.

TEST(FolderTest, ANewFolderWithoutOwner) {
  TKuvoType folder;
  EXPECT_EQ(folder.GetId(), -1);
  EXPECT_TRUE(IsNullGuid(folder.GetGuid()));
  EXPECT_EQ(folder.GetName(), "New");
  EXPECT_EQ(folder.GetObjectClass(), TObjectType::Folder);
  EXPECT_EQ(folder.GetParent(), nullptr);
  EXPECT_EQ(folder.GetParentId(), 0);
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Normal);
  EXPECT_EQ(folder.GetMatchId(), -1);
  EXPECT_NEAR(folder.GetLastChangeDateTime(), Now(), kOneMinute);
  // Unknown while the id says nothing, and derived again on the next call.
  EXPECT_EQ(folder.GetContentObjectClass(), TObjectType::Unknown);
  folder.SetId(400000);
  EXPECT_EQ(folder.GetContentObjectClass(), TObjectType::Flow);
}

TEST(FolderTest, ASubFolderOfAHandSortedFolderComesAfterItsSiblings) {
  TFolderTestCache cache;
  TKuvoType* flows = cache.AddFolder(400000, "Flows");
  flows->SetManuallySorted(true);
  flows->SetColor(7);
  for (int32_t id : {400001, 400002, 400003}) cache.AddFolder(id, "Sub", flows);

  TKuvoType folder(flows);
  EXPECT_EQ(folder.GetName(), "Flows");
  EXPECT_EQ(folder.GetColor(), 7);
  EXPECT_EQ(folder.GetId(), 400004);  // first free id at or above the parent's
  EXPECT_FALSE(IsNullGuid(folder.GetGuid()));
  EXPECT_NE(folder.GetGuid(), flows->GetGuid());
  EXPECT_EQ(folder.GetParent(), flows);
  EXPECT_EQ(folder.GetParentId(), 400000);
  EXPECT_EQ(folder.GetSortPosition(), 3);
  EXPECT_FALSE(folder.IsManuallySorted());
  EXPECT_EQ(folder.GetContentObjectClass(), TObjectType::Flow);
}

TEST(FolderTest, ASubFolderWithoutCacheHasNoId) {
  TKuvoType parent;
  parent.SetId(200000);
  TKuvoType folder(&parent);
  EXPECT_EQ(folder.GetId(), -1);
  EXPECT_EQ(folder.GetParentId(), 200000);
  EXPECT_EQ(folder.GetSortPosition(), 0);
}

// ---------------------------------------------------------------------------
// Content object class.

TEST(FolderTest, ContentObjectClassDerivedFromTheFolderAndItsAncestorsInTheCache) {
  TFolderTestCache cache;
  TKuvoType* flows = cache.AddFolder(400000, "Flows");
  TKuvoType* machines = cache.AddFolder(400010, "Machines", flows, kMachineFlowFolderGuid);
  TKuvoType* deeper = cache.AddFolder(400011, "Presses", machines);
  cache.AddFolder(400012, "Hydraulic", deeper);
  TKuvoType* users = cache.AddFolder(700000, "Users");
  TKuvoType* contacts =
      cache.AddFolder(700001, "Contacts", users, StrToGuid("{ECC6F37B-3C4E-48A2-843D-0C01CD8F4E8F}"));
  cache.AddFolder(700002, "Suppliers", contacts);
  TKuvoType* methods = cache.AddFolder(1000000, "Methods");
  cache.AddFolder(1000001, "Weightings", methods);
  cache.AddFolder(1000002, "Normalisations", methods);

  struct TCase {
    int32_t id;
    TObjectType expected;
  };
  const TCase cases[] = {
      {400012, TObjectType::MachineFlow},   // three levels below the machine folder
      {400010, TObjectType::MachineFlow},   // the machine folder itself
      {400000, TObjectType::Flow},          // the flow root: no such ancestor
      {400099, TObjectType::Flow},          // not in the cache
      {700002, TObjectType::Contact},
      {700000, TObjectType::User},
      {1000001, TObjectType::Weighting},
      {1000002, TObjectType::Normalization},
      {1000000, TObjectType::Interpretation},
      {200005, TObjectType::Plan},
      {1300000, TObjectType::Citation},
      {4005, TObjectType::Flow},            // old long form
      {2200000, TObjectType::Unknown},      // folders of folders: none
      {-1, TObjectType::Unknown},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TKuvoType::DeriveContentObjectClass(c.id), c.expected) << c.id;
    TKuvoType unlinked;  // derives from its own id
    unlinked.SetId(c.id);
    EXPECT_EQ(unlinked.GetContentObjectClass(), c.expected) << c.id;
  }
}

TEST(FolderTest, ALinkedFolderTakesItsParentsClassAndKeepsIt) {
  auto parent = std::make_unique<TKuvoType>();
  parent->SetId(400000);
  parent->SetContentObjectClass(TObjectType::PersonnelFlow);
  parent->SetContentObjectClass(TObjectType::Plan);  // only while unknown
  TKuvoType child;
  child.SetId(200000);  // a plan id: the parent decides, not the id
  child.SetParent(parent.get());
  EXPECT_EQ(child.GetContentObjectClass(), TObjectType::PersonnelFlow);
  parent.reset();
  EXPECT_EQ(child.GetContentObjectClass(), TObjectType::PersonnelFlow);
}

TEST(FolderTest, ALoopingParentChainEndsTheClimb) {
  TKuvoType a;
  TKuvoType b;
  a.SetId(300001);
  b.SetId(300002);
  a.SetGuid(Guid(1));
  b.SetGuid(Guid(2));
  a.SetParent(&b);
  b.SetParent(&a);
  EXPECT_EQ(a.GetContentObjectClass(), TObjectType::Process);
  EXPECT_TRUE(IsTypeInFolder(&a, 300002));
  EXPECT_FALSE(IsTypeInFolder(&a, 300003));
  TRequiredReferenceList list;
  a.AddRequiredReferences(list);
  EXPECT_EQ(list.Count(), 2u);
  b.SetParent(nullptr);
}

// ---------------------------------------------------------------------------
// Fixed answers and refusals.

TEST(FolderTest, ObjectClassGroupAndOwnerAreFixed) {
  TKuvoType folder;
  folder.SetObjectClass(TObjectType::Folder);
  EXPECT_EQ(ErrorText([&] { folder.SetObjectClass(TObjectType::Plan); }),
            "Invalid Operation in this context. (Cannot set Folder Class Type to Plan)");
  EXPECT_THROW(folder.SetObjectClass(TObjectType::Plan), EInvalidOperation);
  EXPECT_EQ(folder.GetObjectClass(), TObjectType::Folder);

  folder.SetGroupGuid(kPublicGroupGuid);
  EXPECT_EQ(ErrorText([&] { folder.SetGroupGuid(Guid(1)); }), "Folders can only belong to group Public");
  EXPECT_EQ(folder.GetGroupGuid(), kPublicGroupGuid);
  EXPECT_EQ(GuidToStr(folder.GetOwnerGuid()), "{FDBDD12B-0040-4126-85AA-55AEAA81C965}");
  EXPECT_EQ(folder.GetKindCaption(), "Folder");
  EXPECT_FALSE(folder.IsStub());
  folder.SetId(1200005);
  EXPECT_EQ(folder.GetSTypeId(), 12);
  EXPECT_EQ(folder.GetStorageRank(), kStorageRankProductModel);

  EXPECT_EQ(ObjectTypeName(TObjectType::Plan), "Plan");
  EXPECT_EQ(ObjectTypeName(TObjectType::HealthAndSafetyFlow, true), "TObjectType.HealthAndSafetyFlow");
}

TEST(FolderTest, BuiltInFoldersAreKnownByGuid) {
  TKuvoType folder;
  EXPECT_FALSE(folder.IsBuiltInFolder());
  folder.SetGuid(StrToGuid("{7C27A085-0C31-4043-9BF4-EA933AFEF009}"));
  EXPECT_TRUE(folder.IsBuiltInFolder());
  EXPECT_TRUE(IsBuiltInFolderGuid(StrToGuid("{BBC7BF1F-B56E-4D32-9C48-1E89ED33A493}")));
  EXPECT_FALSE(IsBuiltInFolderGuid(kMachineFlowFolderGuid));
}

TEST(FolderTest, QuotedNameForFormulas) {
  TKuvoType folder;
  const std::pair<const char*, const char*> cases[] = {
      {"Steel", "Steel"},
      {"Metals.Steel", "Metals.Steel"},
      {"Steel sheets", "'Steel sheets'"},
      {"Bob's folder", "'Bob''s folder'"},
      {"Steel!", "'Steel!'"},
  };
  for (const auto& [name, quoted] : cases) {
    folder.SetName(name);
    EXPECT_EQ(folder.GetQuotedName(), quoted) << name;
  }
}

TEST(FolderTest, ImageIndexFollowsStateAndIcon) {
  TKuvoType folder;
  folder.SetSmallIcon(4);
  EXPECT_EQ(folder.GetImageIndex(), 5);
}

// ---------------------------------------------------------------------------
// The parent link.

TEST(FolderTest, FreeingTheParentClearsTheLinkButKeepsItsId) {
  TFolderTestCache cache;
  TKuvoType* plans = cache.AddFolder(200000, "Plans");
  TKuvoType* projects = cache.AddFolder(200001, "Projects", plans);
  auto parent = std::make_unique<TKuvoType>();
  parent->SetId(200001);
  parent->SetGuid(Guid(9));
  TKuvoType child;
  child.SetParent(parent.get());
  EXPECT_EQ(child.GetParentGuid(), Guid(9));

  parent.reset();
  EXPECT_EQ(child.GetParent(), nullptr);
  EXPECT_EQ(child.GetParentId(), 200001);
  // Answered through the cache now: the folder with that id.
  EXPECT_EQ(child.GetParentGuid(), projects->GetGuid());

  cache.folders.Remove(projects);
  child.SetId(200002);
  EXPECT_EQ(child.GetParentGuid(), plans->GetGuid()) << "falls back to the root folder of the kind";
}

TEST(FolderTest, ParentGuidWithoutCacheOrParentIsNull) {
  auto parent = std::make_unique<TKuvoType>();
  parent->SetId(300001);
  parent->SetGuid(Guid(3));
  TKuvoType child;
  child.SetParent(parent.get());
  parent.reset();
  EXPECT_TRUE(IsNullGuid(child.GetParentGuid()));
  TFolderTestCache cache;  // no folder with that id, no root
  EXPECT_TRUE(IsNullGuid(child.GetParentGuid()));
  child.SetParent(nullptr);
  EXPECT_EQ(child.GetParentId(), 0);
}

TEST(FolderTest, SortPositionCountsOnlyBelowAHandSortedParent) {
  TKuvoType parent;
  TKuvoType child;
  child.SetSortInfo(4096 + 17);
  EXPECT_EQ(child.GetSortPosition(), 0) << "no parent";
  child.SetParent(&parent);
  EXPECT_EQ(child.GetSortPosition(), 0) << "parent not sorted by hand";
  parent.SetManuallySorted(true);
  EXPECT_EQ(parent.GetSortInfo(), 4096);
  EXPECT_EQ(child.GetSortPosition(), 17);
  child.SetSortPosition(5000);  // kept to 12 bits, the hand-sorted bit stays
  EXPECT_EQ(child.GetSortInfo(), 4096 + (5000 & 4095));
  child.SetManuallySorted(false);
  EXPECT_EQ(child.GetSortInfo(), 5000 & 4095);
}

TEST(FolderTest, RequiredReferencesClimbTheChainUntilAKnownAncestor) {
  TKuvoType root;
  TKuvoType middle;
  TKuvoType leaf;
  root.SetGuid(Guid(1));
  middle.SetGuid(Guid(2));
  leaf.SetGuid(Guid(3));
  middle.SetParent(&root);
  leaf.SetParent(&middle);

  TRequiredReferenceList all;
  leaf.AddRequiredReferences(all);
  ASSERT_EQ(all.Count(), 2u);
  EXPECT_EQ(all[0].Guid, Guid(2));
  EXPECT_EQ(all[1].Guid, Guid(1));
  EXPECT_EQ(all[0].RequiredState, kRequiredStateFolder);
  EXPECT_EQ(all[0].ObjectType, TObjectType::Folder);

  TRequiredReferenceList known;
  known.Add(Guid(2), kRequiredStateFolder, TObjectType::Folder);
  leaf.AddRequiredReferences(known);
  EXPECT_EQ(known.Count(), 1u) << "stops at the first ancestor present";

  TRequiredReferenceList required;
  required.Add(Guid(2), kRequiredStateReference, TObjectType::Folder);
  leaf.GetRequiredReferences(required);
  ASSERT_EQ(required.Count(), 1u);
  EXPECT_EQ(required[0].RequiredState, kRequiredStateFolder);
  TKuvoType top;
  TRequiredReferenceList none;
  top.GetRequiredReferences(none);
  EXPECT_EQ(none.Count(), 0u) << "the null GUID is dropped";
}

TEST(FolderTest, ResolvingTheParentThroughAResolver) {
  TKuvoType old_parent;
  old_parent.SetGuid(Guid(5));
  TKuvoType cached_parent;
  cached_parent.SetGuid(Guid(5));
  cached_parent.SetId(300007);
  TKuvoType child;
  child.SetParent(&old_parent);

  TReferenceResolver resolver = [&cached_parent](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* {
    return guid == Guid(5) ? &cached_parent : nullptr;
  };

  std::vector<ISelfReferable*> chain;
  child.CollectSelfReferences(resolver, chain);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0], static_cast<ISelfReferable*>(&cached_parent));

  child.ResolveParent(resolver);
  EXPECT_EQ(child.GetParent(), &cached_parent);
  EXPECT_EQ(child.GetParentId(), 300007);

  cached_parent.SetState(TObjectState::os_Deleted);
  chain.clear();
  child.CollectSelfReferences(resolver, chain);
  EXPECT_TRUE(chain.empty());
  child.ResolveParent(resolver);
  EXPECT_EQ(child.GetParent(), nullptr);
  EXPECT_EQ(child.GetParentId(), 0);
}

TEST(FolderTest, AssignAndCopyFrom) {
  TKuvoType parent;
  parent.SetId(400000);
  parent.SetManuallySorted(true);
  TKuvoType source;
  source.SetId(400003);
  source.SetContentObjectClass(TObjectType::MachineFlow);  // before the parent could hand its class down
  source.SetParent(&parent);
  source.SetName("Source");
  source.SetColor(3);
  source.SetSmallIcon(2);
  source.SetGuid(Guid(4));
  source.SetSortInfo(4096 + 2);
  source.SetObjectState(TObjectState::os_Modified);
  source.SetMatchId(12);
  source.SetLastChangeDateTime(40000.5);

  TKuvoType assigned;
  assigned.Assign(source);
  EXPECT_EQ(assigned.GetId(), 400003);
  EXPECT_EQ(assigned.GetParent(), &parent);
  EXPECT_EQ(assigned.GetName(), "Source");
  EXPECT_EQ(assigned.GetSortInfo(), 4096 + 2);
  EXPECT_EQ(assigned.GetContentObjectClass(), TObjectType::MachineFlow);
  EXPECT_EQ(assigned.GetObjectState(), TObjectState::os_Normal) << "Assign leaves the state";
  EXPECT_EQ(assigned.GetLastChangeDateTime(), 40000.5);

  TKuvoType copy;
  copy.CopyFrom(source);
  EXPECT_EQ(copy.GetParent(), &parent);
  EXPECT_EQ(copy.GetGuid(), Guid(4));
  EXPECT_EQ(copy.GetSortPosition(), 2);
  EXPECT_TRUE(copy.IsManuallySorted());
  EXPECT_EQ(copy.GetObjectState(), TObjectState::os_Modified);
  EXPECT_EQ(copy.GetMatchId(), 12);
  EXPECT_EQ(copy.GetContentObjectClass(), TObjectType::Flow) << "the class is not copied; derived from the parent";
}

// ---------------------------------------------------------------------------
// Routines over trees.

TEST(FolderTest, TreeTests) {
  TKuvoType root;
  TKuvoType child;
  TKuvoType other;
  root.SetId(100);
  root.SetGuid(Guid(100));
  child.SetId(101);
  child.SetParent(&root);
  EXPECT_TRUE(IsTypeInFolder(&child, 100));
  EXPECT_TRUE(IsTypeInFolder(&child, 101));
  EXPECT_FALSE(IsTypeInFolder(nullptr, 100));
  EXPECT_TRUE(HasAncestorWithGuid(&child, Guid(100)));
  EXPECT_FALSE(HasAncestorWithGuid(&other, Guid(100)));
  EXPECT_TRUE(ContainsFolder(&root, &child));
  EXPECT_TRUE(ContainsFolder(&child, &child));
  EXPECT_FALSE(ContainsFolder(&child, &root));
  EXPECT_FALSE(ContainsFolder(&root, nullptr));
}

TEST(FolderTest, AddToSortedTypeListBringsTheMissingAncestors) {
  TKuvoType root;
  TKuvoType middle;
  TKuvoType leaf;
  TKuvoType unrelated;
  root.SetId(400000);
  middle.SetId(400020);
  leaf.SetId(400007);
  unrelated.SetId(400010);
  middle.SetParent(&root);
  leaf.SetParent(&middle);

  TKuvoTypeRefList list{&unrelated};
  EXPECT_TRUE(leaf.AddToSortedTypeList(list));
  EXPECT_EQ(list, (TKuvoTypeRefList{&root, &leaf, &unrelated, &middle}));
  EXPECT_FALSE(leaf.AddToSortedTypeList(list));
  EXPECT_FALSE(root.AddToSortedTypeList(list));
  EXPECT_EQ(list.size(), 4u);

  TKuvoType first;
  first.SetId(100);
  EXPECT_TRUE(first.AddToSortedTypeList(list));
  EXPECT_EQ(list.front(), &first);
  TKuvoType last;
  last.SetId(900000);
  EXPECT_TRUE(last.AddToSortedTypeList(list));
  EXPECT_EQ(list.back(), &last);
}

// ---------------------------------------------------------------------------
// The folder list.

std::unique_ptr<TKuvoType> MakeFolder(int32_t id, const TGUID& guid = TGUID{}) {
  auto folder = std::make_unique<TKuvoType>();
  folder->SetId(id);
  folder->SetGuid(guid);
  return folder;
}

std::vector<int32_t> IdsOf(const TTypeList& list) {
  std::vector<int32_t> ids;
  for (TKuvoType* folder : list) ids.push_back(folder->GetId());
  return ids;
}

TEST(TypeListTest, FindsFoldersByIdAndGuid) {
  TTypeList list;
  TKuvoType* flows = list.Add(MakeFolder(400000, Guid(1)));
  TKuvoType* plan = list.Add(MakeFolder(200003, Guid(2)));
  TKuvoType* twin = list.Add(MakeFolder(200004, Guid(2)));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.FindById(4), flows) << "a kind alone is its root folder";
  EXPECT_EQ(list.FindById(2003), plan) << "old long form";
  EXPECT_EQ(list.FindById(200004), twin);
  EXPECT_EQ(list.FindById(500000), nullptr);
  EXPECT_EQ(list.FindByGuid(Guid(2)), plan) << "the first with that GUID";
  EXPECT_EQ(list.FindByGuid(TGUID{}), nullptr);
  EXPECT_EQ(list.IndexOf(twin), 2);
  TKuvoType stranger;
  EXPECT_EQ(list.IndexOf(&stranger), -1);
  EXPECT_EQ(list[1], plan);
  EXPECT_EQ(ErrorText([&] { list.Items(3); }), "Argument out of range");
  EXPECT_THROW(list.Items(-1), EArgumentOutOfRangeException);
}

TEST(TypeListTest, FindsFoldersByName) {
  TTypeList list;
  TKuvoType* plans = list.Add(MakeFolder(200000));
  plans->SetName("Plans");
  TKuvoType* steel = list.Add(MakeFolder(400001));
  steel->SetName("Steel sheets");
  TKuvoType* steel_plans = list.Add(MakeFolder(200001));
  steel_plans->SetName("Steel sheets");
  EXPECT_EQ(list.FindByName("steel SHEETS", TObjectType::Flow, true), steel);
  EXPECT_EQ(list.FindByName("Steel sheets", TObjectType::Plan, true), steel_plans) << "only folders of the kind";
  EXPECT_EQ(list.FindByName("STE", TObjectType::Flow, false), steel);
  EXPECT_EQ(list.FindByName("STE", TObjectType::Flow, true), nullptr);
  EXPECT_EQ(list.FindByName("sheets", TObjectType::Flow, false), nullptr) << "a prefix, not any part";
  EXPECT_EQ(list.FindByName("", TObjectType::Plan, false), nullptr);
  EXPECT_EQ(list.FindByName("Steel sheets", TObjectType::Process, true), nullptr);
}

TEST(TypeListTest, AFolderThatMustExistRaisesAClearErrorWhenMissing) {
  TTypeList list;
  TKuvoType* flows = list.Add(MakeFolder(400000, Guid(1)));
  EXPECT_EQ(&list.GetByGuid(Guid(1)), flows);
  EXPECT_EQ(ErrorText([&] { list.GetByGuid(Guid(0x77)); }), "Folder {00000077-1111-2222-0102-030405060708} not found");
  EXPECT_THROW(list.GetByGuid(TGUID{}), EFolderNotFound);

  EXPECT_EQ(ErrorText([] { RequireTypeByGuid(Guid(1)); }), "Folder {00000001-1111-2222-0102-030405060708} not found")
      << "no object cache";
  TFolderTestCache cache;
  TKuvoType* machines = cache.AddFolder(400010, "Machines", nullptr, kMachineFlowFolderGuid);
  EXPECT_EQ(&RequireTypeByGuid(kMachineFlowFolderGuid), static_cast<IFolder*>(machines));
  EXPECT_THROW(RequireTypeByGuid(kPersonnelFlowFolderGuid), EFolderNotFound);
}

TEST(TypeListTest, InsertSortedKeepsIdOrderAndPutsEqualIdsAfter) {
  TTypeList list;
  for (int32_t id : {300003, 300001, 300002, 300005, 300004, 200000, 300006})
    list.InsertSorted(MakeFolder(id));
  EXPECT_EQ(IdsOf(list), (std::vector<int32_t>{200000, 300001, 300002, 300003, 300004, 300005, 300006}));
  TKuvoType* second = list.InsertSorted(MakeFolder(300002));
  EXPECT_EQ(IdsOf(list), (std::vector<int32_t>{200000, 300001, 300002, 300002, 300003, 300004, 300005, 300006}));
  EXPECT_EQ(list.IndexOf(second), 3);
  EXPECT_EQ(list.FindById(300002), second) << "entered under its id";
}

TEST(TypeListTest, RemoveFreesTheFolderAndForgetsIt) {
  TTypeList list;
  TKuvoType* parent = list.Add(MakeFolder(300000));
  TKuvoType child;
  child.SetParent(parent);
  TKuvoType* other = list.Add(MakeFolder(300001));
  EXPECT_EQ(list.Remove(parent), 0);
  EXPECT_EQ(child.GetParent(), nullptr) << "the folder was freed";
  EXPECT_EQ(list.FindById(300000), nullptr);
  EXPECT_EQ(list.Remove(parent), -1);
  EXPECT_EQ(list.Count(), 1);

  std::unique_ptr<TKuvoType> taken = list.Extract(other);
  EXPECT_EQ(taken.get(), other);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FindById(300001), nullptr);
}

TEST(TypeListTest, RemovingAFolderWhoseIdChangedLeavesNoStaleEntry) {
  TTypeList list;
  TKuvoType* folder = list.Add(MakeFolder(300005));
  folder->SetId(300006);  // e.g. renumbered after it was entered
  list.Remove(folder);
  EXPECT_EQ(list.FindById(300005), nullptr);
  EXPECT_EQ(list.FindById(300006), nullptr);
}

TEST(TypeListTest, RemovingOneOfTwoFoldersWithOneIdKeepsTheOtherFindable) {
  TTypeList list;
  TKuvoType* first = list.Add(MakeFolder(300005, Guid(1)));
  TKuvoType* second = list.Add(MakeFolder(300005, Guid(2)));
  EXPECT_EQ(list.FindById(300005), second);
  list.Remove(second);
  EXPECT_EQ(list.FindById(300005), first);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.FindById(300005), nullptr);
}

// ---------------------------------------------------------------------------
// The model text stream.

// Writes lines with a stream of `version` and opens them for reading.
class StreamLines {
 public:
  explicit StreamLines(int32_t version = kKuvoStreamVersion) {
    writer_ = TKuvoFileStream::CreateOnStream(memory_, fmCreate, "folders.zrm", {.Version = version});
  }
  TKuvoFileStream& Writer() { return *writer_; }
  TKuvoFileStream& Reader() {
    if (!reader_) {
      writer_->Close();
      memory_.SetPosition(0);
      reader_ = TKuvoFileStream::CreateOnStream(memory_, fmOpenRead, "folders.zrm");
    }
    return *reader_;
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    while (!Reader().Eof()) lines.push_back(Reader().ReadLine());
    return lines;
  }

 private:
  TMemoryStream memory_;
  std::unique_ptr<TKuvoFileStream> writer_;
  std::unique_ptr<TKuvoFileStream> reader_;
};

TEST(FolderStreamTest, TwoLinesPerFolderWrittenAndReadBackLineForLine) {
  const TGUID guid = StrToGuid("{0E5871E7-1004-444A-8F21-0693069CF4FC}");
  TKuvoType parent;
  parent.SetId(400000);
  TKuvoType folder;
  folder.SetId(400005);
  folder.SetParent(&parent);
  folder.SetName("Steel, rolled");
  folder.SetGuid(guid);
  folder.SetColor(3);
  folder.SetSmallIcon(7);
  folder.SetSortInfo(4096 + 2);
  folder.SetObjectState(TObjectState::os_Modified);

  StreamLines first;
  WriteTypeToStream(folder, first.Writer());
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Modified) << "writing keeps the state";
  const std::vector<std::string> lines = first.Lines();
  ASSERT_EQ(lines, (std::vector<std::string>{"0,400005,\"Steel, rolled\",{0E5871E7-1004-444A-8F21-0693069CF4FC},22,4",
                                             "400000,3,7,,4098"}));

  StreamLines again;
  for (const std::string& line : lines) again.Writer().WriteLine(line);
  const TDateTime before = Now();
  std::unique_ptr<TKuvoType> read = ReadTypeFromStream(again.Reader());
  EXPECT_EQ(read->GetId(), 400005);
  EXPECT_EQ(read->GetParentId(), 400000);
  EXPECT_EQ(read->GetParent(), nullptr) << "linked later by the cache";
  EXPECT_EQ(read->GetName(), "Steel, rolled");
  EXPECT_EQ(read->GetGuid(), guid);
  EXPECT_EQ(read->GetColor(), 3);
  EXPECT_EQ(read->GetSmallIcon(), 7);
  EXPECT_EQ(read->GetSortInfo(), 4098);
  EXPECT_EQ(read->GetObjectClass(), TObjectType::Folder);
  EXPECT_EQ(read->GetContentObjectClass(), TObjectType::Flow);
  EXPECT_EQ(read->GetObjectState(), TObjectState::os_Normal);
  EXPECT_NEAR(read->GetLastChangeDateTime(), before, kOneMinute);

  StreamLines third;
  WriteTypeToStream(*read, third.Writer());
  EXPECT_EQ(third.Lines(), lines);
}

TEST(FolderStreamTest, OlderStreamVersions) {
  struct TCase {
    int32_t version;
    std::string line1;
    std::string line2;
    int32_t id;
    int32_t parent_id;
    bool has_guid;
    int32_t sort_info;
    TObjectType object_class;
  };
  const std::string guid_text = "{54CB8E46-3C5A-4D3A-A228-D39422C21133}";
  const TCase cases[] = {
      // No GUID field, ids in the old long form, no sort info.
      {4000, "0,4005,Old,22,4", "4000,1,2,,9", 400005, 400000, false, 0, TObjectType::Folder},
      {4113, "0,4005,Old,0,4", "4000,1,2,,9", 400005, 400000, false, 0, TObjectType::Folder},
      {4114, "0,4005,Old," + guid_text + ",22,4", "4000,1,2,,9", 400005, 400000, true, 0, TObjectType::Folder},
      {4119, "0,4005,Old," + guid_text + ",22,4", "4000,1,2,,9", 400005, 400000, true, 9, TObjectType::Folder},
      // An object state field after the sort info is read from 5048 on.
      {5047, "0,4005,Old," + guid_text + ",22,4", "4000,1,2,,9,3", 400005, 400000, true, 9, TObjectType::Folder},
      {5054, "0,4005,Old," + guid_text + ",22,4", "4000,1,2,,9,3", 400005, 400000, true, 9, TObjectType::Folder},
      {5055, "0,4005,Old," + guid_text + ",22,4", "4000,1,2,,9", 4005, 4000, true, 9, TObjectType::Folder},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.version);
    StreamLines stream(c.version);
    stream.Writer().WriteLine(c.line1);
    stream.Writer().WriteLine(c.line2);
    std::unique_ptr<TKuvoType> read = ReadTypeFromStream(stream.Reader());
    EXPECT_EQ(read->GetId(), c.id);
    EXPECT_EQ(read->GetParentId(), c.parent_id);
    EXPECT_EQ(GuidToStr(read->GetGuid()), c.has_guid ? guid_text : GuidToStr(TGUID{}));
    EXPECT_EQ(read->GetName(), "Old");
    EXPECT_EQ(read->GetColor(), 1);
    EXPECT_EQ(read->GetSmallIcon(), 2);
    EXPECT_EQ(read->GetSortInfo(), c.sort_info);
    EXPECT_EQ(read->GetObjectClass(), c.object_class);
    const TObjectState state = c.version >= 5048 && c.line2.back() == '3' ? TObjectState::os_Deleted
                                                                           : TObjectState::os_Normal;
    EXPECT_EQ(read->GetObjectState(), state);
  }
}

TEST(FolderStreamTest, AFolderRowWrapperWritesOnlyOnPost) {
  StreamLines stream;
  {
    auto row = TFileStreamDatasetWrapper::Create<TFileStreamTypeObjectDatasetWrapper>(stream.Writer(), false);
    EXPECT_FALSE(row->IsOpen());
    row->SetAsInteger(fid::xKuvoRpst_xID, 400001);
  }  // released without Post: nothing written
  EXPECT_EQ(stream.Lines(), std::vector<std::string>{""}) << "a stream that holds no line reads as one empty line";
}

// ---------------------------------------------------------------------------
// JSON.

TEST(FolderJsonTest, KeysInOrderWithTheirValues) {
  TFolderTestCache cache;
  TKuvoType* parent = cache.AddFolder(400000, "Flows", nullptr, Guid(0x40));
  TKuvoType folder;
  folder.SetId(400003);
  folder.SetParent(parent);
  folder.SetName("Metals");
  folder.SetGuid(Guid(0x43));
  folder.SetSmallIcon(5);
  folder.SetColor(255);
  folder.SetSortInfo(4096 + 1);
  TJSONObjectSOAdapter json;
  folder.WriteToJSON(json);
  const std::string text = json.AsJSON();

  std::vector<std::string> keys;
  const std::regex key(R"re("([@A-Za-z-]+)":)re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it)
    keys.push_back((*it)[1]);
  EXPECT_EQ(keys, (std::vector<std::string>{"@objectType", "uuid", "name", "owner-ref", "folder-ref", "dataProvider",
                                            "blackBox", "visible", "stub", "optimized", "objectClass",
                                            "objectReferences", "documentationLinks", "ecoSpoldXmlDocumentation",
                                            "icon", "color", "sortInfo", "manuallySorted", "contentObjectClass",
                                            "lastChangeDateTime", "groups"}));
  EXPECT_EQ(json.GetString("@objectType", ""), "Folder");
  EXPECT_EQ(json.GetGuid("uuid", TGUID{}), Guid(0x43));
  EXPECT_EQ(json.GetString("name", ""), "Metals");
  EXPECT_EQ(json.GetGuid("owner-ref", TGUID{}), kDefaultOwnerGuid);
  EXPECT_EQ(json.GetGuid("folder-ref", TGUID{}), Guid(0x40));
  EXPECT_TRUE(json.GetBoolean("visible", false));
  EXPECT_FALSE(json.GetBoolean("stub", true));
  EXPECT_EQ(json.GetInteger("objectClass", 0), 22);
  EXPECT_EQ(json.GetInteger("icon", 0), 5);
  EXPECT_EQ(json.GetInteger("color", 0), 255);
  EXPECT_EQ(json.GetInteger("sortInfo", 0), 4097);
  EXPECT_TRUE(json.GetBoolean("manuallySorted", false));
  EXPECT_EQ(json.GetInteger("contentObjectClass", 0), 4);
  EXPECT_NE(text.find("\"objectReferences\":[]"), std::string::npos);
  EXPECT_NE(text.find("\"groups\":[\"{3467D371-E529-4317-96EE-29BBD652F69F}\"]"), std::string::npos);

  // Folders are not read back from JSON.
  TKuvoType other;
  other.ReadFromJSON(json);
  EXPECT_EQ(other.GetName(), "New");
}

// ---------------------------------------------------------------------------
// Rows through the real store.

// One encrypted temporary database for the suite (a keyed open is slow),
// connected throughout; each test starts with an empty folder table.
class FolderRowTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xKuvoRpst");
    Exec("DELETE FROM xKuvoRpst_history");
  }

  static IDataSetPtr Table() {
    IDataSetPtr data_set = store_->OpenTable(TKuvoDBTables::zdbtRepository, nullptr);
    EXPECT_NE(data_set, nullptr);
    return data_set;
  }
  // The folder of the row with that id, read through a fresh dataset.
  static std::unique_ptr<TKuvoType> ReadRow(int32_t id) {
    IDataSetPtr data_set =
        store_->OpenTable(TKuvoDBTables::zdbtRepository, CreateEqualsConstraint(fid::xKuvoRpst_xID, Variant(id)));
    auto folder = std::make_unique<TKuvoType>();
    data_set->Open();
    EXPECT_FALSE(data_set->Eof());
    folder->ReadFromDataSet(*data_set);
    data_set->Close();
    return folder;
  }
};

TEST_F(FolderRowTest, ARowRoundTripsThroughTheStore) {
  TKuvoType parent;
  parent.SetId(300000);
  TKuvoType folder;
  folder.SetId(300004);
  folder.SetParent(&parent);
  folder.SetName("Pressing, hot");
  folder.SetGuid(Guid(0x34));
  folder.SetColor(0x00FF00);
  folder.SetSmallIcon(11);
  folder.SetSortInfo(4096 + 6);
  folder.SetLastChangeDateTime(1.0);
  folder.WriteToDataSet(*Table());
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Added) << "a row was appended";
  EXPECT_NEAR(folder.GetLastChangeDateTime(), Now(), kOneMinute);

  std::unique_ptr<TKuvoType> read = ReadRow(300004);
  EXPECT_EQ(read->GetId(), 300004);
  EXPECT_EQ(read->GetParentId(), 300000);
  EXPECT_EQ(read->GetName(), "Pressing, hot");
  EXPECT_EQ(read->GetGuid(), Guid(0x34));
  EXPECT_EQ(read->GetColor(), 0x00FF00);
  EXPECT_EQ(read->GetSmallIcon(), 11);
  EXPECT_EQ(read->GetSortInfo(), 4102);
  EXPECT_EQ(read->GetObjectState(), TObjectState::os_Added);
  EXPECT_EQ(read->GetObjectClass(), TObjectType::Folder);
  EXPECT_EQ(read->GetContentObjectClass(), TObjectType::Process);
  EXPECT_EQ(read->GetMatchId(), -1);
  EXPECT_NEAR(read->GetLastChangeDateTime(), folder.GetLastChangeDateTime(), 0.001 / 86400.0 + 1e-9);

  // The same folder again edits its row.
  folder.SetObjectState(TObjectState::os_Normal);
  folder.SetName("Pressing");
  folder.WriteToDataSet(*Table());
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Modified);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xKuvoRpst"), 1);
  EXPECT_EQ(ReadRow(300004)->GetName(), "Pressing");
}

TEST_F(FolderRowTest, GroupwareUpdatesAreStoredAsNormal) {
  TKuvoType folder;
  folder.SetId(300001);
  folder.SetGuid(Guid(0x31));
  folder.SetObjectState(TObjectState::os_GroupwareUpdate);
  folder.WriteToDataSet(*Table());
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Normal) << "appended";
  folder.SetObjectState(TObjectState::os_GroupwareUpdate);
  folder.WriteToDataSet(*Table());
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Normal) << "edited";
  folder.SetObjectState(TObjectState::os_Locked);
  folder.WriteToDataSet(*Table());
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Locked) << "other states stay";
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xKuvoRpst WHERE xID = 300001"), Ord(TObjectState::os_Locked));
}

TEST_F(FolderRowTest, DeleteFromDataSetRemovesOnlyItsRow) {
  TKuvoType first;
  first.SetId(300001);
  first.SetGuid(Guid(1));
  TKuvoType second;
  second.SetId(300002);
  second.SetGuid(Guid(2));
  first.WriteToDataSet(*Table());
  second.WriteToDataSet(*Table());
  first.DeleteFromDataSet(*Table());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xKuvoRpst"), 1);
  EXPECT_EQ(Scalar("SELECT xID FROM xKuvoRpst"), 300002);
}

TEST_F(FolderRowTest, DeleteDetailsResetsTheStoredStateAndDropsTheHistory) {
  TKuvoType folder;
  folder.SetId(300001);
  folder.SetGuid(Guid(1));
  folder.WriteToDataSet(*Table());
  folder.SetName("Renamed");
  folder.WriteToDataSet(*Table());  // os_Added stays os_Added on edit
  Exec("UPDATE xKuvoRpst SET xObjectState = 6");
  Exec("INSERT INTO xKuvoRpst_history (xID, xGUID, xName, history_transaction, history_action) VALUES (300001, '" +
       GuidToStr(Guid(1)) + "', 'old', 1, 'U')");
  ASSERT_GT(Scalar("SELECT COUNT(*) FROM xKuvoRpst_history"), 0);

  TFolderTestCache cache;
  cache.database = store_;
  folder.DeleteDetailsFromDB();
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Normal);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xKuvoRpst WHERE xID = 300001"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xKuvoRpst_history"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xKuvoRpst"), 1) << "the row itself stays";
}

// A row that refuses to be posted, counting what the folder did with it.
class TFailingRow : public TCachedDatasetWrapper {
 public:
  void Open() override { ++opens; }
  void Close() override { ++closes; }
  void Cancel() override { ++cancels; }
  void Post() override { throw EStreamError("disk full"); }
  int opens = 0;
  int closes = 0;
  int cancels = 0;
};

TEST(FolderDatasetTest, AFailedWriteCancelsTheRowAndClosesTheDataset) {
  TKuvoType folder;
  folder.SetId(300001);
  folder.SetObjectState(TObjectState::os_Normal);
  folder.SetLastChangeDateTime(40000.0);
  TFailingRow row;
  EXPECT_THROW(folder.WriteToDataSet(row), EStreamError);
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Normal) << "no row was written";
  EXPECT_EQ(folder.GetLastChangeDateTime(), 40000.0);
  EXPECT_EQ(row.cancels, 1);
  EXPECT_EQ(row.opens, 1);
  EXPECT_EQ(row.closes, 1);
  EXPECT_THROW(folder.DeleteFromDataSet(row), EStreamError);
  EXPECT_EQ(row.cancels, 2);
  EXPECT_EQ(row.closes, 2);
}

TEST(FolderDatasetTest, DeleteDetailsWithoutCacheOnlyResetsTheState) {
  TKuvoType folder;
  folder.SetObjectState(TObjectState::os_Modified);
  folder.DeleteDetailsFromDB();
  EXPECT_EQ(folder.GetObjectState(), TObjectState::os_Normal);
}

}  // namespace
}  // namespace folder_test
}  // namespace kuvo
