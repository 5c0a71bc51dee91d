#include "storage/database_list.h"

#include <limits>

#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "storage/sqlite_file_utils.h"
#include "storage/sqlite_store.h"
#include "storage/store_url.h"

namespace kuvo {

// ---------------------------------------------------------------- TDatabaseInfoList

TDatabaseInfoBase* TDatabaseInfoList::Add(std::unique_ptr<TDatabaseInfoBase> store) {
  Items.push_back(std::move(store));
  return Items.back().get();
}

int TDatabaseInfoList::IndexOf(const TDatabaseInfoBase& store) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i]->Equals(store)) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------- TKuvoDBList

std::unique_ptr<TDatabaseInfoBase> TKuvoDBList::OpenStoreUrl(std::string_view url) { return kuvo::OpenStoreUrl(url); }

void TKuvoDBList::FillFromFolder(const std::string& folder) {
  std::vector<std::unique_ptr<TDatabaseInfoBase>> stores;
  for (const std::string& file : ListKuvoDBFiles(folder)) {
    std::unique_ptr<TDatabaseInfoBase> store = OpenStoreUrl(BuildSqliteStoreUrl(file));
    if (!IncludeReadOnly && store->IsReadOnly()) continue;
    stores.push_back(std::move(store));
  }
  Items = std::move(stores);
  Filled = true;
}

// ---------------------------------------------------------------- TFileStreamDatabaseInfo

namespace {

// What the store takes from a model stream's header.
void TakeHeaderValues(TDatabaseInfoBase& store, const TKuvoFileStream& stream, int32_t& service_pack_number) {
  store.Language = stream.Language();
  store.ServicePackText = stream.ContentType();
  store.SetVersion(stream.Version());
  service_pack_number = stream.SpVersion();
}

}  // namespace

TFileStreamDatabaseInfo::TFileStreamDatabaseInfo(const TKuvoFileStream* stream) : TDatabaseInfoBase() {
  if (stream == nullptr) return;
  TDbOptions& options = GetOptions();
  options.SetScheme(kFileStreamStoreScheme);
  // A native absolute path keeps its own leading "/" behind the URL's one.
  if (!stream->FileName().empty()) options.SetDatabaseName(stream->FileName());
  TakeHeaderValues(*this, *stream, service_pack_number_);
}

std::string TFileStreamDatabaseInfo::GetFileName() const {
  if (GetOptions().Path().empty()) return std::string();
  return GetOptions().GetDatabasePath();
}

std::string TFileStreamDatabaseInfo::GetShortName() { return kuvo::GetFileName(GetFileName()); }

bool TFileStreamDatabaseInfo::IsReadOnly() { return IsFileReadOnly(GetFileName()); }

void TFileStreamDatabaseInfo::LoadDatabaseInfo() {
  // The base resets the fields (this store has no database to read them from).
  TDatabaseInfoBase::LoadDatabaseInfo();
  const std::string file = GetFileName();
  if (file.empty() || !FileExistsLong(file)) return;
  TKuvoFileStreamOptions options;
  options.Password = std::string(SkipPasswordCheckMarker);
  options.Version = std::numeric_limits<int32_t>::max();
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(file, fmOpenRead, options);
  TakeHeaderValues(*this, *stream, service_pack_number_);
  stream->Close();
}

}  // namespace kuvo
