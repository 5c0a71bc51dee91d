#include "model/upgrade/upgrade_conversions.h"

#include <set>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/debug_log.h"
#include "foundation/number_text.h"
#include "foundation/text_encryption.h"
#include "model/core/object_type.h"
#include "model/upgrade/schema_upgrade.h"
#include "model/upgrade/upgrade_sql.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/kuvo_db_tables.h"
#include "storage/provider_statements.h"
#include "storage/sqlite_structure.h"
#include "storage/storage_errors.h"
#include "storage/variant.h"

namespace kuvo {

namespace {

using upgrade::ForEachRow;

void Exec(TDbConnection& connection, const std::string& sql) { connection.ExecuteSQL(sql); }

std::string N(int64_t value) { return IntToText(value); }

// The folder ids older databases kept for the five working-condition flow
// kinds, with the object class each folder's tree gets.
struct TFolderClassRow {
  int32_t row;
  int32_t object_class;
};
constexpr TFolderClassRow kWorkingConditionFolders[] = {
    {88130, 14}, {88131, 15}, {88102, 16}, {88103, 17}, {88101, 18}};

// Sets the content class of the folder tree whose root is the folder `row`
// of xSysData names. A missing row (or id 0) names no folder: nothing is set
// rather than every top-level folder.
void SetFolderClassFromSysData(TDbConnection& connection, const TFolderClassRow& entry) {
  TSqlParams params;
  const std::string sql = "SELECT xIntData FROM xSysData WHERE xID = " + params.Add(Variant(entry.row));
  const int32_t folder_id = connection.ExecuteScalarInt(sql, params);
  if (folder_id != 0) SetFolderContentClass(connection, folder_id, entry.object_class);
}

void SetClassByRange(TDbConnection& connection, int32_t object_class) {
  const int32_t low = object_class * 1000;
  Exec(connection, "UPDATE xKuvoRpst SET xContentObjectClass = " + N(object_class) + " WHERE (xID >= " + N(low) +
                       ") and (xID <= " + N(low + 999) + ")");
}

void WalkFolderTree(TDbConnection& connection, int32_t folder_id, int32_t object_class, std::set<int32_t>& met) {
  if (!met.insert(folder_id).second)
    throw EDatabaseSchemaException("Folder " + N(folder_id) +
                                   " is its own ancestor; the folder tree cannot be converted");
  TSqlParams params;
  connection.ExecuteSQL("UPDATE xKuvoRpst SET xContentObjectClass = " + N(object_class) +
                            " WHERE (xID = " + params.Add(Variant(folder_id)) + ")",
                        params);
  std::vector<int32_t> children;
  TSqlParams child_params;
  ForEachRow(connection, "SELECT xID FROM xKuvoRpst WHERE xVorfahr = " + child_params.Add(Variant(folder_id)),
             child_params, [&](TDbQuery& row) { children.push_back(row.Fields(0).AsInteger()); });
  for (int32_t child : children) WalkFolderTree(connection, child, object_class, met);
}

// One object table of step 5054: its class column and where the class comes from.
struct TObjectClassColumn {
  const char* table;
  int32_t field_id;
  int32_t constant;  // 0: the content class of the row's folder
};
constexpr TObjectClassColumn kObjectClassColumns[] = {
    {"xBenutzer", fid::xBenutzer_xObjectClass, 0}, {"xBewert", fid::xBewert_xObjectClass, 0},
    {"xBilanzen", fid::xBilanzen_xObjectClass, 1}, {"xDQ", fid::xDQ_xObjectClass, 9},
    {"xFluesse", fid::xFluesse_xObjectClass, 0},   {"xGlobal", fid::xGlobal_xObjectClass, 11},
    {"xGroessen", fid::xGroessen_xObjectClass, 5}, {"xLiteratur", fid::xLiteratur_xObjectClass, 13},
    {"xPlaene", fid::xPlaene_xObjectClass, 2},     {"xProdMod", fid::xProdmod_xObjectClass, 12},
    {"xProjekte", fid::xProjekte_xObjectClass, 8}, {"xProzesse", fid::xProzesse_xObjectClass, 3},
    {"xStandardEinheiten", fid::xStandardEinheiten_xObjectClass, 6}};

// ---- Type numbers inside texts ----

// Copies a text while replacing the pending number by its short type id.
class TTypeNumberRewriter {
 public:
  explicit TTypeNumberRewriter(std::string_view text) : text_(text) {}

