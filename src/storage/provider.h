// Database providers: per provider the capabilities of its driver, its SQL
// dialect and its server lister, created by provider name from a registry.
//
// The registry maps a lower-cased provider name to a factory of provider
// data. It is created on first use with the system's SQLite provider
// ("SQLite", sqlite_provider.h) already registered, and lives until the
// program ends. Registering and looking up are safe from any thread; a
// provider-data object belongs to its connection's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/provider_statements.h"

namespace kuvo {

class TDbConnection;

// What the driver knows of a provider: whether it addresses databases and
// ports, which of the connection's parts (user name, password, server,
// database, port) it uses, and the driver options it accepts (a connection
// skips every other option of an address).
struct TDbDriverProvider {
  std::string name;
  bool is_database_supported = false;
  bool is_port_supported = false;
  bool username_enabled = false;
  bool password_enabled = false;
  bool server_enabled = false;
  bool database_enabled = false;
  bool port_enabled = false;
  std::vector<std::string> options;
};

// Lists of servers and of the databases on a server, for providers that have
// them. The base lists nothing.
class TProviderServers {
 public:
  virtual ~TProviderServers();
  virtual std::vector<std::string> GetServers() const;
  virtual std::vector<std::string> GetDatabases(const std::string& server) const;
  virtual std::vector<std::string> GetOtherNames() const;
};

class TDbProviderData {
 public:
  TDbProviderData();
  virtual ~TDbProviderData();
  TDbProviderData(const TDbProviderData&) = delete;
  TDbProviderData& operator=(const TDbProviderData&) = delete;

  // Fills the capabilities from the driver provider and makes the dialect and
  // the server lister. `connection` may be nullptr.
  virtual void Init(const std::string& provider_name, TDbConnection* connection);
  // The driver's description of this class's provider.
  virtual TDbDriverProvider GetDriverProvider() const;
  virtual std::unique_ptr<TAnsiSQLStatements> CreateStatements() const;
  virtual std::unique_ptr<TProviderServers> CreateServers() const;
  // The provider name of this class; "unknown" here.
  virtual std::string GetProviderName() const;

  const std::string& ProviderName() const { return provider_name_; }
  bool IsDatabaseSupported() const { return driver_.is_database_supported; }
  bool IsPortSupported() const { return driver_.is_port_supported; }
  bool UsernameEnabled() const { return driver_.username_enabled; }
  bool PasswordEnabled() const { return driver_.password_enabled; }
  bool ServerEnabled() const { return driver_.server_enabled; }
  bool DatabaseEnabled() const { return driver_.database_enabled; }
  bool PortEnabled() const { return driver_.port_enabled; }
  bool UsesDatabase() const { return DatabaseEnabled() && IsDatabaseSupported(); }
  bool UsesPort() const { return PortEnabled() && IsPortSupported(); }
  // Whether the driver accepts an option of that name (without regard to case).
  bool AcceptsOption(std::string_view name) const;

  // The dialect and the server lister; valid after Init, owned by this object.
  const TAnsiSQLStatements& Statements() const;
  const TProviderServers& Servers() const;

 private:
  std::string provider_name_;
  TDbDriverProvider driver_;
  std::unique_ptr<TAnsiSQLStatements> statements_;
  std::unique_ptr<TProviderServers> servers_;
};

// Makes a new, uninitialised provider-data object of one class.
using TDbProviderDataClass = std::function<std::unique_ptr<TDbProviderData>()>;

// Adds (or replaces) the class of a provider name.
void RegisterProviderData(std::string_view name, TDbProviderDataClass provider_class);
// The class of a provider name, looked up without regard to case; an empty
// function when none is registered.
TDbProviderDataClass FindProviderDataClass(std::string_view name);
// A new, initialised provider-data object for the name. Raises
// EInvalidOperation "Unknown provider name: %s" for a name not registered;
// a failing Init propagates.
std::unique_ptr<TDbProviderData> CreateProviderData(std::string_view name,
                                                    TDbConnection* connection);

}  // namespace kuvo
