#include "model/core/object_type.h"

#include <array>

#include "foundation/errors.h"
#include "foundation/stream_fields.h"
#include "model/core/object_cache_interface.h"

namespace kuvo {

namespace {

// Main tables of the kinds 1 .. 13 (index = kind).
constexpr std::array<TKuvoDBTables, 14> kMainTables = {
    TKuvoDBTables::zdbtRepository,       // 0 (unused)
    TKuvoDBTables::zdbtBalance,          // 1 Balance
    TKuvoDBTables::zdbtPlan,             // 2 Plan
    TKuvoDBTables::zdbtProcess,          // 3 Process
    TKuvoDBTables::zdbtFlow,             // 4 Flow
    TKuvoDBTables::zdbtQuantity,         // 5 Quantity
    TKuvoDBTables::zdbtUnit,             // 6 StandardUnit
    TKuvoDBTables::zdbtUser,             // 7 User
    TKuvoDBTables::zdbtProject,          // 8 Project
    TKuvoDBTables::zdbtDQI,              // 9 QualityIndicator
    TKuvoDBTables::zdbtInterpretation,   // 10 Interpretation
    TKuvoDBTables::zdbtGlobalParameter,  // 11 GlobalParameter
    TKuvoDBTables::zdbtProductModel,     // 12 ProductModel
    TKuvoDBTables::zdbtCitation,         // 13 Citation
};

// The id returned by ObjectListTypeId for the ranks 1 .. 15 (index = rank).
constexpr std::array<int32_t, 16> kListTypeIdOfRank = {
    0,
    Ord(TObjectType::User) * kTypeIdFactor,             // 1
    Ord(TObjectType::Citation) * kTypeIdFactor,         // 2
    Ord(TObjectType::StandardUnit) * kTypeIdFactor,     // 3
    Ord(TObjectType::GlobalParameter) * kTypeIdFactor,  // 4
    Ord(TObjectType::QualityIndicator) * kTypeIdFactor, // 5
    Ord(TObjectType::Quantity) * kTypeIdFactor,         // 6
    Ord(TObjectType::Flow) * kTypeIdFactor,             // 7
    kManualAllocationTypeId,                            // 8
    kExtendedAllocationTypeId,                          // 9
    Ord(TObjectType::Interpretation) * kTypeIdFactor,   // 10
    Ord(TObjectType::Process) * kTypeIdFactor,          // 11
    Ord(TObjectType::Plan) * kTypeIdFactor,             // 12
    Ord(TObjectType::ProductModel) * kTypeIdFactor,     // 13
    Ord(TObjectType::Balance) * kTypeIdFactor,          // 14
    Ord(TObjectType::Project) * kTypeIdFactor,          // 15
};

static_assert(kListTypeIdOfRank[kStorageRankUser] == 700000);
static_assert(kListTypeIdOfRank[kStorageRankManualAllocation] == kManualAllocationTypeId);
static_assert(kListTypeIdOfRank[kStorageRankProject] == 800000);

// The root folder ids of the kinds 19 .. 22 (index = kind - 19).
constexpr std::array<int32_t, 4> kFixedRootOfKind = {kContactFolderId, kWeightingFolderId, kNormalizationFolderId, 0};

constexpr std::array<TGUID, 5> kWorkingConditionGuids = {
    kMachineFlowFolderGuid, kPersonnelFlowFolderGuid, kHealthAndSafetyFlowFolderGuid,
    kHumanityOfWorkingConditionsFlowFolderGuid, kQualifiedWorkingTimeFlowFolderGuid};

bool IsWorkingConditionKind(TObjectType kind) {
  return kind >= TObjectType::MachineFlow && kind <= TObjectType::QualifiedWorkingTimeFlow;
}

}  // namespace

TGUID WorkingConditionFolderGuid(TObjectType kind) {
  if (!IsWorkingConditionKind(kind)) return NullGuid();
  return kWorkingConditionGuids[static_cast<size_t>(Ord(kind) - Ord(TObjectType::MachineFlow))];
}

int32_t GetLongTypeID(TObjectType kind) {
  const int32_t k = Ord(kind);
  if (kind == TObjectType::Unknown) return -1;
  if (k >= Ord(TObjectType::Balance) && k <= Ord(TObjectType::Citation)) return k * kTypeIdFactor;
  if (IsWorkingConditionKind(kind)) {
    // Built-in folders without a fixed id: the cache knows them by GUID. A
    // model without that folder has no root for the kind; say so instead of
    // handing out a made-up id.
    auto* types = dynamic_cast<ITypeManagement*>(GetObjectCache());
    IFolder* folder = types != nullptr ? types->GetTypeByGuid(WorkingConditionFolderGuid(kind)) : nullptr;
    if (folder == nullptr)
      throw Exception("Built-in folder " + GuidToStr(WorkingConditionFolderGuid(kind)) + " of object class " +
                      std::to_string(k) + " not found");
    return folder->GetId();
  }
  if (k >= Ord(TObjectType::Contact) && k <= Ord(TObjectType::Folder))
    return kFixedRootOfKind[static_cast<size_t>(k - Ord(TObjectType::Contact))];
  throw Exception("Invalid objectclass");
}

int32_t TypeIdListFirst(const TTypeIdList& list) { return list.IsEmpty() ? -1 : list.Items().front().Value; }

int32_t ReadSTypeIdField(std::string_view line, size_t& pos) { return GetSTypeID(GetNextIntField(line, pos)); }

TKuvoDBTables ObjectTypeToDBTable(int32_t type_id) {
  const int32_t kind = GetSTypeID(type_id);
  if (kind == kManualAllocationTypeId) return TKuvoDBTables::zdbtManAlloc;
  if (kind == kExtendedAllocationTypeId) return TKuvoDBTables::zdbtExtAlloc;
  if (kind >= 1 && kind < static_cast<int32_t>(kMainTables.size())) return kMainTables[static_cast<size_t>(kind)];
  return TKuvoDBTables::zdbtRepository;
}

int32_t StorageRankOfType(int32_t type_id) {
  const int32_t kind = GetSTypeID(type_id);
  for (int32_t rank = 1; rank <= kLastStorageRank; ++rank) {
    const int32_t list_id = kListTypeIdOfRank[static_cast<size_t>(rank)];
    if (GetSTypeID(list_id) == kind) return rank;
  }
  return 0;
}

int32_t ObjectListTypeId(int32_t rank) {
  if (rank < 1 || rank > kLastStorageRank) return 0;
  return kListTypeIdOfRank[static_cast<size_t>(rank)];
}

}  // namespace kuvo
