// Adapters over the JSON document model (module Vx.Json.SO) through which
// every model class writes and reads its JSON form.
//
// They add three things to the document model: typed reads with caller
// defaults that never fail on a missing member or one of another kind; GUIDs
// and date-times as texts; and ownership of the child adapters they hand out.
//
// Ownership: whoever creates a root adapter (constructor, Create, CreateFrom,
// ParseJSONValue) owns it. Every adapter that an adapter hands out (GetObject,
// GetArray, AddObject, AddArray, GetItem) and every adapter passed to
// SetObject or AppendObject belongs to the handing adapter and lives until it
// is destroyed; callers never free those. A child adapter, once handed out
// for a path or an index, is the one returned for it until its parent is
// destroyed, even when a new value is written under that path afterwards.
//
// JSON values are shared, not copied (see platform/json/json_value.h): a value
// put under a path through SetObject stays the adapter's value, so later
// writes through that adapter show in the parent's text.
//
// Paths are single member names ("uuid", "name"); member names compare
// exactly, while the registry of handed-out child adapters compares paths
// without regard to case.
//
// Threads: an adapter tree is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "platform/json/json_value.h"

namespace kuvo {

// Raised for a duplicate child registration, a path whose registered adapter
// is not an array, and a parsed text whose top level is no object or array.
KUVO_DECLARE_EXCEPTION(EJSONAdapterError, Exception);

class TJSONObjectSOAdapter;
class TJSONArraySOAdapter;

class TJSONValueSOAdapter {
 public:
  explicit TJSONValueSOAdapter(TJsonValue value);
  virtual ~TJSONValueSOAdapter();
  TJSONValueSOAdapter(const TJSONValueSOAdapter&) = delete;
  TJSONValueSOAdapter& operator=(const TJSONValueSOAdapter&) = delete;

  const TJsonValue& Value() const { return value_; }

  // A JSON string's characters; empty for null; for any other kind the
  // compact JSON text of the value, non-ASCII characters left as they are.
  std::string AsString() const;

 protected:
  TJsonValue value_;
};

// The child adapters an object adapter has handed out, by path (compared
// without regard to case). Owns them.
class TOwnedElements {
 public:
  // The adapter registered for `path`, or nullptr.
  TJSONValueSOAdapter* Find(std::string_view path) const;
  // Registers and takes ownership. Throws EJSONAdapterError
  // "duplicate: path "%s" already exists" when `path` is taken (the adapter
  // is then freed).
  TJSONValueSOAdapter* Add(std::string_view path, std::unique_ptr<TJSONValueSOAdapter> adapter);
  size_t Count() const { return elements_.size(); }

 private:
  std::map<std::string, std::unique_ptr<TJSONValueSOAdapter>, std::less<>> elements_;  // folded path
};

// The element adapters an array adapter has handed out, by index. Owns them.
class TOwnedArrayElements {
 public:
  TJSONObjectSOAdapter* Find(int32_t index) const;
  // Throws EJSONAdapterError "duplicate add at index N" when `index` is taken
  // (the adapter is then freed).
  TJSONObjectSOAdapter* Add(int32_t index, std::unique_ptr<TJSONObjectSOAdapter> adapter);
  size_t Count() const { return elements_.size(); }

 private:
  std::map<int32_t, std::unique_ptr<TJSONObjectSOAdapter>> elements_;
};

class TJSONObjectSOAdapter : public TJSONValueSOAdapter {
 public:
  // Over a new empty JSON object.
  TJSONObjectSOAdapter();
  // Over an existing value, shared. Element adapters of arrays are object
  // adapters over values of any kind; reads on a value that is no object
  // find no member and give their defaults.
  explicit TJSONObjectSOAdapter(TJsonValue value);
  ~TJSONObjectSOAdapter() override;

  static std::unique_ptr<TJSONObjectSOAdapter> Create();
  static std::unique_ptr<TJSONObjectSOAdapter> CreateFrom(TJsonValue value);

