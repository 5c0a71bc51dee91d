// Object kinds and the type ids derived from them.
//
// Every stored model object belongs to a kind (`TObjectType`); its ordinal is
// the short type id. Folders of a kind carry long type ids kind × 100000 + n,
// kind × 100000 itself being the kind's root folder. Older files and rows use
// kind × 1000 + n. Every conversion here accepts all three forms:
//   short form     any value below 1000 (the negative list kinds included),
//   old long form  1000 .. 99999,
//   long form      100000 and above.
// The numbers below are stored in files and databases: never renumber them.
//
// Everything here is pure arithmetic and fixed tables, except the root folders
// of the five working-condition flow kinds, which are built-in folders found in
// the object cache by their GUIDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "foundation/guid.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

// The object kinds, stored as one byte. The ordinal is the short type id.
enum class TObjectType : uint8_t {
  Unknown = 0,
  Balance = 1,
  Plan = 2,
  Process = 3,
  Flow = 4,
  Quantity = 5,
  StandardUnit = 6,
  User = 7,
  Project = 8,
  QualityIndicator = 9,
  Interpretation = 10,
  GlobalParameter = 11,
  ProductModel = 12,
  Citation = 13,
  MachineFlow = 14,
  PersonnelFlow = 15,
  HealthAndSafetyFlow = 16,
  HumanityOfWorkingConditionsFlow = 17,
  QualifiedWorkingTimeFlow = 18,
  Contact = 19,
  Weighting = 20,
  Normalization = 21,
  Folder = 22,
  MappingScheme = 23,
  FileObject = 24,
  SysDataObject = 25,
  FreeParametersPackage = 26,
};

constexpr TObjectType kLastObjectType = TObjectType::FreeParametersPackage;

// The ordinal (short type id) of a kind.
constexpr int32_t Ord(TObjectType kind) { return static_cast<int32_t>(kind); }

// True for the ordinals 0 .. 26.
constexpr bool IsObjectTypeOrdinal(int32_t value) { return value >= 0 && value <= Ord(kLastObjectType); }

// ---- Type-id arithmetic ----

constexpr int32_t kTypeIdFactor = 100000;     // long form: kind × 100000 + n
constexpr int32_t kOldTypeIdFactor = 1000;    // old long form: kind × 1000 + n

// The two object lists that are not folders.
constexpr int32_t kExtendedAllocationTypeId = -100;
constexpr int32_t kManualAllocationTypeId = -110;

// The ordinals and root folder ids (long type ids: kind × 100000) of the
// kinds that code names directly.
constexpr int32_t kBalanceKind = Ord(TObjectType::Balance);
constexpr int32_t kPlanKind = Ord(TObjectType::Plan);
constexpr int32_t kProcessKind = Ord(TObjectType::Process);
constexpr int32_t kFlowKind = Ord(TObjectType::Flow);
constexpr int32_t kQuantityKind = Ord(TObjectType::Quantity);
constexpr int32_t kProjectKind = Ord(TObjectType::Project);
constexpr int32_t kGlobalParameterKind = Ord(TObjectType::GlobalParameter);
constexpr int32_t kPlanTypeCode = kPlanKind * kTypeIdFactor;
constexpr int32_t kProcessTypeCode = kProcessKind * kTypeIdFactor;
constexpr int32_t kFlowTypeCode = kFlowKind * kTypeIdFactor;
constexpr int32_t kQuantityTypeCode = kQuantityKind * kTypeIdFactor;
constexpr int32_t kUserTypeCode = Ord(TObjectType::User) * kTypeIdFactor;
constexpr int32_t kQualityIndicatorTypeCode = Ord(TObjectType::QualityIndicator) * kTypeIdFactor;
constexpr int32_t kGlobalParameterTypeCode = kGlobalParameterKind * kTypeIdFactor;

// Built-in folders with fixed ids.
constexpr int32_t kContactFolderId = 700001;
constexpr int32_t kWeightingFolderId = 1000001;
constexpr int32_t kNormalizationFolderId = 1000002;
// Assessment methods live in the weighting folder.
constexpr int32_t kAssessmentMethodTypeCode = kWeightingFolderId;

// The kind of any type id: values below 1000 unchanged; above 99999 divided
// by 100000; 1000 .. 99999 divided by 1000.
constexpr int32_t GetSTypeID(int32_t type_id) {
  if (type_id < kOldTypeIdFactor) return type_id;
  if (type_id >= kTypeIdFactor) return type_id / kTypeIdFactor;
  return type_id / kOldTypeIdFactor;
}

// The root folder id of the kind of a type id: GetSTypeID × 100000.
// (The negative list kinds give meaningless values; callers do not pass them.)
constexpr int32_t GetLongTypeID(int32_t type_id) {
  return static_cast<int32_t>(static_cast<int64_t>(GetSTypeID(type_id)) * kTypeIdFactor);
}

// The root folder id of a kind: Unknown -1; Balance .. Citation kind × 100000;
// the five working-condition flow kinds the id of their built-in folder in the
// object cache (Exception "Built-in folder {GUID} of object class N not found"
// when no cache is set or it lacks the folder); Contact 700001, Weighting 1000001,
// Normalization 1000002, Folder 0; any later kind raises Exception
// "Invalid objectclass".
int32_t GetLongTypeID(TObjectType kind);

