#include "model/cache/file_object.h"

#include "foundation/base64.h"
#include "foundation/date_time.h"
#include "foundation/json_adapter.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

namespace {

class TFileObjectFactory final : public IStoredFileFactory {
 public:
  IStoredFilePtr CreateStoredFile(std::string_view name) override { return std::make_shared<TFileObject>(name); }
};

}  // namespace

TFileObject::TFileObject(std::string_view name) : TStoredFile(name) {}

void TFileObject::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  adapter.SetGuid("uuid", Guid());
  adapter.SetString("@objectType", "File");
  adapter.SetString("name", GetNormalizedFileName());
  adapter.SetInteger("objectClass", Ord(TObjectType::FileObject));
  TStream& content = TStoredFile::GetContent();
  if (content.Size() == 0) {
    if (IObjectCache* cache = GetObjectCache()) {
      IFileManagerPtr files = CreateFileManager(*cache->GetDatabaseInfo());
      IStoredFilePtr stored = files->GetFile(GetNormalizedFileName());
      TStream& source = stored->GetContent();
      source.SetPosition(0);
      content.CopyFrom(source, source.Size());
    }
  }
  content.SetPosition(0);
  adapter.SetString("content", Base64EncodeStream(&content));
  content.SetPosition(0);
  adapter.SetDateTime("lastChangeDateTime", LastChange());
  adapter.AddArray("groups")->AddGuid(GroupGuid());
}

void TFileObject::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TStoredFile::SetGuid(adapter.GetGuid("uuid", TGUID{}));
  SetFileName(adapter.GetString("name", "unretrievable"));
  // Decoded first, so that invalid Base64 leaves the content as it was.
  const std::string bytes = Base64DecodeStr(adapter.GetString("content", ""));
  TStream& content = TStoredFile::GetContent();
  ClearContent();
  if (!bytes.empty()) content.Write(bytes.data(), bytes.size());
  content.SetPosition(0);
  SetLastChange(adapter.GetDateTime("lastChangeDateTime", Now()));
}

void TFileObject::DeleteDetailsFromDB() {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return;
  cache->GetDatabaseInfo()->DeleteRows(TKuvoDBTables::zdbtFiles,
                                       CreateEqualsConstraint(fid::xFiles_xFileName, Variant(GetNormalizedFileName())));
}

bool IsSameOrPublicGroup(const TGUID& group_guid, const TGUID& other_group_guid) {
  return other_group_guid == kPublicGroupGuid || other_group_guid == group_guid;
}

void RegisterFileObjectFactory() {
  static TFileObjectFactory factory;
  GetStoredFileFactorySlot().Register(&factory);
}

}  // namespace kuvo
