#include "model/core/folder.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "foundation/text_scanner.h"
#include "foundation/translation.h"
#include "foundation/utils.h"
#include "model/core/model_services.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/file_manager.h"

namespace kuvo {

namespace {

const TResStringRec SNewFolderName = {"New"};
const TResStringRec SFolderKindCaption = {"Folder"};

// The folder table's columns.
constexpr int32_t kColId = fid::xKuvoRpst_xID;
constexpr int32_t kColParentId = fid::xKuvoRpst_xVorfahr;
constexpr int32_t kColName = fid::xKuvoRpst_xName;
constexpr int32_t kColSmallIcon = fid::xKuvoRpst_xKleinIcon;
constexpr int32_t kColColor = fid::xKuvoRpst_xFarbe;
constexpr int32_t kColGuid = fid::xKuvoRpst_xGUID;
constexpr int32_t kColSortInfo = fid::xKuvoRpst_xSortierInfo;
constexpr int32_t kColObjectState = fid::xKuvoRpst_xObjectState;
constexpr int32_t kColContentObjectClass = fid::xKuvoRpst_xContentObjectClass;
constexpr int32_t kColObjectClass = fid::xKuvoRpst_xObjectClass;
constexpr int32_t kColLastChange = fid::xKuvoRpst_xDatum_Zeit;

// Stream versions from which a folder row carries more.
constexpr int32_t kFirstVersionWithFolderGuid = 4114;
constexpr int32_t kFirstVersionWithSortInfo = 4119;
constexpr int32_t kFirstVersionWithFolderState = 5048;
constexpr int32_t kFirstVersionWithLongTypeIds = 5055;

constexpr std::array<TGUID, 14> kBuiltInFolderGuids = {{
    {0xBBC7BF1F, 0xB56E, 0x4D32, {0x9C, 0x48, 0x1E, 0x89, 0xED, 0x33, 0xA4, 0x93}},
    {0x816A323D, 0x98F8, 0x46C5, {0x93, 0xBD, 0x85, 0x95, 0x01, 0xB2, 0x78, 0xCA}},
    {0x61D01AF3, 0x23CC, 0x49CC, {0x84, 0x9F, 0x63, 0xA9, 0x80, 0x19, 0x53, 0xFF}},
    {0x233A9428, 0x49AD, 0x45E5, {0x83, 0xC2, 0xF3, 0x8A, 0x9B, 0x38, 0xD7, 0x2A}},
    {0xF9EC79E6, 0x9FDD, 0x4691, {0x9C, 0x05, 0x04, 0xE9, 0xFA, 0x45, 0xFB, 0x14}},
    {0x27380F43, 0xCE1E, 0x4A26, {0x88, 0xD4, 0x88, 0xED, 0x91, 0x30, 0x76, 0x20}},
    {0xF4723055, 0x870A, 0x45D9, {0x88, 0x5A, 0x6F, 0x7E, 0xAC, 0xE0, 0xBD, 0x8A}},
    {0xECC6F37B, 0x3C4E, 0x48A2, {0x84, 0x3D, 0x0C, 0x01, 0xCD, 0x8F, 0x4E, 0x8F}},
    {0x54CB8E46, 0x3C5A, 0x4D3A, {0xA2, 0x28, 0xD3, 0x94, 0x22, 0xC2, 0x11, 0x33}},
    {0x56BE78A1, 0xD21A, 0x4181, {0xB8, 0xB5, 0xC3, 0x74, 0x7B, 0x4C, 0x9C, 0x1E}},
    {0x53AC6A39, 0xE96B, 0x45AB, {0x88, 0x29, 0x2C, 0xFB, 0xF4, 0x0A, 0x69, 0xBF}},
    {0xA5661B37, 0xC582, 0x440C, {0x94, 0x3F, 0x26, 0x7E, 0xF9, 0x44, 0xDC, 0xD5}},
    {0x30231BAC, 0xDD8A, 0x4C39, {0xBF, 0x65, 0xF4, 0x8E, 0xE7, 0x2A, 0x37, 0xB1}},
    {0x7C27A085, 0x0C31, 0x4043, {0x9B, 0xF4, 0xEA, 0x93, 0x3A, 0xFE, 0xF0, 0x09}},
}};

// The contacts folder tree's top folder.
constexpr TGUID kContactsFolderGuid{0xECC6F37B, 0x3C4E, 0x48A2, {0x84, 0x3D, 0x0C, 0x01, 0xCD, 0x8F, 0x4E, 0x8F}};

// A folder, or one of its ancestors, decides the class of the objects below
// it. The rows are tested in this order; the first match wins.
struct TContentRule {
  TObjectType FolderKind;  // the kind of the folder id
  TGUID AncestorGuid;      // matched by GUID, or ...
  int32_t AncestorId;      // ... by id when the GUID is null
  TObjectType Content;
};

constexpr std::array<TContentRule, 8> kContentRules = {{
    {TObjectType::Flow, kHealthAndSafetyFlowFolderGuid, 0, TObjectType::HealthAndSafetyFlow},
    {TObjectType::Flow, kHumanityOfWorkingConditionsFlowFolderGuid, 0, TObjectType::HumanityOfWorkingConditionsFlow},
    {TObjectType::Flow, kQualifiedWorkingTimeFlowFolderGuid, 0, TObjectType::QualifiedWorkingTimeFlow},
    {TObjectType::Flow, kMachineFlowFolderGuid, 0, TObjectType::MachineFlow},
    {TObjectType::Flow, kPersonnelFlowFolderGuid, 0, TObjectType::PersonnelFlow},
    {TObjectType::User, kContactsFolderGuid, 0, TObjectType::Contact},
    {TObjectType::Interpretation, TGUID{}, kWeightingFolderId, TObjectType::Weighting},
    {TObjectType::Interpretation, TGUID{}, kNormalizationFolderId, TObjectType::Normalization},
}};

constexpr std::array<const char*, 27> kObjectTypeNames = {
    "Unknown",        "Balance",          "Plan",
    "Process",        "Flow",             "Quantity",
    "StandardUnit",   "User",             "Project",
    "QualityIndicator", "Interpretation", "GlobalParameter",
    "ProductModel",   "Citation",         "MachineFlow",
    "PersonnelFlow",  "HealthAndSafetyFlow", "HumanityOfWorkingConditionsFlow",
    "QualifiedWorkingTimeFlow", "Contact", "Weighting",
    "Normalization",  "Folder",           "MappingScheme",
    "FileObject",     "SysDataObject",    "FreeParametersPackage",
};

// Walks a chain of folders upwards (through `up`), visiting each folder once:
// `visit` answers true to stop. A chain that loops ends where it closes.
template <class TFolder, class TUp, class TVisit>
bool WalkUp(TFolder* start, TUp up, TVisit visit) {
  std::unordered_set<const void*> seen;
  for (TFolder* folder = start; folder != nullptr && seen.insert(folder).second; folder = up(folder))
    if (visit(folder)) return true;
  return false;
}

bool ChainHasId(IFolder* folder, int32_t id) {
  return WalkUp(folder, [](IFolder* f) { return f->GetParentFolder(); },
                [id](IFolder* f) { return f->GetId() == id; });
}

bool ChainHasGuid(IFolder* folder, const TGUID& guid) {
  return WalkUp(folder, [](IFolder* f) { return f->GetParentFolder(); },
                [&guid](IFolder* f) { return f->GetGuid() == guid; });
}

bool ListHoldsGuid(const TRequiredReferenceList& list, const TGUID& guid) {
  const auto& items = list.Items();
  return std::any_of(items.begin(), items.end(), [&guid](const TRequiredReference& r) { return r.Guid == guid; });
}

TObjectType ToObjectType(int32_t value) { return static_cast<TObjectType>(static_cast<uint8_t>(value)); }

int32_t CountChildren(int32_t folder_id) {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return 0;
  int32_t count = 0;
  std::unordered_set<IFolder*> seen;
  for (IFolder* child = cache->GetFirstChildType(folder_id); child != nullptr && seen.insert(child).second;
       child = cache->GetNextSiblingType(child))
    ++count;
  return count;
}

}  // namespace

// ---- TKuvoType ----

TKuvoType::TKuvoType(TKuvoType* owner) : FLastChange(Now()), FName(LoadResText(SNewFolderName)) {
  if (owner == nullptr) return;
  SetParent(owner);
  Assign(*owner);
  IObjectCache* cache = GetObjectCache();
  FId = cache != nullptr ? cache->NextFreeTypeId(owner->GetId()) : -1;
  FGuid = NewGuid();
  SetParent(owner);
  FSortInfo = owner->IsManuallySorted() ? CountChildren(owner->GetId()) : 0;
}

TKuvoType::~TKuvoType() {
  for (TKuvoType* child : children_) child->FParent = nullptr;
  LinkParent(nullptr);
}

void TKuvoType::LinkParent(TKuvoType* parent) {
  if (FParent == parent) return;
  if (FParent != nullptr) {
    auto& siblings = FParent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  FParent = parent;
  if (FParent != nullptr) FParent->children_.push_back(this);
}

void TKuvoType::Assign(const TKuvoType& source) {
  if (&source == this) return;
  FId = source.FId;
  FColor = source.FColor;
  FSmallIcon = source.FSmallIcon;
  SetParent(source.FParent);
  FParentId = source.GetParentId();
  FName = source.GetName();
  FGuid = source.FGuid;
  FSortInfo = source.FSortInfo;
  FObjectClass = source.FObjectClass;
  FContentObjectClass = source.FContentObjectClass;
  FLastChange = source.FLastChange;
}

void TKuvoType::CopyFrom(const TKuvoType& source) {
  if (&source == this) return;
  FId = source.FId;
  FParentId = source.FParentId;
  LinkParent(source.FParent);
  FName = source.GetName();
  FSmallIcon = source.FSmallIcon;
  FColor = source.FColor;
  FGuid = source.FGuid;
  FLastChange = source.FLastChange;
  SetSortPosition(source.GetSortPosition());
  SetManuallySorted(source.IsManuallySorted());
  FObjectState = source.FObjectState;
  FMatchId = source.FMatchId;
}

std::string TKuvoType::GetQuotedName() const {
  const std::string name = GetName();
  size_t index = 1;
  ScanDottedIdentifier(name, index, false);
  // Quoted when the scan stops before the end of the name.
  if (index <= name.size()) return QuoteStr(name, '\'');
  return name;
}

void TKuvoType::SetObjectClass(TObjectType kind) {
  if (kind == TObjectType::Folder) return;
  RaiseInvalidOperation("Cannot set Folder Class Type to " + ObjectTypeName(kind));
}

TObjectType TKuvoType::GetContentObjectClass() {
  // The folders from here up to the first one that knows its class (or the
  // top of the chain) all take that folder's class.
  std::vector<TKuvoType*> chain;
  TKuvoType* folder = this;
  while (folder->FContentObjectClass == TObjectType::Unknown) {
    chain.push_back(folder);
    TKuvoType* parent = folder->FParent;
    if (parent == nullptr || std::find(chain.begin(), chain.end(), parent) != chain.end()) break;
    folder = parent;
  }
  const TObjectType value = folder->FContentObjectClass != TObjectType::Unknown
                                ? folder->FContentObjectClass
                                : DeriveContentObjectClass(folder->FId);
  for (TKuvoType* member : chain) member->FContentObjectClass = value;
  return value;
}

void TKuvoType::SetContentObjectClass(TObjectType kind) {
  if (FContentObjectClass == TObjectType::Unknown) FContentObjectClass = kind;
}

TObjectType TKuvoType::DeriveContentObjectClass(int32_t type_id) {
  const int32_t kind = TTypeId(type_id).SType();
  if (kind == Ord(TObjectType::Flow) || kind == Ord(TObjectType::User) || kind == Ord(TObjectType::Interpretation)) {
    IObjectCache* cache = GetObjectCache();
    IFolder* folder = cache != nullptr ? cache->GetTypeById(type_id) : nullptr;
    if (folder == nullptr) return ToObjectType(kind);
    for (const TContentRule& rule : kContentRules) {
      if (Ord(rule.FolderKind) != kind) continue;
      const bool match = IsNullGuid(rule.AncestorGuid) ? ChainHasId(folder, rule.AncestorId)
                                                       : ChainHasGuid(folder, rule.AncestorGuid);
      if (match) return rule.Content;
    }
    return ToObjectType(kind);
  }
  if (kind >= Ord(TObjectType::Balance) && kind <= Ord(TObjectType::Citation)) return ToObjectType(kind);
  return TObjectType::Unknown;
}

bool TKuvoType::IsBuiltInFolder() const { return IsBuiltInFolderGuid(FGuid); }

void TKuvoType::SetParent(TKuvoType* parent) {
  LinkParent(parent);
  if (parent != nullptr) {
    FParentId = parent->FId;
    SetContentObjectClass(parent->GetContentObjectClass());
  } else {
    FParentId = 0;
  }
}

int32_t TKuvoType::GetParentId() const { return FParent != nullptr ? FParent->FId : FParentId; }

TGUID TKuvoType::GetParentGuid() const {
  if (FParent != nullptr) return FParent->FGuid;
  IObjectCache* cache = GetObjectCache();
  if (FParentId == 0 || cache == nullptr) return NullGuid();
  if (IFolder* parent = cache->GetTypeById(FParentId)) return parent->GetGuid();
  const int32_t kind = GetObjectType();
  IFolder* root = nullptr;
  if (auto* types = dynamic_cast<ITypeManagement*>(cache); types != nullptr && IsObjectTypeOrdinal(kind))
    root = types->GetRootType(static_cast<TObjectType>(kind));
  return root != nullptr ? root->GetGuid() : NullGuid();
}

void TKuvoType::ResolveParent(const TReferenceResolver& resolver) {
  if (FParent == nullptr || !resolver) return;
  IChangeTrackedObj* found = resolver(this, FParent->FGuid);
  auto* folder = dynamic_cast<TKuvoType*>(found);
  // A GUID that now names no folder (or a deleted one) leaves no parent.
  if (folder == nullptr || found->GetState() == TObjectState::os_Deleted) {
    SetParent(nullptr);
  } else if (folder != FParent) {
    SetParent(folder);
  }
}

void TKuvoType::CollectSelfReferences(const TReferenceResolver& resolver, std::vector<ISelfReferable*>& list) {
  if (FParent == nullptr || !resolver) return;
  IChangeTrackedObj* found = resolver(this, FParent->FGuid);
  if (found == nullptr || found->GetState() == TObjectState::os_Deleted) return;
  if (auto* referable = dynamic_cast<ISelfReferable*>(found)) list.push_back(referable);
}

void TKuvoType::GetRequiredReferences(TRequiredReferenceList& list) {
  list.Add(GetParentGuid(), kRequiredStateFolder, TObjectType::Folder);
  list.Normalize();
}

void TKuvoType::AddRequiredReferences(TRequiredReferenceList& list) {
  // Stops at the first ancestor the list holds, so a looping chain ends too.
  for (TKuvoType* parent = FParent; parent != nullptr; parent = parent->FParent) {
    if (ListHoldsGuid(list, parent->FGuid)) return;
    list.Add(parent->FGuid, kRequiredStateFolder, TObjectType::Folder);
  }
}

bool TKuvoType::AddToSortedTypeList(TKuvoTypeRefList& list) {
  // Iterative climb: this folder, then each ancestor, until one is present.
  bool added_self = false;
  std::unordered_set<TKuvoType*> seen;
  for (TKuvoType* folder = this; folder != nullptr && seen.insert(folder).second; folder = folder->FParent) {
    const int32_t id = folder->FId;
    const int32_t count = static_cast<int32_t>(list.size());
    int32_t lo = 0;
    int32_t hi = count - 1;
    int32_t mid = hi < 0 ? 0 : (lo + hi) / 2;
    while (lo < hi && list[static_cast<size_t>(mid)]->FId != id) {
      if (list[static_cast<size_t>(mid)]->FId > id)
        hi = mid - 1;
      else
        lo = mid + 1;
      if (hi < 0) break;
      mid = (lo + hi) / 2;
    }
    if (count == 0 || hi < 0)
      mid = 0;
    else if (list[static_cast<size_t>(mid)]->FId < id)
      ++mid;
    if (mid < count && list[static_cast<size_t>(mid)]->FId == id) return added_self;
    list.insert(list.begin() + mid, folder);
    if (folder == this) added_self = true;
  }
  return added_self;
}

void TKuvoType::SetManuallySorted(bool value) {
  if (value)
    FSortInfo |= kManuallySortedBit;
  else
    FSortInfo &= ~kManuallySortedBit;
}

int32_t TKuvoType::GetSortPosition() const {
  if (FParent != nullptr && FParent->IsManuallySorted()) return FSortInfo & kSortPositionMask;
  return 0;
}

void TKuvoType::SetSortPosition(int32_t value) {
  FSortInfo = (FSortInfo & ~kSortPositionMask) | (value & kSortPositionMask);
}

int32_t TKuvoType::GetImageIndex() const { return GetBaseImageCount() * Ord(FObjectState) + FSmallIcon + 1; }

std::string TKuvoType::GetKindCaption() const { return LoadResText(SFolderKindCaption); }

TGUID TKuvoType::GetGroupGuid() const { return kPublicGroupGuid; }

void TKuvoType::SetGroupGuid(const TGUID& guid) {
  if (guid != kPublicGroupGuid) throw EInvalidArgumentException("Folders can only belong to group Public");
}

void TKuvoType::DeleteDetailsFromDB() {
  FObjectState = TObjectState::os_Normal;
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* database = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (database == nullptr) return;
  TStoreConnection connection(*database, TStoreConnection::kRequired);
  database->SetObjectState(TKuvoDBTables::zdbtRepository, CreateGuidEqualsConstraint(kColGuid, FGuid), nullptr);
}

void TKuvoType::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  adapter.SetString("@objectType", "Folder");
  adapter.SetGuid("uuid", FGuid);
  adapter.SetString("name", GetName());
  adapter.SetGuid("owner-ref", kDefaultOwnerGuid);
  adapter.SetGuid("folder-ref", GetParentGuid());
  adapter.SetString("dataProvider", "");
  adapter.SetBoolean("blackBox", false);
  adapter.SetBoolean("visible", true);
  adapter.SetBoolean("stub", false);
  adapter.SetBoolean("optimized", false);
  adapter.SetInteger("objectClass", Ord(FObjectClass));
  adapter.AddArray("objectReferences");
  adapter.AddArray("documentationLinks");
  adapter.SetString("ecoSpoldXmlDocumentation", "");
  adapter.SetInteger("icon", FSmallIcon);
  adapter.SetInteger("color", FColor);
  adapter.SetInteger("sortInfo", FSortInfo);
  adapter.SetBoolean("manuallySorted", IsManuallySorted());
  adapter.SetInteger("contentObjectClass", Ord(GetContentObjectClass()));
  adapter.SetDateTime("lastChangeDateTime", FLastChange);
  adapter.AddArray("groups")->AddGuid(kPublicGroupGuid);
}

void TKuvoType::ReadFromDataset(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    SetParent(nullptr);
    FMatchId = -1;
    FId = dataset.GetAsInteger(kColId);
    FParentId = dataset.GetAsInteger(kColParentId);
    FGuid = dataset.GetAsGuid(kColGuid);
    FName = dataset.GetAsString(kColName);
    FSmallIcon = dataset.GetAsInteger(kColSmallIcon);
    FColor = dataset.GetAsInteger(kColColor);
    FSortInfo = dataset.GetAsInteger(kColSortInfo);
    FObjectState = static_cast<TObjectState>(static_cast<uint8_t>(dataset.GetAsInteger(kColObjectState)));
    FObjectClass = ToObjectType(dataset.GetAsInteger(kColObjectClass));
    FContentObjectClass = ToObjectType(dataset.GetAsInteger(kColContentObjectClass));
    FLastChange = dataset.GetAsDateTime(kColLastChange);
  });
}

