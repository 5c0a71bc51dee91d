// Row-synchronising savers: the child rows of one owner in one table are
// brought into line with a list in memory.
//
// Many model objects keep a list of child records in a table of their own (a
// process its exchanges, comments, parameters and cost rows, a model object
// its documentation links, a product model its parts and relations). When
// the owner is saved, one saver per list compares the keys of the owner's
// stored rows with the keys of the list's entries:
//   - a stored row whose key no entry has any more is deleted;
//   - a stored row whose key an entry has is rewritten in place with all of
//     that entry's values (it keeps its place: never deleted and re-inserted;
//     values are not compared first, and a rewrite that changes nothing
//     leaves no history row, since the history triggers record only changes);
//   - an entry without a stored row is appended.
// Deletes come first (one statement per removed key, in the order the store
// returned the rows), then the rewrites (one scan over the owner's rows),
// then the appends (in list order).
//
// A concrete saver supplies only what differs between lists: the table, the
// filter of the owner's rows and of one entry's row (both always include the
// owner's id, so rows of other owners are never read, changed or deleted),
// when two entries have the same key, which entries the list gives, how a
// row's key is read and how a row is written. Values always travel as bound
// parameters of the store's statements and datasets.
//
// Keys are matched first come, first served: each entry takes the first
// unmatched stored row of its key; in the rewrite scan each row takes the
// first remaining entry of its key. So:
//   - two entries of one key and one stored row: the first entry rewrites the
//     row and the second is appended. No entry is dropped; where the table's
//     primary key is the owner and key fields the append fails, and with it
//     the owner's save;
//   - two entries and two stored rows of one key pair up in scan order;
//   - more stored rows of a key than entries: the surplus row is an orphan,
//     and deleting it by key removes every row of that key; the scan then
//     misses a row and raises EExpectedTableRowsWereNotFound, so the save
//     fails and rolls back rather than storing less than the list holds.
//
// Transactions: a saver starts none. The owner's save runs it inside its
// store transaction (TStoreTransaction / RunInStoreTransaction), after the
// owner's own row was written; when anything raises, the owner rolls the
// transaction back and the exception passes on unchanged. The saver cancels,
// closes and releases its open dataset before an exception leaves it; a
// failure of that clean-up is written to the debug log and never replaces
// the exception that is under way.
//
// A store that keeps no tables (the base store, the model-text-file store)
// gives no datasets: the saver then reads no stored rows and writes nothing,
// without error. A store that keeps tables but gives no dataset for this one
// (a database lacking the table) cannot hold the entries: that raises
// EDatabaseException rather than losing them silently.
//
// Lifetime and threads: a saver lives for one save. It borrows the owner and
// the store, which must outlive it and must not change while Execute runs.
// It is used on the thread that saves the owner and is never shared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/field_constraint.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

// The message of EExpectedTableRowsWereNotFound.
inline constexpr const char* kExpectedTableRowsWereNotFoundText =
    "There should be more table rows to be updated";

// An entry that was matched to a stored row found no row in the rewrite
// scan. Ends the owner's save.
class EExpectedTableRowsWereNotFound : public Exception {
 public:
  EExpectedTableRowsWereNotFound();
};

namespace row_saver {

// Walks the owner's rows: Open, then `read` on every row from the first to
// the last, then Close. Closes before an exception passes on; the dataset is
// released in every case.
void ReadRows(TDatabaseInfoBase& store, const IDataSetPtr& data_set, const std::function<void(IDataSet&)>& read);

// Writes through a dataset: Open and BeforeWrite, then `write` (which edits
// or appends and posts its last row). When anything raises, the pending row
// is cancelled; in every case the dataset is closed and released.
void WriteRows(TDatabaseInfoBase& store, const IDataSetPtr& data_set,
               const std::function<void(IDataSet&)>& write);

// Called when entries are to be appended but the store gave no dataset of
// `table`: nothing happens for a store that keeps no tables at all; a store
// that has tables raises EDatabaseException "The database has no table %s to
// store rows in".
void CheckNoTableToWrite(TDatabaseInfoBase& store, TKuvoDBTables table);

}  // namespace row_saver

// The generic saver. TEntry is a record held by value (strings included) or
// a pointer to an object that none of the saver's lists owns (a saver whose
// ReadRowKey creates objects frees them itself). TOwner is the owner's type;
// the saver only hands it to the concrete saver's operations.
template <class TEntry, class TOwner>
class TSaveSomething {
 public:
  // Negative, 0 or positive like a comparison; only 0 (same key) matters.
  using TEntryComparer = std::function<int(const TEntry&, const TEntry&)>;

