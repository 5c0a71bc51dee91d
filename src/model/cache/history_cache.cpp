#include "model/cache/history_cache.h"

#include <algorithm>

#include "model/cache/object_cache.h"
#include "model/core/kuvo_object.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/object_type.h"
#include "model/core/owned_object.h"

namespace kuvo {

TServiceSlot<IHistorianFactory>& HistorianFactorySlot() {
  static TServiceSlot<IHistorianFactory> slot;
  return slot;
}

bool MasterCopyLess(const TMasterCopy& left, const TMasterCopy& right) {
  if (left.TheObject == nullptr || right.TheObject == nullptr) return left.TheObject != nullptr && right.TheObject == nullptr;
  if (left.TransactionNr != right.TransactionNr) return left.TransactionNr < right.TransactionNr;
  const auto left_class = static_cast<uint8_t>(left.TheObject->GetObjectClass());
  const auto right_class = static_cast<uint8_t>(right.TheObject->GetObjectClass());
  if (left_class != right_class) return left_class < right_class;
  return left.TheObject->GetId() < right.TheObject->GetId();
}

THistoryCache::THistoryCache(TObjectCache& cache) : cache_(cache) {}

THistoryCache::~THistoryCache() = default;

void THistoryCache::ClearHistoricMasterCopies() {
  full_.clear();
  stubs_.clear();
}

TKuvoObject* THistoryCache::FindKept(const TRequest& request) const {
  for (const TMasterCopy& copy : request.stub ? stubs_ : full_) {
    const TKuvoObject* object = copy.TheObject.get();
    if (object == nullptr || copy.TransactionNr != request.transaction_nr) continue;
    const bool same = request.guid != nullptr
                          ? object->GetGuid() == *request.guid && object->GetSTypeId() == request.s_type
                          : object->GetId() == request.id && object->GetSTypeId() == request.s_type;
    if (same) return copy.TheObject.get();
  }
  return nullptr;
}

std::unique_ptr<TKuvoObject> THistoryCache::Build(const TRequest& request) {
  IHistorianFactory* factory = HistorianFactorySlot().Get();
  if (factory == nullptr) return nullptr;
  std::unique_ptr<IHistorian> historian = factory->CreateHistorian(request.s_type, *this, cache_, cache_, database_);
  if (historian == nullptr) return nullptr;
  IChangeTrackedObj* current = request.guid != nullptr ? cache_.GetDataObjectByGuid(*request.guid)
                                                       : dynamic_cast<IChangeTrackedObj*>(cache_.GetDataObjectById(
                                                             request.id, request.s_type * kTypeIdFactor));
  if (auto* owned = dynamic_cast<TOwnedKuvoObject*>(current))
    return historian->CreateInStateAfterTransactionNr(*owned, request.transaction_nr, request.stub);
  // A deleted object: rebuilt from its history rows.
  std::unique_ptr<TKuvoObjectList> deleted = historian->CreateNonAggregatedListOfDeleted();
  if (deleted == nullptr) return nullptr;
  deleted->SetOwnsObjects(true);
  TKuvoObject* found = request.guid != nullptr ? deleted->FindByGuid(*request.guid)
                                               : deleted->FindByTypeAndId(request.s_type, request.id);
  if (auto* owned = dynamic_cast<TOwnedKuvoObject*>(found))
    return historian->CreateInStateAfterTransactionNr(*owned, request.transaction_nr, request.stub);
  return nullptr;
}

void THistoryCache::Keep(int32_t transaction_nr, std::unique_ptr<TKuvoObject> object, bool stub) {
  std::vector<TMasterCopy>& list = stub ? stubs_ : full_;
  list.push_back(TMasterCopy{transaction_nr, std::move(object)});
  std::stable_sort(list.begin(), list.end(), MasterCopyLess);
}

TKuvoObject* THistoryCache::Obtain(const TRequest& request, std::unique_ptr<TKuvoObject>* created) {
  if (TKuvoObject* kept = FindKept(request)) {
    if (created != nullptr) *created = kept->Clone();
    return kept;
  }
  std::unique_ptr<TKuvoObject> built = Build(request);
  if (built == nullptr) return nullptr;
  TKuvoObject* result = built.get();
  if (created != nullptr) {
    Keep(request.transaction_nr, built->Clone(), request.stub);
    *created = std::move(built);
  } else {
    Keep(request.transaction_nr, std::move(built), request.stub);
  }
  return result;
}

std::unique_ptr<TKuvoObject> THistoryCache::CreateHistoricObject(int32_t aID, int32_t aSType, int32_t aTransactionNumber) {
  std::unique_ptr<TKuvoObject> created;
  Obtain(TRequest{GetSTypeID(aSType), aID, nullptr, aTransactionNumber, false}, &created);
  return created;
}

std::unique_ptr<TKuvoObject> THistoryCache::CreateHistoricStubObject(int32_t aID, int32_t aSType,
                                                                     int32_t aTransactionNumber) {
  std::unique_ptr<TKuvoObject> created;
  Obtain(TRequest{GetSTypeID(aSType), aID, nullptr, aTransactionNumber, true}, &created);
  return created;
}

std::unique_ptr<TKuvoObject> THistoryCache::CreateHistoricObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                                                       int32_t aTransactionNumber) {
  if (aObjectType == TObjectType::Folder) return nullptr;
  std::unique_ptr<TKuvoObject> created;
  Obtain(TRequest{GetSTypeID(GetLongTypeID(aObjectType)), 0, &aGUID, aTransactionNumber, false}, &created);
  return created;
}

