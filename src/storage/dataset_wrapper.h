// The row cursor of the model: IDataSet, through which every model class
// reads and writes its database rows by numeric field id, and its database
// implementation over a query (TDatasetWrapper, TOwnedDatasetWrapper).
//
// Model code never names a column or touches a query. A loader opens a
// dataset, walks it with First / Eof / Next and reads columns by field id; a
// saver opens it, appends or edits rows, sets columns by field id and posts.
// The field list (the declared schema, or one table's part of it) turns a
// field id into a column name; the wrapper finds the query's field of that
// name once per open and keeps it in a table indexed by field id.
//
// Stored forms, as the query binds them: date-times are UTC in the column
// (text "YYYY-MM-DD HH:MM:SS.zzz") and local time for callers of
// GetAsDateTime / SetAsDateTime; Booleans are 0 and 1; GUIDs are their braced
// upper-case text. A column declared null-when-empty stores NULL for the
// integer 0, the empty text and the all-zero GUID, and reads back as 0, the
// empty text and the all-zero GUID.
//
// Counting: Open and Close come in nested pairs; only the first Open opens
// the query and only the last Close closes it, so nested users share one open
// query. A Post made while more than one user holds the dataset open is
// deferred: the row stays in edit or insert state and is written when the
// last user closes the dataset, or earlier when anyone moves the cursor,
// appends or locates on the shared query (the query writes a changed row
// before it does any of these).
//
// Field id 0 is a placeholder column: it reads as false, 0, the empty text
// and Null, and writes to it are ignored.
//
// Ownership and threads: TDatasetWrapper borrows its query, which must
// outlive it; TOwnedDatasetWrapper owns it. The wrapper installs the query's
// BeforeClose, AfterClose, AfterPost and AfterCancel notifications (replacing
// any set before) and removes them when it is destroyed. A wrapper and its
// query are used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/utils.h"
#include "storage/data_field.h"
#include "foundation/debug_log.h"
#include "storage/dataset_structure.h"
#include "storage/field_constraint.h"
#include "storage/storage_errors.h"
#include "storage/variant.h"

namespace kuvo {

class TDbField;
class TDbQuery;
class TStream;


// The row cursor of the model. Field ids are those of the declared schema.
// Currency amounts are doubles rounded to ten-thousandths.
class IDataSet {
 public:
  virtual ~IDataSet() = default;

  virtual void First() = 0;
  // Moves to the next row; true while not past the last one.
  virtual bool Next() = 0;
  // Moves to the first row matching the equality chain; false (cursor
  // unmoved) when there is none.
  virtual bool Locate(const IDataFieldConstraint& constraint) = 0;
  // True after the last row, and on an empty dataset.
  virtual bool Eof() = 0;
  virtual int32_t RecordCount() = 0;
  virtual int32_t RecNo() = 0;
  // Equality chain over the primary-key columns of the current row; nullptr
  // when there are none.
  virtual IDataFieldConstraintPtr GetKeyConstraint() = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Append() = 0;
  virtual void Edit() = 0;
  // nullptr: deletes from the current row to the end; otherwise every row the
  // constraint locates.
  virtual void DeleteRows(const IDataFieldConstraint* constraint) = 0;
  // Called by savers after opening and before writing rows.
  virtual void BeforeWrite() = 0;
  virtual void Post() = 0;
  virtual void Cancel() = 0;

  virtual bool GetAsBoolean(int32_t field_id) = 0;
  virtual void SetAsBoolean(int32_t field_id, bool value) = 0;
  virtual double GetAsCurrency(int32_t field_id) = 0;
  virtual void SetAsCurrency(int32_t field_id, double value) = 0;
  // Local time for the caller.
  virtual TDateTime GetAsDateTime(int32_t field_id) = 0;
  virtual void SetAsDateTime(int32_t field_id, TDateTime value) = 0;
  virtual double GetAsFloat(int32_t field_id) = 0;
  virtual void SetAsFloat(int32_t field_id, double value) = 0;
  virtual int32_t GetAsInteger(int32_t field_id) = 0;
  virtual void SetAsInteger(int32_t field_id, int32_t value) = 0;
  virtual std::string GetAsString(int32_t field_id) = 0;
  virtual void SetAsString(int32_t field_id, const std::string& value) = 0;
  virtual Variant GetAsVariant(int32_t field_id) = 0;
  virtual void SetAsVariant(int32_t field_id, const Variant& value) = 0;
  // A text column holding a braced GUID; the all-zero GUID when the text is
  // empty or no GUID.
  virtual TGUID GetAsGuid(int32_t field_id) = 0;
  virtual void SetAsGuid(int32_t field_id, const TGUID& value) = 0;

