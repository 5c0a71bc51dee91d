// A real encrypted SQLite database in a temporary file, shared by the tests
// of one suite. Opening a keyed database is slow (about 0.2 s under the
// sanitizer build), so a suite opens it once, before its first test, and
// deletes it after its last; each test empties the tables it uses. Also a
// store that fails on demand, and the rows a test reads back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"

namespace kuvo::test {

// A fixture base: `Base` is the fixture the store tests extend (its SetUp
// and TearDown are theirs to call), `Store` the database class. The store
// belongs to the suite: valid from the suite's start to its end, nil
// otherwise. Suites run one after another, so suites of the same
// instantiation share the pointer without meeting.
template <class Base = ::testing::Test, class Store = TSqLiteDatabaseInfo>
class TempStoreSuite : public Base {
 public:
  static void SetUpTestSuite() {
    Base::SetUpTestSuite();
    store_ = new Store(kTempStoreUrl);
    store_->CreateDatabase();
    store_->Connect();
  }
  static void TearDownTestSuite() {
    store_->Disconnect();
    store_->DeleteDatabase();
    delete store_;
    store_ = nullptr;
    Base::TearDownTestSuite();
  }

 protected:
  // Runs SQL text of the test's own (never outside input).
  static void Exec(const std::string& sql) { store_->GetConnection().ExecScript(sql); }
  static int32_t Scalar(const std::string& sql) { return store_->GetConnection().ExecuteScalarInt(sql); }

  static inline Store* store_ = nullptr;
};

// A store whose deletes from one table fail after they ran, so that a
// missing rollback shows in the rows left behind.
class TFailingDeleteStore : public TSqLiteDatabaseInfo {
 public:
  using TSqLiteDatabaseInfo::TSqLiteDatabaseInfo;
  void DeleteRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint) override {
    TSqLiteDatabaseInfo::DeleteRows(table, std::move(constraint));
    if (fail_deletes_of == table) throw EDatabaseException("deleting failed");
  }
  TKuvoDBTables fail_deletes_of = TKuvoDBTables::zdbtUnknown;
};

// The documentation links stored for the object `id` of kind `kind` (its
// xDoku rows), in the order the store gives them.
inline std::vector<std::string> StoredDocumentationLinks(TDatabaseInfoBase& store, int32_t id, int32_t kind) {
  std::vector<std::string> links;
  IDataSetPtr rows =
      store.OpenTable(TKuvoDBTables::zdbtDocu, CreateEqualsConstraint2(fid::xDoku_xID, id, fid::xDoku_xTyp, kind));
  rows->Open();
  for (rows->First(); !rows->Eof(); rows->Next()) links.push_back(rows->GetAsString(fid::xDoku_xDateiname));
  rows->Close();
  store.ReleaseDataSet(rows);
  return links;
}

}  // namespace kuvo::test
