// Owned model objects: the owner link (set, read, resolved, replaced, copied),
// the JSON keys, the comparison into a change report (flags, detail lines,
// copy suffix, reference order), HasContent, the replacement of ownerless
// placeholders, and storage as one unit in a real encrypted SQLite database
// shared by the store suite: reference rows (duplicates kept), documentation
// links under a new id, rollback on failure, deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/owned_object.h"
#include "model/core/scenario_object.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"
#include "support/fake_object_cache.h"
#include "support/temp_store.h"

namespace kuvo {
namespace owned_object_test {
namespace {

using test::TFakeObjectCache;

constexpr std::array<int32_t, 12> kCitationFieldIds = {
    fid::xLiteratur_xID,          fid::xLiteratur_xTyp,       fid::xLiteratur_xBenutzer_ID,
    fid::xLiteratur_xDatum_Zeit,  fid::xLiteratur_xName,      fid::xLiteratur_xGUID,
    fid::xLiteratur_xFlags,       fid::xLiteratur_xVersionNo, fid::xLiteratur_xObjectState,
    fid::xLiteratur_xObjectClass, fid::xLiteratur_xQAStatus,  fid::xLiteratur_xGroup,
};
constexpr std::array<int32_t, 12> kUserFieldIds = {
    fid::xBenutzer_xID,          fid::xBenutzer_xTyp,       fid::xBenutzer_xBenutzer_ID,
    fid::xBenutzer_xDatum_Zeit,  fid::xBenutzer_xName,      fid::xBenutzer_xGUID,
    fid::xBenutzer_xFlags,       fid::xBenutzer_xVersionNo, fid::xBenutzer_xObjectState,
    fid::xBenutzer_xObjectClass, fid::xBenutzer_xQAStatus,  fid::xBenutzer_xGroup,
};

const TGUID kGroupA{0x33333333, 0x4444, 0x5555, {0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}};

// A model object with generic properties held in vectors; Kind and field ids
// come from the concrete test classes below.
template <class Base>
class TTestOwned : public Base {
 public:
  TTestOwned(TObjectType kind, size_t texts, size_t numbers, int32_t object_keys)
      : texts_(texts), numbers_(numbers), object_keys_(object_keys) {
    this->SetTypeId(Ord(kind) * kTypeIdFactor);
  }
  int32_t Get_I_TYPE() const override { return this->GetSTypeId(); }
  int32_t GetStringPropertyCount() const override { return static_cast<int32_t>(texts_.size()); }
  int32_t GetIntPropertyCount() const override { return static_cast<int32_t>(numbers_.size()); }
  int32_t GetObjectPropertyCount() const override { return object_keys_; }
  std::string GetStringProperty(int32_t index) const override {
    if (index < 0 || index >= GetStringPropertyCount()) return Base::GetStringProperty(index);
    return texts_[static_cast<size_t>(index)];
  }
  void SetStringProperty(int32_t index, const std::string& text) override {
    if (index < 0 || index >= GetStringPropertyCount()) Base::SetStringProperty(index, text);
    texts_[static_cast<size_t>(index)] = text;
  }
  int32_t GetIntProperty(int32_t index) const override {
    if (index < 0 || index >= GetIntPropertyCount()) return Base::GetIntProperty(index);
    return numbers_[static_cast<size_t>(index)];
  }
  void SetIntProperty(int32_t index, int32_t value) override {
    if (index < 0 || index >= GetIntPropertyCount()) Base::SetIntProperty(index, value);
    numbers_[static_cast<size_t>(index)] = value;
  }

 private:
  std::vector<std::string> texts_;
  std::vector<int32_t> numbers_;
  int32_t object_keys_;
};

// Kind 13 (xLiteratur): texts "Source", "General comment"; integer
// "Publication type"; one reference key "Belongs to". Its details can be
// told to fail and count how often they were saved.
class TOwnedCitation : public TTestOwned<TOwnedKuvoObject> {
 public:
  TOwnedCitation() : TTestOwned(TObjectType::Citation, 2, 1, 1) {}
  std::span<const int32_t> GetFieldIds() const override { return kCitationFieldIds; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TOwnedCitation>(); }
  std::string GetKindCaption() const override { return "Citation"; }
  void SaveDetailsToDB(TDatabaseInfoBase& store) override {
    if (fail_details) throw EDatabaseException("details failed");
    ++details_saved;
  }
  bool fail_details = false;
  int details_saved = 0;
};

// Kind 7 (xBenutzer): texts "Description", "Telephone", "Password", "Long name".
class TTestUser : public TTestOwned<TOwnedKuvoObject> {
 public:
  TTestUser() : TTestOwned(TObjectType::User, 4, 1, 1) {}
  std::span<const int32_t> GetFieldIds() const override { return kUserFieldIds; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestUser>(); }
};

// Kind 3: 37 texts (36 is "Review"), 18 reference keys (10 and 11 positional).
class TTestProcess : public TTestOwned<TScenarioKuvoObject> {
 public:
  TTestProcess() : TTestOwned(TObjectType::Process, 37, 0, 18) {}
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestProcess>(); }
};

std::unique_ptr<TOwnedCitation> MakeCitation(int32_t id, const std::string& name) {
  auto citation = std::make_unique<TOwnedCitation>();
  citation->SetId(id);
  citation->SetName(name);
  return citation;
}

std::unique_ptr<TTestUser> MakeUser(int32_t id, const std::string& name) {
  auto user = std::make_unique<TTestUser>();
  user->SetId(id);
  user->SetName(name);
  return user;
}

// The fake cache with what owned objects ask beyond it: the attached store
// (documentation links loaded from its rows), users by name prefix, the first
// user of the root folder, real folders, and the QA-status batch.
class TOwnedTestCache : public TFakeObjectCache, public IQAStatusBatch {
 public:
  explicit TOwnedTestCache(TDatabaseInfoBase* store = nullptr) { database = store; }

