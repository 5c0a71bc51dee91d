// The savers of a plan's child rows and of a flow instance's route.
//
// When a plan is saved into a database, its parameters, process instances
// (with their parameter and flow-entry rows), flow instances (with their
// points and stretches), comments and plan-to-process history must end up
// exactly as the plan holds them, without deleting and re-inserting rows
// that are still there. Each list has a saver on the row-synchronising
// design (storage/row_saver.h): the keys of the stored rows are read, the
// plan's entries are matched to them by key, rows without an entry are
// deleted, matched rows are rewritten (an unchanged row writes nothing: the
// dataset leaves columns out that keep their value), new entries appended.
//
// Keys (the owner's ids always come first):
//   parameters        plan id, name (exact text: a case-only rename is a
//                     delete and an insert)
//   process instances plan id, instance id; a removed instance takes its
//                     flow-entry and parameter rows with it; those rows of
//                     all instances are synced in one saver per table,
//                     keyed by instance id and name or flow id
//   flow instances    plan id, instance id, flow id: a flow instance that now
//                     carries another flow loses its old row, points and
//                     stretches; the rows of the new flow are written after
//   comments          plan id, instance id
//   history           plan id, process GUID (braced text)
//   points            plan id, flow-instance id, number (the point's
//                     position, renumbered on every save)
//   stretches         plan id, flow-instance id, start and end number
//
// Memory of the stored rows: the plan is the only writer of its child rows,
// so after one full synchronisation it keeps, per table and owner, the key
// and the written image (every column WriteColumns sets) of each row
// (TStoredRowMemory). The next save into the same store then reads nothing:
// an entry whose image is unchanged writes nothing, a changed one rewrites
// its own row (found by its key), a new one is appended, a remembered key
// without entry is deleted. The memory is dropped when the plan is loaded,
// cleared or deleted, when a save fails, for another store or database,
// and when the store rolled back any transaction since it was written.
//
// Process instances: the memory also keeps the ids of the instances marked
// since the last save (every change of a stored field, an added, removed or
// renumbered instance) and of those whose rows change through other objects
// (TBasicProcessInstance::RowsDependOnOtherObjects). A save from memory
// compares only these and deletes the rows of marked ids whose instance is
// gone; the cost of a save after one change does not grow with the plan.
//
// Errors: a row that was read as stored but cannot be found to rewrite
// raises EExpectedTableRowWasNotFound naming the plan saver's class, and
// EExpectedTableRowsWereNotFound for the row savers below an instance. No
// saver starts a transaction: the plan's save runs them all in its own, so
// any failure leaves the database as it was.
//
// Lifetime and threads: a saver lives for one Execute; it borrows the plan
// (or flow instance) and the store. The thread that saves the plan.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "storage/database_info.h"
#include "storage/row_saver.h"

namespace kuvo {

class TBasicProcessInstance;
class TComment;
class TFlowInstance;
class TObjectParameter;
class TPIFlow;
class TPlan2;
class TPlan2ProcesHistoryEntry;
struct TFIPoint;
struct TFIStretch;

// A row that a plan saver read as stored was gone when it was to be
// rewritten; the message is the saver's class name.
class EExpectedTableRowWasNotFound : public Exception {
 public:
  explicit EExpectedTableRowWasNotFound(const std::string& saver_class) : Exception(saver_class) {}
};

// What a plan last wrote of its child rows into one store: per table and
// owner (the encoded owner values), the rows by encoded key.
class TStoredRowMemory {
 public:
  struct TRow {
    std::vector<Variant> Key;
    std::string Image;
    // The run that last met the row's key among the entries.
    uint64_t Seen = 0;
  };
  // Ordered: the rows of one instance (keys that start with its id) lie
  // together.
  using TRows = std::map<std::string, TRow>;

  // The rows of the owner in the table, when the memory holds them for the
  // store as it stands; nullptr otherwise. A memory of another store or
  // database, or one that a rollback may have undone, is dropped first.
  TRows* Find(TDatabaseInfoBase& store, TKuvoDBTables table, const std::string& owner);
  // The owner's rows in the table, emptied, for a full synchronisation just
  // written into the store.
  TRows& Reset(TDatabaseInfoBase& store, TKuvoDBTables table, const std::string& owner);
  // Drops the owner's rows of the table (they were deleted with another row).
  void Forget(TKuvoDBTables table, const std::string& owner);
  void Clear();
  // A number for one run over the entries (TRow::Seen).
  uint64_t NextRun() { return ++run_; }

