// Files kept in a database: settings, the stored balances of plans,
// documentation, logs. Each file is one row of table xFiles (zdbtFiles):
//
//   604 xFileName     key: the file-name part of the file's name, lower case
//   605 xFileType     the extension with its dot
//   606 xFileContent  the bytes
//   694 xDatum_Zeit   time of the last write      (databases from 6102 on)
//   695 xGUID         the file's identity         (databases from 6102 on)
//   725 xGROUP        the user group of the file  (databases from 6107 on)
//
// IStoredFile is a file with its content in memory, which reads itself from
// and writes itself into its row; TStoredFile is the storage layer's own. The
// model layer's file objects implement IStoredFile as well and register a
// maker (GetStoredFileFactorySlot), so that the file manager hands out those.
//
// IFileManager is the gateway to the files of one store: CreateFileManager
// gives a new one on a store each time. Names handed to it may carry a
// folder and any letter case: "C:\Temp\Report.XML" and "report.xml" name the
// same stored file. Each operation holds one connection level of the store
// while it runs; a store that cannot connect raises EDatabaseConnectionFailed.
// A store without table xFiles (a file-stream store) holds no files: nothing
// exists, and files "saved" there are not kept.
//
// Stored names are confined: a name whose file-name part is empty, "." or
// "..", or holds control characters, is refused with EStoredFileNameError
// before anything is stored or written, and ExportFile writes only directly
// into the folder it is given.
//
// Ownership: the manager borrows its store, which must outlive it; file
// objects are shared and own their content. Threads: the thread of the store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/date_time.h"
#include "foundation/guid.h"
#include "foundation/service_slot.h"

namespace kuvo {

class IDataSet;
class TDatabaseInfoBase;

// The public user group, to which everything (objects and files kept in a
// database) belongs by default; its name is "Common". A file read without a
// group belongs to it.
inline constexpr TGUID kPublicGroupGuid{
    0x3467D371, 0xE529, 0x4317, {0x96, 0xEE, 0x29, 0xBB, 0xD6, 0x52, 0xF6, 0x9F}};
// The first database versions whose xFiles rows carry time and GUID, and group.
inline constexpr int32_t kFirstVersionWithFileGuid = 6102;
inline constexpr int32_t kFirstVersionWithFileGroup = 6107;

// The row key of a name: its file-name part (after the last "\" or "/") in
// lower case.
std::string StoredFileKey(std::string_view name);
// Raises EStoredFileNameError "Invalid name for a file kept in a database:
// "%s"" when the key of `name` is empty, "." or "..", or holds a control
// character.
void CheckStoredFileName(std::string_view name);

class IStoredFile {
 public:
  virtual ~IStoredFile() = default;
  // The name as handed in (may hold a folder and capitals).
  virtual const std::string& GetFileName() const = 0;
  // StoredFileKey of the name: the key of the file's row.
  virtual std::string GetNormalizedFileName() const = 0;
  // The bytes; owned by the file object.
  virtual TStream& GetContent() = 0;
  virtual bool IsContentEmpty() = 0;
  // Empties the content (size 0, position 0).
  virtual void ClearContent() = 0;
  // Reads the current row of `data_set` (opened and closed again, counted);
  // `database_version` decides which columns the row has.
  virtual void ReadFromDataSet(IDataSet& data_set, int32_t database_version) = 0;
  // Writes the file into `data_set`, which holds the file's rows: the current
  // row is edited when it is the file's, else a row is appended; then posted.
  virtual void WriteToDataSet(IDataSet& data_set, int32_t database_version) = 0;
};
using IStoredFilePtr = std::shared_ptr<IStoredFile>;

// The storage layer's file object.
class TStoredFile : public IStoredFile {
 public:
  // Empty content, no GUID (one is made on the first write), the public
  // group, last change 0.
  explicit TStoredFile(std::string_view name);

  const std::string& GetFileName() const override { return name_; }
  std::string GetNormalizedFileName() const override;
  TStream& GetContent() override { return content_; }
  bool IsContentEmpty() override { return content_.Size() == 0; }
  void ClearContent() override { content_.Clear(); }
  // Name := the row's key, content := the blob (position 0 afterwards); GUID
  // and last change from 6102 on, the group from 6107 on (the public group
  // when the row has none).
  void ReadFromDataSet(IDataSet& data_set, int32_t database_version) override;
  // Key, extension and content; from 6102 on also the time of this write
  // and the GUID (made now when the file has none), from 6107 on the group.
  void WriteToDataSet(IDataSet& data_set, int32_t database_version) override;

  const TGUID& Guid() const { return guid_; }
  void SetGuid(const TGUID& guid) { guid_ = guid; }
  const TGUID& GroupGuid() const { return group_guid_; }
  void SetGroupGuid(const TGUID& guid) { group_guid_ = guid; }
  // Local time; 0 until read or written.
  TDateTime LastChange() const { return last_change_; }
  void SetLastChange(TDateTime value) { last_change_ = value; }
  void SetFileName(std::string name) { name_ = std::move(name); }

 private:
  void ReadRow(IDataSet& data_set, int32_t database_version);
  void WriteRow(IDataSet& data_set, int32_t database_version);

  std::string name_;
  TMemoryStream content_;
  TDateTime last_change_ = 0;
  TGUID guid_;
  TGUID group_guid_ = kPublicGroupGuid;
};

// Makes the file objects the file manager hands out.
class IStoredFileFactory {
 public:
  virtual IStoredFilePtr CreateStoredFile(std::string_view name) = 0;

 protected:
  ~IStoredFileFactory() = default;
};
// Empty: the file manager makes TStoredFile objects.
TServiceSlot<IStoredFileFactory>& GetStoredFileFactorySlot();
// A new file object of that name, made by the registered factory.
IStoredFilePtr NewStoredFile(std::string_view name);

class IFileManager {
 public:
  virtual ~IFileManager() = default;

  // The stored file of that name, its content read, at position 0. A name
  // that is not stored gives a new empty file of that name that is not
  // stored (a read never writes); a name a stored file may not have raises
  // as CreateFile does.
  virtual IStoredFilePtr GetFile(std::string_view name) = 0;
  // Stores the file under its key: replaces the row or adds one.
  virtual void SaveFile(IStoredFile& file) = 0;
  // Removes the file's row; nothing when there is none.
  virtual void DeleteFile(std::string_view name) = 0;
  virtual bool FileExists(std::string_view name) = 0;
  // A new, empty file, stored at once, named `name` or, when that key is
  // taken, base + "_" + n + extension with the first free n from 1 (the
  // folder dropped then): "a.txt" gives "a_1.txt", then "a_2.txt".
  virtual IStoredFilePtr CreateFile(std::string_view name) = 0;
  // Stores a copy of the disk file (CreateFile of its path, so a taken name
  // gets a free one). Raises EFileShouldExists "File should exists: %s" when
  // there is no file at `path`.
  virtual IStoredFilePtr ImportFile(const std::string& path) = 0;
  // Writes the stored file (GetFile: an unknown name gives an empty one)
  // into `folder`, created when missing, under the file-name part of `name`;
  // when something of that name is there already, under a free name ("x
  // (2).txt"). Answers the path written.
  virtual std::string ExportFile(std::string_view name, const std::string& folder) = 0;
  // The keys of all stored files, in ascending order.
  virtual std::vector<std::string> GetFileNames() = 0;
};
using IFileManagerPtr = std::shared_ptr<IFileManager>;

// A new file manager on the store (borrowed; it must outlive the manager).
IFileManagerPtr CreateFileManager(TDatabaseInfoBase& store);

}  // namespace kuvo
