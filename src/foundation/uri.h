// The system's URI value (module Vx.Uri): database addresses ("store-sql"
// URLs whose options live in the query), file URIs of local and network files
// and download addresses.
//
// A `TUri` parses a text into scheme, user name, password, host, port, path,
// query and fragment, lets callers change single parts, and builds the text
// again. Parsing keeps the given text (`Text`) until a part setter clears it,
// so `GetText` returns a URI in the form it was given. The parser and the
// builder work on the UTF-8 text; every delimiter is ASCII. Positions
// (`IndexOfDelimiter`) are 1-based byte positions.
//
// Secrets: `ToString` and `GetText` hold the password, because callers build
// connection texts from them. Anything shown or logged uses
// `ToDisplayString`, which masks the password of the authority and the values
// of password-like query options; parser messages are masked the same way.
// For the same reason `TUri` (and a class derived from it) must not be an
// `IDebugable`, whose `ToString` goes to the debug log as it is.
//
// A `TUri` and its query list belong to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/errors.h"

namespace kuvo {

KUVO_DECLARE_EXCEPTION(EUriException, Exception);
KUVO_DECLARE_EXCEPTION(EUriSchemaInvalid, EUriException);
KUVO_DECLARE_EXCEPTION(EUriParserError, EUriException);

enum TUriPart : uint8_t { upScheme, upHost, upPort, upPath, upQuery, upFragment };

// A set of URI parts for `TUri::SameUri`.
class TUriParts {
 public:
  constexpr TUriParts() = default;
  constexpr TUriParts(std::initializer_list<TUriPart> parts) {
    for (auto p : parts) bits_ |= static_cast<uint8_t>(1u << p);
  }
  static constexpr TUriParts All() {
    return {upScheme, upHost, upPort, upPath, upQuery, upFragment};
  }
  constexpr bool Contains(TUriPart p) const { return (bits_ & (1u << p)) != 0; }
  constexpr bool IsAll() const { return bits_ == 0x3F; }
  constexpr bool IsEmpty() const { return bits_ == 0; }

 private:
  uint8_t bits_ = 0;
};

// The name=value pairs of a URI's query. Names are compared without regard to
// case (each name occurs once); the pairs keep the order in which their names
// were first added.
class TUriQueryList {
 public:
  TUriQueryList() = default;
  explicit TUriQueryList(std::string_view text) { SetText(text); }

  // Replaces all pairs by those of a query text split at every "&".
  void SetText(std::string_view text);
  // Empties the list, then stores each "name=value" line (a line without "="
  // gives an empty name and value); a later equal name replaces the value.
  void Assign(const std::vector<std::string>& lines);
  // Adds the pair unless the name is present already.
  void Add(std::string_view name, std::string_view value);
  // Adds the pair or replaces the value of the present name.
  void SetValue(std::string_view name, std::string_view value);
  // True and the value when the name is present; false and "" otherwise.
  bool TryGetValue(std::string_view name, std::string& value) const;
  // The default for an absent name or an empty value; else "True"/"False"
  // (any case) or a number (non-zero is true); the default when unreadable.
  bool GetBool(std::string_view name, bool def) const;
  void ForEach(const std::function<void(const std::string& name, const std::string& value)>& proc) const;
  void Clear() { pairs_.clear(); }
  size_t Count() const { return pairs_.size(); }

  // "name=value" items joined with "&"; an item with an empty value is
  // "name=" when KeepEmptyValues is true, else left out.
  std::string ToString() const;

  bool KeepEmptyValues = true;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

class TUri {
 public:
  TUri() = default;
  // Stores the text and parses it when it is not empty (parser errors raise).
  explicit TUri(std::string_view text);
  virtual ~TUri();
  TUri(const TUri&) = delete;
  TUri& operator=(const TUri&) = delete;

  // Stores the text and parses it.
  void SetUri(std::string_view text);
  // The text last given to the constructor or SetUri; "" once a setter ran.
  const std::string& Text() const { return text_; }
  // Text when not empty, else ToString.
  std::string GetText() const;
  // Builds the text from the parts; an empty URI gives "". Raises
  // EUriSchemaInvalid "URI Schema may not be empty" for a non-empty URI
  // without scheme.
  virtual std::string ToString() const;
  // Like ToString with every path segment percent-encoded.
  std::string ToEncodedString() const;
  // The text for messages and logs: GetText with the password masked.
  // Never raises.
  std::string ToDisplayString() const;

  const std::string& Scheme() const { return scheme_; }
  const std::string& UserName() const { return user_name_; }
  const std::string& Password() const { return password_; }
  const std::string& Host() const { return host_; }
  int32_t Port() const { return port_; }
  const std::string& Path() const { return path_; }
  const std::string& Fragment() const { return fragment_; }
  // The query text as parsed or set (without "?"); see GetQuery.
  const std::string& QueryText() const { return query_; }