void TKuvoType::WriteToDataset(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    // A row that is not written leaves the folder as it was.
    const TObjectState state = FObjectState;
    const TDateTime last_change = FLastChange;
    try {
      const bool gw_update = FObjectState == TObjectState::os_GroupwareUpdate;
      if (dataset.Locate(*CreateEqualsConstraint(kColId, Variant(FId)))) {
        dataset.Edit();
        if (FObjectState == TObjectState::os_Normal)
          FObjectState = TObjectState::os_Modified;
        else if (gw_update)
          FObjectState = TObjectState::os_Normal;
      } else {
        dataset.Append();
        FObjectState = gw_update ? TObjectState::os_Normal : TObjectState::os_Added;
      }
      dataset.SetAsInteger(kColId, FId);
      dataset.SetAsInteger(kColParentId, GetParentId());
      dataset.SetAsGuid(kColGuid, FGuid);
      dataset.SetAsString(kColName, GetName());
      dataset.SetAsInteger(kColSmallIcon, FSmallIcon);
      dataset.SetAsInteger(kColColor, FColor);
      dataset.SetAsInteger(kColSortInfo, FSortInfo);
      dataset.SetAsInteger(kColObjectState, Ord(FObjectState));
      dataset.SetAsInteger(kColObjectClass, Ord(FObjectClass));
      dataset.SetAsInteger(kColContentObjectClass, Ord(FContentObjectClass));
      FLastChange = Now();
      dataset.SetAsDateTime(kColLastChange, FLastChange);
      dataset.Post();
    } catch (...) {
      FObjectState = state;
      FLastChange = last_change;
      throw;
    }
  });
}

