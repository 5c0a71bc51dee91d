// Projects: a life-cycle study described by six texts (goal, function, system
// boundaries, data quality requirements, system comparison, review) and the
// list of model objects that belong to it (its members: processes, plans,
// flows and any other model objects except projects).
//
// A project is an owned object of kind 8, stored in xProjekte, with one
// member row per member in xProjObj (project id, member id, member kind; the
// three columns form the key). Saving brings the member rows in line with the
// list: rows of members no longer present are deleted, rows of new members
// appended, rows of members still present are left alone.
//
// The object cache keeps one current project (IProjectManagement). While a
// project is current, every object the cache saves is offered to it
// (AddObject) and the project saves itself when it took the object
// (GetAutoSave). Without a current project the cache answers with a
// TNullProject, which accepts nothing.
//
// Members are held, not owned: they belong to the object cache. A member is
// never a project and never held twice (AddObject refuses both, and so does
// reading a model text stream), so walks over members (visitors, dependency
// lists, search) cannot run in circles.
//
// Forms:
//   JSON     the owned object's keys, then "goal", "function",
//            "systemBoundaries", "requirements", "systemComparison",
//            "review" and "items" (one {"uuid", "objectClass"} per member,
//            also for a stub). Reading JSON restores neither texts nor
//            members: the keys are written for readers elsewhere.
//   rows     xProjekte 449..454 for the six texts (not for a stub); the
//            members through xProjObj (SaveDetailsToDB).
//   stream   after the common lines (not for a stub): six text blocks in the
//            selector order 2, 4, 3, 1, 0, 5, each a line count followed by
//            one quoted line per text line; then the member count and one
//            line "id,kind" per member.
//
// Threads: as every model object, one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/core/field_description.h"
#include "model/core/model_interfaces.h"
#include "model/core/owned_object.h"

namespace kuvo {

class TProject : public TOwnedKuvoObject, public IProject {
 public:
  // The text selectors: GetTextBySelector, SetTextBySelector and the text
  // property indexes number the six texts this way.
  static constexpr int32_t kGoal = 0;
  static constexpr int32_t kFunction = 1;
  static constexpr int32_t kSystemBoundaries = 2;
  static constexpr int32_t kRequirements = 3;
  static constexpr int32_t kSystemComparison = 4;
  static constexpr int32_t kReview = 5;
  static constexpr int32_t kTextCount = 6;

  // Object class Project, empty texts, no members, auto-save on.
  TProject();
  // When this project is the object cache's current project, the cache's
  // current project is cleared first.
  ~TProject() override;

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TProject>(); }

