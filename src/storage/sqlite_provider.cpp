#include "storage/sqlite_provider.h"

#include "foundation/file_utils.h"
#include "storage/sqlite_file_utils.h"

namespace kuvo {

std::string TSQLiteStatements::GetTypeName(TFieldType data_type, int32_t size,
                                           int32_t precision) const {
  switch (data_type) {
    case TFieldType::ftBoolean: return "BOOLEAN";
    case TFieldType::ftAutoInc: return "INTEGER PRIMARY KEY AUTOINCREMENT";
    case TFieldType::ftBlob: return "BLOB";
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftWideMemo: return "TEXT";
    default: return TAnsiSQLStatements::GetTypeName(data_type, size, precision);
  }
}

std::string TSQLiteStatements::CreateDatabaseSQL(std::string_view name) const {
  return std::string();
}

std::string TSQLiteStatements::DropDatabaseSQL(std::string_view name) const {
  return std::string();
}

std::vector<std::string> TSQLiteServers::GetServers() const { return GetFixedDrives(); }

std::vector<std::string> TSQLiteServers::GetDatabases(const std::string& server) const {
  return ListKuvoDBFiles(server);
}

TDbDriverProvider TSQLiteData::GetDriverProvider() const {
  TDbDriverProvider driver;
  driver.name = kProviderName;
  driver.is_database_supported = true;
  driver.database_enabled = true;
  driver.options = {kEncryptionKey, kForceCreateDatabase, kUseUnicode};
  return driver;
}

std::unique_ptr<TAnsiSQLStatements> TSQLiteData::CreateStatements() const {
  return std::make_unique<TSQLiteStatements>();
}

std::unique_ptr<TProviderServers> TSQLiteData::CreateServers() const {
  return std::make_unique<TSQLiteServers>();
}

}  // namespace kuvo
