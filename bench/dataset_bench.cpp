// Reading and writing one million rows of the widest declared table
// (xProzesse, 72 columns) in an encrypted database: through the dataset
// wrapper by field id, against a bare prepare/step/column loop over the same
// file and connection. Every column of every row is read; writing sets every
// column but the key of every row and posts it, in one transaction, as a
// saver does.
//
// KUVO_BENCH_ROWS overrides the row count (default 1000000).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/number_text.h"
#include "platform/sql/sql.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema.h"
#include "storage/query.h"
#include "storage/sqlite_file_utils.h"

namespace kuvo {
namespace {

constexpr const char* kTable = "xProzesse";

int64_t RowCount() {
  if (const char* text = std::getenv("KUVO_BENCH_ROWS"))
    if (std::optional<int64_t> rows = TryTextToInt64(text)) return *rows;
  return 1000000;
}

// The database with the filled table, in a temporary folder removed at exit.
class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }

  std::shared_ptr<TCommonDatabaseStructure> structure = std::make_shared<TCommonDatabaseStructure>();
  std::vector<IDataFieldPtr> fields;  // the table's columns in field-id order (the key first)
  TDbConnection connection;
  int64_t rows = RowCount();

 private:
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kuvo-dataset-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    const std::string path = dir_ + "/bench.KuvoDB";
    CreateEmptySqliteDatabase(path);
    TDbOptions options;
    options.SetProvider("SQLite");
    options.SetDatabaseName(path);
    options.GetQueryList().SetValue("EncryptionKey", GetStoreKey());
    connection.ConnectTo(options, kConnectOpen);
    connection.ExecuteSQL("PRAGMA synchronous=OFF");
    const IDataFieldList& list = structure->GetFieldList(kTable);
    fields = SortedFields(list);
    connection.ExecuteSQL(SQLiteCreateTableSQL(list));
    Fill();
  }
  ~Fixture() {
    connection.CloseConnection();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Rows shaped like processes: every number and short text set, the date,
  // four of the 39 comment columns filled and the rest NULL.
  void Fill() {
    sql::Database& db = connection.Engine();
    std::string names, marks;
    for (size_t i = 0; i < fields.size(); ++i) {
      names += (i ? "," : "") + fields[i]->GetName();
      marks += (i ? ",?" : "?") + IntToText(static_cast<int64_t>(i + 1));
    }
    db.Execute("BEGIN");
    sql::Statement insert = db.Prepare("INSERT INTO xProzesse (" + names + ") VALUES (" + marks + ")");
    const TDateTime base = EncodeDateTime(2024, 3, 14, 8, 0, 0, 0);
    for (int64_t row = 0; row < rows; ++row) {
      int memo = 0;
      for (size_t i = 0; i < fields.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        const IDataField& field = *fields[i];
        switch (field.GetDataType()) {
          case TFieldType::ftInteger:
            insert.BindInt64(index, field.GetKeyKind() == TFieldKeyKind::kkPrimaryKey
                                        ? row + 1
                                        : (row * 31 + index) % 1000);
            break;
          case TFieldType::ftFloat: insert.BindDouble(index, static_cast<double>(row) / 7.0 + index); break;
          case TFieldType::ftDateTime:
            insert.BindText(index, DateTimeToStorageText(base + static_cast<double>(row) / 86400.0));
            break;
          case TFieldType::ftString:
            if (field.GetSize() == 38) {
              insert.BindText(index, "{6F9619FF-8B86-D011-B42D-" + IntToText(100000000000 + row) + "}");
            } else {
              insert.BindText(index,
                              ("P" + IntToText(row) + " " + field.GetName()).substr(0, field.GetSize()));
            }
            break;
          case TFieldType::ftMemo:
            if (memo++ < 4) {
              insert.BindText(index, "Comment on process " + IntToText(row) + ", \xC3\xA4\xC3\xB6\xC3\xBC");
            } else {
              insert.BindNull(index);
            }
            break;
          default: insert.BindNull(index); break;
        }
      }
      insert.Run();
      insert.Reset();
    }
    insert.Finalize();
    db.Execute("COMMIT");
  }

  std::string dir_;
};

std::unique_ptr<TDatasetWrapper> OpenTable(Fixture& f) {
  std::unique_ptr<TDbQuery> query = CreateQuery(f.connection);
  query->SetSQL("SELECT * FROM xProzesse");
  auto ds = std::make_unique<TOwnedDatasetWrapper>(std::move(query), f.structure, kTable);
  ds->Open();
  return ds;
}