void TKuvoType::DeleteFromDataset(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    const IDataFieldConstraintPtr constraint = CreateEqualsConstraint(kColId, Variant(FId));
    dataset.DeleteRows(constraint.get());
    dataset.Post();
  });
}

// ---- Routines ----

bool IsTypeInFolder(const TKuvoType* folder, int32_t id) {
  return WalkUp(folder, [](const TKuvoType* f) { return f->GetParent(); },
                [id](const TKuvoType* f) { return f->GetId() == id; });
}

bool HasAncestorWithGuid(const TKuvoType* folder, const TGUID& guid) {
  return WalkUp(folder, [](const TKuvoType* f) { return f->GetParent(); },
                [&guid](const TKuvoType* f) { return f->GetGuid() == guid; });
}

bool ContainsFolder(const TKuvoType* folder, const TKuvoType* candidate) {
  if (candidate == nullptr) return false;
  return WalkUp(candidate, [](const TKuvoType* f) { return f->GetParent(); },
                [folder](const TKuvoType* f) { return f == folder; });
}

std::string ObjectTypeName(TObjectType value, bool qualified) {
  const int32_t ordinal = Ord(value);
  std::string name = IsObjectTypeOrdinal(ordinal) ? kObjectTypeNames[static_cast<size_t>(ordinal)]
                                                  : IntToText(ordinal);
  return qualified ? "TObjectType." + name : name;
}