  // ---- Class ----
  TObjectType GetObjectClass() const override { return TObjectType::Project; }
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankProject; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::Project); }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Project) * kTypeIdFactor; }
  // "Projects".
  std::string GetKindCaption() const override;
  // "Project".
  std::string GetClassCaption() const override;
  // The goal with every CR LF pair replaced by one blank.
  std::string GetHint() const override;

  // ---- Texts ----
  // Text properties 0..5: the text of that selector without trailing blanks
  // and control characters (set: stored without them). Other indexes raise
  // the base object's no-such-property error.
  std::string GetStringProperty(int32_t index) const override;
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return kTextCount; }
  // The text of a selector 0..5 exactly as held; other selectors give the
  // empty text, or change nothing.
  std::string GetTextBySelector(int32_t selector) const;
  void SetTextBySelector(int32_t selector, const std::string& text);

  // ---- Members ----
  // Appends the object and answers true when it is given, no stub, not a
  // member yet, not a project, and belongs to the project's group (its group
  // is the public group or the project's). Adding does not save the project.
  virtual bool AddObject(TKuvoObject* object);
  // AddObject of the model object behind the interface (false for anything
  // that is not a model object).
  virtual bool AddObjectIntf(IDataObject* object);
  // Removes a member and saves the project through the object cache (when a
  // cache is set); nothing when the object is no member.
  virtual void RemoveObject(TKuvoObject* object);
  // Empties the member list without saving anything.
  void ClearObjects() { FObjects.clear(); }
  // The first member with that GUID; nil when none.
  TKuvoObject* FindObjectByGuid(const TGUID& guid) const;
  // Whether `project` is this project (IsSameObject) or is contained, at any
  // depth, by a member project.
  bool ContainsProject(const TKuvoObject* project) const;
  const std::vector<TKuvoObject*>& GetObjects() const { return FObjects; }
  int32_t GetObjectCount() const { return static_cast<int32_t>(FObjects.size()); }
  // Nil outside 0 .. count - 1.
  TKuvoObject* GetObject(int32_t index) const;

  // ---- IProject ----
  // The object cache has a current project and it is this project.
  bool IsCurrentProject() const override;
  bool AddObject(IDataObject* object) override { return AddObjectIntf(object); }
  // Every object the list's enumerator gives goes through AddObjectIntf;
  // true when at least one became a member.
  bool AddObjects(IDataObjectList* list) override;
  void RemoveObjectByGuid(const TGUID& guid) override { RemoveObject(FindObjectByGuid(guid)); }
  bool GetAutoSave() const override { return FAutoSave; }

  // ---- Overrides of the model object ----
  // The inherited clear, then the members are dropped.
  void Clear() override;
  // The inherited copy (which drops the members); then, from a project and
  // unless this project is a stub, the six texts as held and the source's
  // members in order.
  void Assign(const TKuvoObject* source) override;
  // The inherited visit (owner included), then each member's.
  void Accept(IDataModelVisitor* visitor) override;
  // False for this project itself; else the inherited answer, and in mode 1
  // also whether `other` is a member.
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  // The inherited replacement; then, when `old_object` is a member and
  // `new_object` is given and no stub: RemoveObject(old) (which saves) and
  // AddObject(new).
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  // The inherited placement; when it placed the project and the project is no
  // stub, each member is placed in front of the project, and the caller's
  // count grows by the entries the members added.
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  // The inherited re-linking (owner included); then each member, last first,
  // by its GUID: a deleted answer removes the member, another answer replaces
  // it, no answer keeps it.
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  // The inherited references; then each member with a GUID (required state 2,
  // its object class); normalised.
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  // The inherited nodes, then the common search property 3533 (projects and
  // their members).
  void FillSearchPropertyNodes(TUVSPTree& tree) const override;
  // When the criteria search property 3533: each object the criteria require
  // (looked up by GUID in the object cache) counts when it is this project
  // or a project a member contains (ContainsProject), or, for other objects,
  // when the project uses it (owner or member).
  bool MatchesReferencesEx(TSearchCriteria& criteria) const override;

  // ---- Persistence ----
  void ReadFromDataSet(IDataSet& dataset) override;
  // The owned object's row; then, unless the project is a stub, the six
  // texts in the same row. On failure the row is cancelled and the error
  // passes on; the dataset is closed in every case.
  void WriteToDataSet(IDataSet& dataset) override;
  // The owned object's keys, the six texts and "items".
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  // The inherited lines; then, unless a stub, the six text blocks and the
  // members. A member line naming an object the cache does not hold, a
  // project, or an object already a member is skipped.
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  // The owned object's clean-up; then, through the database of the object
  // cache, the history of the project's row and of its member rows is
  // dropped.
  void DeleteDetailsFromDB() override;

  // ---- Storage ----
  // Unless the cache is in a QA-status batch: DeleteObsoleteMemberRows, then
  // a row for every member without one (each member once). Members without an
  // id yet (-1) have no row. Runs inside the transaction of SaveToDB.
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  // Deletes the member rows, then the inherited deletion, in one store
  // transaction; true, or the failing step's exception after the rollback.
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  // Deletes the stored member rows whose (member id, kind) no member has.
  virtual void DeleteObsoleteMemberRows(TDatabaseInfoBase& store);

  // ---- Comparison ----
  // The inherited comparison; then, for another project and unless the
  // report says the object changed as a whole, the section "Object list":
  // each member of this project that the other lacks gives ("Object", its
  // name with folder, "not present"), each member the other adds gives
  // ("Object", "not present", its name with folder); both are added to the
  // changed references. The report then names this project as changed when
  // its data changed or it has changed references.
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;

  // The description of the own fields (the six texts; field_description.h).
  static const TFieldTable<TProject>& OwnFields();

 private:
  bool IsMember(const TKuvoObject* object) const;
  bool ContainsProjectOnce(const TKuvoObject* project, std::vector<const TProject*>& visited) const;

  std::array<std::string, kTextCount> FTexts;
  // Nothing sets it to false: a project always saves itself after the cache
  // offered it an object it took.
  bool FAutoSave = true;
  // The members, in the order they were added; not owned.
  std::vector<TKuvoObject*> FObjects;
};

// The project the object cache answers with when none is current: id -1, the
// all-zero GUID, an empty name; it accepts no object, saves nothing and says
// it saves itself (GetAutoSave true). Owned by whoever made it (the cache).
class TNullProject : public TNullDataObject, public IProject {
 public:
  bool IsCurrentProject() const override { return false; }
  bool AddObject(IDataObject* object) override { return false; }
  bool AddObjects(IDataObjectList* list) override { return false; }
  void RemoveObjectByGuid(const TGUID& guid) override {}
  bool GetAutoSave() const override { return true; }
};

// Whether an object may become a member of a project: its group is the
// public group or the project's group.
bool IsInProjectGroup(const TKuvoObject& project, const TKuvoObject& object);

// Registers TProject with the model factory under type id 8.
void RegisterProjectClasses();

}  // namespace kuvo
