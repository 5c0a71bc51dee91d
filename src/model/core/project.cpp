// Projects: the six texts, the member list with its rows, its JSON items and
// stream lines, and the comparison of member lists.
#include "model/core/project.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "foundation/debug_log.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/model_factory.h"
#include "model/core/object_cache_interface.h"
#include "model/core/search_criteria.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/file_manager.h"
#include "storage/row_saver.h"

namespace kuvo {

namespace {

constexpr std::array<int32_t, kCommonFieldCount> kProjectFieldIds = {
    fid::xProjekte_xID,          fid::xProjekte_xTyp,       fid::xProjekte_xBenutzer_ID,
    fid::xProjekte_xDatum_Zeit,  fid::xProjekte_xName,      fid::xProjekte_xGUID,
    fid::xProjekte_xFlags,       fid::xProjekte_xVersionNo, fid::xProjekte_xObjectState,
    fid::xProjekte_xObjectClass, fid::xProjekte_xQAStatus,  fid::xProjekte_xGroup,
};

// The order of the text blocks in the model text stream.
constexpr std::array<int32_t, TProject::kTextCount> kStreamTextOrder = {
    TProject::kSystemBoundaries, TProject::kSystemComparison, TProject::kRequirements,
    TProject::kFunction,         TProject::kGoal,             TProject::kReview,
};

// The common search property of projects and their members.
constexpr int32_t kProjectSearchProperty = 3533;

constexpr const char* kItemsKey = "items";
constexpr const char* kObjectListCaption = "Object list";
constexpr const char* kObjectCaption = "Object";
constexpr const char* kNotPresentText = "not present";

bool IsProjectKind(const TKuvoObject& object) { return object.GetSTypeId() == Ord(TObjectType::Project); }

bool ProjectsInQAStatusBatch() {
  const auto* batch = dynamic_cast<const IQAStatusBatch*>(GetObjectCache());
  return batch != nullptr && batch->IsQAStatusBatch();
}

// One xProjObj row besides the project's id; both values are part of the key.
struct TMemberRow {
  int32_t ObjectId = 0;
  int32_t Kind = 0;
};

IDataFieldConstraintPtr MemberRowsConstraint(const TKuvoObject& project) {
  return CreateEqualsConstraint(fid::xProjObj_xPj_ID, project.GetId());
}

// Brings the project's xProjObj rows in line with its members. A row is its
// key alone, so a stored row a member still has needs no rewrite: the saver
// deletes the rows no member has and appends the missing ones, each member
// once. With `delete_only` it only deletes.
class TSaveProjectMembers : public TSaveSomething<TMemberRow, TProject> {
 public:
  TSaveProjectMembers(TProject& project, TDatabaseInfoBase& store, bool delete_only)
      : TSaveSomething(project, store), delete_only_(delete_only) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TMemberRow& entry) override {
    return CombineConstraintsAnd(MemberRowsConstraint(FWhoSaves),
                                 CreateEqualsConstraint2(fid::xProjObj_xObj_ID, entry.ObjectId, fid::xProjObj_xTyp_ID,
                                                         entry.Kind));
  }
  IDataSetPtr OpenOwnerRows() override { return FDatastore.OpenTable(GetTable(), MemberRowsConstraint(FWhoSaves)); }
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtProjectObjects; }
  TEntryComparer MyComparer() const override {
    return [](const TMemberRow& a, const TMemberRow& b) {
      return a.ObjectId == b.ObjectId && a.Kind == b.Kind ? 0 : 1;
    };
  }
  void CollectEntries() override {
    std::vector<TMemberRow> collected;
    for (const TKuvoObject* member : FWhoSaves.GetObjects()) {
      // An object not stored yet has no id a row could name.
      if (member == nullptr || member->GetId() < 0) continue;
      const TMemberRow row{member->GetId(), member->GetSTypeId()};
      // The three columns are the table's key: one row per member however
      // often the list names it.
      const bool seen = std::any_of(collected.begin(), collected.end(), [&](const TMemberRow& other) {
        return other.ObjectId == row.ObjectId && other.Kind == row.Kind;
      });
      if (seen) continue;
      collected.push_back(row);
      ClassifyEntry(row);
    }
  }
  TMemberRow ReadRowKey(IDataSet& rows) override {
    return TMemberRow{rows.GetAsInteger(fid::xProjObj_xObj_ID), rows.GetAsInteger(fid::xProjObj_xTyp_ID)};
  }
  void WriteRow(IDataSet& rows, const TMemberRow& entry) override {
    rows.SetAsInteger(fid::xProjObj_xPj_ID, FWhoSaves.GetId());
    rows.SetAsInteger(fid::xProjObj_xObj_ID, entry.ObjectId);
    rows.SetAsInteger(fid::xProjObj_xTyp_ID, entry.Kind);
  }
  void UpdateExistingRows() override {}
  void InsertNewRows() override {
    if (!delete_only_) TSaveSomething::InsertNewRows();
  }