bool IsBuiltInFolderGuid(const TGUID& guid) {
  return std::find(kBuiltInFolderGuids.begin(), kBuiltInFolderGuids.end(), guid) != kBuiltInFolderGuids.end();
}

IFolder& RequireTypeByGuid(const TGUID& guid) {
  IObjectCache* cache = GetObjectCache();
  IFolder* folder = cache != nullptr && !IsNullGuid(guid) ? cache->GetTypeByGuid(guid) : nullptr;
  if (folder == nullptr) throw EFolderNotFound("Folder " + GuidToStr(guid) + " not found");
  return *folder;
}

// ---- TTypeList ----

TTypeList::~TTypeList() {
  ids_.clear();
  items_.clear();
}

TKuvoType* TTypeList::Add(std::unique_ptr<TKuvoType> folder) {
  CheckArgNotNil(folder.get(), "Folder");
  TKuvoType* added = folder.get();
  items_.push_back(std::move(folder));
  Enter(added);
  return added;
}

TKuvoType* TTypeList::InsertSorted(std::unique_ptr<TKuvoType> folder) {
  CheckArgNotNil(folder.get(), "Folder");
  const int32_t id = folder->GetId();
  const int32_t count = Count();
  auto id_at = [this](int32_t i) { return items_[static_cast<size_t>(i)]->GetId(); };
  int32_t mid = 0;
  if (count > 0) {
    int32_t lo = 0;
    int32_t hi = count - 1;
    mid = (lo + hi) / 2;
    while (lo < hi && id_at(mid) != id) {
      if (id_at(mid) > id)
        hi = mid - 1;
      else
        lo = mid + 1;
      mid = (lo + hi) / 2;
    }
  }
  size_t position;
  if (mid >= 0 && mid < count && id_at(mid) > id)
    position = static_cast<size_t>(mid);
  else if (mid + 1 < count)
    position = static_cast<size_t>(mid + 1);
  else
    position = items_.size();
  TKuvoType* inserted = folder.get();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), std::move(folder));
  Enter(inserted);
  return inserted;
}