  // An empty value raises EUriSchemaInvalid "URI Schema may not be empty".
  void SetScheme(std::string_view value);
  // Host and path change (and clear Text) only when the value differs.
  void SetHost(std::string_view value);
  void SetPath(std::string_view value);
  // SetPath with a "/" in front when the value lacks one.
  void SetRootedPath(std::string_view value);
  void SetUserName(std::string_view value);
  void SetPassword(std::string_view value);
  void SetPort(int32_t value);
  void SetFragment(std::string_view value);
  // Stores the query and refills an existing query list from it.
  void SetQuery(std::string_view value);

  // The query list's text once the list exists, else the query text.
  std::string GetQuery() const;
  // Created on first call from the query text and owned by the URI; from
  // then on the list is the URI's query. Changes through it do not clear Text.
  TUriQueryList& GetQueryList();
  bool HasQueryList() const { return query_list_ != nullptr; }

  // Path; for a local file URI every "|" becomes ":" (old drive form).
  std::string GetPath() const;
  std::string GetPathWithoutLeadingSlash() const;
  // GetPathWithoutLeadingSlash with "/" turned into "\".
  std::string GetLocalPath() const;
  // "//" for a local file URI; "//user:password@host:port" when there is a
  // host; else "".
  std::string GetAuthority() const;

  // The scheme equals `name` (trailing colons ignored), ignoring case.
  bool HasScheme(std::string_view name) const;
  bool IsFileScheme() const;
  // File scheme and the host empty or "localhost".
  bool IsLocalFile() const;
  bool HasRootedPath() const;
  // Lower-cases scheme and host, turns "\" of the path into "/"; Text stays.
  void Normalize();
  // Empties every part (Text too), port 0; an existing query list is emptied.
  void Clear();

  // 1-based position of the first byte of `text` that is one of `set`;
  // length + 1 when there is none (so 1 for an empty text).
  static size_t IndexOfDelimiter(std::string_view text, std::string_view set);

  // ---- Class-level helpers on texts ----
  static std::string BuildUri(std::string_view scheme, std::string_view host, std::string_view path,
                              std::string_view query);
  // Paths to "file" URIs: ‘C:\data\a.db’ gives ‘file:///C:/data/a.db’, a UNC
  // path ‘file://srv/share/...’, "/home/a.db" ‘file:///home/a.db’; a text
  // that is no absolute path but has a scheme is returned as it is.
  static std::string FilePathToUri(std::string_view text);
  // "file:" + the path with "\" turned into "/"; a text that is no UNC path
  // raises EUriException "Invalid UNC Path argument: " + text.
  static std::string UncPathToFileUri(std::string_view path);
  static std::string EncodeUri(std::string_view text);
  // Each UTF-16 code unit of the unreserved set (ASCII letters, digits, "-",
  // ".", "_", "~") stays; every other becomes "%" and its value in upper-case
  // hex, at least two digits: " " gives "%20", "ä" "%E4", "€" "%20AC".
  static std::string EncodePathSegment(std::string_view text);
  // The text before the first ":" when it is a valid scheme (an ASCII letter,
  // then letters, digits, "+", "-", "."); "" otherwise. ‘C:\data’ has "C".
  static std::string ExtractUriScheme(std::string_view text);
  static bool IsUriText(std::string_view text);
  static bool UriHasScheme(std::string_view text, std::string_view name);
  static bool IsFileUriOrPath(std::string_view text);
  // Parse, Normalize, ToString; parser errors propagate.
  static std::string NormalizeUriText(std::string_view text);
  // All parts: the normalised texts compared as a whole ignoring the case of
  // ASCII letters. Else scheme, host, path, query and fragment compared
  // ignoring ASCII case, the port as a number; an empty set gives true.
  static bool SameUri(std::string_view a, std::string_view b, TUriParts parts = TUriParts::All());
  // The text with the authority's password and the values of password-like
  // query options ("password", "pwd", "EncryptionKey", ... in any case)
  // replaced by "***". Works on any text, also on malformed ones, and masks
  // generously there: the password runs from the first ":" after "//" to the
  // last "@" of the text, an option's value up to the next "&". The parser's
  // error texts quote the text masked the same way.
  static std::string MaskPassword(std::string_view text);

 private:
  void Parse();
  std::string Build(bool encode_path) const;

  std::string text_;
  std::string scheme_;
  std::string user_name_;
  std::string password_;
  std::string host_;
  int32_t port_ = 0;
  std::string path_;
  std::string query_;
  std::string fragment_;
  std::unique_ptr<TUriQueryList> query_list_;
};

}  // namespace kuvo
