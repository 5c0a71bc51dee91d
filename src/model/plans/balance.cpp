#include "model/plans/balance.h"

#include <array>

#include "foundation/base64.h"
#include "foundation/byte_stream.h"
#include "foundation/json_adapter.h"
#include "model/cache/cache_stream.h"
#include "model/core/model_factory.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

namespace {

constexpr std::array<int32_t, kCommonFieldCount> kBalanceFieldIds = {
    fid::xBilanzen_xID,          fid::xBilanzen_xTyp,       fid::xBilanzen_xBenutzer_ID,
    fid::xBilanzen_xDatum_Zeit,  fid::xBilanzen_xName,      fid::xBilanzen_xGUID,
    fid::xBilanzen_xFlags,       fid::xBilanzen_xVersionNo, fid::xBilanzen_xObjectState,
    fid::xBilanzen_xObjectClass, fid::xBilanzen_xQAStatus,  fid::xBilanzen_xGroup,
};

constexpr const char* kBalanceFileStreamKey = "balanceFileStream";

// The database of the process-wide object cache; nil without one.
TDatabaseInfoBase* CacheDatabase() {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
}

}  // namespace

TBalance::TBalance() { SetObjectClass(TObjectType::Balance); }

std::span<const int32_t> TBalance::GetFieldIds() const { return kBalanceFieldIds; }

std::string TBalance::GetBalanceFileName() const {
  return StoredBalanceFileName(FName);
}

IStoredFilePtr TBalance::GetBalanceFile() {
  TDatabaseInfoBase* store = IsObjectCacheAssigned() ? CacheDatabase() : nullptr;
  if (store == nullptr) return NewStoredFile(GetBalanceFileName());
  return store->CreateFileManager()->GetFile(GetBalanceFileName());
}

void TBalance::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::WriteToJSON(adapter);
  std::string content;
  if (IsObjectCacheAssigned()) {
    const IStoredFilePtr file = FBalanceFile != nullptr ? FBalanceFile : GetBalanceFile();
    content = Base64EncodeStream(&file->GetContent());
  }
  adapter.SetString(kBalanceFileStreamKey, content);
}

void TBalance::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::ReadFromJSON(adapter);
  if (!IsObjectCacheAssigned()) return;
  IStoredFilePtr file = GetBalanceFile();
  const std::string text = adapter.GetString(kBalanceFileStreamKey, "");
  // Decoded first: a text that is no Base64 leaves the file as it was.
  const std::string bytes = Base64DecodeStr(text);
  file->ClearContent();
  TStream& content = file->GetContent();
  if (!bytes.empty()) content.Write(bytes.data(), bytes.size());
  content.SetPosition(0);
  FBalanceFile = std::move(file);
}

void TBalance::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TOwnedKuvoObject::SaveDetailsToDB(store);
  if (FBalanceFile == nullptr || FBalanceFile->IsContentEmpty()) return;
  TDatabaseInfoBase* database = CacheDatabase();
  (database != nullptr ? *database : store).CreateFileManager()->SaveFile(*FBalanceFile);
  FBalanceFile.reset();
}

void TBalance::DeleteDetailsFromDB() {
  TOwnedKuvoObject::DeleteDetailsFromDB();
  TDatabaseInfoBase* store = CacheDatabase();
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->DeleteRows(TKuvoDBTables::zdbtBalance, CreateGuidEqualsConstraint(fid::xBilanzen_xGUID, FGuid));
  // The file's row is found by its key, the normalised name (which ends in
  // ".zrc"), as every file operation finds it; a name in capitals would
  // miss its row otherwise.
  store->DeleteRows(TKuvoDBTables::zdbtFiles,
                    CreateEqualsConstraint(fid::xFiles_xFileName, Variant(StoredFileKey(GetBalanceFileName()))));
}

void RegisterBalanceClass() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Balance), ModelClassOf<TBalance>());
}

}  // namespace kuvo