  void StartNumberAfter(size_t position) { number_start_ = position + 1; }
  bool NumberPending() const { return number_start_ != kNone; }

  // Appends the text up to `position`, the pending number converted.
  void ReplaceUpTo(size_t position) {
    if (!NumberPending()) {
      result_.append(text_.substr(copy_position_, position - copy_position_));
    } else {
      result_.append(text_.substr(copy_position_, number_start_ - copy_position_));
      const std::string_view number = text_.substr(number_start_, position - number_start_);
      if (const std::optional<int32_t> value = TryTextToInt(number)) {
        result_ += IntToText(GetSTypeID(*value));
        converted_ = true;
      } else {
        result_.append(number);
      }
    }
    copy_position_ = position;
    number_start_ = kNone;
  }

  std::string Finish(bool& converted) {
    ReplaceUpTo(text_.size());
    converted = converted_;
    return std::move(result_);
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::string_view text_;
  std::string result_;
  size_t copy_position_ = 0;
  size_t number_start_ = kNone;
  bool converted_ = false;
};

// Rewrites one text column of every row that `select` returns (rowid first,
// the text second); only rows in which a number was converted are written.
void RewriteColumn(TDbConnection& connection, std::string_view table, std::string_view column,
                   std::string (*convert)(std::string_view, bool&)) {
  const std::string select = "SELECT rowid, " + std::string(column) + " FROM " + std::string(table) +
                             " WHERE not (" + std::string(column) + " = '')";
  ForEachRow(connection, select, [&](TDbQuery& row) {
    bool converted = false;
    const std::string text = convert(row.Fields(1).AsString(), converted);
    if (!converted) return;
    TSqlParams params;
    const std::string update = "UPDATE " + std::string(table) + " SET " + std::string(column) + " = " +
                               params.Add(Variant(text)) + " WHERE rowid = " +
                               params.Add(Variant(row.Fields(0).AsLargeInt()));
    connection.ExecuteSQL(update, params);
  });
}

// Encrypts every non-empty password of the table once.
void EncryptPasswords(TDbConnection& connection, const std::string& table) {
  TSqlParams params;
  const std::string empty = params.Add(Variant(std::string()));
  ForEachRow(connection,
             "select rowid, xPasswort from " + table + " where coalesce(xPasswort, " + empty + " ) != " + empty,
             params, [&](TDbQuery& row) {
               TSqlParams update;
               const std::string sql = "UPDATE " + table + " SET xPasswort = " +
                                       update.Add(Variant(EncryptString(row.Fields(1).AsString()))) +
                                       " WHERE rowid = " + update.Add(Variant(row.Fields(0).AsLargeInt()));
               connection.ExecuteSQL(sql, update);
             });
}

constexpr const char* kUserColumns =
    "xFax,xTyp,xLogo,xQAStatus,xwww,xTel,xEmail,xFlags,xBeschreibung, xCentralContact,xGroup,xLongName,xID,"
    "xGUID,xObjectClass,xBefugnis,xBenutzer_ID,xPasswort,xName, xAdresse,xObjectState,xDatum_Zeit";

// Temporary indexes "xx_temp_<n>" for the life of the guard; dropped on
// every way out.
class TTemporaryIndexes {
 public:
  struct TIndex {
    const char* table;
    const char* columns;
  };
  TTemporaryIndexes(TDbConnection& connection, std::initializer_list<TIndex> indexes) : connection_(connection) {
    for (const TIndex& index : indexes) {
      const std::string name = "xx_temp_" + N(static_cast<int64_t>(names_.size()));
      connection_.ExecuteSQL("create index " + name + " on " + index.table + "(" + index.columns + ")");
      names_.push_back(name);
    }
  }
  ~TTemporaryIndexes() {
    for (const std::string& name : names_) {
      try {
        connection_.ExecuteSQL("drop index if exists " + name);
      } catch (const std::exception& error) {
        DebugLogObject(error);
      }
    }
  }
  TTemporaryIndexes(const TTemporaryIndexes&) = delete;
  TTemporaryIndexes& operator=(const TTemporaryIndexes&) = delete;