  void LoadDocumentationLinksOfObject(TKuvoObject* object) override {
    TFakeObjectCache::LoadDocumentationLinksOfObject(object);
    if (database == nullptr) return;
    TDocumentationLinks& links = object->GetDocumentationLinks();
    links.Reset();
    for (const std::string& link : test::StoredDocumentationLinks(*database, object->GetId(), object->GetSTypeId()))
      links.AddLoaded(link);
  }
  TKuvoObject* FindObjectByName(std::string_view text, int32_t type_id) override {
    for (TKuvoObject* user : users_by_name)
      if (StartsWithStr(text, user->GetName(), true)) return user;
    return nullptr;
  }
  TKuvoObject* GetFirstObjectInFolder(int32_t folder_id) override { return first_in_folder; }
  IFolder* GetTypeById(int32_t type_id) override {
    for (TKuvoType* folder : folders)
      if (folder->GetId() == type_id) return folder;
    return TFakeObjectCache::GetTypeById(type_id);
  }
  bool IsQAStatusBatch() const override { return qa_batch; }

  std::vector<TKuvoObject*> users_by_name;
  TKuvoObject* first_in_folder = nullptr;
  std::vector<TKuvoType*> folders;
  bool qa_batch = false;
};

std::vector<std::tuple<std::string, std::string, std::string>> Lines(const TKuvoChangeReport& report) {
  std::vector<std::tuple<std::string, std::string, std::string>> lines;
  for (const TKuvoChangeDetail& detail : report.GetDetails())
    lines.emplace_back(detail.GetItemName(), detail.GetOldValue(), detail.GetNewValue());
  return lines;
}

// ---------------------------------------------------------------- owner

TEST(OwnedObjectOwnerTest, SetOwnerLinksIdAndGuidAndNilKeepsTheGuid) {
  auto user = MakeUser(5, "Anna");
  TOwnedCitation citation;
  EXPECT_EQ(citation.GetOwnerGuid(), kDefaultOwnerGuid);
  EXPECT_EQ(citation.GetOwnerName(), "");
  EXPECT_EQ(citation.GetEffectiveOwner(), nullptr);

  citation.SetOwner(user.get());
  EXPECT_EQ(citation.GetOwnerId(), 5);
  EXPECT_EQ(citation.GetOwnerGuid(), user->GetGuid());
  EXPECT_EQ(citation.GetOwnerName(), "Anna");
  EXPECT_EQ(citation.GetEffectiveOwner(), user.get());

  citation.SetOwner(nullptr);
  EXPECT_EQ(citation.GetOwnerId(), 0);
  EXPECT_EQ(citation.GetStoredOwnerGuid(), user->GetGuid());
  EXPECT_EQ(citation.GetOwnerGuid(), kDefaultOwnerGuid);
}

TEST(OwnedObjectOwnerTest, DefaultOwnerIsTakenInItsFixedOrder) {
  TOwnedTestCache cache;
  auto by_id = MakeUser(8, "Bert");
  auto sys = MakeUser(9, "sysadmin");
  auto by_guid = MakeUser(10, "Carla");
  by_guid->SetGuid(kDefaultOwnerGuid);
  auto first = MakeUser(11, "Dora");

  TOwnedCitation citation;
  citation.SetOwnerId(8);
  citation.AssignDefaultOwner();
  EXPECT_EQ(citation.GetOwner(), nullptr);  // nothing in the cache yet

  cache.first_in_folder = first.get();
  citation.AssignDefaultOwner();
  EXPECT_EQ(citation.GetOwner(), first.get());
  cache.AddObject(by_guid.get());
  citation.AssignDefaultOwner();
  EXPECT_EQ(citation.GetOwner(), by_guid.get());
  cache.users_by_name.push_back(sys.get());
  citation.AssignDefaultOwner();
  EXPECT_EQ(citation.GetOwner(), sys.get());  // "Sys" without regard to case
  cache.AddObject(by_id.get());
  citation.AssignDefaultOwner();
  EXPECT_EQ(citation.GetOwner(), by_id.get());
  EXPECT_EQ(citation.GetOwnerId(), 8);  // set directly: id and GUID stay
  EXPECT_TRUE(IsNullGuid(citation.GetStoredOwnerGuid()));
}

TEST(OwnedObjectOwnerTest, ResolveOwnerFollowsTheResolverButNeverLinksADeletedUser) {
  auto old_user = MakeUser(5, "Anna");
  auto new_user = MakeUser(5, "Anna (cached)");
  TOwnedCitation citation;
  citation.SetOwner(old_user.get());

  TGUID asked{};
  citation.ResolveReferencesFromCache([&](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* {
    asked = guid;
    return new_user.get();
  });
  EXPECT_EQ(asked, old_user->GetGuid());
  EXPECT_EQ(citation.GetOwner(), new_user.get());

  citation.ResolveOwner([](IChangeTrackedObj*, const TGUID&) -> IChangeTrackedObj* { return nullptr; });
  EXPECT_EQ(citation.GetOwner(), new_user.get());  // no answer: kept

  new_user->SetState(TObjectState::os_Deleted);
  citation.ResolveOwner([&](IChangeTrackedObj*, const TGUID&) -> IChangeTrackedObj* { return new_user.get(); });
  EXPECT_EQ(citation.GetOwner(), nullptr);
}

TEST(OwnedObjectOwnerTest, ReplacingTheOwnerByAStubKeepsTheOwner) {
  auto user = MakeUser(5, "Anna");
  auto stub = MakeUser(6, "stub");
  stub->SetStub(true);
  auto other = MakeUser(7, "Bert");
  TOwnedCitation citation;
  citation.SetOwner(user.get());

  EXPECT_TRUE(citation.UsesObject(user.get(), 0));
  EXPECT_FALSE(citation.UsesObject(&citation, 1));
  citation.ReplaceReference(user.get(), stub.get(), 0);
  EXPECT_EQ(citation.GetOwner(), user.get());
  citation.ReplaceReference(user.get(), other.get(), 0);
  EXPECT_EQ(citation.GetOwner(), other.get());
  EXPECT_EQ(citation.GetOwnerId(), 7);
  citation.ReplaceReference(other.get(), nullptr, 0);
  EXPECT_EQ(citation.GetOwner(), nullptr);
}

TEST(OwnedObjectOwnerTest, CopiesTakeTheOwnerOrTheStoredOwnerId) {
  auto user = MakeUser(5, "Anna");
  TOwnedCitation source;
  source.SetOwner(user.get());
  source.SetStringProperty(0, "Handbook");
  std::unique_ptr<TKuvoObject> copy = source.Clone();
  auto* citation = dynamic_cast<TOwnedCitation*>(copy.get());
  ASSERT_NE(citation, nullptr);
  EXPECT_EQ(citation->GetOwner(), user.get());
  EXPECT_EQ(citation->GetStringProperty(0), "Handbook");

  // An owner that is not linked is still the stored one.
  TOwnedCitation unlinked;
  unlinked.SetOwnerId(42);
  citation->Assign(&unlinked);
  EXPECT_EQ(citation->GetOwner(), nullptr);
  EXPECT_EQ(citation->GetOwnerId(), 42);
}

TEST(OwnedObjectOwnerTest, VisitorsAndRequiredReferencesReachTheOwner) {
  TOwnedTestCache cache;
  auto user = MakeUser(5, "Anna");
  TOwnedCitation citation;
  citation.SetOwner(user.get());

  struct TRecorder : IDataModelVisitor {
    void Process(IChangeTrackedObj* element) override { visited.push_back(element->GetName()); }
    std::string GetResultAsString() const override { return {}; }
    std::vector<std::string> visited;
  } visitor;
  citation.SetName("c");
  citation.Accept(&visitor);
  EXPECT_EQ(visitor.visited, (std::vector<std::string>{"c", "Anna"}));

  user->SetOwner(user.get());  // a user owning itself is visited once
  visitor.visited.clear();
  user->Accept(&visitor);
  EXPECT_EQ(visitor.visited, std::vector<std::string>{"Anna"});

  TRequiredReferenceList list;
  citation.CollectRequiredReferences(list);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0].Guid, user->GetGuid());
  EXPECT_EQ(list[0].RequiredState, kRequiredStateReference);
}

TEST(OwnedObjectOwnerTest, StreamReadingLinksTheOwnerUser) {
  // SetStreamOwner is what the stream reader calls with the user it found.
  struct TProbe : TOwnedCitation {
    using TOwnedCitation::SetStreamOwner;
  } probe;
  auto user = MakeUser(5, "Anna");
  probe.SetStreamOwner(user.get());
  EXPECT_EQ(probe.GetOwner(), user.get());
  EXPECT_EQ(probe.GetOwnerId(), 5);
}

TEST(OwnedObjectFolderTest, CollectUsedTypesAddsTheFolderAndItsParentsOnce) {
  TOwnedTestCache cache;
  TKuvoType root;
  root.SetId(1300000);
  TKuvoType sub;
  sub.SetId(1300005);
  sub.SetParent(&root);
  cache.folders = {&root, &sub};

  TOwnedCitation citation;
  citation.SetTypeId(1300005);
  std::vector<TKuvoType*> types;
  EXPECT_TRUE(citation.CollectUsedTypes(types, cache));
  EXPECT_EQ(types, (std::vector<TKuvoType*>{&root, &sub}));
  EXPECT_FALSE(citation.CollectUsedTypes(types, cache));
  citation.SetTypeId(1300009);  // unknown folder
  EXPECT_FALSE(citation.CollectUsedTypes(types, cache));
  EXPECT_EQ(types.size(), 2u);
}

// ---------------------------------------------------------------- JSON

TEST(OwnedObjectJsonTest, OwnerRefAndObjectReferencesFollowTheCommonKeys) {
  auto a = MakeCitation(21, "A");
  auto b = MakeCitation(22, "B");
  TOwnedCitation citation;
  citation.AddPropertyObject(0, a.get());
  citation.SetPropertyObject(2, 1003, b.get());  // positions 0 and 1 of key 3 stay nil

  std::unique_ptr<TJSONObjectSOAdapter> json = citation.ToJSONObject();
  EXPECT_EQ(json->GetGuid("owner-ref", TGUID{}), kDefaultOwnerGuid);
  const std::string text = json->AsJSON();
  const std::string expected =
      "\"owner-ref\":\"{FDBDD12B-0040-4126-85AA-55AEAA81C965}\","
      "\"objectReferences\":[{\"propertyKey\":0,\"properties\":[{\"uuid\":\"" +
      GuidToStr(a->GetGuid()) + "\",\"objectClass\":13}]},{\"propertyKey\":3,\"properties\":[{\"uuid\":\"" +
      GuidToStr(b->GetGuid()) + "\",\"objectClass\":13}]}]}";
  EXPECT_TRUE(EndsWithStr(expected, text, false)) << text;

  citation.SetStub(true);
  json = citation.ToJSONObject();
  EXPECT_TRUE(EndsWithStr("\"objectReferences\":[]}", json->AsJSON(), false)) << json->AsJSON();
}

TEST(OwnedObjectJsonTest, ReadingTakesOwnerRefWithTheDefaultWhenMissing) {
  auto user = MakeUser(5, "Anna");
  TOwnedCitation written;
  written.SetOwner(user.get());
  std::unique_ptr<TJSONObjectSOAdapter> json = written.ToJSONObject();

  TOwnedCitation read;
  read.ReadFromJSON(*json);
  EXPECT_EQ(read.GetStoredOwnerGuid(), user->GetGuid());
  EXPECT_EQ(read.GetOwner(), nullptr);  // linked later, by GUID

  std::unique_ptr<TJSONObjectSOAdapter> empty = TJSONObjectSOAdapter::Create();
  read.ReadFromJSON(*empty);
  EXPECT_EQ(read.GetStoredOwnerGuid(), kDefaultOwnerGuid);
}

// ---------------------------------------------------------------- comparison

TEST(OwnedObjectCompareTest, AnObjectComparedWithItselfIsWhollyChanged) {
  TOwnedCitation citation;
  TKuvoChangeReport report;
  citation.CompareTo(citation, report);
  EXPECT_TRUE(report.FCompletelyChanged);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_TRUE(report.FVariableQuantitiesChanged);
  EXPECT_FALSE(report.FNameChanged);
  EXPECT_EQ(report.GetDetails().Count(), 0);
  EXPECT_EQ(report.FChangedObject, &citation);
}

TEST(OwnedObjectCompareTest, EqualObjectsGiveNoChangeAndNoChangedObject) {
  auto a = MakeCitation(1, "Steel");
  std::unique_ptr<TKuvoObject> b = a->Clone();
  TKuvoChangeReport report;
  a->CompareTo(*b, report);
  EXPECT_FALSE(report.HasChanges());
  EXPECT_EQ(report.FChangedObject, nullptr);
}

TEST(OwnedObjectCompareTest, DifferencesGiveFlagsAndLinesWithOldAndNewText) {
  TFakeObjectCache cache;
  cache.group_names[GuidToStr(kGroupA)] = "Team A";
  auto stored = MakeCitation(1, "Steel");
  stored->SetStringProperty(0, "Handbook");
  stored->SetIntProperty(0, 1);
  auto edited = MakeCitation(1, "steel");
  edited->SetStringProperty(0, "Journal");
  edited->SetIntProperty(0, 2);
  edited->SetDataProvider(3);
  edited->SetQAStatus(TQAStatus::QualityAssured);
  edited->SetGroupGuid(kGroupA);
  edited->GetDocumentationLinks().Add("https://example.org/a");

  TKuvoChangeReport report;
  stored->CompareTo(*edited, report);
  EXPECT_TRUE(report.FNameChanged);  // case matters
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_FALSE(report.FCompletelyChanged);
  EXPECT_EQ(report.FChangedObject, stored.get());

  const auto lines = Lines(report);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], std::make_tuple("Name", "Steel", "steel"));
  EXPECT_EQ(lines[1], std::make_tuple("Data provider", "", "EDIP"));
  EXPECT_EQ(std::get<0>(lines[2]), "QA Status");
  EXPECT_EQ(lines[3], std::make_tuple("Group", "Common", "Team A"));
  EXPECT_EQ(lines[4], std::make_tuple("Documents:", "Changed", "Changed"));
  EXPECT_EQ(lines[5], std::make_tuple("Source", "Handbook", "Journal"));
  EXPECT_EQ(std::get<0>(lines[6]), "Publication type");
  EXPECT_EQ(std::get<1>(lines[6]), PropertyValueText(1, 1300000, 0));
  EXPECT_EQ(std::get<2>(lines[6]), PropertyValueText(2, 1300000, 0));
  EXPECT_NE(std::get<2>(lines[6]), "2");  // the enumeration's caption, not the number
}

