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
#include <string>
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

 protected:
  // The key values of an item, in the order of the key fields.
  virtual std::vector<Variant> KeyOf(const TItem& item) const = 0;
  // Every column of the item's row but the owner and key fields.
  virtual void WriteColumns(IDataSet& row, TItem& item) = 0;
  // For CollectEntries.
  void Add(TItem& item) { this->ClassifyEntry(TEntry{&item, KeyOf(item)}); }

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
  TSaveProcessInstance(TPlan2& plan, TDatabaseInfoBase& database);

 protected:
  const char* ClassName() const override { return "TSaveProcessInstance"; }
  void CollectEntries() override;
  std::vector<Variant> KeyOf(const TBasicProcessInstance& instance) const override;
  void WriteColumns(IDataSet& row, TBasicProcessInstance& instance) override;
  void DeleteDependentRows(const TEntry& entry) override;

 public:
  // The parameter and flow-entry rows of all instances, in one saver each
  // (one read of the plan's rows per table).
  void SaveInstanceRows();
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
void SaveFlowInstanceRows(TPlan2& plan, TDatabaseInfoBase& database);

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
