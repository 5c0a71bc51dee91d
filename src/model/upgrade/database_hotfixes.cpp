#include "model/upgrade/database_hotfixes.h"

#include <string>
#include <utility>
#include <vector>

#include "foundation/debug_log.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "model/core/object_type.h"
#include "model/upgrade/guid_corrections.h"
#include "model/upgrade/upgrade_conversions.h"
#include "model/upgrade/upgrade_sql.h"
#include "storage/connection.h"
#include "storage/database_info.h"
#include "storage/sqlite_structure.h"
#include "storage/variant.h"

namespace kuvo {

namespace {

using upgrade::ForEachRow;

// From this version on the hotfixes bound to old versions only get their mark.
constexpr int32_t kFirstVersionPastOldHotfixes = 5057;
// Hotfix 68013 applies to databases above this version.
constexpr int32_t kRemoveInconsistentFlowsAbove = 5055;
// Hotfix 68209 applies to databases of a service pack above this one.
constexpr int32_t kClearCostQuantityAboveServicePack = 23;
constexpr int32_t kServicePackRow = 66667;

void ExecHotfixSql(TDbConnection& connection, const std::string& sql) { connection.ExecuteSQL(sql); }
void Log(const std::string& text) { DebugLog(text, true); }

TShippedDataRepairs& ShippedData() {
  static TShippedDataRepairs repairs;
  return repairs;
}

// The GUIDs of the built-in citation folders; copies above this id leaked.
constexpr int32_t kLastBuiltInCitationFolderId = 1300007;
constexpr const char* kBuiltInCitationFolderGuids[] = {
    "{A5661B37-C582-440C-943F-267EF944DCD5}", "{E4CD07B2-68A5-4C93-8F26-DAC1CA39D64C}",
    "{EC10DC93-D9BA-43C7-8814-23E74AEB3FF7}", "{158FA994-E12D-4AB7-B8E3-B840FC256744}",
    "{3B56B1CD-0943-468E-BFC0-495686F9F461}", "{61AE72ED-5644-4885-A222-479FFFF3BD54}"};

void DeleteInconsistentInstanceFlows(TDbConnection& connection) {
  ExecHotfixSql(connection,
       "DELETE FROM xPsInstFl WHERE xSecondF_ID > 0 AND (xPl_ID||'#'||xInstanz_ID||'#'||xF_ID||'#'||xSecondF_ID) "
       "NOT IN (SELECT ps.xPl_ID||'#'||ps.xInstanz_ID||'#'||ps.xF_ID||'#'||ps.xSecondF_ID FROM xPsInstFl ps "
       "INNER JOIN xFlusInst fi ON fi.xPl_ID = ps.xPl_ID AND fi.xF_ID = ps.xSecondF_ID "
       "INNER JOIN xFlInstPt pt ON pt.xPl_ID = fi.xPl_ID AND pt.xInstanz_ID = fi.xInstanz_ID "
       "AND pt.xPInst_ID = ps.xInstanz_ID)");
}

void FixDoubleGuidsOfTable(TDbConnection& connection, const std::string& table, int32_t type) {
  ForEachRow(connection,
             "SELECT T1.xID as OldID, T2.xID as NewID FROM " + table + " T1 INNER JOIN " + table +
                 " T2 ON (T2.xGUID = T1.xGUID) AND NOT (T2.xFlags & 1024) WHERE (T1.xGUID in (SELECT xGUID FROM " +
                 table + " GROUP BY xGUID HAVING (count(*) > 1))) AND (T1.xFlags & 1024);",
             [&](TDbQuery& row) {
               TSqlParams params;
               const std::string sql = "UPDATE xObjRefs SET xRef_ID = " +
                                       params.Add(row.FieldByName("NewID").AsVariant()) + " WHERE (xRef_ID = " +
                                       params.Add(row.FieldByName("OldID").AsVariant()) +
                                       ") AND (xRef_Typ = " + IntToText(type) + ");";
               connection.ExecuteSQL(sql, params);
             });
  ExecHotfixSql(connection, "DELETE FROM " + table + " WHERE (xGUID in (SELECT xGUID FROM " + table +
                       " GROUP BY xGUID HAVING (count(*) > 1))) AND (xFlags & 1024);");
}

void RemoveGhostBalances(TDbConnection& connection) {
  Log("ApplyHotfix_RemoveGhostBalances");
  struct TGhost {
    Variant id;
    int32_t type;
  };
  std::vector<TGhost> ghosts;
  ForEachRow(connection,
             "SELECT b.xID, b.xTyp, b.xName, b.xGUID FROM xBilanzen b WHERE NOT EXISTS (SELECT 1 FROM xFiles f "
             "WHERE f.xFilename = lower(b.xName) || '.zrc')",
             [&](TDbQuery& row) {
               DebugLog("removing ghost balance \"" + row.Fields(2).AsString() + "\" (" + row.Fields(3).AsString() +
                            ")...",
                        false);
               ghosts.push_back({row.Fields(0).AsVariant(), row.Fields(1).AsInteger()});
             });
  for (const TGhost& ghost : ghosts) {
    TSqlParams balance;
    connection.ExecuteSQL("DELETE FROM xBilanzen WHERE ( xID = " + balance.Add(ghost.id) +
                              " ) AND ( xTyp = " + balance.Add(Variant(ghost.type)) + " );",
                          balance);
    TSqlParams docu;
    connection.ExecuteSQL("DELETE FROM xDoku WHERE ( xID=" + docu.Add(ghost.id) +
                              " ) AND ( xTyp=" + docu.Add(Variant(GetSTypeID(ghost.type))) + " );",
                          docu);
  }
}

// Gives every row of `select` (rowid first) a new GUID in upper-case braces.
void RenewGuids(TDbConnection& connection, const std::string& table, const std::string& select) {
  ForEachRow(connection, select, [&](TDbQuery& row) {
    TSqlParams params;
    connection.ExecuteSQL("UPDATE " + table + " SET xGuid = " + params.Add(Variant(GuidToStr(NewGuid()))) +
                              " WHERE rowid = " + params.Add(Variant(row.Fields(0).AsLargeInt())),
                          params);
  });
}

void HotfixNullGuids(TDbConnection& connection) {
  Log("Apply Hotfix I_DBKEY_HOTFIX_NULL_GUIDS");
  for (const auto& [table, rows] : {std::pair{"xKuvoRpst", &ShippedData().NullGuidFolders},
                                    std::pair{"xBewert", &ShippedData().NullGuidWeightingSets}}) {
    for (const TShippedDataRepairs::TNamedGuid& fix : *rows) {
      TSqlParams params;
      connection.ExecuteSQL(std::string("update ") + table + " set xguid = " + params.Add(Variant(fix.guid)) +
                                " where xGuid = '{00000000-0000-0000-0000-000000000000}' and xName = " +
                                params.Add(Variant(fix.name)),
                            params);
    }
  }
  for (const char* table : {"xBewert", "xBilanzen", "xPlaene", "xProzesse", "xFluesse", "xGroessen",
                            "xStandardeinheiten", "xBenutzer", "xKuvoRpst", "xProjekte", "xDQ", "xGlobal",
                            "xProdmod", "xLiteratur"}) {
    if (!connection.ColumnsExist(table, "xGuid")) continue;
    RenewGuids(connection, table,
               std::string("select rowid from ") + table +
                   " where upper(xGuid) = '{00000000-0000-0000-0000-000000000000}'");
  }
  // Top-level folders that are not built in are the users' own: they stay.
}

void HotfixDoubleGuids(TDbConnection& connection) {
  Log("Apply Hotfix I_DBKEY_HOTFIX_DOUBLE_GUIDS");
  for (const TShippedDataRepairs::TNamedGuid& fix : ShippedData().DoubleGuidFolders) {
    TSqlParams params;
    connection.ExecuteSQL("update xKuvoRpst set xGuid = " + params.Add(Variant(fix.guid)) +
                              " where xName = " + params.Add(Variant(fix.name)),
                          params);
  }
  for (const TShippedDataRepairs::TContactGuid& fix : ShippedData().DoubleGuidContacts) {
    TSqlParams params;
    std::string sql = "update xBenutzer set xGuid = " + params.Add(Variant(fix.guid)) +
                      " where xName = " + params.Add(Variant(fix.name)) +
                      " and xDatum_Zeit between '2010-07-30' and '2010-08-01'";
    if (!fix.only_when_guid.empty()) sql += " and xGuid = " + params.Add(Variant(fix.only_when_guid));
    connection.ExecuteSQL(sql, params);
  }
  if (!connection.ColumnsExist("xKuvoRpst", "xGuid")) return;
  RenewGuids(connection, "xKuvoRpst",
             "select rowid from xKuvoRpst as x where exists ( select 1 from xKuvoRpst as y where "
             "upper(x.xguid) = upper(y.xguid) and x.rowid > y.rowid ) order by xID");
}

void RecreateObjRefsIndexIfNeeded(TDbConnection& connection) {
  std::string index_name;
  bool found = false;
  ForEachRow(connection, "pragma index_list ( xObjRefs )", [&](TDbQuery& row) {
    if (found) return;
    found = true;
    index_name = row.FieldByName("name").AsString();
  });
  if (!found) return;
  // An index name cannot be bound: it goes in as a quoted identifier.
  std::string quoted = "\"";
  for (char c : index_name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  int32_t columns = 0;
  ForEachRow(connection, "pragma index_info ( " + quoted + " )", [&](TDbQuery&) { ++columns; });
  if (columns == 0 || columns == 6) return;
  ExecHotfixSql(connection, "alter table xObjRefs rename to xobjrefs_old");
  ExecHotfixSql(connection, "create table xObjRefs as select * from xobjrefs_old");
  ExecHotfixSql(connection, "drop table xobjrefs_old");
  ExecHotfixSql(connection, "create unique index pk_xObjRefs on xObjRefs (xID, xTyp, xRef_ID, xRef_Typ, xPropertyIx, xLfdNr)");
  connection.ClearTableNames();
}

// Deletes the wrong factors of the listed flows into the cost quantity (a
// missing factor counts as 0), in one statement.
void ClearCostQuantityFactors(TDbConnection& connection) {
  const std::vector<TShippedDataRepairs::TFlowFactor>& flows = ShippedData().CostQuantityFactors;
  if (flows.empty()) return;
  TSqlParams params;
  std::string wrong;
  for (const TShippedDataRepairs::TFlowFactor& flow : flows) {
    if (!wrong.empty()) wrong += " OR ";
    wrong += "(f.xGUID LIKE " + params.Add(Variant(flow.flow_guid)) +
             " AND coalesce(u.xUmrechnungsFaktor, 0.0) = CAST(" + params.Add(Variant(flow.factor)) + " AS REAL))";
  }
  connection.ExecuteSQL("DELETE FROM xUmrechF WHERE (xF_ID || ' - ' || xG_ID) IN (SELECT u.xF_ID || ' - ' || u.xG_ID "
                        "FROM xUmrechF u INNER JOIN xGroessen g ON g.xID = u.xG_ID INNER JOIN xFluesse f ON "
                        "f.xID = u.xF_ID WHERE g.xGUID LIKE " + params.Add(Variant(std::string(kCostQuantityGuid))) +
                            " AND (" + wrong + "))",
                        params);
}

int32_t DatabaseServicePack(TDbConnection& connection) {
  TSqlParams params;
  const int32_t number =
      connection.ExecuteScalarInt("SELECT xIntData FROM xSysData WHERE xID = " + params.Add(Variant(kServicePackRow)),
                                  params);
  return number == 0 ? GetCurrentServicePackNumber() : number;
}

// One hotfix: its key, marker text, and work.
struct THotfix {
  int32_t key;
  const char* marker;
  enum TKind { kWhenPending, kOldVersionsOnly, kAlwaysMark, kSpecial } kind;
  void (*work)(TDbConnection&);
};

void Run(TDbConnection& connection, const THotfix& hotfix, int32_t version) {
  switch (hotfix.kind) {
    case THotfix::kAlwaysMark:
      if (IsHotfixPending(connection, hotfix.key)) hotfix.work(connection);
      MarkHotfixApplied(connection, hotfix.key, hotfix.marker);
      return;
    case THotfix::kOldVersionsOnly:
      if (version >= kFirstVersionPastOldHotfixes) {
        MarkHotfixApplied(connection, hotfix.key, hotfix.marker);
        return;
      }
      [[fallthrough]];
    case THotfix::kWhenPending:
    case THotfix::kSpecial:
      if (!IsHotfixPending(connection, hotfix.key)) return;
      hotfix.work(connection);
      MarkHotfixApplied(connection, hotfix.key, hotfix.marker);
      return;
  }
}

const THotfix kHotfixes[] = {
    {kHotfixOptimizeTriggerForHistory, "Hotfix Trigger optimized applied", THotfix::kAlwaysMark,
     [](TDbConnection&) { Log("Apply Hotfix OptimzeTriggerForHistory"); }},
    {kHotfixProjObjShortType, "Hotfix ProjObj applied", THotfix::kOldVersionsOnly,
     [](TDbConnection& c) {
       Log("Apply Hotfix ConvertProjObjLongTypeToSType");
       for (const char* table : {"xprojobj", "xprojobj_history"}) {
         const std::string t = table;
         ExecHotfixSql(c, "delete from " + t + "  where xtyp_id >= 100000 and exists (  select * from " + t +
                     " x inner join " + t +
                     " y on x.[xpj_id] = y.[xpj_id]  and x.[xObj_ID] = y.xobj_id where x.xtyp_id >= 100000 and "
                     "(x.xtyp_id / 100000) = y.xtyp_id )");
       }
       ExecHotfixSql(c, "UPDATE xProjObj SET xTyp_ID = xTyp_ID / 100000 WHERE xTyp_ID between 100000 and 1300000");
       ExecHotfixSql(c, "UPDATE xProjObj_history SET xTyp_ID = xTyp_ID / 100000 WHERE xTyp_ID between 100000 and 1300000");
     }},
    {kHotfixObjectClassWeightings, "Hotfix Objectclass Weighting applied", THotfix::kOldVersionsOnly,
     [](TDbConnection& c) {
       Log("Apply Hotfix ObjectClassWeightings");
       ExecHotfixSql(c, "UPDATE xKuvoRpst SET xContentObjectClass = 10 WHERE (xID >= 1000000) and (xID <= 1099999)");
       SetFolderContentClass(c, 1000001, 20);
       SetFolderContentClass(c, 1000002, 21);
       ExecHotfixSql(c, "UPDATE xBewert SET xObjectClass = (SELECT xContentObjectClass FROM xKuvoRpst f WHERE xTyp = f.xID)");
     }},
    {kHotfixOptimizeTriggerForFiles, "Hotfix Trigger files optimized applied", THotfix::kWhenPending,
     [](TDbConnection& c) {
       Log("Apply Hotfix OptimzeTriggerForFiles");
       ExecHotfixSql(c, "update xFiles_history set xfilecontent = null");
     }},
    {kHotfixRemoveInconsistentInstanceFlows, "Hotfix RemoveInconsistendInstanceFlows", THotfix::kOldVersionsOnly,
     [](TDbConnection& c) {
       Log("Apply Hotfix RemoveInconsistendInstanceFlows");
       DeleteInconsistentInstanceFlows(c);
     }},
    {kHotfixFixDoubleGuidIssue, "Hotfix FixDoubleGUIDissue applied", THotfix::kOldVersionsOnly,
     [](TDbConnection& c) {
       Log("Apply Hotfix FixDoubleGUIDissue");
       FixDoubleGuidsOfTable(c, "xProzesse", 3);
       FixDoubleGuidsOfTable(c, "xFluesse", 4);
       FixDoubleGuidsOfTable(c, "xGroessen", 5);
       FixDoubleGuidsOfTable(c, "xStandardEinheiten", 6);
       FixDoubleGuidsOfTable(c, "xBenutzer", 7);
       FixDoubleGuidsOfTable(c, "xLiteratur", 13);
     }},
    {kHotfixRemoveGhostBalances, "ghost balances removed", THotfix::kWhenPending, &RemoveGhostBalances},
    {kHotfixMultipleProcessReviews, "Hotfix multiple process reviews applied", THotfix::kWhenPending,
     [](TDbConnection& c) {
       Log("Apply Hotfix MultipleProcessReviews");
       ExecHotfixSql(c, "alter table xobjrefs rename to xobjrefs_old;");
       ExecHotfixSql(c, "create table xObjRefs as select * from xobjrefs_old; ");
       ExecHotfixSql(c, "drop table xobjrefs_old;");
       ExecHotfixSql(c,
            "create unique index if not exists pk_xObjRefs on xObjRefs (xID, xTyp, xRef_ID, xRef_Typ, xPropertyIx, "
            "xLfdNr)");
       c.ClearTableNames();
     }},
    {kHotfixRemoveInconsistentInstanceFlows2, "Hotfix RemoveInconsistendInstanceFlows_2", THotfix::kSpecial,
     [](TDbConnection& c) {
       Log("Apply Hotfix RemoveInconsistendInstanceFlows_2");
       DeleteInconsistentInstanceFlows(c);
     }},
    {kHotfixNullGuids, "Hotfix I_DBKEY_HOTFIX_NULL_GUIDS applied", THotfix::kWhenPending, &HotfixNullGuids},
    {kHotfixDeleteLeakedLiteratureFolders, nullptr, THotfix::kSpecial, nullptr},
    {kHotfixDoubleGuids, "Hotfix I_DBKEY_HOTFIX_DOUBLE_GUIDS applied", THotfix::kWhenPending, &HotfixDoubleGuids},
    {kHotfixFilesGuids, "Hotfix I_DBKEY_HOTFIX_XFILES_GUIDS applied", THotfix::kWhenPending,
     [](TDbConnection& c) { RenewGuids(c, "xFiles", "SELECT rowid FROM xFiles where xGUID is null"); }},
    {kHotfixManAllocGuids, "Hotfix I_DBKEY_HOTFIX_MANALLOC_GUIDS applied", THotfix::kWhenPending,
     [](TDbConnection& c) { RenewGuids(c, "xA_Key", "SELECT rowid FROM xA_Key where xGUID is null"); }},
    {kHotfixChangeGuidsForKnownDoubles, "Hotfix I_DBKEY_HOTFIX_CHANGEGUIDSFORKNOWNDOUBLES applied",
     THotfix::kWhenPending,
     [](TDbConnection& c) {
       for (const TShippedDataRepairs::TGuidPair& pair : ShippedData().KnownDoubleCitations) {
         TSqlParams params;
         c.ExecuteSQL("UPDATE xLiteratur SET xGUID = " + params.Add(Variant(pair.second)) +
                          " WHERE xGUID LIKE " + params.Add(Variant(pair.first)),
                      params);
       }
     }},
    {kHotfixClearCostQuantity, "Hotfix I_DBKEY_HOTFIX_CLEARCOSTQUANTITY applied", THotfix::kSpecial, nullptr},
    {kHotfixRecreateObjRefsIndex, "Hotfix I_DBKEY_HOTFIX_RecreatexObjRefsIndexIfNeeded applied",
     THotfix::kWhenPending, &RecreateObjRefsIndexIfNeeded},
    {kHotfixTrimDates, "Hotfix I_DBKEY_HOTFIX_TRIMDATES applied", THotfix::kWhenPending,
     [](TDbConnection& c) {
       for (const char* table : upgrade::kTimeStampTables) {
         for (const std::string& target : {std::string(table), std::string(table) + "_history"})
           ExecHotfixSql(c, "update " + target + " set xDatum_Zeit = trim(xDatum_Zeit, '. ')");
       }
     }},
    {kHotfixReferenceUnitsOfMethodStubs, "Hotfix Correct Reference Units of LCIAMethodStubs applied",
     THotfix::kWhenPending,
     [](TDbConnection& c) {
       for (const TShippedDataRepairs::TGuidPair& pair : ShippedData().MethodStubReferenceUnits) {
         TSqlParams params;
         const std::string unit_group = params.Add(Variant(pair.second));
         const int32_t unit_id =
             c.ExecuteScalarInt("SELECT xID FROM xStandardEinheiten WHERE xGUID=" + unit_group, params);
         if (unit_id == 0) continue;
         TSqlParams update;
         c.ExecuteSQL("UPDATE xGroessen SET xSE_ID=" + update.Add(Variant(unit_id)) +
                          " WHERE xGUID=" + update.Add(Variant(pair.first)),
                      update);
       }
     }},
};

}  // namespace

void SetShippedDataRepairs(TShippedDataRepairs repairs) { ShippedData() = std::move(repairs); }

const TShippedDataRepairs& GetShippedDataRepairs() { return ShippedData(); }

bool IsHotfixPending(TDbConnection& connection, int32_t key) {
  TSqlParams params;
  return connection.ExecuteScalarInt("SELECT xIntData FROM xSysData WHERE xID = " + params.Add(Variant(key)),
                                     params) == 0;
}

void MarkHotfixApplied(TDbConnection& connection, int32_t key, std::string_view marker_text) {
  TSqlParams params;
  const std::string sql = "replace into xSysData(xIntData, xStringData, xid) values( 1, " +
                          params.Add(Variant(std::string(marker_text))) + ", " + params.Add(Variant(key)) + ")";
  connection.ExecuteSQL(sql, params);
}

void DeleteLeakedLiteratureFolders(TDbConnection& connection, bool force) {
  if (!force && !IsHotfixPending(connection, kHotfixDeleteLeakedLiteratureFolders)) return;
  std::string condition;
  for (const char* guid : kBuiltInCitationFolderGuids) {
    if (!condition.empty()) condition += " or ";
    condition += "xGUID LIKE " + upgrade::QuotedConstant(guid);
  }
  ExecHotfixSql(connection, "DELETE FROM xKuvoRpst WHERE (" + condition + ") AND xID > " +
                       IntToText(kLastBuiltInCitationFolderId));
  MarkHotfixApplied(connection, kHotfixDeleteLeakedLiteratureFolders,
                    "Hotfix  I_DBKEY_HOTFIX_DELETELEAKEDLITERATUREFOLDERS applied");
}

void ApplyDatabaseHotFixes(const TSqLiteDatabaseStructure&, TDbConnection& connection, int32_t version) {
  Log("Start ApplyDatabaseHotFixes");
  for (const THotfix& hotfix : kHotfixes) {
    if (hotfix.key == kHotfixDeleteLeakedLiteratureFolders) {
      DeleteLeakedLiteratureFolders(connection, false);
    } else if (hotfix.key == kHotfixRemoveInconsistentInstanceFlows2) {
      if (version > kRemoveInconsistentFlowsAbove) Run(connection, hotfix, version);
    } else if (hotfix.key == kHotfixClearCostQuantity) {
      // Up to service pack 23 neither work nor mark.
      if (IsHotfixPending(connection, hotfix.key) &&
          DatabaseServicePack(connection) > kClearCostQuantityAboveServicePack) {
        ClearCostQuantityFactors(connection);
        MarkHotfixApplied(connection, hotfix.key, hotfix.marker);
      }
    } else {
      Run(connection, hotfix, version);
    }
  }
  Log("End ApplyDatabaseHotFixes");
}

}  // namespace kuvo