TEST(OwnedObjectCompareTest, AFolderOrAStubStateAloneChangesTheObject) {
  auto stored = MakeCitation(1, "Steel");
  auto moved = MakeCitation(1, "Steel");
  moved->SetTypeId(1300007);
  TKuvoChangeReport report;
  stored->CompareTo(*moved, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(report.GetDetails().Count(), 0);  // a silent change

  auto stub = MakeCitation(1, "Steel");
  stub->SetStub(true);
  report.Clear();
  stored->CompareTo(*stub, report);
  EXPECT_TRUE(report.FCompletelyChanged);
}

TEST(OwnedObjectCompareTest, PasswordsNeverAppearInTheLines) {
  auto stored = MakeUser(5, "Anna");
  auto edited = MakeUser(5, "Anna");
  stored->SetStringProperty(2, "secret-1");
  edited->SetStringProperty(2, "secret-2");
  TKuvoChangeReport report;
  stored->CompareTo(*edited, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(Lines(report), (std::vector<std::tuple<std::string, std::string, std::string>>{
                               {"Password", "********", "********"}}));
}

TEST(OwnedObjectCompareTest, TheReviewTextOfAProcessShowsOnlyAsChanged) {
  TTestProcess stored;
  TTestProcess edited;
  stored.SetId(3);
  edited.SetId(3);
  stored.SetStringProperty(36, "long review text");
  edited.SetStringProperty(36, "another review");
  TKuvoChangeReport report;
  stored.CompareTo(edited, report);
  EXPECT_EQ(Lines(report), (std::vector<std::tuple<std::string, std::string, std::string>>{
                               {"Review", "", "Changed"}}));
}

TEST(OwnedObjectCompareTest, ReorderedReferencesGiveOneSortOrderLine) {
  auto a = MakeCitation(21, "A");
  auto b = MakeCitation(22, "B");
  auto c = MakeCitation(23, "C");
  auto stored = MakeCitation(1, "x");
  auto edited = MakeCitation(1, "x");
  stored->AddPropertyObject(0, a.get());
  stored->AddPropertyObject(0, b.get());
  edited->AddPropertyObject(0, b.get());
  edited->AddPropertyObject(0, a.get());

  TKuvoChangeReport report;
  stored->CompareTo(*edited, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(Lines(report), (std::vector<std::tuple<std::string, std::string, std::string>>{
                               {"Belongs to: Sort order", "Changed", "Changed"}}));

  // Entries that differ: a removal per entry the edited list lacks and an
  // addition per entry it adds.
  edited->ClearPropertyObjects(0);
  edited->AddPropertyObject(0, b.get());
  edited->AddPropertyObject(0, c.get());
  report.Clear();
  stored->CompareTo(*edited, report);
  EXPECT_EQ(Lines(report), (std::vector<std::tuple<std::string, std::string, std::string>>{
                               {"Belongs to", "A", ""}, {"Belongs to", "", "C"}}));
}

TEST(OwnedObjectCompareTest, PositionalListsOfAProcessReportEveryMovedEntry) {
  auto a = MakeCitation(21, "A");
  auto b = MakeCitation(22, "B");
  TTestProcess stored;
  TTestProcess edited;
  stored.AddPropertyObject(10, a.get());
  stored.AddPropertyObject(10, b.get());
  edited.AddPropertyObject(10, b.get());
  edited.AddPropertyObject(10, a.get());
  TKuvoChangeReport report;
  stored.CompareTo(edited, report);
  const std::string caption = "Reviewer name and institution";
  EXPECT_EQ(Lines(report), (std::vector<std::tuple<std::string, std::string, std::string>>{
                               {caption, "A", ""}, {caption, "B", ""}, {caption, "", "B"}, {caption, "", "A"}}));
}

TEST(OwnedObjectCompareTest, TheCopySuffixOfTheDatabaseLanguageIsIgnoredInTheLines) {
  TFakeObjectCache cache;  // database language "EN"
  auto stored = MakeCitation(1, "Steel");
  for (const char* copy_name : {"Steel (Copy)", "Steel (copy)"}) {
    SCOPED_TRACE(copy_name);
    auto copy = MakeCitation(1, copy_name);
    TKuvoChangeReport report;
    report.FIgnoreCopySuffix = true;
    stored->CompareTo(*copy, report);
    EXPECT_TRUE(report.FNameChanged);
    EXPECT_EQ(report.GetDetails().Count(), 0);
  }
  auto copy = MakeCitation(1, "Steel (Kopie)");  // not the English suffix
  TKuvoChangeReport report;
  report.FIgnoreCopySuffix = true;
  stored->CompareTo(*copy, report);
  EXPECT_EQ(report.GetDetails().Count(), 1);
}

TEST(OwnedObjectCompareTest, ObjectsOfDifferentClassesAreComparedAsWholes) {
  auto citation = MakeCitation(1, "Anna");
  auto user = MakeUser(1, "Anna");
  user->SetStringProperty(3, "long name");  // index beyond the citation's texts
  TKuvoChangeReport report;
  citation->CompareTo(*user, report);
  EXPECT_TRUE(report.FCompletelyChanged);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(report.FChangedObject, citation.get());
}

TEST(OwnedObjectCompareTest, HasContentComparesWithAFreshObjectOfTheSameName) {
  auto a = MakeCitation(21, "A");
  TOwnedCitation citation;
  citation.SetName("anything");
  EXPECT_FALSE(citation.HasContent());

  citation.SetStringProperty(1, "comment");
  EXPECT_TRUE(citation.HasContent());
  citation.SetStringProperty(1, "");
  citation.SetTypeId(1300004);
  EXPECT_TRUE(citation.HasContent());
  citation.SetTypeId(1300000);

  citation.AddPropertyObject(0, a.get());
  EXPECT_TRUE(citation.HasContent());
  citation.RemovePropertyObject(0, a.get());  // leaves an empty list behind
  EXPECT_FALSE(citation.HasContent());
}

// ---------------------------------------------------------------- scenarios

class TScenarioComparisonFake : public IScenarioComparison {
 public:
  bool HasScenarioEnvironment(const TKuvoObject& object) override { return object.GetVersion() > 0; }
  void CompareScenarioEnvironments(const TKuvoObject& old_version, const TKuvoObject& new_version,
                                   TKuvoChangeReport& report) override {
    ++comparisons;
    if (old_version.GetVersion() != new_version.GetVersion()) report.GetDetails().AddDetail("Scenario", "1", "2");
  }
  int comparisons = 0;
};

TEST(ScenarioObjectTest, ScenarioEnvironmentsOfProcessesTakePartInTheComparison) {
  TScenarioComparisonFake scenarios;
  TScopedService<IScenarioComparison> registration(ScenarioComparisonSlot(), &scenarios);
  TTestProcess stored;
  TTestProcess edited;

  TKuvoChangeReport report;
  stored.CompareTo(edited, report);  // neither has one
  EXPECT_FALSE(report.HasChanges());

  edited.SetVersion(1);  // only one has one
  stored.CompareTo(edited, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(report.FChangedObject, &stored);

  stored.SetVersion(1);
  edited.SetVersion(1);
  edited.SetName("renamed");
  report.Clear();
  stored.CompareTo(edited, report);  // equal environments: a rename is no data change
  EXPECT_EQ(scenarios.comparisons, 1);
  EXPECT_FALSE(report.FDataChanged);

  edited.SetVersion(2);
  report.Clear();
  stored.CompareTo(edited, report);
  EXPECT_TRUE(report.FDataChanged);
}

TEST(ScenarioObjectTest, TheBaseRescalesNothing) {
  struct TScaleable : TScaleableKuvoObject {
    std::span<const int32_t> GetFieldIds() const override { return {}; }
    std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TScaleable>(); }
  } object;
  EXPECT_FALSE(object.RescaleUnit(nullptr, 2.0));
}

// ---------------------------------------------------------------- placeholders

TEST(OwnedObjectPlaceholderTest, OwnerlessEntriesAreReplacedOrRemovedAndCollectedOnce) {
  TOwnedTestCache cache;
  auto cached = MakeCitation(21, "cached A");
  auto user = MakeUser(5, "Anna");  // cached, has no owner
  auto owner = MakeUser(6, "Bert");
  cache.AddObject(cached.get());
  cache.AddObject(user.get());
  auto placeholder_a = MakeCitation(21, "A");
  auto placeholder_b = MakeCitation(22, "B");  // the cache has no citation 22
  auto owned = MakeCitation(23, "owned");
  owned->SetOwner(owner.get());

  TOwnedCitation citation;
  citation.AddPropertyObject(0, placeholder_a.get());
  citation.AddPropertyObject(0, placeholder_b.get());
  citation.AddPropertyObject(0, owned.get());
  citation.AddPropertyObject(0, placeholder_a.get());
  citation.AddPropertyObject(1, user.get());

  std::vector<TKuvoObject*> removed;
  ReplaceOwnerlessReferences(citation, cache, removed);
  EXPECT_EQ(citation.PropertyReferences().at(0),
            (TPropertyObjectList{cached.get(), owned.get(), cached.get()}));
  EXPECT_EQ(citation.PropertyReferences().at(1), TPropertyObjectList{user.get()});
  std::sort(removed.begin(), removed.end());
  std::vector<TKuvoObject*> expected{placeholder_a.get(), placeholder_b.get()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
}

// ---------------------------------------------------------------- the store

struct TRefRow {
  int32_t Key;
  int32_t Position;
  int32_t RefId;
  int32_t RefType;
  bool operator==(const TRefRow&) const = default;
};

// One encrypted database for the suite, kept connected, that can be told to
// fail after a deletion (the transaction then rolls the deletion back); each
// test starts with empty tables.
class OwnedObjectStoreTest : public test::TempStoreSuite<::testing::Test, test::TFailingDeleteStore> {
 protected:
  void SetUp() override {
    store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
    Exec("DELETE FROM xLiteratur; DELETE FROM xObjRefs; DELETE FROM xDoku; DELETE FROM xobjrefs_history;");
    cache_ = std::make_unique<TOwnedTestCache>(store_);
    cache_->next_id = 41;
  }
  void TearDown() override {
    EXPECT_FALSE(store_->InTransaction());
    cache_.reset();
  }

  // The object's reference rows, ordered by key and position.
  static std::vector<TRefRow> RefRows(int32_t id, int32_t kind) {
    std::vector<TRefRow> rows;
    IDataSetPtr data = store_->OpenTable(TKuvoDBTables::zdbtObjectRefs,
                                         CreateEqualsConstraint2(fid::xObjRefs_xID, id, fid::xObjRefs_xTyp, kind));
    data->Open();
    for (data->First(); !data->Eof(); data->Next())
      rows.push_back({data->GetAsInteger(fid::xObjRefs_xPropertyIx), data->GetAsInteger(fid::xObjRefs_xLfdNr),
                      data->GetAsInteger(fid::xObjRefs_xRef_ID), data->GetAsInteger(fid::xObjRefs_xRef_Typ)});
    data->Close();
    store_->ReleaseDataSet(data);
    std::sort(rows.begin(), rows.end(), [](const TRefRow& x, const TRefRow& y) {
      return std::tie(x.Key, x.Position) < std::tie(y.Key, y.Position);
    });
    return rows;
  }

  std::unique_ptr<TOwnedTestCache> cache_;
};

TEST_F(OwnedObjectStoreTest, ANewObjectIsStoredWithLinksAndEveryReferenceRowUnderItsNewId) {
  auto a = MakeCitation(21, "A");
  auto b = MakeCitation(22, "B");
  auto user = MakeUser(5, "Anna");
  TOwnedCitation citation;
  citation.SetName("Steel");
  citation.SetOwner(user.get());
  citation.GetDocumentationLinks().Add("https://example.org/doc");
  citation.AddPropertyObject(5, a.get());
  citation.AddPropertyObject(5, b.get());
  citation.AddPropertyObject(5, a.get());  // the same object twice: two rows

  citation.SaveToDB(*store_);
  EXPECT_EQ(citation.GetId(), 41);
  EXPECT_EQ(citation.GetState(), TObjectState::os_Added);
  EXPECT_EQ(citation.details_saved, 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 41 AND xBenutzer_ID = 5"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDoku WHERE xID = 41 AND xTyp = 13"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDoku WHERE xID = -1"), 0);
  EXPECT_EQ(RefRows(41, 13), (std::vector<TRefRow>{{5, 0, 21, 13}, {5, 1, 22, 13}, {5, 2, 21, 13}}));
}

TEST_F(OwnedObjectStoreTest, SavingAgainBringsTheReferenceRowsInLine) {
  auto a = MakeCitation(21, "A");
  auto b = MakeCitation(22, "B");
  auto c = MakeCitation(23, "C");
  TOwnedCitation citation;
  citation.AddPropertyObject(0, a.get());
  citation.AddPropertyObject(0, b.get());
  citation.AddPropertyObject(3, c.get());
  citation.SaveToDB(*store_);
  const int32_t id = citation.GetId();
  // A row of another object stays untouched throughout.
  Exec("INSERT INTO xObjRefs (xID, xTyp, xRef_ID, xRef_Typ, xPropertyIx, xLfdNr) VALUES (99, 13, 21, 13, 0, 0)");

  citation.MovePropertyObject(0, a.get(), true);  // b, a
  citation.AddPropertyObject(0, a.get());         // b, a, a
  citation.ClearPropertyObjects(3);
  citation.SaveToDB(*store_);
  EXPECT_EQ(RefRows(id, 13), (std::vector<TRefRow>{{0, 0, 22, 13}, {0, 1, 21, 13}, {0, 2, 21, 13}}));

  citation.ClearPropertyObjects(0);
  citation.SaveToDB(*store_);
  EXPECT_TRUE(RefRows(id, 13).empty());
  EXPECT_EQ(RefRows(99, 13).size(), 1u);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 1);
}

TEST_F(OwnedObjectStoreTest, AFailureRollsEverythingBackAndLeavesTheObjectAsItWas) {
  auto a = MakeCitation(21, "A");
  TOwnedCitation citation;
  citation.GetDocumentationLinks().Add("https://example.org/doc");
  citation.AddPropertyObject(0, a.get());
  citation.fail_details = true;
  const TDateTime change_before = citation.GetLastChangeDateTime();
  const TGUID guid_before = citation.GetGuid();

  EXPECT_THROW(citation.SaveToDB(*store_), EDatabaseException);
  EXPECT_EQ(citation.GetId(), -1);
  EXPECT_EQ(citation.GetGuid(), guid_before);
  EXPECT_EQ(citation.GetState(), TObjectState::os_Normal);
  EXPECT_EQ(citation.GetLastChangeDateTime(), change_before);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDoku"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xObjRefs"), 0);

  citation.fail_details = false;
  citation.SaveToDB(*store_);
  EXPECT_EQ(RefRows(citation.GetId(), 13).size(), 1u);
}

TEST_F(OwnedObjectStoreTest, AQAStatusBatchWritesNeitherReferencesNorDetails) {
  auto a = MakeCitation(21, "A");
  TOwnedCitation citation;
  citation.AddPropertyObject(0, a.get());
  cache_->qa_batch = true;
  citation.SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 1);
  EXPECT_TRUE(RefRows(citation.GetId(), 13).empty());
  EXPECT_EQ(citation.details_saved, 0);
}

TEST_F(OwnedObjectStoreTest, DeletingRemovesTheRowsButKeepsTheDocumentationLinks) {
  auto a = MakeCitation(21, "A");
  TOwnedCitation citation;
  citation.GetDocumentationLinks().Add("https://example.org/doc");
  citation.AddPropertyObject(0, a.get());
  citation.SaveToDB(*store_);
  const int32_t id = citation.GetId();

  store_->fail_deletes_of = TKuvoDBTables::zdbtCitation;
  EXPECT_THROW(citation.DeleteFromDB(*store_), EDatabaseException);
  EXPECT_EQ(RefRows(id, 13).size(), 1u);  // rolled back
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 1);

  store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
  EXPECT_TRUE(citation.DeleteFromDB(*store_));
  EXPECT_TRUE(RefRows(id, 13).empty());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDoku WHERE xID = " + IntToText(id)), 1);
}

