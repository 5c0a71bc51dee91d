#include "storage/provider.h"

#include <map>
#include <mutex>

#include "foundation/collation.h"
#include "foundation/errors.h"
#include "storage/sqlite_provider.h"

namespace kuvo {

namespace {

struct TProviderRegistry {
  std::mutex mutex;
  std::map<std::string, TDbProviderDataClass> classes;  // key: lower-cased name
};

void AddClass(TProviderRegistry& registry, std::string_view name, TDbProviderDataClass provider_class) {
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.classes[LowerCaseStr(name)] = std::move(provider_class);
}

// Created on first use, with the system's own provider in it, so that no
// start-up order (or linker dropping an unused object file) can leave it out.
TProviderRegistry& Registry() {
  static TProviderRegistry* registry = [] {
    auto* created = new TProviderRegistry();
    AddClass(*created, TSQLiteData::kProviderName,
             [] { return std::unique_ptr<TDbProviderData>(new TSQLiteData()); });
    return created;
  }();
  return *registry;
}

}  // namespace

// ---------------------------------------------------------------- servers

TProviderServers::~TProviderServers() = default;

std::vector<std::string> TProviderServers::GetServers() const { return {}; }

std::vector<std::string> TProviderServers::GetDatabases(const std::string& server) const {
  return {};
}

std::vector<std::string> TProviderServers::GetOtherNames() const { return {}; }

// ---------------------------------------------------------------- provider data

TDbProviderData::TDbProviderData() = default;

TDbProviderData::~TDbProviderData() = default;

void TDbProviderData::Init(const std::string& provider_name, TDbConnection* connection) {
  driver_ = GetDriverProvider();
  provider_name_ = driver_.name.empty() ? provider_name : driver_.name;
  statements_ = CreateStatements();
  servers_ = CreateServers();
}

TDbDriverProvider TDbProviderData::GetDriverProvider() const {
  TDbDriverProvider driver;
  driver.name = GetProviderName();
  return driver;
}

std::unique_ptr<TAnsiSQLStatements> TDbProviderData::CreateStatements() const {
  return std::make_unique<TAnsiSQLStatements>();
}

std::unique_ptr<TProviderServers> TDbProviderData::CreateServers() const {
  return std::make_unique<TProviderServers>();
}

std::string TDbProviderData::GetProviderName() const { return "unknown"; }

bool TDbProviderData::AcceptsOption(std::string_view name) const {
  for (const std::string& option : driver_.options)
    if (SameText(option, name)) return true;
  return false;
}

const TAnsiSQLStatements& TDbProviderData::Statements() const {
  if (!statements_) throw EInvalidOperation("The provider data is not initialised");
  return *statements_;
}

const TProviderServers& TDbProviderData::Servers() const {
  if (!servers_) throw EInvalidOperation("The provider data is not initialised");
  return *servers_;
}

// ---------------------------------------------------------------- registry

void RegisterProviderData(std::string_view name, TDbProviderDataClass provider_class) {
  AddClass(Registry(), name, std::move(provider_class));
}

TDbProviderDataClass FindProviderDataClass(std::string_view name) {
  TProviderRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.classes.find(LowerCaseStr(name));
  return found != registry.classes.end() ? found->second : TDbProviderDataClass();
}

std::unique_ptr<TDbProviderData> CreateProviderData(std::string_view name,
                                                    TDbConnection* connection) {
  TDbProviderDataClass provider_class = FindProviderDataClass(name);
  if (!provider_class) throw EInvalidOperation("Unknown provider name: " + std::string(name));
  std::unique_ptr<TDbProviderData> data = provider_class();
  data->Init(data->GetProviderName(), connection);
  return data;
}

}  // namespace kuvo
