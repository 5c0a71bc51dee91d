#include "storage/row_saver.h"

#include <exception>

#include "foundation/debug_log.h"
#include "storage/storage_errors.h"

namespace kuvo {

EExpectedTableRowsWereNotFound::EExpectedTableRowsWereNotFound()
    : Exception(kExpectedTableRowsWereNotFoundText) {}

namespace row_saver {
namespace {

}  // namespace

void ReadRows(TDatabaseInfoBase& store, const IDataSetPtr& data_set, const std::function<void(IDataSet&)>& read) {
  try {
    data_set->Open();
    for (data_set->First(); !data_set->Eof(); data_set->Next()) read(*data_set);
  } catch (...) {
    WhileFailing([&] { data_set->Close(); });
    WhileFailing([&] { store.ReleaseDataSet(data_set); });
    throw;
  }
  data_set->Close();
  store.ReleaseDataSet(data_set);
}

void WriteRows(TDatabaseInfoBase& store, const IDataSetPtr& data_set,
               const std::function<void(IDataSet&)>& write) {
  try {
    data_set->Open();
    data_set->BeforeWrite();
    write(*data_set);
  } catch (...) {
    WhileFailing([&] { data_set->Cancel(); });
    WhileFailing([&] { data_set->Close(); });
    WhileFailing([&] { store.ReleaseDataSet(data_set); });
    throw;
  }
  try {
    data_set->Close();
  } catch (...) {
    // A deferred row that could not be written: drop it, then report.
    WhileFailing([&] {
      data_set->Cancel();
      data_set->Close();
    });
    WhileFailing([&] { store.ReleaseDataSet(data_set); });
    throw;
  }
  store.ReleaseDataSet(data_set);
}

void CheckNoTableToWrite(TDatabaseInfoBase& store, TKuvoDBTables table) {
  if (store.GetTableNames().empty()) return;
  throw EDatabaseException("The database has no table " + GetDBTableName(table) + " to store rows in");
}

}  // namespace row_saver
}  // namespace kuvo