 private:
  bool delete_only_;
};

// Runs `action` with the store connected; nothing without a cache or store.
template <class F>
void WithCacheStore(F&& action) {
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  action(*store);
}

}  // namespace

bool IsInProjectGroup(const TKuvoObject& project, const TKuvoObject& object) {
  const TGUID group = object.GetGroupGuid();
  return group == kPublicGroupGuid || group == project.GetGroupGuid();
}

// ---- Creation ----

TProject::TProject() { SetObjectClass(TObjectType::Project); }

TProject::~TProject() {
  try {
    if (IsCurrentProject()) GetObjectCache()->ClearCurrentProject();
  } catch (const std::exception& error) {
    DebugLogObject(error);
  } catch (...) {
    DebugLog("Project: clearing the current project failed");
  }
}

std::span<const int32_t> TProject::GetFieldIds() const { return kProjectFieldIds; }

std::string TProject::GetKindCaption() const { return "Projects"; }

std::string TProject::GetClassCaption() const { return "Project"; }

std::string TProject::GetHint() const { return ReplaceAllText(FTexts[kGoal], "\r\n", " "); }

const TFieldTable<TProject>& TProject::OwnFields() {
  using F = TFieldTable<TProject>;
  auto text = [](std::string_view name, int32_t selector) {
    const auto index = static_cast<size_t>(selector);
    return F::Text(
        name, [index](const TProject& project) { return project.FTexts[index]; },
        [index](TProject& project, const std::string& value) { project.FTexts[index] = value; });
  };
  static const F table{
      text("Goal", kGoal).Column(fid::xProjekte_xGoal).Json("goal").Copy(),
      text("Function", kFunction).Column(fid::xProjekte_xFunktion).Json("function").Copy(),
      text("System boundaries", kSystemBoundaries).Column(fid::xProjekte_xGrenzen).Json("systemBoundaries").Copy(),
      text("Requirements", kRequirements).Column(fid::xProjekte_xDQAnford).Json("requirements").Copy(),
      text("System comparison", kSystemComparison)
          .Column(fid::xProjekte_xVergleiche)
          .Json("systemComparison")
          .Copy(),
      text("Review", kReview).Column(fid::xProjekte_xPruefung).Json("review").Copy(),
  };
  return table;
}

// ---- Texts ----

std::string TProject::GetStringProperty(int32_t index) const {
  if (index < 0 || index >= kTextCount) return TOwnedKuvoObject::GetStringProperty(index);
  return TrimWhite(FTexts[static_cast<size_t>(index)], false, true);
}

void TProject::SetStringProperty(int32_t index, const std::string& text) {
  if (index < 0 || index >= kTextCount) return TOwnedKuvoObject::SetStringProperty(index, text);
  FTexts[static_cast<size_t>(index)] = TrimWhite(text, false, true);
}

std::string TProject::GetTextBySelector(int32_t selector) const {
  return selector >= 0 && selector < kTextCount ? FTexts[static_cast<size_t>(selector)] : std::string();
}

void TProject::SetTextBySelector(int32_t selector, const std::string& text) {
  if (selector >= 0 && selector < kTextCount) FTexts[static_cast<size_t>(selector)] = text;
}

// ---- Members ----

bool TProject::IsMember(const TKuvoObject* object) const {
  return object != nullptr && std::find(FObjects.begin(), FObjects.end(), object) != FObjects.end();
}