  // The plan's process instances, by id, since the last save that wrote
  // them all: those marked since the last save (changed, added, removed,
  // renumbered) and those compared at every save (rows that change through
  // other objects). Marks before that save, or after Clear, are not kept:
  // the next save compares every instance.
  bool TracksInstances() const { return tracking_; }
  void NoteInstanceChanged(int32_t id) {
    if (tracking_) changed_ids_.insert(id);
  }
  // The ids to compare at the next save, ascending.
  std::vector<int32_t> InstancesToCompare() const;
  // After a save that wrote every instance: tracking starts anew.
  void StartTracking();
  // After a save: the instance under the id was written (dependent: it is
  // compared at every save) or its rows deleted (removed).
  void NoteInstanceSaved(int32_t id, bool dependent);
  void NoteInstanceRemoved(int32_t id);
  void ClearChangedInstances() { changed_ids_.clear(); }

 private:
  bool Matches(TDatabaseInfoBase& store) const;
  const TDatabaseInfoBase* store_ = nullptr;
  TGUID database_;
  int64_t rollbacks_ = 0;
  std::map<std::pair<TKuvoDBTables, std::string>, TRows> tables_;
  uint64_t run_ = 0;
  bool tracking_ = false;
  std::unordered_set<int32_t> changed_ids_;
  std::unordered_set<int32_t> dependent_ids_;
};

// What a save compares of the plan's process instances: the instances
// marked or dependent, and the ids marked whose instance is gone (their
// rows are deleted).
struct TChangedInstances {
  std::vector<TBasicProcessInstance*> Instances;
  std::vector<int32_t> RemovedIds;
};

// The process instances whose rows may differ from what the plan last
// saved into the store, when the memory tracks them and holds the plan's
// instance rows; nullopt otherwise (every instance is compared). Also
// nullopt when the marks do not add up to the plan's instances (an
// instance came or went without a mark).
std::optional<TChangedInstances> ChangedProcessInstances(TPlan2& plan, TStoredRowMemory& memory,
                                                         TDatabaseInfoBase& store);
// After a save: every instance written and tracking anew (changed nullptr),
// or only those of ChangedProcessInstances.
void NoteProcessInstancesSaved(TPlan2& plan, TStoredRowMemory& memory, const TChangedInstances* changed = nullptr);

// Values of key and owner fields as one text (for the memory's maps).
std::string EncodeRowValues(const std::vector<Variant>& values);
std::string EncodeRowValues(const std::vector<std::pair<int32_t, Variant>>& fields);

// A dataset that takes what a row writer sets and keeps it as one text, the
// row's image: equal images, equal rows. Reading, blobs and cursor calls
// make the image incomparable (IsComparable false).
class TRowImage final : public IDataSet {
 public:
  void Clear() {
    image_.clear();
    comparable_ = true;
  }
  const std::string& Image() const { return image_; }
  bool IsComparable() const { return comparable_; }

  void First() override {}
  bool Next() override { return false; }
  bool Locate(const IDataFieldConstraint&) override { return Incomparable(false); }
  bool Eof() override { return true; }
  int32_t RecordCount() override { return 1; }
  int32_t RecNo() override { return 1; }
  IDataFieldConstraintPtr GetKeyConstraint() override { return nullptr; }
  void Open() override {}
  void Close() override {}
  void Append() override {}
  void Edit() override {}
  void DeleteRows(const IDataFieldConstraint*) override { Incomparable(false); }
  void BeforeWrite() override {}
  void Post() override {}
  void Cancel() override {}

  bool GetAsBoolean(int32_t) override { return Incomparable(false); }
  void SetAsBoolean(int32_t field_id, bool value) override;
  double GetAsCurrency(int32_t) override { return Incomparable(0.0); }
  void SetAsCurrency(int32_t field_id, double value) override;
  TDateTime GetAsDateTime(int32_t) override { return Incomparable(TDateTime{}); }
  void SetAsDateTime(int32_t field_id, TDateTime value) override;
  double GetAsFloat(int32_t) override { return Incomparable(0.0); }
  void SetAsFloat(int32_t field_id, double value) override;
  int32_t GetAsInteger(int32_t) override { return Incomparable(0); }
  void SetAsInteger(int32_t field_id, int32_t value) override;
  std::string GetAsString(int32_t) override { return Incomparable(std::string()); }
  void SetAsString(int32_t field_id, const std::string& value) override;
  Variant GetAsVariant(int32_t) override { return Incomparable(Variant()); }
  void SetAsVariant(int32_t field_id, const Variant& value) override;
  TGUID GetAsGuid(int32_t) override { return Incomparable(TGUID{}); }
  void SetAsGuid(int32_t field_id, const TGUID& value) override;
  void ReadBlobToStream(int32_t, TStream&) override { Incomparable(0); }
  void WriteBlobFromStream(int32_t, TStream&) override { Incomparable(0); }
  void ReadBlobToFile(int32_t, const std::string&) override { Incomparable(0); }
  void WriteBlobFromFile(int32_t, const std::string&) override { Incomparable(0); }
  void Refresh() override {}