  // Stores owner and store (both borrowed), nothing else.
  TSaveSomething(TOwner& aWhoSaves, TDatabaseInfoBase& aDatastore) : FWhoSaves(aWhoSaves), FDatastore(aDatastore) {}
  virtual ~TSaveSomething() = default;
  TSaveSomething(const TSaveSomething&) = delete;
  TSaveSomething& operator=(const TSaveSomething&) = delete;

  // The whole synchronisation: Prepare, DeleteRemovedRows,
  // UpdateExistingRows, InsertNewRows. Run once per save; a second run
  // synchronises again from the rows then stored.
  void Execute() {
    if (!FMyComparer) FMyComparer = MyComparer();
    Prepare();
    DeleteRemovedRows();
    UpdateExistingRows();
    InsertNewRows();
  }

  // After Execute: the keys whose rows were deleted, the entries still
  // waiting for a row (empty) and the entries appended.
  const std::vector<TEntry>& Orphans() const { return FOrphans; }
  const std::vector<TEntry>& Modified() const { return FModified; }
  const std::vector<TEntry>& New() const { return FNew; }

 protected:
  // ---- What every concrete saver says ----

  // The filter of one entry's row: the owner's id field equals the owner's id
  // AND each key field equals the entry's key value.
  virtual IDataFieldConstraintPtr CreateRowConstraint(const TEntry& entry) = 0;
  // A dataset of all the owner's rows (OpenRowsOfOwner); nullptr when the
  // store keeps no tables.
  virtual IDataSetPtr OpenOwnerRows() = 0;
  virtual TKuvoDBTables GetTable() const = 0;
  // Compares two entries by key; taken once, before the first Execute.
  virtual TEntryComparer MyComparer() const = 0;
  // Walks the owner's list in its order and hands every entry the table
  // stores to ClassifyEntry.
  virtual void CollectEntries() = 0;
  // The key entry of the current row (key fields set, the rest zero or empty).
  virtual TEntry ReadRowKey(IDataSet& data_set) = 0;
  // Sets every column of the current row by field id: the owner's id, the key
  // fields and the value fields. Does not post.
  virtual void WriteRow(IDataSet& data_set, const TEntry& entry) = 0;

  // ---- Helpers for concrete savers ----

  // For CollectEntries: an entry whose key has a stored row not yet taken
  // takes the first such row (it goes to FModified); otherwise it is new.
  void ClassifyEntry(TEntry entry) {
    if (FStoredKeys.Take(*this, entry)) {
      FModified.push_back(std::move(entry));
    } else {
      FNew.push_back(std::move(entry));
    }
  }

  // A hash of the entry's key: entries of one key must hash alike. A saver
  // of long lists gives one, so that matching costs a lookup per entry; the
  // default puts every key in one bucket (a linear search).
  virtual size_t HashKey(const TEntry& entry) const { return 0; }

  // The store's dataset of the saver's table filtered by owner field = owner id.
  IDataSetPtr OpenRowsOfOwner(int32_t owner_field_id, const Variant& owner_id) {
    return FDatastore.OpenTable(GetTable(), CreateEqualsConstraint(owner_field_id, owner_id));
  }

  // ---- The phases; a variant of the design may replace one ----

  // One delete statement per key left in FOrphans, in list order; each
  // removes every row of the owner with that key.
  virtual void DeleteRemovedRows() {
    for (const TEntry& orphan : FOrphans) FDatastore.DeleteRows(GetTable(), CreateRowConstraint(orphan));
  }

  // Only with entries in FModified: one scan over the owner's rows; each row
  // takes the first remaining entry of its key and is rewritten with it; rows
  // whose key has no entry left are not touched. An entry left over raises
  // EExpectedTableRowsWereNotFound (after the rows written were posted).
  virtual void UpdateExistingRows() {
    if (FModified.empty()) return;
    IDataSetPtr data_set = OpenOwnerRows();
    if (data_set == nullptr) throw EExpectedTableRowsWereNotFound();
    TKeyIndex waiting;
    waiting.Build(*this, FModified);
    row_saver::WriteRows(FDatastore, data_set, [this, &waiting](IDataSet& rows) {
      rows.First();
      while (!rows.Eof()) {
        const TEntry key = ReadRowKey(rows);
        if (const TEntry* entry = waiting.TakeEntry(*this, FModified, key)) {
          rows.Edit();
          WriteRow(rows, *entry);
        }
        rows.Next();  // posts the row just written
      }
      rows.Post();
      waiting.KeepUntaken(FModified);
      if (!FModified.empty()) throw EExpectedTableRowsWereNotFound();
    });
  }