TEST_F(OwnedObjectStoreTest, ReadingARowLinksTheOwnerExceptForUsers) {
  auto user = MakeUser(5, "Anna");
  cache_->AddObject(user.get());
  TOwnedCitation citation;
  citation.SetOwner(user.get());
  citation.SaveToDB(*store_);

  TOwnedCitation loaded;
  IDataSetPtr rows =
      store_->OpenTable(TKuvoDBTables::zdbtCitation, CreateEqualsConstraint(fid::xLiteratur_xID, citation.GetId()));
  rows->Open();
  loaded.ReadFromDataSet(*rows);
  rows->Close();
  store_->ReleaseDataSet(rows);
  EXPECT_EQ(loaded.GetOwner(), user.get());

  TTestUser stored_user;
  stored_user.SetOwner(user.get());
  stored_user.SaveToDB(*store_);
  TTestUser loaded_user;
  rows = store_->OpenTable(TKuvoDBTables::zdbtUser, CreateEqualsConstraint(fid::xBenutzer_xID, stored_user.GetId()));
  rows->Open();
  loaded_user.ReadFromDataSet(*rows);
  rows->Close();
  store_->ReleaseDataSet(rows);
  EXPECT_EQ(loaded_user.GetOwnerId(), 5);
  EXPECT_EQ(loaded_user.GetOwner(), nullptr);
}