std::unique_ptr<TKuvoObject> THistoryCache::CreateHistoricStubObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                                                           int32_t aTransactionNumber) {
  if (aObjectType == TObjectType::Folder)
    throw EHistoricFolderStubNotAllowed("It's not allowed to create historic folders as stub");
  std::unique_ptr<TKuvoObject> created;
  Obtain(TRequest{GetSTypeID(GetLongTypeID(aObjectType)), 0, &aGUID, aTransactionNumber, true}, &created);
  return created;
}

TKuvoObject* THistoryCache::GetHistoricObject(int32_t aID, int32_t aSType, int32_t aTransactionNumber) {
  return Obtain(TRequest{GetSTypeID(aSType), aID, nullptr, aTransactionNumber, false}, nullptr);
}

TKuvoObject* THistoryCache::GetHistoricStubObject(int32_t aID, int32_t aSType, int32_t aTransactionNumber) {
  return Obtain(TRequest{GetSTypeID(aSType), aID, nullptr, aTransactionNumber, true}, nullptr);
}

TKuvoObject* THistoryCache::GetHistoricObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                                    int32_t aTransactionNumber) {
  return Obtain(TRequest{GetSTypeID(Ord(aObjectType)), 0, &aGUID, aTransactionNumber, false}, nullptr);
}

TKuvoObject* THistoryCache::GetHistoricStubObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                                        int32_t aTransactionNumber) {
  return Obtain(TRequest{GetSTypeID(Ord(aObjectType)), 0, &aGUID, aTransactionNumber, true}, nullptr);
}

std::unique_ptr<IFolder> THistoryCache::CreateHistoricFolderByGUID(const TGUID& aGUID, int32_t aTransactionNumber) {
  if (type_historian_ == nullptr) {
    IHistorianFactory* factory = HistorianFactorySlot().Get();
    if (factory == nullptr) return nullptr;
    type_historian_ = factory->CreateTypeHistorian(cache_, cache_.TCacheBase::GetDatabaseInfo());
    if (type_historian_ == nullptr) return nullptr;
  }
  if (IFolder* folder = cache_.TTypeCache::GetTypeByGuid(aGUID))
    return type_historian_->CreateInStateAfterTransactionNr(*folder, aTransactionNumber);
  std::vector<std::unique_ptr<IFolder>> deleted = type_historian_->CreateNonAggregatedListOfDeleted();
  for (auto& folder : deleted)
    if (folder != nullptr && folder->GetGuid() == aGUID)
      return type_historian_->CreateInStateAfterTransactionNr(*folder, aTransactionNumber);
  return nullptr;
}

}  // namespace kuvo