void BM_BareRead(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  sql::Database& db = f.connection.Engine();
  for (auto _ : state) {
    sql::Statement select = db.Prepare("SELECT * FROM xProzesse");
    const int columns = select.ColumnCount();
    std::vector<TFieldType> types;
    for (const IDataFieldPtr& field : f.fields) types.push_back(field->GetDataType());
    int64_t sum = 0, rows = 0;
    double total = 0.0;
    while (select.Step()) {
      for (int c = 0; c < columns; ++c) {
        switch (types[static_cast<size_t>(c)]) {
          case TFieldType::ftInteger: sum += select.ColumnInt64(c); break;
          case TFieldType::ftFloat: total += select.ColumnDouble(c); break;
          default: sum += static_cast<int64_t>(select.ColumnText(c).size()); break;
        }
      }
      ++rows;
    }
    if (rows != f.rows) state.SkipWithError("row count differs");
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * f.rows);
}

void BM_WrapperRead(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) {
    auto ds = OpenTable(f);
    int64_t sum = 0, rows = 0;
    double total = 0.0;
    for (ds->First(); !ds->Eof(); ds->Next()) {
      for (const IDataFieldPtr& field : f.fields) {
        const int32_t id = field->GetFieldId();
        switch (field->GetDataType()) {
          case TFieldType::ftInteger: sum += ds->GetAsInteger(id); break;
          case TFieldType::ftFloat: total += ds->GetAsFloat(id); break;
          case TFieldType::ftDateTime: total += ds->GetAsDateTime(id); break;
          default: sum += static_cast<int64_t>(ds->GetAsString(id).size()); break;
        }
      }
      ++rows;
    }
    ds->Close();
    if (rows != f.rows) state.SkipWithError("row count differs");
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * f.rows);
}

void BM_BareWrite(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  sql::Database& db = f.connection.Engine();
  std::string assignments;
  for (size_t i = 1; i < f.fields.size(); ++i)
    assignments += (i > 1 ? "," : "") + f.fields[i]->GetName() + "=?" + IntToText(static_cast<int64_t>(i));
  const std::string update_sql = "UPDATE xProzesse SET " + assignments + " WHERE xID=?" +
                                 IntToText(static_cast<int64_t>(f.fields.size()));
  for (auto _ : state) {
    db.Execute("BEGIN");
    sql::Statement select = db.Prepare("SELECT * FROM xProzesse");
    sql::Statement update = db.Prepare(update_sql);
    const int columns = select.ColumnCount();
    int64_t rows = 0;
    while (select.Step()) {
      for (int c = 1; c < columns; ++c) {
        const IDataField& field = *f.fields[static_cast<size_t>(c)];
        switch (field.GetDataType()) {
          case TFieldType::ftInteger:
            update.BindInt64(c, select.ColumnInt64(c) + (field.GetName() == "xVersionNo" ? 1 : 0));
            break;
          case TFieldType::ftFloat: update.BindDouble(c, select.ColumnDouble(c)); break;
          default: update.BindText(c, select.ColumnText(c)); break;
        }
      }
      update.BindInt64(columns, select.ColumnInt64(0));
      update.Run();
      update.Reset();
      ++rows;
    }
    update.Finalize();
    select.Finalize();
    db.Execute("COMMIT");
    if (rows != f.rows) state.SkipWithError("row count differs");
  }
  state.SetItemsProcessed(state.iterations() * f.rows);
}

void BM_WrapperWrite(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) {
    f.connection.StartTransaction();
    auto ds = OpenTable(f);
    int64_t rows = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) {
      ds->Edit();
      for (size_t i = 1; i < f.fields.size(); ++i) {
        const IDataField& field = *f.fields[i];
        const int32_t id = field.GetFieldId();
        switch (field.GetDataType()) {
          case TFieldType::ftInteger:
            ds->SetAsInteger(id, ds->GetAsInteger(id) + (id == fid::xProzesse_xVersionNo ? 1 : 0));
            break;
          case TFieldType::ftFloat: ds->SetAsFloat(id, ds->GetAsFloat(id)); break;
          case TFieldType::ftDateTime: ds->SetAsDateTime(id, ds->GetAsDateTime(id)); break;
          default: ds->SetAsString(id, ds->GetAsString(id)); break;
        }
      }
      ds->Post();
      ++rows;
    }
    ds->Close();
    f.connection.Commit();
    if (rows != f.rows) state.SkipWithError("row count differs");
  }
  state.SetItemsProcessed(state.iterations() * f.rows);
}

BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WrapperRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareWrite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WrapperWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kuvo