 private:
  TDbConnection& connection_;
  std::vector<std::string> names_;
};

}  // namespace

// ---------------------------------------------------------------- 5054

void SetFolderContentClass(TDbConnection& connection, int32_t folder_id, int32_t object_class) {
  std::set<int32_t> met;
  WalkFolderTree(connection, folder_id, object_class, met);
}

void UpgradeStep5054ObjectClasses(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  AddSchemaFieldToDatabase(structure, connection, fid::xKuvoRpst_xContentObjectClass);
  AddSchemaFieldToDatabase(structure, connection, fid::xKuvoRpst_xObjectClass);
  for (int32_t object_class = 1; object_class <= 13; ++object_class) {
    SetClassByRange(connection, object_class);
    if (object_class == 4) {
      for (const TFolderClassRow& entry : kWorkingConditionFolders) SetFolderClassFromSysData(connection, entry);
    } else if (object_class == 7) {
      const int32_t contact_folder = connection.ExecuteScalarInt(
          "SELECT xID FROM xKuvoRpst WHERE xGuid = '{ECC6F37B-3C4E-48A2-843D-0C01CD8F4E8F}'");
      if (contact_folder != 0) SetFolderContentClass(connection, contact_folder, 19);
    } else if (object_class == 10) {
      SetFolderContentClass(connection, 10001, 20);
      SetFolderContentClass(connection, 10002, 21);
    }
  }
  Exec(connection, "UPDATE xKuvoRpst SET xObjectClass = 22");
  for (const TObjectClassColumn& column : kObjectClassColumns) {
    AddSchemaFieldToDatabase(structure, connection, column.field_id);
    const std::string table = column.table;
    if (column.constant == 0) {
      Exec(connection, "UPDATE " + table +
                           " SET xObjectClass = (SELECT xContentObjectClass FROM xKuvoRpst f WHERE xTyp = f.xID)");
    } else {
      Exec(connection, "UPDATE " + table + " SET xObjectClass = " + N(column.constant));
    }
  }
}

// ---------------------------------------------------------------- 5055

void DeleteOrphanTypedRows(TDbConnection& connection, std::string_view table, std::string_view type_column,
                           std::string_view id_column) {
  const std::string condition =
      " WHERE (" + std::string(type_column) + " / 1000)||'ID'||" + std::string(id_column) +
      " not in (select (xTyp / 1000)||'ID'||xID from (select xTyp, xID from xBilanzen union select xTyp, xID "
      "from xPlaene union select xTyp, xID from xProzesse union select xTyp, xID from xFluesse union select "
      "xTyp, xID from xGroessen union select xTyp, xID from xStandardEinheiten union select xTyp, xID from "
      "xBenutzer union select xTyp, xID from xProjekte union select xTyp, xID from xDQ union select xTyp, xID "
      "from xBewert union select xTyp, xID from xGlobal union select xTyp, xID from xProdMod union select xTyp, "
      "xID from xLiteratur))";
  Exec(connection, "DELETE FROM " + std::string(table) + condition);
  Exec(connection, "DELETE FROM " + std::string(table) + "_history" + condition);
}

void UpgradeStep5055TypeIds(const TSqLiteDatabaseStructure&, TDbConnection& connection) {
  DeleteOrphanTypedRows(connection, "xDoku", "xTyp", "xID");
  DeleteOrphanTypedRows(connection, "xXMLDoku", "xTyp", "xID");
  DeleteOrphanTypedRows(connection, "xProjObj", "xTyp_ID", "xOBj_ID");
  DeleteOrphanTypedRows(connection, "xScenario", "xParentTyp", "xParentID");
  for (int32_t n = 13; n >= 1; --n) {
    const std::string a = N(n * 99000);
    const std::string lo = N(n * 1000);
    const std::string hi = N(n * 1000 + 1000);
    for (const char* table : {"xKuvoRpst", "xKuvoRpst_history"}) {
      Exec(connection, std::string("UPDATE ") + table + " SET xId = xId + " + a + " WHERE (xId >= " + lo +
                           ") and (xId < " + hi + ")");
      Exec(connection, std::string("UPDATE ") + table + " SET xVorfahr = xVorfahr + " + a +
                           " WHERE (xVorfahr >= " + lo + ") and (xVorfahr < " + hi + ")");
    }
    const std::string object_table = GetDBTableName(ObjectTypeToDBTable(n));
    Exec(connection, "UPDATE " + object_table + " SET xTyp = xTyp + " + a);
    Exec(connection, "UPDATE " + object_table + "_history SET xTyp = xTyp + " + a);
    for (const char* table : {"xSysData", "xSysData_history"}) {
      Exec(connection, std::string("UPDATE ") + table + " SET xIntData = xIntData + " + a +
                           " WHERE (xIntData >= " + lo + ") and (xIntData <" + hi +
                           ") and (((xID >= 88100) and (xID <= 88131)) or (xID = 88133))");
    }
  }
  // The duplicate searches join each table with itself; temporary indexes
  // keep them from scanning the table once per row.
  TTemporaryIndexes indexes(connection, {{"xDoku", "xID, xDateiname"},
                                         {"xDoku_history", "xID, xDateiname"},
                                         {"xXMLDoku", "xID"},
                                         {"xXMLDoku_history", "xID"},
                                         {"xProjObj", "xpj_id, xobj_id"},
                                         {"xProjObj_history", "xpj_id, xobj_id"}});
  for (const char* table : {"xDoku", "xDoku_history"}) {
    const std::string t = table;
    Exec(connection, " delete from " + t + "  where exists (select 1 from " + t + " x  where " + t +
                         ".xDateiname = x.xDateiname and " + t + ".xtyp /1000 = x.xtyp /1000  and x.xid = " + t +
                         ".xid  and " + t + ".rowid > x.rowid)");
  }
  Exec(connection,
       " delete from xXMLDoku  where exists (select 1 from xXMLDoku x  where xXMLDoku.xID = x.xID and "
       "xXMLDoku.xTyp /1000 = x.xTyp /1000  and xXMLDoku.rowid > x.rowid)");
  Exec(connection,
       " delete from xXMLDoku_history  where exists (select 1 from xXMLDoku_history x  where xXMLDoku_history.xID "
       "= x.xID and xXMLDoku_history.xTyp /1000 = x.xTyp /100000  and xXMLDoku_history.rowid > x.rowid)");
  for (const char* table : {"xProjObj", "xProjObj_history"}) {
    const std::string t = table;
    Exec(connection, " delete from " + t + "  where exists (select 1 from " + t + " x  where " + t +
                         ".xpj_id = x.xpj_id and " + t + ".xtyp_id /1000 = x.xtyp_id /100000  and x.xobj_id = " +
                         t + ".xobj_id  and " + t + ".rowid > x.rowid)");
  }
  for (const char* statement :
       {"UPDATE xDoku SET xTyp = xTyp / 1000", "UPDATE xDoku_history SET xTyp = xTyp / 1000",
        "UPDATE xXMLDoku SET xTyp = xTyp / 1000", "UPDATE xXMLDoku_history SET xTyp = xTyp / 1000",
        "UPDATE xProjObj SET xTyp_ID = xTyp_ID / 1000", "UPDATE xProjObj_history SET xTyp_ID = xTyp_ID / 1000",
        "UPDATE xScenario SET xParentTyp = xParentTyp / 1000",
        "UPDATE xScenario_history SET xParentTyp = xParentTyp / 1000"})
    Exec(connection, statement);
  for (const char* table : {"xParam", "xPlanParm", "xInstParm"}) RewriteFormulaTypeIds(connection, table);
  RewriteScenarioPathTypeIds(connection);
}

std::string ConvertFormulaTypeIds(std::string_view formula, bool& converted) {
  TTypeNumberRewriter rewriter(formula);
  int state = 0;
  for (size_t i = 0; i < formula.size(); ++i) {
    const char c = formula[i];
    if (c == '"' || c == '#') {
      state = 1;
    } else if (c == '.') {
      if (state == 1) {
        rewriter.StartNumberAfter(i);
        state = 2;
      } else if (state == 2) {
        rewriter.ReplaceUpTo(i);
        state = 1;  // a further '.' starts another number
      }
    } else if (c == '|') {
      if (state == 2) rewriter.ReplaceUpTo(i);
      state = 0;
    }
  }
  return rewriter.Finish(converted);
}

std::string ConvertScenarioPathTypeIds(std::string_view path, bool& converted) {
  TTypeNumberRewriter rewriter(path);
  int state = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '}') {
      state = 1;
    } else if (c == ',') {
      if (state == 1) {
        rewriter.StartNumberAfter(i);
        state = 2;
      } else if (state == 2) {
        rewriter.ReplaceUpTo(i);
        state = 0;
      }
    }
  }
  return rewriter.Finish(converted);
}

