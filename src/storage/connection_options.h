// A database address: a URI whose path is the database and whose query holds
// the provider name ("provider") and the driver options ("EncryptionKey",
// "ForceCreateDatabase", "UseUnicode" ...). A new address has the scheme "DB":
//
//   DB:////home/anna/db/a.KuvoDB?provider=SQLite&ForceCreateDatabase=True
//
// The path is "/" followed by the database name, so a native absolute file
// path gets two leading slashes. The text then carries an empty authority
// ("//") in front of the path, which makes it parse back to the same path.
//
// Secrets: the text and the query list hold the EncryptionKey in the clear,
// because the connection reads it from there. Never log or show an address;
// ToDisplayString masks the key. Query values are not encoded, so a key
// holding "&" or "#" cannot travel in address text: hand such a key to
// TDbConnection::ConnectTo in a TDbOptions object.
//
// An address belongs to one thread at a time.
#pragma once

#include <string>
#include <string_view>

#include "foundation/uri.h"

namespace kuvo {

class TDbOptions : public TUri {
 public:
  // An empty address with the scheme "DB".
  TDbOptions();
  // The address parsed from a text; EUriParserError for a malformed one, its
  // message with the key masked.
  explicit TDbOptions(std::string_view text);

  // The value of "provider"; "unknown" when the address has none.
  std::string GetProvider();
  void SetProvider(std::string_view name);
  // The database as a native file path: the path without its leading "/"
  // (GetLocalPath), mapped to the file system (ToNativePath).
  std::string GetDatabasePath() const;
  // The path becomes "/" followed by the name.
  void SetDatabaseName(std::string_view name);
  TUriQueryList& GetQueryList() { return TUri::GetQueryList(); }

  std::string ToString() const override;
  // The text with the EncryptionKey (and any password) masked; never raises.
  std::string ToDisplayString() const;

  // `text` with the value of every "EncryptionKey=..." item after its first
  // "?" replaced by "***".
  static std::string MaskEncryptionKey(const std::string& text);
};

}  // namespace kuvo
