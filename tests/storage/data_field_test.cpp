// Column declarations, field lists, the structure's lookups and literals, the
// table enumeration, and the value type they carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "storage/data_field.h"
#include "storage/dataset_structure.h"
#include "storage/kuvo_db_tables.h"
#include "storage/storage_errors.h"
#include "storage/variant.h"

namespace kuvo {
namespace data_field_test {
namespace {

IDataFieldPtr Field(int32_t id, const char* table, const char* name, TFieldType type = TFieldType::ftInteger,
                    int32_t size = -1) {
  return std::make_shared<TDataField>(name, table, TFieldKeyKind::kkNone, type, size, id, false);
}

std::vector<int32_t> Ids(const IDataFieldList& list) {
  std::vector<int32_t> ids;
  for (const auto& field : SortedFields(list)) ids.push_back(field->GetFieldId());
  return ids;
}

// A small structure declared out of id order, with a history pseudo-table.
class TSmallStructure : public TDatabaseStructure {
 public:
  TSmallStructure() {
    DefineField(603, "xSysData", "xIntData", TFieldKeyKind::kkNone, TFieldType::ftInteger, -1, false);
    DefineField(601, "xSysData", "xID", TFieldKeyKind::kkPrimaryKey, TFieldType::ftInteger, -1, false);
    DefineField(602, "xSysData", "xStringData", TFieldKeyKind::kkNone, TFieldType::ftString, 255, false);
    DefineField(204, "xFluesse", "xID", TFieldKeyKind::kkPrimaryKey, TFieldType::ftInteger, -1, false);
    DefineField(642, "*_history", "history_id", TFieldKeyKind::kkPrimaryKey, TFieldType::ftInteger, -1, false);
    DefineField(643, "*_history", "history_action", TFieldKeyKind::kkNone, TFieldType::ftString, 1, false);
    DefineField(645, "*_history", "history_transaction", TFieldKeyKind::kkNone, TFieldType::ftInteger, -1, false);
    DefineField(646, "*_history", "history_date", TFieldKeyKind::kkNone, TFieldType::ftDateTime, -1, false);
    DefineField(647, "*_history", "history_revno", TFieldKeyKind::kkNone, TFieldType::ftInteger, -1, false);
  }
};

TEST(Variant, KindsAndDisplayText) {
  struct Case {
    Variant value;
    TVarType type;
    const char* text;
  };
  const Case cases[] = {
      {Variant(), TVarType::varEmpty, "<none>"},
      {Variant::Null(), TVarType::varNull, "<none>"},
      {Variant(true), TVarType::varBoolean, "True"},
      {Variant(-42), TVarType::varInteger, "-42"},
      {Variant(int64_t{1} << 40), TVarType::varInteger, "1099511627776"},
      {Variant(0.1), TVarType::varFloat, "0.1"},
      {Variant::Currency(12.5), TVarType::varCurrency, "12.5"},
      {Variant::Currency(-0.0001), TVarType::varCurrency, "-0.0001"},
      {Variant::FromCurrencyUnits(30000), TVarType::varCurrency, "3"},
      {Variant::DateTime(EncodeDateTime(2024, 2, 29, 13, 5, 9, 7)), TVarType::varDateTime,
       "2024-02-29 13:05:09.007"},
      {Variant("abc"), TVarType::varString, "abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.VarType(), c.type) << c.text;
    EXPECT_EQ(VarToDisplayStr(c.value, "<none>"), c.text);
  }
  EXPECT_EQ(Variant(3), Variant(int64_t{3}));
  EXPECT_NE(Variant(3), Variant(3.0));  // same number, different kind
  EXPECT_NE(Variant(), Variant::Null());
  EXPECT_TRUE(Variant::Null().IsEmptyOrNull());
}

TEST(DataField, QualifiedNameAndDiagnosticText) {
  TDataField field("xName", "xProzesse", TFieldKeyKind::kkNone, TFieldType::ftString, 100, 123, false);
  EXPECT_EQ(field.GetQualifiedName('.'), "xProzesse.xName");
  EXPECT_EQ(DataFieldToString(field), "xProzesse.xName (ID:123) : TFieldType.ftString (100)");

  TDataField bare("xID", "", TFieldKeyKind::kkNone, TFieldType::ftUnknown, -1, 7, false);
  EXPECT_EQ(bare.GetQualifiedName('.'), "xID");
  EXPECT_EQ(DataFieldToString(bare), "xID (ID:7)");
}

TEST(DataField, DefaultValueFollowsTheDataType) {
  EXPECT_EQ(DefaultValueOfType(TFieldType::ftString), Variant(""));
  EXPECT_EQ(DefaultValueOfType(TFieldType::ftMemo), Variant(""));
  EXPECT_EQ(DefaultValueOfType(TFieldType::ftInteger), Variant(0));
  EXPECT_EQ(DefaultValueOfType(TFieldType::ftLargeint), Variant(0));
  EXPECT_EQ(DefaultValueOfType(TFieldType::ftBoolean), Variant(false));
  EXPECT_EQ(DefaultValueOfType(TFieldType::ftFloat), Variant::FromCurrencyUnits(0));
  EXPECT_EQ(DefaultValueOfType(TFieldType::ftGuid), Variant("{00000000-0000-0000-0000-000000000000}"));
  EXPECT_TRUE(DefaultValueOfType(TFieldType::ftDateTime).IsNull());
  EXPECT_TRUE(DefaultValueOfType(TFieldType::ftBlob).IsNull());
  EXPECT_TRUE(DefaultValueOfType(TFieldType::ftAutoInc).IsNull());
}

TEST(DataFieldList, ReplacesEqualIdsAndEnumeratesAscending) {
  TFieldIdFieldsDictionary list;
  list.Add(Field(30, "t", "c"));
  list.Add(Field(10, "t", "a"));
  list.Add(Field(20, "t", "b"));
  list.Add(Field(20, "t", "b2"));  // replaces the first 20
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.GetField(20)->GetName(), "b2");
  EXPECT_EQ(list.GetField(99), nullptr);

  auto e = list.GetEnumerator();
  EXPECT_EQ(e->GetCurrent(), nullptr);  // before the first MoveNext
  std::vector<int32_t> seen;
  while (e->MoveNext()) seen.push_back(e->GetCurrent()->GetFieldId());
  EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(e->GetCurrent()->GetFieldId(), 30);  // MoveNext false keeps the last field
  e->Reset();
  EXPECT_EQ(e->GetCurrent(), nullptr);
  ASSERT_TRUE(e->MoveNext());
  EXPECT_EQ(e->GetCurrent()->GetFieldId(), 10);
}

TEST(DataFieldList, EnumeratorIsASnapshot) {
  TFieldIdFieldsDictionary list;
  list.Add(Field(1, "t", "a"));
  auto e = list.GetEnumerator();
  list.Add(Field(2, "t", "b"));
  ASSERT_TRUE(e->MoveNext());
  EXPECT_FALSE(e->MoveNext());
}

TEST(DataFieldList, EmptyListEnumeratesNothing) {
  TFieldIdFieldsDictionary list;
  auto e = list.GetEnumerator();
  EXPECT_FALSE(e->MoveNext());
  EXPECT_EQ(e->GetCurrent(), nullptr);
}

TEST(DataFieldList, CopySharesFieldsAndRefusesNil) {
  TFieldIdFieldsDictionary source;
  source.Add(Field(1, "t", "a"));
  TInterfacedFieldIdFieldsDictionary copy(&source);
  copy.Add(Field(2, "t", "b"));
  EXPECT_EQ(source.Count(), 1u);
  EXPECT_EQ(copy.GetField(1).get(), source.GetField(1).get());  // the same declaration
  try {
    TInterfacedFieldIdFieldsDictionary bad(nullptr);
    FAIL() << "a nil source was accepted";
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "Argument aCopyFromFieldList may not be nil");
  }
}

TEST(DatasetStructure, TableListsIgnoreCaseAndEnumerateById) {
  TSmallStructure s;
  EXPECT_EQ(Ids(s.GetFieldList("xSysData")), (std::vector<int32_t>{601, 602, 603}));
  EXPECT_EQ(&s.GetFieldList("XSYSDATA"), &s.GetFieldList("xSysData"));
  EXPECT_EQ(&s.GetFieldList(""), static_cast<const IDataFieldList*>(&s));
  EXPECT_EQ(s.GetFieldList("").Count(), 9u);
  EXPECT_EQ(s.GetField(602)->GetTableName(), "xSysData");
  EXPECT_EQ(s.GetField(600), nullptr);
  EXPECT_EQ(s.MapTableName("xID"), "xID");
}

TEST(DatasetStructure, FieldListWithHistoryIsACopyOfItsOwn) {
  TSmallStructure s;
  auto list = s.GetFieldListWithHistory("xsysdata");
  EXPECT_EQ(Ids(*list), (std::vector<int32_t>{601, 602, 603, 642, 643, 645, 646, 647}));
  list->Add(Field(999, "xSysData", "xExtra"));
  EXPECT_EQ(s.GetFieldList("xSysData").Count(), 3u);
  EXPECT_EQ(s.GetField(999), nullptr);
}

TEST(DatasetStructure, TableNamesAreLowerCased) {
  TSmallStructure s;
  std::vector<std::string> names = s.GetTableNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"*_history", "xfluesse", "xsysdata"}));
  EXPECT_TRUE(IsPseudoTableName("*_history"));
  EXPECT_FALSE(IsPseudoTableName("xSysData"));
}