  // Blob columns to and from streams (at the stream's position) and files.
  virtual void ReadBlobToStream(int32_t field_id, TStream& stream) = 0;
  virtual void WriteBlobFromStream(int32_t field_id, TStream& stream) = 0;
  virtual void ReadBlobToFile(int32_t field_id, const std::string& file_name) = 0;
  virtual void WriteBlobFromFile(int32_t field_id, const std::string& file_name) = 0;
  // Re-reads the rows when open.
  virtual void Refresh() = 0;
};

using IDataSetPtr = std::shared_ptr<IDataSet>;

// One table's part of a structure as a shared field list that keeps the
// structure alive (the structure owns its per-table lists).
std::shared_ptr<const IDataFieldList> TableFieldList(const IDataSetStructurePtr& structure,
                                                     std::string_view table_name);

class TDatasetWrapper : public IDataSet, public IDebugable {
 public:
  // Wraps `dataset` (borrowed) for the table `name`; `field_list` resolves
  // field ids to column names (the whole schema or one table's fields).
  TDatasetWrapper(TDbQuery& dataset, std::shared_ptr<const IDataFieldList> field_list, std::string name);
  // Closes once (as a last user would), then lets go of the query.
  ~TDatasetWrapper() override;
  TDatasetWrapper(const TDatasetWrapper&) = delete;
  TDatasetWrapper& operator=(const TDatasetWrapper&) = delete;

  void First() override;
  bool Next() override;
  // Every link of the chain must have the relation "equals"; else
  // EInvalidDatabaseQuery "Can only handle Equals relation: " and the
  // constraint's readable text, with the cursor unmoved.
  bool Locate(const IDataFieldConstraint& constraint) override;
  bool Eof() override;
  int32_t RecordCount() override;
  int32_t RecNo() override;
  // Over the key fields of the table the wrapper was made for (all key
  // fields of the list when it was made without a table name); the last key
  // field comes first in the chain.
  IDataFieldConstraintPtr GetKeyConstraint() override;
  void Open() override;
  // A Close without a matching Open does nothing.
  void Close() override;
  void Append() override;
  void Edit() override;
  void DeleteRows(const IDataFieldConstraint* constraint) override;
  void BeforeWrite() override {}
  void Post() override;
  void Cancel() override;

  bool GetAsBoolean(int32_t field_id) override;
  void SetAsBoolean(int32_t field_id, bool value) override;
  double GetAsCurrency(int32_t field_id) override;
  void SetAsCurrency(int32_t field_id, double value) override;
  TDateTime GetAsDateTime(int32_t field_id) override;
  void SetAsDateTime(int32_t field_id, TDateTime value) override;
  double GetAsFloat(int32_t field_id) override;
  void SetAsFloat(int32_t field_id, double value) override;
  int32_t GetAsInteger(int32_t field_id) override;
  void SetAsInteger(int32_t field_id, int32_t value) override;
  std::string GetAsString(int32_t field_id) override;
  void SetAsString(int32_t field_id, const std::string& value) override;
  // The query's value: Null for NULL, date-times as stored (UTC).
  Variant GetAsVariant(int32_t field_id) override;
  // Null or empty on a text column (not a GUID column) writes the empty text.
  void SetAsVariant(int32_t field_id, const Variant& value) override;
  TGUID GetAsGuid(int32_t field_id) override;
  void SetAsGuid(int32_t field_id, const TGUID& value) override;

