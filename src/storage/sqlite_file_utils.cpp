#include "storage/sqlite_file_utils.h"


#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/errors.h"
#include "foundation/file_utils.h"
#include "foundation/strings.h"
#include "foundation/text_setting.h"
#include "foundation/utils.h"
#include "storage/connection.h"
#include "storage/connection_engine.h"
#include "storage/connection_options.h"
#include "storage/query.h"
#include "storage/sqlite_provider.h"

namespace kuvo {

namespace {

// The built-in store key: every database file of the system is encrypted with
// it unless the installation configures another one.
constexpr std::string_view kBuiltInStoreKey = "{9C1A5F70-4D3E-4B8A-9F21-0A6E3B7C4D19}";

// The header of a plain SQLite database file.
constexpr std::string_view kPlainHeader{"SQLite format 3\0", 16};

// The named text resource with the clean-up statements of CompressDatabase.
constexpr std::string_view kCleanupScript = "DELETE_ORPHANED_DOKU";

// Its built-in text: documentation rows (plain and XML) and their history
// whose object (kind by xTyp / 1000, and xID) is in no object table any more.
constexpr std::string_view kCleanupScriptText =
    "DELETE FROM xDoku WHERE (xTyp / 1000)||'ID'||xID NOT IN (SELECT (xTyp / 1000)||'ID'||xID FROM "
    "(SELECT xTyp, xID FROM xBilanzen UNION SELECT xTyp, xID FROM xPlaene UNION SELECT xTyp, xID FROM "
    "xProzesse UNION SELECT xTyp, xID FROM xFluesse UNION SELECT xTyp, xID FROM xGroessen UNION SELECT xTyp, "
    "xID FROM xStandardEinheiten UNION SELECT xTyp, xID FROM xBenutzer UNION SELECT xTyp, xID FROM xProjekte "
    "UNION SELECT xTyp, xID FROM xDQ UNION SELECT xTyp, xID FROM xBewert UNION SELECT xTyp, xID FROM xGlobal "
    "UNION SELECT xTyp, xID FROM xProdMod UNION SELECT xTyp, xID FROM xLiteratur));\n"
    "DELETE FROM xXMLDoku WHERE (xTyp / 1000)||'ID'||xID NOT IN (SELECT (xTyp / 1000)||'ID'||xID FROM "
    "(SELECT xTyp, xID FROM xBilanzen UNION SELECT xTyp, xID FROM xPlaene UNION SELECT xTyp, xID FROM "
    "xProzesse UNION SELECT xTyp, xID FROM xFluesse UNION SELECT xTyp, xID FROM xGroessen UNION SELECT xTyp, "
    "xID FROM xStandardEinheiten UNION SELECT xTyp, xID FROM xBenutzer UNION SELECT xTyp, xID FROM xProjekte "
    "UNION SELECT xTyp, xID FROM xDQ UNION SELECT xTyp, xID FROM xBewert UNION SELECT xTyp, xID FROM xGlobal "
    "UNION SELECT xTyp, xID FROM xProdMod UNION SELECT xTyp, xID FROM xLiteratur));\n";

TTextSetting& StoreKeySetting() {
  static TTextSetting setting;
  return setting;
}

void ChangeKey(const std::string& path, std::string_view old_key, std::string_view new_key) {
  if (!FileExistsLong(path)) return;
  const std::string native = ToNativePath(path);
  EngineCall([&] { sql::ChangeFileKey(native, old_key, new_key); });
}

}  // namespace

std::string GetStoreKey() {
  return StoreKeySetting().GetOr(kBuiltInStoreKey);
}

void SetStoreKey(std::string_view key) {
  StoreKeySetting().Set(key);
}

void CreateEmptySqliteDatabase(const std::string& path) {
  TDbConnection connection;
  TDbOptions options;
  options.SetProvider(TSQLiteData::kProviderName);
  options.SetDatabaseName(path);
  options.GetQueryList().SetValue(TSQLiteData::kForceCreateDatabase, "True");
  // The key goes in before the file exists, so not even the first page is
  // ever written in the clear.
  options.GetQueryList().SetValue(TSQLiteData::kEncryptionKey, GetStoreKey());
  ForceFileDirectory(path);
  connection.ConnectTo(options, kConnectCreate);
  connection.CloseConnection();
}

void DecryptDatabaseFile(const std::string& path, std::string_view key) { ChangeKey(path, key, ""); }

void EncryptDatabaseFile(const std::string& path, std::string_view key) { ChangeKey(path, "", key); }

void ReKeyDatabaseFile(const std::string& path, std::string_view old_key, std::string_view new_key) {
  ChangeKey(path, old_key, new_key);
}

std::vector<std::string> ListKuvoDBFiles(const std::string& folder) {
  return FindFiles(std::string("*") + kKuvoDBExtension, folder, false);
}

bool IsPlainSqliteFile(const std::string& path) {
  if (IsFileLocked(path)) return false;
  TUNCFileStream stream(path, fmOpenRead);
  char header[16];
  size_t read = 0;
  while (read < sizeof header) {
    size_t got = stream.Read(header + read, sizeof header - read);
    if (got == 0) break;
    read += got;
  }
  return read == sizeof header && std::string_view(header, sizeof header) == kPlainHeader;
}

bool IsEncryptedOrForeignFile(const std::string& path) { return !IsPlainSqliteFile(path); }

bool IsSqliteDriverLoaded() { return !sql::EngineVersion().empty(); }

bool IsSqliteEncryptionAvailable() { return !sql::CipherVersion().empty(); }

void CompressDatabase(TDbConnection& connection) {
  if (!connection.Connected())
    throw EInvalidOperation("Database must be connected in order to compress");
  if (connection.InTransaction())
    throw EInvalidOperation("Database may not be in a transaction in order to compress");
  connection.StartTransaction();
  try {
    static const bool registered = (RegisterResourceText(kCleanupScript, kCleanupScriptText), true);
    (void)registered;
    const std::string script = LoadResDllText(kCleanupScript);
    for (const std::string& item : SplitToRecord(script, ";").Items) {
      const std::string statement = TrimWhite(item);
      if (statement.empty()) continue;
      DebugLog(statement, false);
      connection.ExecuteSQL(statement);
    }
    connection.Commit();
  } catch (const std::exception& error) {
    DebugLogObject(error);
    try {
      if (connection.InTransaction()) connection.Rollback();
    } catch (const std::exception& rollback_error) {
      DebugLogObject(rollback_error);
    }
    throw;
  }
  connection.ExecScript("VACUUM");
}

bool CheckDatabaseIntegrity(TDbConnection& connection, std::vector<std::string>& lines) {
  if (!connection.Connected())
    throw EInvalidOperation("Database must be connected in order to check integrity");
  std::unique_ptr<TDbQuery> query = CreateQuery(connection);
  query->SetSQL("pragma integrity_check");
  query->Open();
  for (query->First(); !query->Eof(); query->Next()) lines.push_back(query->Fields(0).AsString());
  query->Close();
  return lines.size() == 1 && SameText(lines[0], "OK");
}

}  // namespace kuvo