// Regression: asking for an undeclared table used to file an empty list under
// that name, writing to the shared table map while a fill thread read it.
TEST(DatasetStructure, UndeclaredTableAnswersEmptyListWithoutChangingTheMap) {
  TSmallStructure s;
  const IDataFieldList& list = s.GetFieldList("xNoSuchTable");
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.GetField(601), nullptr);
  EXPECT_EQ(s.GetTableNames().size(), 3u);
  EXPECT_EQ(s.GetFieldListWithHistory("xNoSuchTable")->Count(), 5u);

  // Many readers at once, asking for declared and undeclared names: no data
  // race (the sanitizer build checks), and the answers stay the same.
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&s, &wrong, t] {
      for (int i = 0; i < 200; ++i) {
        if (s.GetFieldList("xUnknown" + std::to_string(t * 1000 + i)).Count() != 0) ++wrong;
        if (s.GetFieldList("XSYSDATA").Count() != 3) ++wrong;
      }
    });
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(s.GetTableNames().size(), 3u);
}

TEST(DatasetStructure, FormatSQLValueWritesLiterals) {
  TSmallStructure s;
  struct Case {
    Variant value;
    const char* literal;
  };
  const Case cases[] = {
      {Variant::Null(), "null"},
      {Variant(), "null"},
      {Variant(true), "1"},
      {Variant(false), "0"},
      {Variant("it's"), "'it''s'"},
      {Variant(""), "''"},
      {Variant(17), "17"},
      {Variant(2.5), "2.5"},
      {Variant::Currency(1.25), "1.25"},
      {Variant::DateTime(EncodeDateTime(2020, 1, 2, 3, 4, 5, 6)), "'2020-01-02 03:04:05.006'"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.FormatSQLValue(c.value), c.literal);
}

TEST(KuvoDBTables, NamesLookupsAndPrimaryKeys) {
  EXPECT_EQ(GetDBTableName(TKuvoDBTables::zdbtUnknown), "");
  EXPECT_EQ(GetDBTableName(TKuvoDBTables::zdbtProcess), "xProzesse");
  EXPECT_EQ(GetDBTableName(static_cast<TKuvoDBTables>(58)), "");
  EXPECT_EQ(GetDBTableByName("XPROZESSE"), TKuvoDBTables::zdbtProcess);
  EXPECT_EQ(GetDBTableByName("xfiles"), TKuvoDBTables::zdbtFiles);
  EXPECT_EQ(GetDBTableByName("xNoSuchTable"), TKuvoDBTables::zdbtUnknown);
  EXPECT_EQ(GetDBTableByName(""), TKuvoDBTables::zdbtUnknown);

  int keyed = 0;
  for (int t = 0; t <= kDBTableCount; ++t) {
    try {
      EXPECT_EQ(GetPrimaryKeyColumn(static_cast<TKuvoDBTables>(t)), "xID");
      ++keyed;
    } catch (const ENotSupportedException&) {
    }
  }
  EXPECT_EQ(keyed, 17);
  try {
    GetPrimaryKeyColumn(TKuvoDBTables::zdbtInputs);
    FAIL() << "xInputs has no id key";
  } catch (const ENotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Primary Key not defined for Table: xInputs");
  }
  EXPECT_THROW(GetPrimaryKeyColumn(TKuvoDBTables::zdbtSystemData), ENotSupportedException);
}

}  // namespace
}  // namespace data_field_test
}  // namespace kuvo