void TTypeList::Clear() {
  ids_.clear();
  items_.clear();
  ++generation_;
}

TKuvoType* TTypeList::Items(int32_t index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Argument out of range");
  return items_[static_cast<size_t>(index)].get();
}

TKuvoType* TTypeList::FindByGuid(const TGUID& guid) const {
  if (IsNullGuid(guid)) return nullptr;
  for (const auto& folder : items_)
    if (folder->GetGuid() == guid) return folder.get();
  return nullptr;
}

TKuvoType* TTypeList::FindById(int32_t id) const {
  if (id < kTypeIdFactor) id = EnsureExtendedRange(id);
  auto it = ids_.find(id);
  return it == ids_.end() ? nullptr : it->second;
}

TKuvoType* TTypeList::FindByName(std::string_view name, TObjectType kind, bool exact) const {
  for (const auto& folder : items_) {
    if (folder->GetObjectType() != Ord(kind)) continue;
    const std::string folder_name = folder->GetName();
    if (exact ? SameText(folder_name, name) : StartsWithStr(name, folder_name, true)) return folder.get();
  }
  return nullptr;
}

TKuvoType& TTypeList::GetByGuid(const TGUID& guid) const {
  TKuvoType* folder = FindByGuid(guid);
  if (folder == nullptr) throw EFolderNotFound("Folder " + GuidToStr(guid) + " not found");
  return *folder;
}