TKuvoObject* TProject::GetObject(int32_t index) const {
  return index >= 0 && index < GetObjectCount() ? FObjects[static_cast<size_t>(index)] : nullptr;
}

bool TProject::AddObject(TKuvoObject* object) {
  if (object == nullptr || object->IsStub() || IsMember(object) || IsProjectKind(*object)) return false;
  if (!IsInProjectGroup(*this, *object)) return false;
  FObjects.push_back(object);
  return true;
}

bool TProject::AddObjectIntf(IDataObject* object) { return AddObject(dynamic_cast<TKuvoObject*>(object)); }

bool TProject::AddObjects(IDataObjectList* list) {
  if (list == nullptr) return false;
  bool added = false;
  std::unique_ptr<IDataObjectEnumerator> enumerator = list->GetEnumerator();
  while (enumerator != nullptr && enumerator->MoveNext())
    if (AddObjectIntf(enumerator->GetCurrent())) added = true;
  return added;
}

void TProject::RemoveObject(TKuvoObject* object) {
  auto it = std::find(FObjects.begin(), FObjects.end(), object);
  if (object == nullptr || it == FObjects.end()) return;
  FObjects.erase(it);
  // Without a cache there is nowhere to save to: the list changes only.
  if (IsObjectCacheAssigned()) Save();
}

TKuvoObject* TProject::FindObjectByGuid(const TGUID& guid) const {
  for (TKuvoObject* member : FObjects)
    if (member != nullptr && member->GetGuid() == guid) return member;
  return nullptr;
}

bool TProject::ContainsProject(const TKuvoObject* project) const {
  std::vector<const TProject*> visited;
  return ContainsProjectOnce(project, visited);
}

bool TProject::ContainsProjectOnce(const TKuvoObject* project, std::vector<const TProject*>& visited) const {
  if (IsSameObject(project, this)) return true;
  // Each project is looked into once, so a circle of projects ends.
  if (std::find(visited.begin(), visited.end(), this) != visited.end()) return false;
  visited.push_back(this);
  for (const TKuvoObject* member : FObjects)
    if (const auto* member_project = dynamic_cast<const TProject*>(member))
      if (member_project->ContainsProjectOnce(project, visited)) return true;
  return false;
}

bool TProject::IsCurrentProject() const {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr || !cache->HasCurrentProject()) return false;
  return cache->GetCurrentProject() == static_cast<const IProject*>(this);
}

// ---- Overrides of the model object ----

void TProject::Clear() {
  TOwnedKuvoObject::Clear();
  FObjects.clear();
}

void TProject::Assign(const TKuvoObject* source) {
  if (source == this || source == nullptr) return;
  TOwnedKuvoObject::Assign(source);
  const auto* project = dynamic_cast<const TProject*>(source);
  if (project == nullptr || IsStub()) return;
  CopyFields(OwnFields(), *this, *project);
  FObjects.insert(FObjects.end(), project->FObjects.begin(), project->FObjects.end());
}

void TProject::Accept(IDataModelVisitor* visitor) {
  TOwnedKuvoObject::Accept(visitor);
  for (TKuvoObject* member : FObjects)
    if (member != nullptr) member->Accept(visitor);
}

bool TProject::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == this) return false;
  if (TOwnedKuvoObject::UsesObject(other, mode)) return true;
  return mode == 1 && IsMember(other);
}

void TProject::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TOwnedKuvoObject::ReplaceReference(old_object, new_object, mode);
  if (!IsMember(old_object) || new_object == nullptr || new_object->IsStub()) return;
  RemoveObject(old_object);
  AddObject(new_object);
}

bool TProject::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                   bool skip_process_links) {
  const bool placed = TOwnedKuvoObject::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (!placed || IsStub()) return placed;
  auto own = std::find(list.begin(), list.end(), this);
  // The members go in front of the project: their count starts at its place.
  int32_t member_count = static_cast<int32_t>(own - list.begin());
  const size_t size_before = list.size();
  for (TKuvoObject* member : FObjects)
    if (member != nullptr) member->AddToDependencyList(list, member_count, with_references, skip_process_links);
  sorted_count += static_cast<int32_t>(list.size() - size_before);
  return placed;
}