// A type id in the long form: values above 99999 or not above 0 unchanged;
// 1000 .. 99999 (kind × 1000 + n) become kind × 100000 + n; 1 .. 999 become
// id × 100000.
constexpr int32_t EnsureExtendedRange(int32_t type_id) {
  if (type_id >= kTypeIdFactor || type_id <= 0) return type_id;
  if (type_id >= kOldTypeIdFactor)
    return (type_id / kOldTypeIdFactor) * kTypeIdFactor + type_id % kOldTypeIdFactor;
  return type_id * kTypeIdFactor;
}

// The GUIDs of the built-in root folders of the working-condition flow kinds.
constexpr TGUID kMachineFlowFolderGuid{0x55A99AF7, 0xC461, 0x4E93, {0xB5, 0x23, 0x8D, 0xD2, 0xB4, 0xBE, 0x08, 0x77}};
constexpr TGUID kPersonnelFlowFolderGuid{0x006467F8, 0x2B0B, 0x4F84, {0x82, 0x2F, 0xCA, 0x20, 0x70, 0x83, 0x55, 0x03}};
constexpr TGUID kHealthAndSafetyFlowFolderGuid{
    0xCAE1F07C, 0x244D, 0x41F8, {0x9C, 0xCA, 0x42, 0x1D, 0x6F, 0xC4, 0x3F, 0xF5}};
constexpr TGUID kHumanityOfWorkingConditionsFlowFolderGuid{
    0xB5BD6050, 0x3723, 0x455D, {0x9D, 0x8F, 0xDA, 0x3A, 0x54, 0x73, 0xD6, 0xB0}};
constexpr TGUID kQualifiedWorkingTimeFlowFolderGuid{
    0x0E5871E7, 0x1004, 0x444A, {0x8F, 0x21, 0x06, 0x93, 0x06, 0x9C, 0xF4, 0xFC}};

// The built-in folder GUID of a working-condition flow kind (14 .. 18); the
// null GUID for any other kind.
TGUID WorkingConditionFolderGuid(TObjectType kind);

// ---- Type ids as values ----

// One 32-bit type id in any form; converts to and from an integer unchanged.
struct TTypeId {
  int32_t Value = 0;

  constexpr TTypeId() = default;
  constexpr TTypeId(int32_t value) : Value(value) {}  // NOLINT: implicit by design
  constexpr operator int32_t() const { return Value; }  // NOLINT: implicit by design

  // The kind of the held id (GetSTypeID).
  constexpr int32_t SType() const { return GetSTypeID(Value); }
};

// A set of kinds or folders, with value semantics; empty is the empty list.
class TTypeIdList {
 public:
  TTypeIdList() = default;
  explicit TTypeIdList(TTypeId id) : items_{id} {}
  TTypeIdList(TTypeId id1, TTypeId id2) : items_{id1, id2} {}
  TTypeIdList(std::initializer_list<TTypeId> ids) : items_(ids) {}

  size_t Count() const { return items_.size(); }
  bool IsEmpty() const { return items_.empty(); }
  // The entries in order (a copy).
  std::vector<TTypeId> ToArray() const { return items_; }
  const std::vector<TTypeId>& Items() const { return items_; }
  // True when the list holds exactly one entry whose kind equals `kind`.
  bool EqualToSType(int32_t kind) const { return items_.size() == 1 && items_[0].SType() == kind; }

 private:
  std::vector<TTypeId> items_;
};

// The first entry, -1 when the list is empty.
int32_t TypeIdListFirst(const TTypeIdList& list);

// Reads the next integer field of a model-text-stream line (advancing `pos`
// as GetNextIntField does) and returns its kind.
int32_t ReadSTypeIdField(std::string_view line, size_t& pos);

// ---- Fixed tables ----

// The main database table of the kind of a type id; zdbtRepository for any
// kind without one.
TKuvoDBTables ObjectTypeToDBTable(int32_t type_id);

// The storage rank: the fixed dependency order of the object lists. A kind of
// lower rank never references one of higher rank, so lists are loaded, saved
// and written in ascending rank and deleted in descending rank.
constexpr int32_t kStorageRankUser = 1;
constexpr int32_t kStorageRankCitation = 2;
constexpr int32_t kStorageRankStandardUnit = 3;
constexpr int32_t kStorageRankGlobalParameter = 4;
constexpr int32_t kStorageRankQualityIndicator = 5;
constexpr int32_t kStorageRankQuantity = 6;
constexpr int32_t kStorageRankFlow = 7;
constexpr int32_t kStorageRankManualAllocation = 8;
constexpr int32_t kStorageRankExtendedAllocation = 9;
constexpr int32_t kStorageRankInterpretation = 10;
constexpr int32_t kStorageRankProcess = 11;
constexpr int32_t kStorageRankPlan = 12;
constexpr int32_t kStorageRankProductModel = 13;
constexpr int32_t kStorageRankBalance = 14;
constexpr int32_t kStorageRankProject = 15;
constexpr int32_t kLastStorageRank = kStorageRankProject;

// The rank of the kind of a type id; 0 for a kind not in the table.
int32_t StorageRankOfType(int32_t type_id);

// The root folder id (or negative list kind) of a rank 1 .. 15; 0 otherwise.
int32_t ObjectListTypeId(int32_t rank);

}  // namespace kuvo