 private:
  template <class T>
  T Incomparable(T value) {
    comparable_ = false;
    return value;
  }
  void Put(char kind, int32_t field_id, const void* bytes, size_t size);
  std::string image_;
  bool comparable_ = true;
};

// One entry of a keyed saver: the owner's item (nil for a stored row) and
// the values of the key fields.
template <class TItem>
struct TKeyedRow {
  TItem* Item = nullptr;
  std::vector<Variant> Key;
};

// The hash of a key (for the savers' matching).
size_t HashKeyValues(const std::vector<Variant>& key);

// A row saver whose rows are those of the owner's fields (with their
// values) and are told apart by key fields; the item writes the other
// columns. Owner and key fields are written by the saver.
template <class TOwner, class TItem>
class TKeyedRowSaver : public TSaveSomething<TKeyedRow<TItem>, TOwner> {
 public:
  using TEntry = TKeyedRow<TItem>;
  using TOwnerFields = std::vector<std::pair<int32_t, Variant>>;

  TKeyedRowSaver(TOwner& owner, TDatabaseInfoBase& store, TKuvoDBTables table, TOwnerFields owner_fields,
                 std::vector<int32_t> key_fields)
      : TSaveSomething<TEntry, TOwner>(owner, store),
        FTable(table),
        FOwnerFields(std::move(owner_fields)),
        FKeyFields(std::move(key_fields)) {}

  // Execute through the memory of the stored rows (nullptr: as Execute):
  // from the memory when it holds this table and owner for the store,
  // otherwise as Execute, after which the memory holds what was written. A
  // failure drops the whole memory and passes on.
  void Save(TStoredRowMemory* memory) {
    if (memory == nullptr) {
      this->Execute();
      return;
    }
    FMemory = memory;
    try {
      const std::string owner = EncodeRowValues(FOwnerFields);
      if (TStoredRowMemory::TRows* rows = memory->Find(this->FDatastore, FTable, owner)) {
        SaveFromMemory(*memory, *rows);
      } else {
        this->Execute();
        if (WritesRows()) {
          TStoredRowMemory::TRows& written = memory->Reset(this->FDatastore, FTable, owner);
          FMode = TMode::Remember;
          FRemembered = &written;
          CollectEntries();
          FMode = TMode::Classify;
        }
      }
    } catch (...) {
      FMode = TMode::Classify;
      FFromMemory = false;
      FMemory = nullptr;
      memory->Clear();
      throw;
    }
    FFromMemory = false;
    FMemory = nullptr;
  }

 protected:
  using TSaveSomething<TEntry, TOwner>::CollectEntries;

  // In a save from memory: collects (Add) only the entries that may have
  // changed, and gives the encoded leading key values under which every
  // other remembered row lies unchanged; false when the saver cannot tell
  // (every entry is collected and compared).
  virtual bool CollectChangedEntries(std::vector<std::string>& groups) { return false; }

  // False for a saver that only deletes: what it would write is written by
  // another saver of the same table.
  virtual bool WritesRows() const { return true; }
  // The memory while Save runs (for DeleteDependentRows); nullptr otherwise.
  TStoredRowMemory* Memory() const { return FMemory; }

  // Few rewrites go row by row (each found by its key), many in one scan.
  void UpdateExistingRows() override {
    if (!FFromMemory || this->FModified.size() > kRowByRowLimit) {
      TSaveSomething<TEntry, TOwner>::UpdateExistingRows();
      return;
    }
    for (const TEntry& entry : this->FModified) {
      IDataSetPtr data_set = this->FDatastore.OpenTable(FTable, CreateRowConstraint(entry));
      if (data_set == nullptr) throw EExpectedTableRowsWereNotFound();
      row_saver::WriteRows(this->FDatastore, data_set, [this, &entry](IDataSet& rows) {
        rows.First();
        if (rows.Eof()) throw EExpectedTableRowsWereNotFound();
        rows.Edit();
        WriteRow(rows, entry);
        rows.Post();
      });
    }
    this->FModified.clear();
  }

