// THistoryCache: model objects as they were after a transaction of the
// database's history tables, kept as master copies for the historians.
//
// The historians that rebuild objects from history rows belong to the
// groupware layer above the caches; it registers an IHistorianFactory.
// Without one every request answers nil.
//
// Two lists of master copies, full objects and stubs, each kept in the
// master-copy order (MasterCopyLess). A request is matched to a kept copy by
// transaction number and either short type id and id, or GUID (and kind).
//
// Ownership: the history cache owns its master copies; Get… results stay
// owned by it and are valid until ClearHistoricMasterCopies or its end;
// Create… results belong to the caller. The database is borrowed.
//
// Threads: the thread that uses the object cache; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/errors.h"
#include "foundation/service_slot.h"
#include "model/core/object_cache_interface.h"

namespace kuvo {

class TDatabaseInfoBase;
class TKuvoObjectList;
class TObjectCache;

// "It's not allowed to create historic folders as stub"
KUVO_DECLARE_EXCEPTION(EHistoricFolderStubNotAllowed, Exception);

// Rebuilds objects of one kind from the history rows.
class IHistorian {
 public:
  virtual ~IHistorian() = default;
  // A new object: `object` as it was after the transaction (a stub when
  // `stub`); nil when it did not exist then.
  virtual std::unique_ptr<TKuvoObject> CreateInStateAfterTransactionNr(TKuvoObject& object, int32_t transaction_nr,
                                                                       bool stub) = 0;
  // One object per history row of a deleted object (the list owns them).
  virtual std::unique_ptr<TKuvoObjectList> CreateNonAggregatedListOfDeleted() = 0;
};

// Rebuilds folders from the history rows.
class ITypeHistorian {
 public:
  virtual ~ITypeHistorian() = default;
  virtual std::unique_ptr<IFolder> CreateInStateAfterTransactionNr(IFolder& folder, int32_t transaction_nr) = 0;
  // The deleted folders, one per history row.
  virtual std::vector<std::unique_ptr<IFolder>> CreateNonAggregatedListOfDeleted() = 0;
};

class IHistorianFactory {
 public:
  virtual std::unique_ptr<IHistorian> CreateHistorian(int32_t s_type_id, IHistoryManagement& history,
                                                      ITypeManagement& types, IObjectManagement& objects,
                                                      TDatabaseInfoBase* database) = 0;
  virtual std::unique_ptr<ITypeHistorian> CreateTypeHistorian(ITypeManagement& types,
                                                              TDatabaseInfoBase* database) = 0;

 protected:
  virtual ~IHistorianFactory() = default;
};

// The registration point (service_slot.h: the slot does not own it).
TServiceSlot<IHistorianFactory>& HistorianFactorySlot();

// A kept historic object and the transaction it was built for.
struct TMasterCopy {
  int32_t TransactionNr = 0;
  std::unique_ptr<TKuvoObject> TheObject;
};

// Entries without object after all others; then transaction number, object
// class (unsigned byte), id.
bool MasterCopyLess(const TMasterCopy& left, const TMasterCopy& right);

class THistoryCache : public IHistoryManagement {
 public:
  // `cache` is the object cache the history belongs to (borrowed).
  explicit THistoryCache(TObjectCache& cache);
  ~THistoryCache() override;

  void SetDatabaseInfo(TDatabaseInfoBase* database) { database_ = database; }

  std::unique_ptr<TKuvoObject> CreateHistoricObject(int32_t aID, int32_t aSType, int32_t aTransactionNumber) override;
  // Folders: use CreateHistoricFolderByGUID (a folder is no model object);
  // here they answer nil.
  std::unique_ptr<TKuvoObject> CreateHistoricObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                                          int32_t aTransactionNumber) override;
  std::unique_ptr<TKuvoObject> CreateHistoricStubObject(int32_t aID, int32_t aSType,
                                                        int32_t aTransactionNumber) override;
  // Folders raise EHistoricFolderStubNotAllowed.
  std::unique_ptr<TKuvoObject> CreateHistoricStubObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                                              int32_t aTransactionNumber) override;
  TKuvoObject* GetHistoricObject(int32_t aID, int32_t aSType, int32_t aTransactionNumber) override;
  TKuvoObject* GetHistoricObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                       int32_t aTransactionNumber) override;
  TKuvoObject* GetHistoricStubObject(int32_t aID, int32_t aSType, int32_t aTransactionNumber) override;
  TKuvoObject* GetHistoricStubObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                           int32_t aTransactionNumber) override;
  void ClearHistoricMasterCopies() override;
  // The folder with that GUID as it was after the transaction (a deleted
  // one from the history); nil when none. No master copy is kept.
  std::unique_ptr<IFolder> CreateHistoricFolderByGUID(const TGUID& aGUID, int32_t aTransactionNumber);

  const std::vector<TMasterCopy>& FullCopies() const { return full_; }
  const std::vector<TMasterCopy>& StubCopies() const { return stubs_; }

 private:
  struct TRequest {
    int32_t s_type = 0;
    int32_t id = 0;
    const TGUID* guid = nullptr;
    int32_t transaction_nr = 0;
    bool stub = false;
  };
  TKuvoObject* FindKept(const TRequest& request) const;
  std::unique_ptr<TKuvoObject> Build(const TRequest& request);
  // The kept object (Get) or a clone of it (Create); builds and keeps it
  // when none is kept.
  TKuvoObject* Obtain(const TRequest& request, std::unique_ptr<TKuvoObject>* created);
  void Keep(int32_t transaction_nr, std::unique_ptr<TKuvoObject> object, bool stub);

  TObjectCache& cache_;
  TDatabaseInfoBase* database_ = nullptr;
  std::unique_ptr<ITypeHistorian> type_historian_;
  std::vector<TMasterCopy> full_;
  std::vector<TMasterCopy> stubs_;
};

}  // namespace kuvo
