#include "support/model_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "foundation/errors.h"
#include "foundation/file_utils.h"
#include "model/cache/cache_stream.h"
#include "model/core/folder.h"
#include "model/core/object_type.h"
#include "storage/declared_schema_fields.h"
#include "support/model_stream.h"

namespace kuvo::test {

IStoredFilePtr TMemoryFileManager::GetFile(std::string_view name) {
  auto file = std::make_shared<TStoredFile>(name);
  const std::string& bytes = files.at(StoredFileKey(name));
  file->GetContent().Write(bytes.data(), bytes.size());
  file->GetContent().SetPosition(0);
  return file;
}

void TMemoryFileManager::DeleteFile(std::string_view name) { files.erase(StoredFileKey(name)); }

bool TMemoryFileManager::FileExists(std::string_view name) { return files.count(StoredFileKey(name)) > 0; }

IStoredFilePtr TMemoryFileManager::CreateFile(std::string_view name) { return std::make_shared<TStoredFile>(name); }

TKuvoObject* TModelFileReader::Load(TObjectCache& cache, const std::string& relative) {
  bytes_.Bytes() = ReadFileBytes(DataPath(relative));
  bytes_.SetPosition(0);
  stream_ = TKuvoFileStream::CreateOnStream(bytes_, fmOpenRead, GetFileName(relative));
  TKuvoObject* main_object = nullptr;
  cache.LoadFromStream(0, *stream_, main_object);
  return main_object;
}

std::string TModelBytesReader::Load(TObjectCache& cache, const std::string& bytes, const std::string& file_name) {
  memories_.push_back(std::make_unique<TMemoryStream>(bytes));
  streams_.push_back(TKuvoFileStream::CreateOnStream(*memories_.back(), fmOpenRead, file_name));
  try {
    TKuvoObject* main_object = nullptr;
    cache.LoadFromStream(0, *streams_.back(), main_object);
  } catch (const EReadError& error) {
    return error.Message();
  }
  return {};
}

std::vector<std::string> WriteCacheLines(TObjectCache& cache, TKuvoObject* main_object) {
  TMemoryStream bytes;
  TKuvoFileStreamOptions options;
  options.Language = "English";
  std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "out.zrm", options);
  cache.WriteStreamHeader(*out);
  TKuvoTypeRefList folders;
  for (TKuvoType* folder : *cache.GetFolderList()) folders.push_back(folder);
  cache.WriteTypes(*out, folders);
  std::vector<TKuvoObject*> objects;
  for (int32_t rank = 1; rank <= kLastStorageRank; ++rank)
    if (TKuvoObjectList* list = cache.GetObjectList(ObjectListTypeId(rank)))
      for (TKuvoObject* object : *list) objects.push_back(object);
  cache.WriteObjects(*out, objects, main_object);
  out->Close();
  return LinesOf(bytes.Bytes());
}

void ExpectWrittenBackAs(TObjectCache& cache, const std::string& relative) {
  const std::vector<std::string> written = WriteCacheLines(cache, nullptr);
  const std::vector<std::string> expected = LinesOf(ReadFileBytes(DataPath(relative)));
  for (size_t i = 0; i < std::min(expected.size(), written.size()); ++i)
    EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
  EXPECT_EQ(written.size(), expected.size());
}

void RegisterTestBalanceClass() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Balance), ModelClassOf<TTestBalance>());
}

std::span<const int32_t> TTestBalance::GetFieldIds() const {
  static constexpr std::array<int32_t, 12> kIds = {
      fid::xBilanzen_xID,          fid::xBilanzen_xTyp,         fid::xBilanzen_xBenutzer_ID, fid::xBilanzen_xDatum_Zeit,
      fid::xBilanzen_xName,        fid::xBilanzen_xGUID,        fid::xBilanzen_xFlags,       fid::xBilanzen_xVersionNo,
      fid::xBilanzen_xObjectState, fid::xBilanzen_xObjectClass, fid::xBilanzen_xQAStatus,    fid::xBilanzen_xGroup};
  return kIds;
}

void ModelFileTest::SetUp() { SetBalanceFileFolder(temp_.Path()); }

void ModelFileTest::TearDown() { SetBalanceFileFolder(""); }

}  // namespace kuvo::test
