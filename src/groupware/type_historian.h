// Folders as they were after a transaction, rebuilt from the history twin of
// the folder table (xKuvoRpst_history), and the folders deleted since the
// history began.
//
// THistoricType is such a copy: a folder with its historic object (the
// transaction data of the row it came from, the transaction it was asked
// for, the GUID of its parent folder at that moment). Every Create...
// result belongs to the caller; lists own their folders.
//
// The database and the type management are borrowed and must outlive the
// historian. Every history data set is opened, closed and handed back to the
// store, also when an error passes. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "groupware/historic_object.h"
#include "groupware/history_scanner.h"
#include "model/cache/history_cache.h"
#include "model/core/folder.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"

namespace kuvo {

struct TTypeHistoryEnvironment {
  ITypeManagement* TypeCache = nullptr;
  TDatabaseInfoBase* DBInfo = nullptr;
};

// A historic folder is its own historic object, so that asking a folder for
// IHistoricObject tells whether it is a historic copy.
class THistoricType : public TKuvoType, public THistoricObject, public IRevertable {
 public:
  explicit THistoricType(const TTypeHistoryEnvironment& aEnvironment);

  THistoricObject& HistoricObject() { return *this; }
  const THistoricObject& HistoricObject() const { return *this; }

  // The folder fields as TKuvoType::CopyFrom; from another historic folder
  // also its desired transaction, historic parent GUID and a clone of its
  // transaction data.
  void CopyFrom(const TKuvoType& aSource) override;
  // The parent folder's GUID as it was at the desired transaction: from the
  // parent's history rows, or the live parent when it has not changed since
  // (the all-zero GUID when there is none).
  TGUID GetHistoricParentGuid() const;
  // The parent folder, complete, when the folder has one.
  void AddMinimalRequiredReferences(TReferenceList& aList) const override;
  // Reads the folder fields from the row under the cursor.
  void ReadRow(IDataSet& aRow) { ReadFromDataSet(aRow); }

 private:
  TTypeHistoryEnvironment environment_;
};

using THistoricTypeList = std::vector<std::unique_ptr<THistoricType>>;

class TKuvoTypeHistorian : public ITypeHistorian {
 public:
  // EArgumentException for a nil type management or database.
  TKuvoTypeHistorian(ITypeManagement* aTypeManagement, TDatabaseInfoBase* aDBInfo);

  // The folder before every recorded transaction (os_NotYetExistant,
  // transaction -1), read from its first history row.
  std::unique_ptr<THistoricType> CreateInStateOfLastRevisionNr(const TKuvoType& aType);
  std::unique_ptr<THistoricType> CreateInStateOfLastRevisionNr(const TGUID& aTypeGUID);
  // The folder right after the transaction; a folder unchanged since then
  // keeps its present values and state.
  std::unique_ptr<THistoricType> CreateInStateAfterTransactionNr(const TKuvoType& aType, int32_t aTransactionNr);
  // The same by GUID; unchanged since then: the live folder of the type
  // cache (nil when the cache has none).
  std::unique_ptr<THistoricType> CreateInStateAfterTransactionNr(const TGUID& aTypeGUID, int32_t aTransactionNr);
  // Folders deleted since the history began and neither created within it
  // nor restored.
  THistoricTypeList CreateListOfDeleted();
  // One folder per delete row, os_Deleted.
  THistoricTypeList CreateNonAggregatedListOfDeletedTypes();
  // The last-revision copy, then one copy after each transaction that
  // touched the folder, in the order of first appearance.
  THistoricTypeList CreateListOfAllHistoricObjects(const TKuvoType& aType);
  // Distinct transactions among the folder's history rows.
  int32_t GetNumberOfTransactions(const TKuvoType& aType);

  // ITypeHistorian (the history cache).
  std::unique_ptr<IFolder> CreateInStateAfterTransactionNr(IFolder& folder, int32_t transaction_nr) override;
  std::vector<std::unique_ptr<IFolder>> CreateNonAggregatedListOfDeleted() override;

 private:
  std::unique_ptr<THistoricType> CreateFromHistory(const TKuvoType* aType, const TGUID& aGuid,
                                                   int32_t aTransactionNr);
  void RemoveReinserted(THistoricTypeList& aList);

  TTypeHistoryEnvironment FEnvironment;
};

// Makes the historian of one kind of model object.
using THistorianCreator = std::function<std::unique_ptr<IHistorian>(
    IHistoryManagement* history, ITypeManagement* types, IObjectManagement* objects, TDatabaseInfoBase* database)>;

// The historians of the model-object kinds, by object type 1 (balance) to 13
// (citation); RegisterModelObjectHistorians enters those that have one.
// Process-wide;
// register at start-up.
class THistorianFactory {
 public:
  static void RegisterHistorian(int32_t aSType, THistorianCreator aCreator);
  static bool IsRegisteredHistorian(int32_t aSType);
  // The registered kind's historian. A type outside 1..13 raises
  // EArgumentOutOfRangeException, one without historian EArgumentException
  // (the argument name "aSType" in both).
  static std::unique_ptr<IHistorian> CreateHistorian(int32_t aSType, IHistoryManagement* aHistoryCache,
                                                     ITypeManagement* aTypeCache, IObjectManagement* aObjCache,
                                                     TDatabaseInfoBase* aDBInfo);
};

// The groupware's historians for the history cache: the folder historian,
// and the registered kinds' historians (historian.h); for a kind without one,
// or without a database, it answers nil (the cache then answers nil) instead
// of raising.
class TGroupwareHistorianFactory : public IHistorianFactory {
 public:
  std::unique_ptr<IHistorian> CreateHistorian(int32_t s_type_id, IHistoryManagement& history,
                                              ITypeManagement& types, IObjectManagement& objects,
                                              TDatabaseInfoBase* database) override;
  std::unique_ptr<ITypeHistorian> CreateTypeHistorian(ITypeManagement& types, TDatabaseInfoBase* database) override;
};

// Registers the model-object historians (RegisterModelObjectHistorians) and
// one process-wide TGroupwareHistorianFactory with the history cache's
// registration point.
void RegisterGroupwareHistorians();

}  // namespace kuvo