  // Only with entries in FNew: appends one row per entry in collection order
  // through a dataset that holds no rows.
  virtual void InsertNewRows() {
    if (FNew.empty()) return;
    IDataSetPtr data_set = FDatastore.OpenEmptyTable(GetTable());
    if (data_set == nullptr) {
      row_saver::CheckNoTableToWrite(FDatastore, GetTable());
      return;
    }
    row_saver::WriteRows(FDatastore, data_set, [this](IDataSet& rows) {
      for (const TEntry& entry : FNew) {
        rows.Append();  // posts the row before
        WriteRow(rows, entry);
      }
      rows.Post();
    });
  }

  TOwner& FWhoSaves;
  TDatabaseInfoBase& FDatastore;
  // The keys of the owner's stored rows in the store's order; after
  // collection, the keys whose rows are to be deleted.
  std::vector<TEntry> FOrphans;
  // Entries whose key has a stored row: rewritten.
  std::vector<TEntry> FModified;
  // Entries without a stored row: appended.
  std::vector<TEntry> FNew;
  TEntryComparer FMyComparer;

 private:
  // The entries of a list by key hash, each taken at most once, in list
  // order within a key.
  class TKeyIndex {
   public:
    void Build(const TSaveSomething& saver, const std::vector<TEntry>& list) {
      buckets_.clear();
      taken_.assign(list.size(), false);
      for (size_t i = 0; i < list.size(); ++i) buckets_[saver.HashKey(list[i])].indices.push_back(i);
    }
    // The first entry of `list` not yet taken with the key of `entry`, taken
    // now; nil when there is none.
    const TEntry* TakeEntry(const TSaveSomething& saver, const std::vector<TEntry>& list, const TEntry& entry) {
      auto bucket = buckets_.find(saver.HashKey(entry));
      if (bucket == buckets_.end()) return nullptr;
      TBucket& b = bucket->second;
      for (size_t k = b.first_open; k < b.indices.size(); ++k) {
        const size_t i = b.indices[k];
        if (taken_[i] || saver.FMyComparer(list[i], entry) != 0) continue;
        taken_[i] = true;
        while (b.first_open < b.indices.size() && taken_[b.indices[b.first_open]]) ++b.first_open;
        return &list[i];
      }
      return nullptr;
    }
    // Removes the taken entries from `list`, keeping the order of the rest.
    void KeepUntaken(std::vector<TEntry>& list) {
      size_t kept = 0;
      for (size_t i = 0; i < list.size(); ++i)
        if (!taken_[i]) {
          if (kept != i) list[kept] = std::move(list[i]);
          ++kept;
        }
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
      buckets_.clear();
      taken_.clear();
    }

   private:
    struct TBucket {
      std::vector<size_t> indices;
      size_t first_open = 0;
    };
    std::unordered_map<size_t, TBucket> buckets_;
    std::vector<bool> taken_;
  };

  // The stored keys while entries are classified.
  struct TStoredKeys {
    TKeyIndex index;
    std::vector<TEntry>* list = nullptr;
    bool Take(const TSaveSomething& saver, const TEntry& entry) {
      return list != nullptr && index.TakeEntry(saver, *list, entry) != nullptr;
    }
  };

  void Prepare() {
    ClearLists();
    ReadStoredKeys();
    FStoredKeys.index.Build(*this, FOrphans);
    FStoredKeys.list = &FOrphans;
    CollectEntries();
    FStoredKeys.list = nullptr;
    FStoredKeys.index.KeepUntaken(FOrphans);
  }

  void ClearLists() {
    FOrphans.clear();
    FModified.clear();
    FNew.clear();
  }

  void ReadStoredKeys() {
    IDataSetPtr data_set = OpenOwnerRows();
    if (data_set == nullptr) return;
    row_saver::ReadRows(FDatastore, data_set, [this](IDataSet& rows) { FOrphans.push_back(ReadRowKey(rows)); });
  }

  TStoredKeys FStoredKeys;
};

}  // namespace kuvo