void RewriteFormulaTypeIds(TDbConnection& connection, std::string_view table) {
  RewriteColumn(connection, table, "xGleichung", &ConvertFormulaTypeIds);
}

void RewriteScenarioPathTypeIds(TDbConnection& connection) {
  RewriteColumn(connection, "xScSettings", "xInternalPath", &ConvertScenarioPathTypeIds);
}

// ---------------------------------------------------------------- 6104

void UpgradeStep6104UtcTimeStamps(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  AddSchemaFieldToDatabase(structure, connection, fid::xKuvoRpst_xDatum_Zeit);
  const std::string now = DateTimeToStorageText(NowUtc()).substr(0, 19);
  for (const char* table : {"xKuvoRpst", "xKuvoRpst_history"}) {
    TSqlParams params;
    connection.ExecuteSQL(std::string("update ") + table + " set xdatum_zeit = datetime(" +
                              params.Add(Variant(now)) + ")",
                          params);
  }
  for (const char* table : upgrade::kTimeStampTables)
    Exec(connection, std::string("update ") + table +
                         "  set xdatum_zeit = datetime(xDatum_Zeit  || '000') where date ( xdatum_zeit ) is null");
  for (const char* table : upgrade::kTimeStampTables) {
    for (const std::string& target : {std::string(table), std::string(table) + "_history"})
      Exec(connection, "update " + target +
                           " set xDatum_Zeit = datetime ( xDatum_Zeit, 'utc' ) where xDatum_Zeit is not null");
  }
}

