// Moving a whole SQLite database between files: backups into zip containers,
// dated safety backups, restoring a backup, and copying into another store.
#include <string>

#include "foundation/collation.h"
#include "foundation/date_text.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/strings.h"
#include "foundation/temp_files.h"
#include "foundation/zip_container.h"
#include "storage/sqlite_file_utils.h"
#include "storage/sqlite_provider.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"

namespace kuvo {

namespace {

constexpr const char* kBackupDataType = "sqlite";
constexpr const char* kSafetyBackupExtension = "zcd";

// The key the store opens its file with: the URL's own, else the store key.
std::string KeyOf(TDatabaseInfoBase& store) {
  std::string key;
  if (store.GetOptions().GetQueryList().TryGetValue(TSQLiteData::kEncryptionKey, key) && !key.empty()) return key;
  return GetStoreKey();
}

// A name that names a file directly in a folder: no folder part, no
// wildcard, no control character, not "." or "..".
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || static_cast<unsigned char>(c) < 0x20)
      return false;
  }
  return true;
}

// Releases temporary files and folders on every way out.
class TTempRelease {
 public:
  ~TTempRelease() {
    for (const std::string& file : files_) {
      try {
        TTempFileManager::Instance().ReleaseFile(file, true);
      } catch (const std::exception& error) {
        DebugLogObject(error);
      }
    }
    for (const std::string& folder : folders_) {
      try {
        TTempFileManager::Instance().ReleaseFolder(folder, true);
      } catch (const std::exception& error) {
        DebugLogObject(error);
      }
    }
  }
  void File(std::string path) { files_.push_back(std::move(path)); }
  void Folder(std::string path) { folders_.push_back(std::move(path)); }

 private:
  std::vector<std::string> files_;
  std::vector<std::string> folders_;
};

}  // namespace

std::string TSqLiteDatabaseInfo::MakeDecryptedCopy() {
  TTempFileManager& temp_files = TTempFileManager::Instance();
  const std::string copy = temp_files.GetTempFileName(kKuvoDBExtension);
  try {
    CopyFileNoOverwrite(GetFileName(), copy);
    if (!IsPlainSqliteFile(copy)) DecryptDatabaseFile(copy, KeyOf(*this));
  } catch (...) {
    WhileFailing([&] { temp_files.ReleaseFile(copy, true); });
    throw;
  }
  return copy;
}

bool TSqLiteDatabaseInfo::BackupToFile(const std::string& file_name) {
  const std::string folder = GetFileDir(file_name);
  const std::string unwritable = "Folder " + folder +
                                 " is write protected or does not exist.\r\nPlease check you directory settings "
                                 "under menu \"Extras->Options\"";
  try {
    ForceDirectoriesLong(folder);
    if (IsDirectoryReadOnly(folder)) throw EUnableToWriteToFile(unwritable);
  } catch (const EUnableToWriteToFile&) {
    throw;
  } catch (const std::exception&) {
    throw EUnableToWriteToFile(unwritable);
  }
  TStoreConnection connection(*this);
  TTempRelease release;
  const std::string copy = MakeDecryptedCopy();
  release.File(copy);
  TZipFileContainer container(file_name);
  container.EnsureOpen();
  const std::string database_name = kuvo::GetFileName(GetFileName());
  const std::string entry = CombinePath(GetFileDir(copy), database_name);
  TTempFileManager::Instance().RegisterFile(entry);
  release.File(entry);
  RenameFileLong(copy, entry);
  container.AddFilesEx(database_name, GetFileDir(copy), spNoPath);
  TFileContents& manifest = container.Contents();
  manifest.Version = GetVersion();
  manifest.SpVersion = GetServicePackNumber();
  manifest.Language = GetLanguage();
  manifest.ContentType = GetContentType();
  manifest.Caption = GetCaption();
  manifest.DataType = kBackupDataType;
  manifest.Filename = database_name;
  container.CreateNew();
  return true;
}

bool TSqLiteDatabaseInfo::CreateSafetyBackup(bool, std::string_view suffix) {
  try {
    std::string base = CombinePath(TKuvoSettings::Instance().DirDBBackups,
                                   GetShortName() + " sav_" + std::string(suffix) + TodayFileStamp());
    if (FileExistsLong(EnsureFileExt(base, kSafetyBackupExtension))) {
      int32_t n = 1;
      while (FileExistsLong(base + "_" + IntToText(n) + "." + kSafetyBackupExtension)) ++n;
      base += "_" + IntToText(n);
    }
    return BackupToFile(EnsureFileExt(base, kSafetyBackupExtension));
  } catch (const std::exception& error) {
    ShowErrorMessage(error.what());
    return false;
  }
}