TEST_F(OwnedObjectStoreTest, DeleteDetailsDropsTheHistoryOfTheReferenceRows) {
  TOwnedCitation citation;
  citation.SetId(7);
  citation.SetState(TObjectState::os_Modified);
  Exec("INSERT INTO xobjrefs_history (history_action, history_transaction, xID, xTyp, xRef_ID, xRef_Typ, "
       "xPropertyIx, xLfdNr) VALUES ('D', 1, 7, 13, 21, 13, 0, 0), ('D', 1, 8, 13, 21, 13, 0, 0)");
  citation.DeleteDetailsFromDB();
  EXPECT_EQ(citation.GetState(), TObjectState::os_Normal);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xobjrefs_history WHERE xID = 7"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xobjrefs_history WHERE xID = 8"), 1);
}

TEST(OwnedObjectStorelessTest, AStoreWithoutTablesWritesNothing) {
  TOwnedTestCache cache;
  TDatabaseInfoBase store;
  auto a = MakeCitation(21, "A");
  TOwnedCitation citation;
  citation.AddPropertyObject(0, a.get());
  citation.SaveToDB(store);
  EXPECT_EQ(citation.GetId(), -1);
  EXPECT_EQ(citation.details_saved, 0);
  EXPECT_TRUE(citation.DeleteFromDB(store));
}

}  // namespace
}  // namespace owned_object_test
}  // namespace kuvo