int32_t TTypeList::IndexOf(const TKuvoType* folder) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == folder) return static_cast<int32_t>(i);
  return -1;
}

void TTypeList::Forget(TKuvoType* folder) {
  ++generation_;
  for (auto it = ids_.begin(); it != ids_.end();) {
    if (it->second == folder)
      it = ids_.erase(it);
    else
      ++it;
  }
  // The latest other folder with the same id answers for it from now on.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->get() != folder && (*it)->GetId() == folder->GetId()) {
      ids_.emplace(folder->GetId(), it->get());
      break;
    }
  }
}

std::unique_ptr<TKuvoType> TTypeList::Extract(TKuvoType* folder) {
  const int32_t index = IndexOf(folder);
  if (index < 0) return nullptr;
  Forget(folder);
  std::unique_ptr<TKuvoType> taken = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return taken;
}

int32_t TTypeList::Remove(TKuvoType* folder) {
  const int32_t index = IndexOf(folder);
  if (index < 0) return -1;
  Extract(folder).reset();
  return index;
}

// ---- The model text stream ----

void TFileStreamTypeObjectDatasetWrapper::AfterConstruction() {
  TFileStreamDatasetWrapper::AfterConstruction();
  SetIsOpen(false);
}

void TFileStreamTypeObjectDatasetWrapper::Post() {
  TFileStreamDatasetWrapper::Post();
  if (!IsReading()) WriteRow();
}

