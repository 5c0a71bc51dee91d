// The database lists the application controller holds, and the store that
// stands for a model text file.
//
// TDatabaseInfoList owns a list of store objects; TKuvoDBList is the list of
// the databases of a folder and opens stores by store URL (store_url.h).
// Neither list is consulted by the storage layer itself: they are where the
// application keeps the databases it shows.
//
// TFileStreamDatabaseInfo is the store object of a model read from a model
// text file (kind "ZRM") instead of a database: the object cache attaches it
// when it loads such a file, so that the caption, version, language and
// service pack of the model are known. It has no tables: DatabaseExists is
// false, every opener hands back no dataset, TryConnect only counts, and
// writing through it stores nothing. Its URL has the scheme "file" and the
// model file as path.
//
// Ownership: a list frees the stores it holds; a store returned by
// OpenStoreUrl belongs to the caller. Threads: one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/database_info.h"

namespace kuvo {

class TKuvoFileStream;

// The scheme of the URL of a file-stream store.
inline constexpr const char* kFileStreamStoreScheme = "file";

class TDatabaseInfoList {
 public:
  TDatabaseInfoList() = default;
  virtual ~TDatabaseInfoList() = default;
  TDatabaseInfoList(const TDatabaseInfoList&) = delete;
  TDatabaseInfoList& operator=(const TDatabaseInfoList&) = delete;

  // Takes the store; answers it (still valid while the list holds it).
  TDatabaseInfoBase* Add(std::unique_ptr<TDatabaseInfoBase> store);
  // The position of the first store naming the same database (Equals), -1
  // when there is none.
  int IndexOf(const TDatabaseInfoBase& store) const;
  size_t Count() const { return Items.size(); }
  TDatabaseInfoBase& operator[](size_t index) const { return *Items.at(index); }
  // Frees every store.
  void Clear() { Items.clear(); }

  // The stores, owned.
  std::vector<std::unique_ptr<TDatabaseInfoBase>> Items;
};

class TKuvoDBList : public TDatabaseInfoList {
 public:
  TKuvoDBList() = default;

  // See store_url.h: a new, unconnected store for the URL, owned by the
  // caller; EInvalidOperation with the store URL texts on a bad URL.
  static std::unique_ptr<TDatabaseInfoBase> OpenStoreUrl(std::string_view url);

  // Replaces the list by one SQLite store per database file ("*.KuvoDB") of
  // the folder, in the order of the file names; read-only files only while
  // IncludeReadOnly is set. The stores are not connected. Sets Filled.
  void FillFromFolder(const std::string& folder);

  // Read-only database files are listed too.
  bool IncludeReadOnly = true;
  // The list holds a folder's databases (FillFromFolder ran).
  bool Filled = false;
};

class TFileStreamDatabaseInfo : public TDatabaseInfoBase {
 public:
  // With a stream (open for reading, its header read): URL scheme "file" and
  // the stream's file as path; language, service-pack text (the header's
  // content type), version and service-pack number from the header. Without
  // one: the defaults of a new store and an empty URL. The stream is only
  // read here; it need not outlive the store.
  explicit TFileStreamDatabaseInfo(const TKuvoFileStream* stream);

  // The model file's name with its extension ("model.zrm").
  std::string GetShortName() override;
  // The model file is read-only or its folder cannot be written.
  bool IsReadOnly() override;
  // Resets the information to the defaults and, while the model file exists,
  // reads version, service-pack number, language and content type again from
  // its header (without password test). A file that cannot be read raises the
  // model stream's error.
  void LoadDatabaseInfo() override;

  // The model file (native path); empty without URL.
  std::string GetFileName() const;
};

}  // namespace kuvo
