#include "storage/file_manager.h"

#include <exception>
#include <type_traits>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/errors.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/field_order.h"
#include "storage/storage_errors.h"

namespace kuvo {

namespace {

// One connection level for a block; raises when the store cannot connect.
class TConnectedStore {
 public:
  explicit TConnectedStore(TDatabaseInfoBase& store) : store_(store) { store_.Connect(); }
  ~TConnectedStore() { store_.Disconnect(); }
  TConnectedStore(const TConnectedStore&) = delete;
  TConnectedStore& operator=(const TConnectedStore&) = delete;

 private:
  TDatabaseInfoBase& store_;
};

// Hands a dataset back to its store when the block ends.
class TReleasedDataSet {
 public:
  TReleasedDataSet(TDatabaseInfoBase& store, IDataSetPtr data_set) : store_(store), data_set_(std::move(data_set)) {}
  ~TReleasedDataSet() { store_.ReleaseDataSet(data_set_); }
  TReleasedDataSet(const TReleasedDataSet&) = delete;
  TReleasedDataSet& operator=(const TReleasedDataSet&) = delete;

 private:
  TDatabaseInfoBase& store_;
  IDataSetPtr data_set_;
};

// Runs `action` with the dataset open (counted): closed afterwards; when the
// action fails, a half-set row is cancelled and the failure passes on.
template <class F>
decltype(auto) WithOpenDataSetCancelling(IDataSet& data_set, F&& action) {
  data_set.Open();
  try {
    if constexpr (std::is_void_v<decltype(action())>) {
      action();
      data_set.Close();
    } else {
      decltype(auto) result = action();
      data_set.Close();
      return result;
    }
  } catch (...) {
    try {
      data_set.Cancel();
      data_set.Close();
    } catch (const std::exception& error) {
      // The first failure is the one that counts.
      DebugLogObject(error);
    }
    throw;
  }
}

bool IsControlText(std::string_view text) {
  for (unsigned char ch : text)
    if (ch < 32 || ch == 127) return true;
  return false;
}

IDataFieldConstraintPtr KeyConstraint(const std::string& key) {
  return CreateEqualsConstraint(fid::xFiles_xFileName, Variant(key));
}

class TFileManager final : public IFileManager {
 public:
  explicit TFileManager(TDatabaseInfoBase& store) : store_(store) {}

  IStoredFilePtr GetFile(std::string_view name) override;
  void SaveFile(IStoredFile& file) override;
  void DeleteFile(std::string_view name) override;
  bool FileExists(std::string_view name) override;
  IStoredFilePtr CreateFile(std::string_view name) override;
  IStoredFilePtr ImportFile(const std::string& path) override;
  std::string ExportFile(std::string_view name, const std::string& folder) override;
  std::vector<std::string> GetFileNames() override;

 private:
  // The rows of one key; nullptr when the store has no files table.
  IDataSetPtr OpenRows(const std::string& key) {
    return store_.OpenTable(TKuvoDBTables::zdbtFiles, KeyConstraint(key));
  }
  bool KeyExists(const std::string& key);
  std::string MakeUniqueFileName(std::string_view name);