  // The key values of an item, in the order of the key fields.
  virtual std::vector<Variant> KeyOf(const TItem& item) const = 0;
  // Every column of the item's row but the owner and key fields.
  virtual void WriteColumns(IDataSet& row, TItem& item) = 0;
  // For CollectEntries.
  void Add(TItem& item) {
    switch (FMode) {
      case TMode::Classify:
        this->ClassifyEntry(TEntry{&item, KeyOf(item)});
        break;
      case TMode::Remember: {
        TEntry entry{&item, KeyOf(item)};
        TStoredRowMemory::TRow& row = (*FRemembered)[EncodeRowValues(entry.Key)];
        row.Image = ImageOf(item);
        row.Key = std::move(entry.Key);
        break;
      }
      case TMode::FromMemory:
        ClassifyFromMemory(item);
        break;
    }
  }

  IDataFieldConstraintPtr OwnerConstraint() const {
    IDataFieldConstraintPtr result;
    for (const auto& [field, value] : FOwnerFields) {
      IDataFieldConstraintPtr one = CreateEqualsConstraint(field, value);
      result = result == nullptr ? std::move(one) : CombineConstraintsAnd(std::move(result), std::move(one));
    }
    return result;
  }
  IDataFieldConstraintPtr CreateRowConstraint(const TEntry& entry) override {
    IDataFieldConstraintPtr result = OwnerConstraint();
    for (size_t i = 0; i < FKeyFields.size(); ++i)
      result = CombineConstraintsAnd(std::move(result), CreateEqualsConstraint(FKeyFields[i], entry.Key[i]));
    return result;
  }
  IDataSetPtr OpenOwnerRows() override { return this->FDatastore.OpenTable(FTable, OwnerConstraint()); }
  TKuvoDBTables GetTable() const override { return FTable; }
  typename TSaveSomething<TEntry, TOwner>::TEntryComparer MyComparer() const override {
    return [](const TEntry& a, const TEntry& b) { return a.Key == b.Key ? 0 : 1; };
  }
  size_t HashKey(const TEntry& entry) const override { return HashKeyValues(entry.Key); }
  TEntry ReadRowKey(IDataSet& rows) override {
    TEntry entry;
    for (int32_t field : FKeyFields) entry.Key.push_back(rows.GetAsVariant(field));
    return entry;
  }
  void WriteRow(IDataSet& rows, const TEntry& entry) override {
    for (const auto& [field, value] : FOwnerFields) rows.SetAsVariant(field, value);
    for (size_t i = 0; i < FKeyFields.size(); ++i) rows.SetAsVariant(FKeyFields[i], entry.Key[i]);
    WriteColumns(rows, *entry.Item);
  }

  const TKuvoDBTables FTable;
  const TOwnerFields FOwnerFields;
  const std::vector<int32_t> FKeyFields;

 private:
  static constexpr size_t kRowByRowLimit = 64;
  enum class TMode { Classify, Remember, FromMemory };

  // The image of what WriteColumns sets; an incomparable one never equals
  // a stored image.
  const std::string& ImageOf(TItem& item) {
    static const std::string kIncomparable = "\x01incomparable";
    FImage.Clear();
    WriteColumns(FImage, item);
    return FImage.IsComparable() ? FImage.Image() : kIncomparable;
  }

  void ClassifyFromMemory(TItem& item) {
    TEntry entry{&item, KeyOf(item)};
    std::string key = EncodeRowValues(entry.Key);
    auto row = FRemembered->find(key);
    if (row == FRemembered->end() || row->second.Seen == FRun) {
      if (WritesRows()) FPending.push_back({std::move(key), entry.Key, ImageOf(item)});
      this->FNew.push_back(std::move(entry));
      return;
    }
    row->second.Seen = FRun;
    if (!WritesRows()) return;
    const std::string& image = ImageOf(item);
    if (FImage.IsComparable() && image == row->second.Image) return;
    FPending.push_back({std::move(key), {}, image});
    this->FModified.push_back(std::move(entry));
  }

