// The SQLite provider: its provider data (capabilities of the driver), its
// SQL dialect and its "server" lister, where a server is a folder and its
// databases are the "*.KuvoDB" files in it.
//
// A connection whose address names the provider "SQLite" (in any case) gets
// this provider data. The driver options it accepts are "EncryptionKey" (the
// key of an encrypted file), "ForceCreateDatabase" ("True" creates a missing
// file) and "UseUnicode" (texts are always Unicode; accepted for addresses
// that carry it). SQLite addresses a database by its file: no server, port,
// user name or password.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/provider.h"

namespace kuvo {

// The dialect: the ANSI dialect with SQLite's column types for Boolean
// ("BOOLEAN"), AutoInc ("INTEGER PRIMARY KEY AUTOINCREMENT"), Blob ("BLOB")
// and the memo types ("TEXT"); no CREATE or DROP DATABASE (a database is
// created by connecting with "ForceCreateDatabase" and removed by deleting
// its file), so both give the empty text.
class TSQLiteStatements : public TAnsiSQLStatements {
 public:
  std::string GetTypeName(TFieldType data_type, int32_t size, int32_t precision) const override;
  std::string CreateDatabaseSQL(std::string_view name) const override;
  std::string DropDatabaseSQL(std::string_view name) const override;
};

// Servers are the roots of the fixed drives; the databases of a server (a
// folder) are its "*.KuvoDB" files, not those of its sub-folders.
class TSQLiteServers : public TProviderServers {
 public:
  std::vector<std::string> GetServers() const override;
  std::vector<std::string> GetDatabases(const std::string& server) const override;
};

class TSQLiteData : public TDbProviderData {
 public:
  // The provider name of the driver's SQLite provider.
  static constexpr const char* kProviderName = "SQLite";
  // The driver options of an SQLite connection.
  static constexpr const char* kEncryptionKey = "EncryptionKey";
  static constexpr const char* kForceCreateDatabase = "ForceCreateDatabase";
  static constexpr const char* kUseUnicode = "UseUnicode";

  TDbDriverProvider GetDriverProvider() const override;
  std::unique_ptr<TAnsiSQLStatements> CreateStatements() const override;
  std::unique_ptr<TProviderServers> CreateServers() const override;
  std::string GetProviderName() const override { return kProviderName; }
};

}  // namespace kuvo