  TDatabaseInfoBase& store_;
};

bool TFileManager::KeyExists(const std::string& key) {
  IDataSetPtr data_set = OpenRows(key);
  if (data_set == nullptr) return false;
  TReleasedDataSet release(store_, data_set);
  return WithOpenDataSetCancelling(*data_set, [&] { return !data_set->Eof(); });
}

bool TFileManager::FileExists(std::string_view name) {
  TConnectedStore connection(store_);
  return KeyExists(StoredFileKey(name));
}

void TFileManager::DeleteFile(std::string_view name) {
  TConnectedStore connection(store_);
  if (!store_.HasTable(TKuvoDBTables::zdbtFiles)) return;
  store_.DeleteRows(TKuvoDBTables::zdbtFiles, KeyConstraint(StoredFileKey(name)));
}

std::string TFileManager::MakeUniqueFileName(std::string_view name) {
  if (!KeyExists(StoredFileKey(name))) return std::string(name);
  const std::string base = GetFileNameWithoutExt(name);
  const std::string ext = GetFileExt(name);
  for (int64_t n = 1;; ++n) {
    std::string candidate = base + "_" + IntToText(n) + ext;
    if (!KeyExists(StoredFileKey(candidate))) return candidate;
  }
}

IStoredFilePtr TFileManager::CreateFile(std::string_view name) {
  CheckStoredFileName(name);
  TConnectedStore connection(store_);
  IStoredFilePtr file = NewStoredFile(MakeUniqueFileName(name));
  SaveFile(*file);
  return file;
}

IStoredFilePtr TFileManager::GetFile(std::string_view name) {
  TConnectedStore connection(store_);
  // Reading never writes: an unknown name gives an empty file, not stored.
  if (!KeyExists(StoredFileKey(name))) {
    CheckStoredFileName(name);
    return NewStoredFile(name);
  }
  IStoredFilePtr file = NewStoredFile(name);
  IDataSetPtr data_set = OpenRows(file->GetNormalizedFileName());
  if (data_set != nullptr) {
    TReleasedDataSet release(store_, data_set);
    file->ReadFromDataSet(*data_set, store_.GetVersion());
    file->GetContent().SetPosition(0);
  }
  return file;
}

void TFileManager::SaveFile(IStoredFile& file) {
  CheckStoredFileName(file.GetFileName());
  TConnectedStore connection(store_);
  IDataSetPtr data_set = OpenRows(file.GetNormalizedFileName());
  if (data_set == nullptr) return;
  TReleasedDataSet release(store_, data_set);
  file.WriteToDataSet(*data_set, store_.GetVersion());
}

IStoredFilePtr TFileManager::ImportFile(const std::string& path) {
  if (!FileExistsLong(path)) throw EFileShouldExists("File should exists: " + path);
  TConnectedStore connection(store_);
  IStoredFilePtr file = CreateFile(path);
  TStream& content = file->GetContent();
  {
    TUNCFileStream source(path, fmOpenRead);
    content.CopyFrom(source);
  }
  content.SetPosition(0);
  SaveFile(*file);
  return file;
}

std::string TFileManager::ExportFile(std::string_view name, const std::string& folder) {
  CheckStoredFileName(name);
  const std::string file_part = GetFileName(name);
  // A checked file-name part holds no delimiter and is no "." or "..": the
  // target lies directly in the folder.
  const std::string target = UniqueFileName(folder, file_part);
  if (FileExistsLong(target) || DirectoryExistsLong(target))
    throw EFCreateError("Cannot create file \"" + target + "\". No free file name in the folder");

  IStoredFilePtr file = GetFile(name);
  ForceDirectoriesLong(folder);
  try {
    TUNCFileStream out(target, fmCreate);
    TStream& content = file->GetContent();
    content.SetPosition(0);
    out.CopyFrom(content);
  } catch (...) {
    // No half-written file stays behind.
    try {
      DeleteFileIfExists(target);
    } catch (...) {
    }
    throw;
  }
  return target;
}

std::vector<std::string> TFileManager::GetFileNames() {
  TConnectedStore connection(store_);
  std::vector<std::string> names;
  if (!store_.HasTable(TKuvoDBTables::zdbtFiles)) return names;
  // The key column only: the contents stay in the database.
  IDataSetPtr data_set = store_.CreateDataSet(
      store_.GetTableName(TKuvoDBTables::zdbtFiles), nullptr,
      CreateFieldOrder(fid::xFiles_xFileName, TFieldOrderDirection::fodAscending), {fid::xFiles_xFileName});
  if (data_set == nullptr) return names;
  TReleasedDataSet release(store_, data_set);
  WithOpenDataSetCancelling(*data_set, [&] {
    for (data_set->First(); !data_set->Eof(); data_set->Next())
      names.push_back(data_set->GetAsString(fid::xFiles_xFileName));
  });
  return names;
}

}  // namespace

// ---------------------------------------------------------------- names

std::string StoredFileKey(std::string_view name) { return LowerCaseStr(GetFileName(name)); }

void CheckStoredFileName(std::string_view name) {
  const std::string key = StoredFileKey(name);
  if (key.empty() || key == "." || key == ".." || IsControlText(key))
    throw EStoredFileNameError("Invalid name for a file kept in a database: \"" + std::string(name) + "\"");
}

// ---------------------------------------------------------------- TStoredFile

TStoredFile::TStoredFile(std::string_view name) : name_(name) {}

std::string TStoredFile::GetNormalizedFileName() const { return StoredFileKey(name_); }

void TStoredFile::ReadFromDataSet(IDataSet& data_set, int32_t database_version) {
  WithOpenDataSetCancelling(data_set, [&] { ReadRow(data_set, database_version); });
}

void TStoredFile::ReadRow(IDataSet& data_set, int32_t database_version) {
  if (data_set.Eof()) return;
  name_ = data_set.GetAsString(fid::xFiles_xFileName);
  content_.Clear();
  data_set.ReadBlobToStream(fid::xFiles_xFileContent, content_);
  content_.SetPosition(0);
  if (database_version >= kFirstVersionWithFileGuid) {
    guid_ = data_set.GetAsGuid(fid::xFiles_xGUID);
    last_change_ = data_set.GetAsDateTime(fid::xFiles_xDatum_Zeit);
  }
  if (database_version >= kFirstVersionWithFileGroup) group_guid_ = data_set.GetAsGuid(fid::xFiles_xGROUP);
  if (IsNullGuid(group_guid_)) group_guid_ = kPublicGroupGuid;
}

void TStoredFile::WriteToDataSet(IDataSet& data_set, int32_t database_version) {
  WithOpenDataSetCancelling(data_set, [&] { WriteRow(data_set, database_version); });
}

void TStoredFile::WriteRow(IDataSet& data_set, int32_t database_version) {
  const std::string key = GetNormalizedFileName();
  data_set.BeforeWrite();
  if (!data_set.Eof() && data_set.GetAsString(fid::xFiles_xFileName) == key) {
    data_set.Edit();
  } else {
    data_set.Append();
  }
  data_set.SetAsString(fid::xFiles_xFileName, key);
  data_set.SetAsString(fid::xFiles_xFileType, GetFileExt(name_));
  content_.SetPosition(0);
  if (database_version >= kFirstVersionWithFileGuid) {
    last_change_ = Now();
    data_set.SetAsDateTime(fid::xFiles_xDatum_Zeit, last_change_);
    if (IsNullGuid(guid_)) guid_ = NewGuid();
    data_set.SetAsGuid(fid::xFiles_xGUID, guid_);
  }
  if (database_version >= kFirstVersionWithFileGroup) data_set.SetAsGuid(fid::xFiles_xGROUP, group_guid_);
  data_set.WriteBlobFromStream(fid::xFiles_xFileContent, content_);
  content_.SetPosition(0);
  data_set.Post();
}

// ---------------------------------------------------------------- factory and manager

TServiceSlot<IStoredFileFactory>& GetStoredFileFactorySlot() {
  static TServiceSlot<IStoredFileFactory> slot;
  return slot;
}

IStoredFilePtr NewStoredFile(std::string_view name) {
  if (IStoredFileFactory* factory = GetStoredFileFactorySlot().Get()) return factory->CreateStoredFile(name);
  return std::make_shared<TStoredFile>(name);
}

IFileManagerPtr CreateFileManager(TDatabaseInfoBase& store) { return std::make_shared<TFileManager>(store); }

}  // namespace kuvo