  // Deletes the remembered rows no entry has, then writes the changed and
  // new entries; the memory then holds what was written.
  void SaveFromMemory(TStoredRowMemory& memory, TStoredRowMemory::TRows& rows) {
    this->FOrphans.clear();
    this->FModified.clear();
    this->FNew.clear();
    FPending.clear();
    FFromMemory = true;
    FRemembered = &rows;
    FRun = memory.NextRun();
    FMode = TMode::FromMemory;
    std::vector<std::string> groups;
    const bool partial = CollectChangedEntries(groups);
    if (!partial) CollectEntries();
    FMode = TMode::Classify;
    std::vector<std::string> gone;
    auto note_gone = [&](const std::string& key, const TStoredRowMemory::TRow& row) {
      if (row.Seen == FRun) return;
      gone.push_back(key);
      this->FOrphans.push_back(TEntry{nullptr, row.Key});
    };
    if (partial) {
      for (const std::string& group : groups)
        for (auto row = rows.lower_bound(group); row != rows.end() && row->first.starts_with(group); ++row)
          note_gone(row->first, row->second);
    } else {
      for (const auto& [key, row] : rows) note_gone(key, row);
    }
    this->DeleteRemovedRows();
    for (const std::string& key : gone) rows.erase(key);
    if (!WritesRows()) return;
    this->UpdateExistingRows();
    this->InsertNewRows();
    for (TPending& pending : FPending) {
      TStoredRowMemory::TRow& row = rows[pending.Key];
      row.Image = std::move(pending.Image);
      if (!pending.Values.empty()) row.Key = std::move(pending.Values);
      row.Seen = FRun;
    }
  }

  // A row to remember once written: its encoded key, its key values (new
  // rows only) and its image.
  struct TPending {
    std::string Key;
    std::vector<Variant> Values;
    std::string Image;
  };

  TMode FMode = TMode::Classify;
  TRowImage FImage;
  TStoredRowMemory* FMemory = nullptr;
  TStoredRowMemory::TRows* FRemembered = nullptr;
  uint64_t FRun = 0;
  bool FFromMemory = false;
  std::vector<TPending> FPending;
};

// ---------------------------------------------------------------- plan savers

// The savers of the plan's own child tables: as the keyed saver, with the
// plan id as owner; a row read as stored but missing at the rewrite raises
// EExpectedTableRowWasNotFound with the saver's class name, and each
// deleted row is followed by DeleteDependentRows.
template <class T>
class TBaseSavePlan : public TKeyedRowSaver<TPlan2, T> {
 public:
  using TEntry = TKeyedRow<T>;

  TBaseSavePlan(TPlan2& plan, TDatabaseInfoBase& database, TKuvoDBTables table, int32_t plan_field,
                std::vector<int32_t> key_fields);

 protected:
  // The saver's class name (the missing-row message).
  virtual const char* ClassName() const = 0;
  // After the row of a removed entry was deleted; nothing in the base.
  virtual void DeleteDependentRows(const TEntry& entry) {}

  void DeleteRemovedRows() override {
    for (const TEntry& orphan : this->FOrphans) {
      this->FDatastore.DeleteRows(this->FTable, this->CreateRowConstraint(orphan));
      DeleteDependentRows(orphan);
    }
  }
  void UpdateExistingRows() override {
    try {
      TKeyedRowSaver<TPlan2, T>::UpdateExistingRows();
    } catch (const EExpectedTableRowsWereNotFound&) {
      throw EExpectedTableRowWasNotFound(ClassName());
    }
  }

  // The plan's id as the owner value.
  int32_t PlanId() const;
};

// xPlanParm: the plan's parameters, in list order, while the plan is on the
// evaluation-context stack (so formulas are stored in their stored form).
class TSavePlanParameterEntry : public TBaseSavePlan<TObjectParameter> {
 public:
  TSavePlanParameterEntry(TPlan2& plan, TDatabaseInfoBase& database);

 protected:
  const char* ClassName() const override { return "TSavePlanParameterEntry"; }
  void CollectEntries() override;
  std::vector<Variant> KeyOf(const TObjectParameter& parameter) const override;
  void WriteColumns(IDataSet& row, TObjectParameter& parameter) override;
};

// xProzInst: every process instance; a removed one's parameter and
// flow-entry rows go with its row. SaveInstanceRows then brings the
// instances' parameter and flow-entry rows in line.
class TSaveProcessInstance : public TBaseSavePlan<TBasicProcessInstance> {
 public:
  // changed: the instances whose rows may differ from the memory's
  // (ChangedProcessInstances); nullptr: every instance is compared.
  TSaveProcessInstance(TPlan2& plan, TDatabaseInfoBase& database, const TChangedInstances* changed = nullptr);