void TProject::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  TOwnedKuvoObject::ResolveReferencesFromCache(resolver);
  if (!resolver) return;
  for (size_t pos = FObjects.size(); pos-- > 0;) {
    TKuvoObject* member = FObjects[pos];
    if (member == nullptr) continue;
    IChangeTrackedObj* answer = resolver(this, member->GetGuid());
    // No answer: the member stays as it is, like any other reference.
    if (answer == nullptr) continue;
    if (answer->GetState() == TObjectState::os_Deleted)
      FObjects.erase(FObjects.begin() + static_cast<std::ptrdiff_t>(pos));
    else if (auto* object = dynamic_cast<TKuvoObject*>(answer))
      FObjects[pos] = object;
  }
}

void TProject::CollectRequiredReferences(TRequiredReferenceList& list) {
  TOwnedKuvoObject::CollectRequiredReferences(list);
  for (const TKuvoObject* member : FObjects)
    if (member != nullptr && !IsNullGuid(member->GetGuid()))
      list.Add(member->GetGuid(), kRequiredStateFolder, member->GetObjectClass());
  list.Normalize();
}

void TProject::FillSearchPropertyNodes(TUVSPTree& tree) const {
  TOwnedKuvoObject::FillSearchPropertyNodes(tree);
  AddCommonSearchProperty(tree, kProjectSearchProperty);
}

bool TProject::MatchesReferencesEx(TSearchCriteria& criteria) const {
  if (TOwnedKuvoObject::MatchesReferencesEx(criteria)) return true;
  const bool searches_projects =
      std::any_of(criteria.ReferenceProperties.begin(), criteria.ReferenceProperties.end(),
                  [](const auto& description) { return description->PropertyId == kProjectSearchProperty; });
  IObjectCache* cache = GetObjectCache();
  if (!searches_projects || cache == nullptr) return false;
  for (const TGUID& guid : criteria.ReferencedObjects) {
    const TKuvoObject* required = cache->GetObjectByGuid(guid, 0);
    if (required == nullptr) continue;
    const bool counts = IsProjectKind(*required) ? ContainsProject(required) : UsesObject(required, 1);
    if (counts && criteria.AddFoundReference(guid)) return true;
  }
  return false;
}

// ---- Persistence ----

void TProject::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TOwnedKuvoObject::ReadFromDataSet(dataset);
    ReadFieldsFromRow(OwnFields(), *this, dataset);
  });
}

void TProject::WriteToDataSet(IDataSet& dataset) {
  // Held open, the dataset keeps the inherited write's row pending for the
  // own columns.
  WithRowWrite(dataset, [&] {
    TOwnedKuvoObject::WriteToDataSet(dataset);
    if (!IsStub()) WriteFieldsToRow(OwnFields(), *this, dataset);
    dataset.Post();
  });
}

void TProject::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::WriteToJSON(adapter);
  WriteFieldsToJSON(OwnFields(), *this, adapter);
  TJSONArraySOAdapter* items = adapter.AddArray(kItemsKey);
  for (const TKuvoObject* member : FObjects) {
    if (member == nullptr) continue;
    TJSONObjectSOAdapter* item = items->AddObject();
    item->SetGuid("uuid", member->GetGuid());
    item->SetInteger("objectClass", Ord(member->GetObjectClass()));
  }
}

void TProject::WriteToStream(TKuvoFileStream& stream) {
  TOwnedKuvoObject::WriteToStream(stream);
  if (IsStub()) return;
  for (const int32_t selector : kStreamTextOrder) {
    const std::vector<std::string> lines = SplitTextLines(FTexts[static_cast<size_t>(selector)]);
    stream.WriteLine(IntToText(static_cast<int64_t>(lines.size())));
    for (const std::string& line : lines) stream.WriteLine(QuoteField(line));
  }
  std::vector<const TKuvoObject*> members;
  for (const TKuvoObject* member : FObjects)
    if (member != nullptr) members.push_back(member);
  stream.WriteLine(IntToText(static_cast<int64_t>(members.size())));
  for (const TKuvoObject* member : members)
    stream.WriteLine(IntToText(member->GetId()) + "," + IntToText(member->GetSTypeId()));
}

