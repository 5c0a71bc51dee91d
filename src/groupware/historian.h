// Model objects as they were after a transaction, rebuilt from the history
// twin of their kind's table, and the objects of a kind deleted since the
// history began.
//
// THistorian is the part every kind shares: choosing an object's rows by its
// GUID column, running the history scanner over them and reading the row it
// stops on, the lists of deleted objects, the transactions that touched an
// object. A kind's historian names its table and makes an empty historic
// copy of its class (a class that is also a THistoricObject). The column
// ids come from the copy's class (GetFieldIds).
//
// THistoricCopy<T> is the historic copy of a model-object class. Kinds whose
// objects keep nothing in other tables (citations, kind 13, among them) use
// TSingleTableHistorian; model_historians.h has the others.
//
// Ownership: every Create... result belongs to the caller; lists of deleted
// objects own their objects, so does the list of all historic states. The
// caches and the database are borrowed and must outlive the historian. Every
// history data set is opened, closed and handed back to the store, also when
// an error passes. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "groupware/historic_object.h"
#include "model/cache/history_cache.h"
#include "model/core/citation.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"
#include "storage/field_constraint.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

class THistorian : public IHistorian {
 public:
  THistorian(IHistoryManagement* aHistoryCache, ITypeManagement* aTypeCache, IObjectManagement* aObjCache,
             TDatabaseInfoBase* aDBInfo);

  // The object before every recorded transaction (os_NotYetExistant,
  // transaction -1), read from its first history row; the live object
  // when it has no history rows.
  std::unique_ptr<TKuvoObject> CreateInStateOfLastRevisionNr(TKuvoObject& aObject);
  // The object right after the transaction: read from the history row that
  // holds its values then, with the state the scan ends in; an object
  // unchanged since then is a copy of the live one with its present state.
  // A stub copy when `aAsStub`. Nil for an object that is no model object
  // of this historian's kind.
  std::unique_ptr<TKuvoObject> CreateInStateAfterTransactionNr(TKuvoObject& aObject, int32_t aTransactionNr,
                                                               bool aAsStub) override;
  // Objects deleted since the history began and neither created within it
  // nor restored.
  virtual std::unique_ptr<TKuvoObjectList> CreateListOfDeleted();
  // One object per delete row of the kind's history, os_Deleted, in row
  // order; empty without a history table.
  std::unique_ptr<TKuvoObjectList> CreateNonAggregatedListOfDeleted() override;
  // The last-revision copy, then one copy after each transaction whose row
  // is no stub row, in the order of first appearance (unsorted, owning).
  std::unique_ptr<TKuvoObjectList> CreateListOfAllHistoricObjects(TKuvoObject& aObject);
  // Distinct transactions among the object's non-stub history rows; 0
  // without a history table.
  int32_t GetNumberOfTransactions(TKuvoObject& aObject);

 protected:
  // A new, empty object of the kind that is also a THistoricObject.
  virtual std::unique_ptr<TOwnedKuvoObject> CreateEmptyObject() const = 0;
  virtual TKuvoDBTables GetTable() const = 0;
  // Replaces what the copy took over from the live object of what the kind
  // keeps in other tables by those rows as they were right after
  // `aTransactionNr` (CreateRowsAfterTransaction). The transaction is the
  // one the copy's own values stand for: the one asked for, or, for a copy
  // of a deleted object, the one before the deletion, and for a copy before
  // the object's first transaction, the one of the row it was read from.
  // Nothing for a kind without such tables.
  virtual void RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {}
  // The live object of that id and kind in the object cache (the one given,
  // else the process-wide one); nil when there is none.
  TKuvoObject* LiveObject(int32_t aId, TObjectType aKind) const {
    return LiveObjectOfType(aId, Ord(aKind) * kTypeIdFactor);
  }
  // The same by type id (kind × 100000 or a folder id).
  TKuvoObject* LiveObjectOfType(int32_t aId, int32_t aTypeId) const;

  std::unique_ptr<TKuvoObjectList> CreateDeletedObjectsOfTable(TKuvoDBTables aTable);
  std::unique_ptr<TKuvoObjectList> CreateAggregatedListOfDeleted(TKuvoDBTables aTable);
  // The GUID column (of the object's class) equals the object's GUID.
  static IDataFieldConstraintPtr CreateGuidConstraint(const TKuvoObject& aObject);
  // ... and the row's flags lack the stub bit.
  static IDataFieldConstraintPtr CreateNonStubGuidConstraint(const TKuvoObject& aObject);
  void CollectTransactionNumbers(std::vector<int32_t>& aList, const TKuvoObject& aObject);

  IHistoryManagement* FHistoryCache;
  ITypeManagement* FTypeCache;
  IObjectManagement* FObjCache;
  TDatabaseInfoBase* FDBInfo;

 private:
  std::unique_ptr<TKuvoObjectList> BuildDeletedObjects(IDataSet& aRows);
  void RemoveReinserted(TKuvoObjectList& aList, TKuvoDBTables aTable);
  // Whether `aObject` is of this historian's kind (that of its empty object).
  bool IsOwnKind(const TKuvoObject& aObject) const;
};

// A copy of a model object of class T as it was after a transaction. Clones
// stay historic copies: Assign from another historic copy also takes its
// desired transaction, historic folder GUID, stub mark and a clone of its
// transaction data.
template <class T>
class THistoricCopy : public T, public THistoricObject {
 public:
  THistoricCopy() { SetTransactionData(std::make_shared<TTransactionData>()); }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<THistoricCopy>(); }
  void Assign(const TKuvoObject* source) override {
    T::Assign(source);
    AssignHistoricData(*this, source);
  }
};

// The historic data of `aSource` when it is a historic copy too (nothing
// otherwise), the transaction data cloned.
void AssignHistoricData(THistoricObject& aTarget, const TKuvoObject* aSource);

// The historian of a kind whose objects keep nothing in other tables.
template <class T, TKuvoDBTables Table>
class TSingleTableHistorian : public THistorian {
 public:
  using THistorian::THistorian;

 protected:
  std::unique_ptr<TOwnedKuvoObject> CreateEmptyObject() const override {
    return std::make_unique<THistoricCopy<T>>();
  }
  TKuvoDBTables GetTable() const override { return Table; }
};

// A citation as it was after a transaction.
using THistoricCitation = THistoricCopy<TCitation>;
using TCitationHistorian = TSingleTableHistorian<TCitation, TKuvoDBTables::zdbtCitation>;

// Registers the historians of every model-object kind that has one
// (model_historians.cpp) with THistorianFactory.
void RegisterModelObjectHistorians();

}  // namespace kuvo