// ---------------------------------------------------------------- 6105

void UpgradeStep6105PlanUnits(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  AddSchemaFieldToDatabase(structure, connection, fid::xPlaene_xVisibleQntUnitSymbol);
  ForEachRow(connection, "select rowid, xid, xVisibleQnt from xPlaene", [&](TDbQuery& plan) {
    const int64_t packed = plan.Fields(2).AsLargeInt();
    const int64_t quantity = packed % 10000;
    const int64_t unit_choice = packed / 10000;
    TSqlParams params;
    std::string sql;
    if (unit_choice <= 0) {
      sql = "select se.xBezeichnung unitsymbol from xGroessen g inner join xStandardeinheiten se on se.xID = "
            "g.xse_id where g.xid = " +
            params.Add(Variant(quantity));
    } else {
      sql = "select e.xBezeichnung unitsymbol from xPlaene p inner join xGroessen g on g.xid = p.xVisibleQnt % "
            "10000 inner join xStandardeinheiten se on se.xID = g.xse_id inner join xEinheiten e on "
            "e.xStandardEinheit_ID = g.xse_id where p.xid = " +
            params.Add(plan.Fields(1).AsVariant()) + " limit 1 offset " + params.Add(Variant(unit_choice - 1));
    }
    bool found = false;
    std::string symbol;
    ForEachRow(connection, sql, params, [&](TDbQuery& unit) {
      if (found) return;
      found = true;
      symbol = unit.Fields(0).AsString();
    });
    if (!found) return;
    TSqlParams update;
    const std::string statement = "UPDATE xPlaene SET xVisibleQnt = " + update.Add(Variant(quantity)) +
                                  ", xVisibleQntUnitSymbol = " + update.Add(Variant(symbol)) +
                                  " WHERE rowid = " + update.Add(Variant(plan.Fields(0).AsLargeInt()));
    connection.ExecuteSQL(statement, update);
  });
  Exec(connection, "update xPlaene set xDatum_Zeit = datetime('now') where xDatum_Zeit is null");
}

// ---------------------------------------------------------------- 6108

void UpgradeStep6108Users(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  const IDataFieldList& fields = structure.GetFieldList("xBenutzer");
  Exec(connection, "alter table xbenutzer rename to xBenutzer_old;");
  connection.ExecScript(upgrade::Dialect().CreateTableSQL(fields));
  Exec(connection, std::string("Insert into xBenutzer( ") + kUserColumns + ") select  " + kUserColumns +
                       " from xBenutzer_old;");
  Exec(connection, "drop table xBenutzer_old;");
  connection.ClearTableNames();
  EncryptPasswords(connection, "xbenutzer");

  Exec(connection, "alter table xbenutzer_history rename to xBenutzer_old_history;");
  connection.ExecScript(TSqLiteDatabaseStructure::CreateHistoryTable(upgrade::Dialect(), "xBenutzer", fields));
  const std::string history_columns =
      std::string(kUserColumns) + ", history_id, history_action, history_date, history_transaction, history_revno";
  Exec(connection, "Insert into xBenutzer_history( " + history_columns + ") select  " + history_columns +
                       " from xBenutzer_old_history;");
  Exec(connection, "drop table xBenutzer_old_history;");
  connection.ClearTableNames();
  EncryptPasswords(connection, "xbenutzer_history");
}

}  // namespace kuvo