  // Only for blob and memo columns; any other column leaves the stream or
  // the field untouched.
  void ReadBlobToStream(int32_t field_id, TStream& stream) override;
  void WriteBlobFromStream(int32_t field_id, TStream& stream) override;
  // Creates the file's folder when missing and creates or overwrites the file.
  void ReadBlobToFile(int32_t field_id, const std::string& file_name) override;
  // The file must exist (EFOpenError otherwise).
  void WriteBlobFromFile(int32_t field_id, const std::string& file_name) override;
  void Refresh() override;

  // The class name.
  std::string ToString() const override;

  TDbQuery& DataSet() const { return *dataset_; }
  const std::string& Name() const { return name_; }
  int32_t OpenCount() const { return open_count_; }
  bool PostPending() const { return post_pending_; }

 protected:
  // Takes ownership of the query (TOwnedDatasetWrapper).
  TDatasetWrapper(std::unique_ptr<TDbQuery> dataset, std::shared_ptr<const IDataFieldList> field_list,
                  std::string name);

  // The query's field of a field id; nullptr for field id 0 (the
  // placeholder). Raises EInvalidOperation "The data element %d (%s) is not
  // known to this dataset" with the id and the column name (empty when the
  // field list does not declare the id) when the query has no such column.
  // The pointer is valid until the query closes.
  TDbField* FieldByFieldId(int32_t field_id);
  // The column name the field list gives the id; empty when it has none.
  std::string ColumnNameOf(int32_t field_id) const;
  // The null-when-empty flag of the id; false for 0 and undeclared ids.
  bool IsNullWhenEmpty(int32_t field_id) const;

 private:
  // A field found for an id in the schema's range, with its declaration's
  // null-when-empty flag.
  struct TCachedField {
    TDbField* field = nullptr;
    bool null_when_empty = false;
  };
  static constexpr int32_t kCacheFirstId = 100;
  static constexpr int32_t kCacheSize = 637;  // field ids 100 to 736

  void InstallHandlers();
  void RemoveHandlers();
  void ClearCache();
  bool InEditState() const;
  // The cached entry of the id, looked up on first use; ids outside the
  // cache's range are looked up every time.
  TCachedField Resolve(int32_t field_id);
  TCachedField Lookup(int32_t field_id) const;
  // The constraint's value adjusted to the field for searching.
  Variant LocateValue(const IDataFieldConstraint& link);

  std::unique_ptr<TDbQuery> owned_;
  TDbQuery* dataset_;
  int32_t open_count_ = 0;
  bool post_pending_ = false;
  std::shared_ptr<const IDataFieldList> field_list_;
  std::string name_;
  std::array<TCachedField, kCacheSize> field_cache_{};
};

// The variant the database store hands out: it owns and frees its query.
class TOwnedDatasetWrapper final : public TDatasetWrapper {
 public:
  TOwnedDatasetWrapper(std::unique_ptr<TDbQuery> dataset, std::shared_ptr<const IDataFieldList> field_list,
                       std::string name);
  std::string ToString() const override;
};

// Runs `action` with the dataset open (counted) and closes it on every way
// out. Closing may post a deferred row and fail: on the normal way that error
// passes on; after a failure of the action, the action's error does (the
// failed close is logged).
template <class F>
void WithOpenDataSet(IDataSet& dataset, F&& action) {
  dataset.Open();
  try {
    action();
  } catch (...) {
    WhileFailing([&] { dataset.Close(); });
    throw;
  }
  dataset.Close();
}

// Runs `action`, which writes rows (edit or append, set columns, post), with
// the dataset open, and closes it on every way out. On the normal way the
// close may write a deferred row and fail: that error passes on. When the
// action raises, the dataset's pending row is cancelled before the close, so
// that the close writes nothing of a failed write; the action's error passes
// on unchanged (a failed cancel or close is logged). The cancel drops the
// pending row whoever made it: an outer user holding the dataset open loses a
// row it posted and the dataset has not written yet.
template <class F>
void WithRowWrite(IDataSet& dataset, F&& action) {
  WithOpenDataSet(dataset, [&] {
    try {
      action();
    } catch (...) {
      WhileFailing([&] { dataset.Cancel(); });
      throw;
    }
  });
}

}  // namespace kuvo
