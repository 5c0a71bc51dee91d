#include "storage/store_url.h"

#include "foundation/collation.h"
#include "foundation/errors.h"
#include "foundation/uri.h"
#include "storage/connection_options.h"
#include "storage/database_info.h"
#include "storage/sqlite_store.h"

namespace kuvo {

std::string StoreUrlDisplayText(std::string_view url) {
  // MaskPassword knows the key option too; the second pass keeps the store
  // layer's own masking in force should the URI helper's list ever change.
  return TDbOptions::MaskEncryptionKey(TUri::MaskPassword(url));
}

std::unique_ptr<TDatabaseInfoBase> OpenStoreUrl(std::string_view url) {
  TDbOptions options(url);
  if (!SameText(options.Scheme(), kStoreUrlScheme))
    throw EInvalidOperation("Invalid store url: " + StoreUrlDisplayText(url));

  std::string provider = options.GetProvider();
  std::string given;
  // The temporary database is the SQLite store's; its URL names no provider.
  if (!options.GetQueryList().TryGetValue(kStoreUrlProviderOption, given) && SameText(url, kTempStoreUrl))
    provider = kKuvoDBProviderName;
  TDatabaseInfoBaseClass provider_class = TDatabaseInfoBase::FindProviderClass(provider);
  if (provider_class == nullptr)
    throw EInvalidOperation("Invalid store-sql provider: " + provider + " for uri: " + StoreUrlDisplayText(url));

  try {
    return provider_class(url);
  } catch (const EFOpenError& error) {
    throw EInvalidOperation("Can not open file url: " + error.Message());
  }
}

}  // namespace kuvo