void TProject::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TOwnedKuvoObject::ReadFromStream(first_line, stream);
  if (IsStub()) return;
  std::string line;
  for (const int32_t selector : kStreamTextOrder) {
    if (stream.Eof()) break;
    stream.ReadLn(line);
    size_t pos = 0;
    const int32_t count = stream.ReadCountField(line, pos, "text line");
    // Every line is kept, a leading empty one too, so a text reads back as
    // it was written.
    std::string text;
    for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
      stream.ReadLn(line);
      size_t field_pos = 0;
      if (i > 0) text += "\r\n";
      text += GetNextField(line, field_pos);
    }
    SetTextBySelector(selector, text);
  }

  if (stream.Eof()) return;
  stream.ReadLn(line);
  size_t pos = 0;
  const int32_t count = stream.ReadCountField(line, pos, "project member");
  IObjectCache* cache = GetObjectCache();
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    pos = 0;
    const int32_t id = GetNextIntField(line, pos);
    const int32_t kind = ReadSTypeIdField(line, pos);
    TKuvoObject* member = cache != nullptr ? cache->GetObjectById(id, kind) : nullptr;
    // A project is never a member, and no object is one twice.
    if (member == nullptr || IsProjectKind(*member) || IsMember(member)) continue;
    FObjects.push_back(member);
  }
}

void TProject::DeleteDetailsFromDB() {
  TOwnedKuvoObject::DeleteDetailsFromDB();
  WithCacheStore([&](TDatabaseInfoBase& store) {
    store.SetObjectState(TKuvoDBTables::zdbtProject, CreateGuidEqualsConstraint(fid::xProjekte_xGUID, FGuid), nullptr);
    store.SetObjectState(TKuvoDBTables::zdbtProjectObjects, MemberRowsConstraint(*this), nullptr);
  });
}

// ---- Storage ----

void TProject::SaveDetailsToDB(TDatabaseInfoBase& store) {
  if (ProjectsInQAStatusBatch()) return;
  TStoreConnection connection(store);
  DeleteObsoleteMemberRows(store);
  TSaveProjectMembers saver(*this, store, false);
  saver.Execute();
}

void TProject::DeleteObsoleteMemberRows(TDatabaseInfoBase& store) {
  TStoreConnection connection(store);
  TSaveProjectMembers saver(*this, store, true);
  saver.Execute();
}

bool TProject::DeleteFromDB(TDatabaseInfoBase& store) {
  TStoreConnection connection(store);
  bool deleted = false;
  RunInStoreTransaction(store, "", [&] {
    store.DeleteRows(TKuvoDBTables::zdbtProjectObjects, MemberRowsConstraint(*this));
    deleted = TOwnedKuvoObject::DeleteFromDB(store);
  });
  return deleted;
}

// ---- Comparison ----

void TProject::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TOwnedKuvoObject::CompareTo(other, report);
  const auto* project = dynamic_cast<const TProject*>(&other);
  if (project == nullptr || report.FCompletelyChanged) return;

  auto holds = [](const std::vector<TKuvoObject*>& members, const TKuvoObject* object) {
    return std::any_of(members.begin(), members.end(),
                       [object](const TKuvoObject* member) { return IsSameRootObject(member, object); });
  };
  TKuvoChangeDetailList& details = report.GetDetails();
  details.BeginSection(kObjectListCaption);
  for (TKuvoObject* member : FObjects) {
    if (member == nullptr || holds(project->FObjects, member)) continue;
    report.GetChangedReferences().Add(member);
    details.AddDetail(kObjectCaption, member->GetDisplayNameWithType(), kNotPresentText);
  }
  for (TKuvoObject* member : project->FObjects) {
    if (member == nullptr || holds(FObjects, member)) continue;
    report.GetChangedReferences().Add(member);
    details.AddDetail(kObjectCaption, kNotPresentText, member->GetDisplayNameWithType());
  }
  details.EndSection();
  if (report.FDataChanged || report.HasChangedReferences()) report.FChangedObject = const_cast<TProject*>(this);
}

void RegisterProjectClasses() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Project), ModelClassOf<TProject>());
}

}  // namespace kuvo