  // Typed reads: the member's value when it has the kind, else `def`.
  std::string GetString(std::string_view path, std::string_view def) const;
  bool GetBoolean(std::string_view path, bool def) const;
  // A JSON integer (its low 32 bits); a double is not converted.
  int32_t GetInteger(std::string_view path, int32_t def) const;
  // A JSON double or integer.
  double GetDouble(std::string_view path, double def) const;
  // The member's text (or `def` as GUID text), upper-cased and given its
  // braces, converted. Throws EConvertError for a malformed GUID text.
  TGUID GetGuid(std::string_view path, const TGUID& def) const;
  // The member's ISO 8601 text (or `def` written as one) read back as local
  // time; a text that is no ISO 8601 date-time gives the current time.
  TDateTime GetDateTime(std::string_view path, TDateTime def) const;

  // The adapter handed out earlier for `path`; else, when the member is a
  // JSON object, a new child adapter over it; else `def` (not taken over).
  // Throws EInvalidCast "Invalid class typecast" when the adapter
  // registered for `path` is an array adapter.
  TJSONObjectSOAdapter* GetObject(std::string_view path, TJSONObjectSOAdapter* def = nullptr);
  // The same for arrays. Throws EJSONAdapterError "not an array" when the
  // adapter registered for `path` is an object adapter.
  TJSONArraySOAdapter* GetArray(std::string_view path, TJSONArraySOAdapter* def = nullptr);

  // Writes. The value must be a JSON object (EInvalidOperation otherwise).
  void SetString(std::string_view path, std::string_view text);
  void SetBoolean(std::string_view path, bool value);
  void SetInteger(std::string_view path, int32_t value);
  // Written as a JSON number that reads back as the same double.
  void SetDouble(std::string_view path, double value);
  // The 38-character braced upper-case GUID text.
  void SetGuid(std::string_view path, const TGUID& value);
  // ISO 8601 with milliseconds and the local UTC offset ("Z" when it is 0).
  void SetDateTime(std::string_view path, TDateTime local);
  void SetNull(std::string_view path);
  // Puts the adapter's value under `path` and takes the adapter over. Throws
  // EJSONAdapterError "duplicate: path "%s" already exists" when an adapter is
  // registered for `path` already; the value has then been put and `adapter`
  // is freed.
  TJSONObjectSOAdapter* SetObject(std::string_view path, std::unique_ptr<TJSONObjectSOAdapter> adapter);
  // A new empty object (array) under `path`; returns its adapter.
  TJSONObjectSOAdapter* AddObject(std::string_view path);
  TJSONArraySOAdapter* AddArray(std::string_view path);

  // AsString converted as in GetGuid.
  TGUID AsGuid() const;
  // Compact JSON text, non-ASCII characters escaped.
  std::string AsJSON() const;
  std::string ToString() const { return AsJSON(); }

  const TOwnedElements& Children() const { return children_; }

 private:
  void Put(std::string_view path, TJsonValue value);

  TOwnedElements children_;
};

class TJSONArraySOAdapter : public TJSONValueSOAdapter {
 public:
  // Over a new empty JSON array.
  TJSONArraySOAdapter();
  // Over an existing JSON array, shared.
  explicit TJSONArraySOAdapter(TJsonValue value);
  ~TJSONArraySOAdapter() override;

  static std::unique_ptr<TJSONArraySOAdapter> Create(TJsonValue value);

  int32_t Count() const;
  // The adapter handed out earlier for `index`; else, for 0 <= index <
  // Count(), a new object adapter over the element (of whatever kind);
  // nullptr otherwise.
  TJSONObjectSOAdapter* GetItem(int32_t index);
  // Appends a JSON string; returns its index.
  int32_t AddString(std::string_view text);
  void AddGuid(const TGUID& value);
  // Appends the adapter's value and takes the adapter over.
  TJSONObjectSOAdapter* AppendObject(std::unique_ptr<TJSONObjectSOAdapter> adapter);
  TJSONObjectSOAdapter* AddObject();

  std::string AsJSON() const;
  std::string ToString() const { return AsJSON(); }

  const TOwnedArrayElements& Elements() const { return elements_; }

 private:
  TOwnedArrayElements elements_;
};

// Parses `text`: an object adapter for a JSON object, an array adapter for a
// JSON array, nullptr for text that is no valid JSON. Throws EJSONAdapterError
// "unhandled type when parsing %s" (%s the text) for any other top-level
// value. The caller owns the result.
std::unique_ptr<TJSONValueSOAdapter> ParseJSONValue(std::string_view text);

}  // namespace kuvo
