// Store URLs: the names of databases, and opening a store by one.
//
// A store URL is a URI (TDbOptions) with the scheme "store-sql" (any case),
// the database as path and "&"-separated options in the query, whose names
// are compared without regard to case:
//
//   store-sql:////home/anna/db/plant.KuvoDB?Provider=kuvodb_v1&DisplayName=Plant
//
//   Provider     the store class in the provider registry (database_info.h);
//                "sqlite" and "kuvodb_v1" both name the SQLite store
//   DisplayName  the name the database is shown by
//   UnEncrypted  "True": the SQLite file is a plain one, opened without key
//
// "store-sql:temp" (any case) asks for a new temporary database; the SQLite
// store replaces it by a URL on a new file with the provider "kuvodb_v1".
//
// Secrets: a URL may carry the database's "EncryptionKey" (or a password).
// URL texts that go into a message or the debug log pass through
// StoreUrlDisplayText first, so a key never shows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kuvo {

class TDatabaseInfoBase;

// The query options the storage layer reads.
inline constexpr const char* kStoreUrlProviderOption = "Provider";
inline constexpr const char* kStoreUrlDisplayNameOption = "DisplayName";
inline constexpr const char* kStoreUrlUnEncryptedOption = "UnEncrypted";

// The URL text for messages and logs: passwords and keys masked ("***").
// Works on any text, also on one that does not parse; never raises.
std::string StoreUrlDisplayText(std::string_view url);

// A new store object for a store URL through the provider registry; the
// caller owns it; it is not connected yet. "store-sql:temp" without a
// Provider option goes to the SQLite store (kuvodb_v1).
//
// Raises EInvalidOperation with exactly one of
//   "Invalid store url: " + URL             the scheme is not "store-sql"
//   "Invalid store-sql provider: " + provider + " for uri: " + URL
//                                           no store class of that name
//                                           ("unknown" when the option is
//                                           missing)
//   "Can not open file url: " + message     the store's construction failed
//                                           to open a file (EFOpenError)
// where URL is the text given, masked as StoreUrlDisplayText does. URI parser
// errors (EUriParserError, key masked) and every other failure of the store's
// construction pass on unchanged.
std::unique_ptr<TDatabaseInfoBase> OpenStoreUrl(std::string_view url);

}  // namespace kuvo
