// GUID corrections of the sixteen built-in objects and folders: older
// databases and model files may carry them under other GUIDs than the fixed
// ones the program looks them up by.
//
// TEnsureObjectsHaveCorrectGuid works on the database rows of the store the
// object cache has attached, or, for a file-stream store (a model text
// stream, URL scheme "file"), on the cached objects themselves. It lives for
// one run: made, Execute, dropped.
//
// Threads: the thread that owns the cache.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "foundation/guid.h"
#include "model/cache/cache_base.h"
#include "model/core/object_type.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

class IObjectCache;
class TDbConnection;

// ---- Repairs of the rows of one database ----
//
// Each works on the connection of the database being repaired, which the
// caller hands in with the table set of that very database (never the one
// the object cache happens to have attached). Every changed row writes one
// line to the schema-update log. Failures raise; the temporary index of the
// duplicate search is dropped on every path.

// Rows whose xGuid is the null GUID get new GUIDs. Nothing when the table
// has no xGuid column.
void CorrectNullGuids(TDbConnection& connection, const std::string& table);
// Rows whose GUID an earlier row (by row id, compared exactly) has get new
// GUIDs; the first row keeps it. Nothing without an xGuid column.
void CorrectDuplicatedGuids(TDbConnection& connection, const std::string& table);
// The fourteen tables whose rows carry object GUIDs, in table order.
std::span<const TKuvoDBTables> ObjectGuidTables();
// Both repairs on every table of `tables` (the database's own table set),
// then `rebuild` on it when given (the upgrade's table rebuild).
void CorrectGuidsOfTables(TDbConnection& connection, std::span<const TKuvoDBTables> tables,
                          const std::function<void(const std::string& table)>& rebuild = {});

class TEnsureObjectsHaveCorrectGuid {
 public:
  // Keeps `cache` (borrowed) and a copy of the ids as they are now.
  TEnsureObjectsHaveCorrectGuid(const TBuiltInObjectIds& ids, IObjectCache& cache);

  // The sixteen checks, in the fixed check order.
  void Execute();
  // One check: with a file store on the cache, else on the rows of `table`.
  void EnsureObjectGuid(TKuvoDBTables table, TObjectType object_type, int32_t guid_field, const TGUID& fixed_guid,
                        int32_t id_field, int32_t id);
  // The address of the cache's database has the scheme "file".
  bool IsFileStore();

 private:
  void EnsureCachedObjectGuid(TObjectType object_type, const TGUID& fixed_guid, int32_t id);

  TBuiltInObjectIds ids_;
  IObjectCache& cache_;
};

}  // namespace kuvo