 protected:
  const char* ClassName() const override { return "TSaveProcessInstance"; }
  void CollectEntries() override;
  bool CollectChangedEntries(std::vector<std::string>& groups) override;
  std::vector<Variant> KeyOf(const TBasicProcessInstance& instance) const override;
  void WriteColumns(IDataSet& row, TBasicProcessInstance& instance) override;
  void DeleteDependentRows(const TEntry& entry) override;

 public:
  // The parameter and flow-entry rows of all instances, in one saver each
  // (one read of the plan's rows per table).
  void SaveInstanceRows(TStoredRowMemory* memory = nullptr);
  // Before the rows: every instance's own extended allocation is saved as
  // a model object, so that a new one has its id when the row names it.
  void SaveExtendedAllocations();

 private:
  const TChangedInstances* FChanged;
};

// xFlusInst, deleting only: the rows (with points and stretches) of flow
// instances the plan no longer holds under the same id and flow. The rows of
// the current flow instances are written afterwards (SaveFlowInstanceRows).
class TDeleteOrphanedFlowInstances : public TBaseSavePlan<TFlowInstance> {
 public:
  TDeleteOrphanedFlowInstances(TPlan2& plan, TDatabaseInfoBase& database);

 protected:
  const char* ClassName() const override { return "TDeleteOrphanedFlowInstances"; }
  void CollectEntries() override;
  std::vector<Variant> KeyOf(const TFlowInstance& instance) const override;
  void WriteColumns(IDataSet& row, TFlowInstance& instance) override;
  void DeleteDependentRows(const TEntry& entry) override;
  bool WritesRows() const override { return false; }
  void UpdateExistingRows() override {}
  void InsertNewRows() override {}
};

// xPlCmnt: every comment of the plan.
class TSavePlanCommentEntry : public TBaseSavePlan<TComment> {
 public:
  TSavePlanCommentEntry(TPlan2& plan, TDatabaseInfoBase& database);

 protected:
  const char* ClassName() const override { return "TSavePlanCommentEntry"; }
  void CollectEntries() override;
  std::vector<Variant> KeyOf(const TComment& comment) const override;
  void WriteColumns(IDataSet& row, TComment& comment) override;
};

// xP2PHistory: every entry of the plan-to-process history.
class TSaveP2PHistoryEntry : public TBaseSavePlan<TPlan2ProcesHistoryEntry> {
 public:
  TSaveP2PHistoryEntry(TPlan2& plan, TDatabaseInfoBase& database);

 protected:
  const char* ClassName() const override { return "TSaveP2PHistoryEntry"; }
  void CollectEntries() override;
  std::vector<Variant> KeyOf(const TPlan2ProcesHistoryEntry& entry) const override;
  void WriteColumns(IDataSet& row, TPlan2ProcesHistoryEntry& entry) override;
};

// The rows of the plan's current flow instances (after
// TDeleteOrphanedFlowInstances): each flow instance's row, then its points,
// then its stretches.
void SaveFlowInstanceRows(TPlan2& plan, TDatabaseInfoBase& database, TStoredRowMemory* memory = nullptr);

// ---------------------------------------------------------------- route savers

// The savers of one flow instance's route rows: owner (plan id, flow
// instance id); a missing row raises EExpectedTableRowsWereNotFound.
template <class TItem>
using TBaseSaveFlowInstance = TKeyedRowSaver<TFlowInstance, TItem>;

// xFlInstPt: the points in list order, each first numbered by its position.
// A point without process instance stores -1 as its instance.
class TSaveFlowPoints : public TBaseSaveFlowInstance<TFIPoint> {
 public:
  TSaveFlowPoints(TFlowInstance& flow_instance, TDatabaseInfoBase& database);

 protected:
  void CollectEntries() override;
  std::vector<Variant> KeyOf(const TFIPoint& point) const override;
  void WriteColumns(IDataSet& row, TFIPoint& point) override;
};

// xFlInstSt: the stretches in list order by the numbers of their ends (the
// point saver gave them); a missing end stores -1.
class TSaveFlowStretches : public TBaseSaveFlowInstance<TFIStretch> {
 public:
  TSaveFlowStretches(TFlowInstance& flow_instance, TDatabaseInfoBase& database);

 protected:
  void CollectEntries() override;
  std::vector<Variant> KeyOf(const TFIStretch& stretch) const override;
  void WriteColumns(IDataSet& row, TFIStretch& stretch) override;
};

}  // namespace kuvo
