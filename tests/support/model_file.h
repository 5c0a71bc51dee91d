// Whole model files at the object cache: a hand-written model file (tests/
// data) read into a cache as a model file is loaded, the cache written back
// as a model stream and compared with the file line for line, a cache whose
// database files (balance files) are kept in memory for the write-back, and
// a fixture base for tests that load model files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "model/cache/object_cache.h"
#include "model/core/model_factory.h"
#include "model/core/owned_object.h"
#include "storage/file_manager.h"
#include "support/temp_dir.h"

namespace kuvo::test {

// Database files by key (StoredFileKey), as a database keeps them. Files
// are read from `files`; saving stores nothing, deleting removes the key.
class TMemoryFileManager : public IFileManager {
 public:
  IStoredFilePtr GetFile(std::string_view name) override;
  void SaveFile(IStoredFile& file) override {}
  void DeleteFile(std::string_view name) override;
  bool FileExists(std::string_view name) override;
  IStoredFilePtr CreateFile(std::string_view name) override;
  IStoredFilePtr ImportFile(const std::string& path) override { return nullptr; }
  std::string ExportFile(std::string_view name, const std::string& folder) override { return {}; }
  std::vector<std::string> GetFileNames() override { return {}; }

  std::map<std::string, std::string> files;
};

// The real object cache whose database files are a TMemoryFileManager.
class TFileKeepingCache : public TObjectCache {
 public:
  std::shared_ptr<IFileManager> GetFileManager() override { return files; }
  std::shared_ptr<TMemoryFileManager> files = std::make_shared<TMemoryFileManager>();
};

// Reads a model file into an object cache as a model file is loaded. Until
// another database is attached the cache's database is the file's stream,
// so the stream lives as long as the reader; one load per reader.
class TModelFileReader {
 public:
  // Loads tests/data/<relative>; answers the main object.
  TKuvoObject* Load(TObjectCache& cache, const std::string& relative);

 private:
  TMemoryStream bytes_;
  std::unique_ptr<TKuvoFileStream> stream_;
};

// Reads model files given as bytes (inputs made by a test) into a cache; every
// stream stays as long as the reader, since the cache reads its database lines
// through it. Load answers the text of the EReadError the load raised, empty
// when the file loaded.
class TModelBytesReader {
 public:
  std::string Load(TObjectCache& cache, const std::string& bytes, const std::string& file_name);

 private:
  std::vector<std::unique_ptr<TMemoryStream>> memories_;
  std::vector<std::unique_ptr<TKuvoFileStream>> streams_;
};

// What `cache` holds written as a model stream in English: the header, every
// folder, then every object (kinds in storage-rank order) with `main_object`
// on the count line. Answers the stream's lines.
std::vector<std::string> WriteCacheLines(TObjectCache& cache, TKuvoObject* main_object);

// Expects what `cache` holds, written as a model stream without a main
// object, to be the lines of tests/data/<relative> (each differing line
// named by its number from 1) and as many.
void ExpectWrittenBackAs(TObjectCache& cache, const std::string& relative);

// Balances have no model class of their own yet: one that carries only the
// common fields, registered for the balance kind by RegisterTestBalanceClass.
class TTestBalance : public TOwnedKuvoObject {
 public:
  // The common columns of the balance table, so that a balance can be stored.
  std::span<const int32_t> GetFieldIds() const override;
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestBalance>(); }
};
void RegisterTestBalanceClass();

// A fixture base for tests that load model files: in UTC, with the model
// factory's registry kept as it was (the test registers the classes it
// needs), balance files written into the temporary folder `temp_` between
// SetUp and TearDown, and a reader whose stream outlives the test's cache.
class ModelFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ScopedTimeZone utc_{"UTC"};
  TempDir temp_;
  TModelFactoryRegistryGuard registry_;
  TModelFileReader reader_;
  TModelBytesReader bytes_reader_;
};

}  // namespace kuvo::test