void TFileStreamTypeObjectDatasetWrapper::WriteRow() {
  auto integer = [this](int32_t field_id) { return IntToText(ValueOrEmpty(field_id).AsInteger()); };
  WriteLine("0," + integer(kColId) + "," + QuoteField(ValueOrEmpty(kColName).AsString()) + "," +
            QuoteField(GuidToStr(ValueOrEmpty(kColGuid).AsGuid())) + "," + integer(kColObjectClass) + "," +
            integer(kColContentObjectClass));
  WriteLine(integer(kColParentId) + "," + integer(kColColor) + "," + integer(kColSmallIcon) + "," + QuoteField("") +
            "," + integer(kColSortInfo));
  TFileStreamDatasetWrapper::CloseStreamAccess();
}

void TFileStreamTypeObjectDatasetWrapper::ReadRow() {
  const int32_t version = GetStreamVersion();
  auto type_id = [version](int32_t id) {
    return version < kFirstVersionWithLongTypeIds ? EnsureExtendedRange(id) : id;
  };

  const std::string line1 = ReadLine();
  size_t pos = 0;
  GetNextField(line1, pos);  // always "0"
  SetAsInteger(kColId, type_id(GetNextIntField(line1, pos)));
  SetAsString(kColName, GetNextField(line1, pos));
  TGUID guid{};
  if (version >= kFirstVersionWithFolderGuid) guid = StrToGuidDef(GetNextField(line1, pos), NullGuid());
  SetAsGuid(kColGuid, guid);
  const int32_t object_class = GetNextIntField(line1, pos);
  SetAsInteger(kColObjectClass, object_class == 0 ? Ord(TObjectType::Folder) : object_class);
  SetAsInteger(kColContentObjectClass, GetNextIntField(line1, pos));

  const std::string line2 = ReadLine();
  pos = 0;
  SetAsInteger(kColParentId, type_id(GetNextIntField(line2, pos)));
  SetAsInteger(kColColor, GetNextIntField(line2, pos));
  SetAsInteger(kColSmallIcon, GetNextIntField(line2, pos));
  GetNextField(line2, pos);  // unused
  SetAsInteger(kColSortInfo, version >= kFirstVersionWithSortInfo ? GetNextIntField(line2, pos) : 0);
  SetAsInteger(kColObjectState, version >= kFirstVersionWithFolderState ? GetNextIntField(line2, pos) : 0);
  SetAsDateTime(kColLastChange, Now());
}

void WriteTypeToStream(TKuvoType& folder, TKuvoFileStream& stream) {
  const TObjectState state = folder.GetObjectState();
  auto row = TFileStreamDatasetWrapper::Create<TFileStreamTypeObjectDatasetWrapper>(stream, false);
  try {
    folder.WriteToDataSet(*row);
  } catch (...) {
    folder.SetObjectState(state);
    throw;
  }
  folder.SetObjectState(state);
}

std::unique_ptr<TKuvoType> ReadTypeFromStream(TKuvoFileStream& stream) {
  auto folder = std::make_unique<TKuvoType>();
  auto row = TFileStreamDatasetWrapper::Create<TFileStreamTypeObjectDatasetWrapper>(stream, true);
  folder->ReadFromDataSet(*row);
  return folder;
}

}  // namespace kuvo