void TSqLiteDatabaseInfo::RestoreFromFile(const std::string& file_name) {
  std::string data_type;
  std::string entry_name;
  {
    TZipFileContainer container(file_name);
    container.EnsureOpen();
    data_type = container.Contents().DataType;
    entry_name = container.Contents().Filename;
    if (SameText(data_type, kBackupDataType)) {
      if (!IsPlainFileName(entry_name))
        throw EInvalidDatabaseException("The backup \"" + file_name + "\" names the database file \"" + entry_name +
                                        "\", which is no plain file name");
      TTempRelease release;
      const std::string folder = TTempFileManager::Instance().CreateTempFolder();
      release.Folder(folder);
      const std::string file = container.ExtractTo(entry_name, folder);
      container.Close();
      if (!FileExistsLong(file))
        throw EInvalidDatabaseException("The backup \"" + file_name + "\" holds no file \"" + entry_name + "\"");
      if (IsPlainSqliteFile(file)) EncryptDatabaseFile(file, KeyOf(*this));
      MoveFileOrRaise(file, GetFileName());
      return;
    }
    container.Close();
  }
  // The base restores a container through a new store of its data type's
  // class; for this class that store would hand it back here without end.
  if (FindProviderClass(data_type) == &TSqLiteDatabaseInfo::CreateFromUrl)
    throw EInvalidDatabaseException("The backup \"" + file_name + "\" of data type \"" + data_type +
                                    "\" cannot be restored: it is no backup of data type \"sqlite\"");
  TDatabaseInfoBase::RestoreFromFile(file_name);
}

void TSqLiteDatabaseInfo::CopyDatabaseTo(TDatabaseInfoBase& target) {
  std::string provider;
  target.GetOptions().GetQueryList().TryGetValue("Provider", provider);
  if (SameText(provider, kKuvoDBProviderName) || SameText(provider, kSqliteProviderName)) {
    CopyFileOver(GetFileName(), target.GetOptions().GetDatabasePath());
    return;
  }
  CopyTablesTo(target);
}

void TSqLiteDatabaseInfo::CopyTablesTo(TDatabaseInfoBase& target, const TTableCopyCallback& table_callback,
                                       const TRowCopyCallback& row_callback) {
  if (!DatabaseExists())
    throw Exception("The database \"" + GetOptions().ToDisplayString() + "\" was not found");
  TStoreConnection connection(*this);
  // Only a target this call creates is deleted after a failure.
  const bool created = !target.DatabaseExists();
  auto finish = [&] {
    target.LoadDatabaseInfo();
    target.SetVersion(GetVersion());
    target.SaveDatabaseInfo();
    target.Disconnect();
  };
  auto remove_created = [&] {
    if (created) target.DeleteDatabase();
  };
  bool connected = false;
  try {
    target.CreateDatabase();
    connected = target.TryConnect();
    if (!connected) throw EDatabaseConnectionFailed("The target database cannot be opened");
    target.StartTransaction("move database");
  } catch (...) {
    if (connected) WhileFailing([&] { target.Disconnect(); });
    WhileFailing(remove_created);
    throw;
  }
  try {
    IDataSetStructurePtr target_structure = target.GetStructure();
    bool stopped = false;
    for (int32_t value = 0; value <= 57 && !stopped; ++value) {
      const auto table = static_cast<TKuvoDBTables>(value);
      const std::string name = target.GetTableName(table);
      if (name.empty()) continue;
      if (table_callback && !table_callback(name, 1)) break;
      IDataSetPtr source = OpenTable(table, nullptr);
      if (source != nullptr) {
        // The new database's own record gives way to this database's.
        if (table == TKuvoDBTables::zdbtSystemData) target.DeleteRows(table, nullptr);
        IDataSetPtr rows = target.OpenTable(table, nullptr);
        if (rows != nullptr) {
          CopyTableRows(*source, *rows, target_structure->GetFieldList(name), row_callback);
          target.ReleaseDataSet(rows);
        }
        ReleaseDataSet(source);
      }
      if (table_callback && !table_callback(name, 4)) stopped = true;
    }
    target.CommitTransaction();
  } catch (...) {
    WhileFailing([&] { target.RollbackTransaction(); });
    WhileFailing(finish);
    WhileFailing(remove_created);
    throw;
  }
  finish();
}

void TSqLiteDatabaseInfo::CopyTableRows(IDataSet& source, IDataSet& target, const IDataFieldList& fields,
                                        const TRowCopyCallback& row_callback) {
  source.Open();
  target.Open();
  target.BeforeWrite();
  try {
    const int32_t count = source.RecordCount();
    auto stage = [&](int32_t k) {
      if (row_callback && !row_callback(source.RecNo(), count, k)) throw EAbort("Operation aborted");
    };
    stage(1);
    for (source.First(); !source.Eof(); source.Next()) {
      stage(2);
      target.Append();
      for (auto it = fields.GetEnumerator(); it->MoveNext();) {
        const int32_t id = it->GetCurrent()->GetFieldId();
        if (it->GetCurrent()->GetTableName().find('*') != std::string::npos) continue;
        target.SetAsVariant(id, source.GetAsVariant(id));
      }
      target.Post();
      stage(3);
    }
    stage(4);
  } catch (...) {
    WhileFailing([&] { target.Cancel(); });
    WhileFailing([&] { target.Close(); });
    WhileFailing([&] { source.Close(); });
    throw;
  }
  target.Close();
  source.Close();
}

}  // namespace kuvo
