// TFileObject: one file kept in a database (a row of xFiles) as the model
// layer sees it. Beside reading and writing its row (TStoredFile) it presents
// itself like a model object to the code that tracks, uploads and exports
// objects (IFileObject / IChangeTrackedObj) and has a JSON form:
//   "uuid", "@objectType" "File", "name" (the normalised name),
//   "objectClass" 24, "content" (Base64), "lastChangeDateTime", "groups".
//
// The file manager of a store hands out TFileObject once the cache layer has
// registered its maker (RegisterFileObjectFactory).
//
// Fixed answers: object class 24, image index 16, kind caption "File", id
// -1, storage rank -1, short type id -1, version 0, no owner, never a stub.
//
// Ownership: the file object owns its content. Threads: the thread of the
// store it is read from or written to.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "model/core/model_interfaces.h"
#include "storage/file_manager.h"

namespace kuvo {

// Gives IFileObject's GetContent (a pointer) a body of its own, so that one
// class can implement it beside IStoredFile's (a reference).
class TFileObjectContentBridge : public IFileObject {
 public:
  TStream* GetContent() final { return &FileObjectContent(); }

 protected:
  virtual TStream& FileObjectContent() = 0;
};

class TFileObject : public TStoredFile, public TFileObjectContentBridge {
 public:
  // Empty content, no GUID, the public group, state 0, last change 0.
  explicit TFileObject(std::string_view name);

  // ---- Both faces ----
  std::string GetNormalizedFileName() const override { return TStoredFile::GetNormalizedFileName(); }
  bool IsContentEmpty() override { return TStoredFile::IsContentEmpty(); }

  // ---- IDataObject, IChangeTrackedObj ----
  int32_t GetId() const override { return -1; }
  TGUID GetGuid() const override { return Guid(); }
  std::string GetName() const override { return GetFileName(); }
  void Save() override {}
  std::string GetKindCaption() const override { return "File"; }
  int32_t GetImageIndex() const override { return 16; }
  std::string GetDisplayName() const override { return GetFileName(); }
  TDateTime GetLastChangeDateTime() const override { return LastChange(); }
  TObjectState GetState() const override { return state_; }
  int32_t GetStorageRank() const override { return -1; }
  void SetState(TObjectState state) override { state_ = state; }
  TObjectType GetObjectClass() const override { return TObjectType::FileObject; }
  void SetObjectClass(TObjectType) override {}
  TGUID GetGroupGuid() const override { return GroupGuid(); }
  void SetGroupGuid(const TGUID& guid) override { TStoredFile::SetGroupGuid(guid); }
  void SetGuid(const TGUID& guid) override { TStoredFile::SetGuid(guid); }
  // The keys in the order above. Empty content is first fetched from the
  // process-wide cache's database (its file of this name).
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  // GUID, name ("unretrievable" when missing), content (replacing what the
  // file held; invalid Base64 raises EBase64 and leaves the content as it
  // was), last change (now when missing). Group and class are not read.
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  // Deletes the file's row (by its normalised name) in the process-wide
  // cache's database; nothing without a cache.
  void DeleteDetailsFromDB() override;
  std::string GetOwnerName() const override { return {}; }
  int32_t GetSTypeId() const override { return -1; }
  void ResolveReferencesFromCache(const TReferenceResolver&) override {}
  void SetId(int32_t) override {}
  bool DefaultTrueQuery1() const override { return false; }
  bool DefaultTrueQuery2() const override { return false; }
  bool DefaultTrueQuery3() const override { return false; }
  bool IsStub() const override { return false; }
  void CollectRequiredReferences(TRequiredReferenceList&) override {}
  int32_t GetVersion() const override { return 0; }

 protected:
  TStream& FileObjectContent() override { return TStoredFile::GetContent(); }

 private:
  TObjectState state_ = TObjectState::os_Normal;
};

// A project accepts an object of the public group or of its own group.
bool IsSameOrPublicGroup(const TGUID& group_guid, const TGUID& other_group_guid);

// Makes the file manager hand out TFileObject (idempotent).
void RegisterFileObjectFactory();

}  // namespace kuvo
