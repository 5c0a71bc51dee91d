// TBalance: a stored balance (object type 1), a calculated balance kept as
// the content of a file. Its row in xBilanzen carries only the common object
// columns; the balance itself is a file of the database's file table named
// after the object with the extension "zrc". The JSON form carries the
// file's content in Base64 under "balanceFileStream". What the content
// means is the object cache's business (it writes and reads it).
//
// File name: the object's name made a plain file name by the rule the cache
// uses for balance files (every character a file name may not hold, the
// folder separators included, becomes '_'; an empty name "_"), with ".zrc"
// added unless it ends in it (any letter case). So a name never makes the
// file leave its folder.
//
// Ownership: the balance holds its file (shared) until its content was
// saved. Threads: the model's one thread.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "model/core/owned_object.h"
#include "storage/file_manager.h"

namespace kuvo {

class TBalance : public TOwnedKuvoObject {
 public:
  // Object class 1 (Balance); no file.
  TBalance();

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TBalance>(); }
  TObjectType GetObjectClass() const override { return TObjectType::Balance; }
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankBalance; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::Balance); }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Balance) * kTypeIdFactor; }
  std::string GetKindCaption() const override { return "Balance"; }
  std::string GetClassCaption() const override { return "Balance"; }

  // The parent's keys, then "balanceFileStream": the Base64 text of the
  // balance file's content; empty without an object cache.
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  // The parent's keys; then, with an object cache, the file of the
  // balance's name from the cache's database becomes the balance file and
  // takes the decoded "balanceFileStream" (empty when missing) as content.
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  // The parent's details; then a held file with content is stored through
  // the file manager and let go (an empty one is neither stored nor let go).
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  // The parent's clean-up; then, in the cache's database, the balance's
  // rows (by GUID) and its file's row go.
  void DeleteDetailsFromDB() override;

  std::string GetBalanceFileName() const;
  // With an object cache the stored file of that name (stored empty when
  // there is none); otherwise a new unstored file with empty content.
  IStoredFilePtr GetBalanceFile();
  // The file held now (nil when none was read or created).
  const IStoredFilePtr& GetHeldBalanceFile() const { return FBalanceFile; }

 private:
  IStoredFilePtr FBalanceFile;
};

// Registers TBalance with the model factory under type id 1.
void RegisterBalanceClass();

}  // namespace kuvo
