#include "model/cache/flow_io_types.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_set>

#include "foundation/collation.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/language_files.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/cache/object_cache.h"
#include "model/cache/plan_services.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

constexpr std::array<TGUID, 3> kResourceFolderGuids{{
    {0x085997FA, 0x8A2E, 0x441F, {0xBB, 0xA4, 0xF4, 0x4D, 0xC3, 0xC3, 0xC7, 0x3D}},
    {0xC460F8A4, 0x4050, 0x4017, {0x81, 0xCD, 0x4A, 0x8E, 0x9E, 0x2D, 0x82, 0x5A}},
    {0xFB9B138B, 0x4C08, 0x488A, {0xAE, 0x91, 0xB7, 0xB4, 0x3B, 0x4C, 0x5B, 0x3F}},
}};
constexpr std::array<TGUID, 8> kEmissionFolderGuids{{
    {0x3353003B, 0x7B0C, 0x43BF, {0xB3, 0x5D, 0xCE, 0x02, 0x5F, 0xC6, 0x1D, 0x48}},
    {0xD3D3510D, 0x2E8D, 0x41DD, {0x88, 0x80, 0x37, 0x5F, 0x4E, 0x37, 0x3E, 0xED}},
    {0x5D7A4DFC, 0xCB32, 0x4ADD, {0x82, 0xC0, 0xE1, 0x57, 0x27, 0x3D, 0xE9, 0x84}},
    {0x9EEEC3AC, 0xDE52, 0x4283, {0x9B, 0xF2, 0x32, 0x7E, 0x86, 0x14, 0x8F, 0xE6}},
    {0x796FA2C8, 0x0720, 0x404D, {0x8F, 0x47, 0xED, 0x89, 0xDF, 0xDC, 0x6F, 0xBD}},
    {0x50DC48CD, 0xE813, 0x43F1, {0x92, 0xBF, 0xDC, 0x86, 0x0F, 0xB3, 0x09, 0x21}},
    {0x0F30A52C, 0xCCE9, 0x4F2E, {0xA9, 0xEE, 0x3A, 0x6D, 0x35, 0x19, 0xAB, 0xE2}},
    {0x532392A8, 0xFA9E, 0x4ECF, {0xBC, 0xE0, 0x9C, 0x19, 0x00, 0xC3, 0xB9, 0x02}},
}};
// The elementary-flow folder whose sub-folders are classified by name.
constexpr TGUID kElementaryFlowFolderGuid{0xBB5F9165, 0x568F, 0x4BB7, {0xBC, 0xD7, 0x41, 0xCB, 0x1B, 0xC7, 0x53, 0x57}};

template <size_t N>
bool OneOf(const std::array<TGUID, N>& guids, const TGUID& guid) {
  for (const TGUID& candidate : guids)
    if (candidate == guid) return true;
  return false;
}

uint8_t KindByName(const std::string& name) {
  const std::string lower = LowerCaseStr(name);
  if (lower.find("ressour") != std::string::npos || lower.find("resour") != std::string::npos)
    return kElementaryFlowResource;
  if (lower.find("emiss") != std::string::npos) return kElementaryFlowEmission;
  return kElementaryFlowNone;
}

uint8_t QuantityIOType(TKuvoObject* quantity, bool& known) {
  const auto* typed = dynamic_cast<const ICacheQuantity*>(quantity);
  known = typed != nullptr && typed->GetInputOutputType() <= 2;
  return known ? typed->GetInputOutputType() : 0;
}

// A flow whose folder gives no kind: counted by the input/output types of
// its quantities (the reference quantity sets its type's counter to 1, each
// conversion adds 1 to its quantity's).
uint8_t KindByQuantities(ICacheFlowConversions& flow) {
  std::array<int32_t, 3> counters{};
  bool known = false;
  if (TKuvoObject* reference = flow.GetReferenceQuantityObject()) {
    const uint8_t type = QuantityIOType(reference, known);
    if (known) counters[type] = 1;
  }
  for (int32_t i = 0; i < flow.GetConversionQuantityCount(); ++i) {
    const uint8_t type = QuantityIOType(flow.GetConversionQuantityObject(i), known);
    if (known) ++counters[type];
  }
  if (counters[2] < counters[1]) return kElementaryFlowResource;
  if (counters[2] > 0) return kElementaryFlowEmission;
  return kElementaryFlowNone;
}

}  // namespace

uint8_t GetElementaryFlowKind(const IFolder* folder) {
  std::unordered_set<const IFolder*> seen;
  for (; folder != nullptr && seen.insert(folder).second; folder = folder->GetParentFolder()) {
    const TGUID guid = folder->GetGuid();
    if (OneOf(kResourceFolderGuids, guid)) return kElementaryFlowResource;
    if (OneOf(kEmissionFolderGuids, guid)) return kElementaryFlowEmission;
    const IFolder* parent = folder->GetParentFolder();
    if (parent != nullptr && (parent->GetId() == kFlowTypeCode || parent->GetGuid() == kElementaryFlowFolderGuid))
      return KindByName(folder->GetName());
  }
  return kElementaryFlowNone;
}

uint8_t GetElementaryFlowKind(IObjectCache& cache, TKuvoObject* object) {
  auto* flow = dynamic_cast<ICacheFlowConversions*>(object);
  if (flow == nullptr) return kElementaryFlowNone;
  const uint8_t by_folder = GetElementaryFlowKind(cache.GetTypeById(object->GetTypeId()));
  return by_folder != kElementaryFlowNone ? by_folder : KindByQuantities(*flow);
}

void TObjectCache::LoadFlowIOTypes() {
  std::unordered_set<TKuvoObject*> named;
  const std::string file_name = FindLanguageFile(kFlowIOTypesFileName);
  if (!file_name.empty()) {
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(file_name, fmOpenRead);
    size_t pos = 0;
    const std::string count_line = stream->ReadLine();
    const int32_t count = stream->ReadCountField(count_line, pos, "flow type");
    for (int32_t n = 1; n <= count && !stream->Eof(); ++n) {
      const std::string line = stream->ReadLine();
      pos = 0;
      const TGUID guid = GetNextGuidField(line, pos);
      const int32_t kind = GetNextIntField(line, pos);
      if (kind < kElementaryFlowNone || kind > kElementaryFlowEmission) {
        AppendToMessageLog("\"" + file_name + "\", line " + IntToText(n + 1) + ": \"" + line +
                           "\" gives no flow kind; the line is skipped.");
        continue;
      }
      TKuvoObject* object = GetObjectByGuid(guid, kFlowTypeCode);
      auto* flow = dynamic_cast<ICacheFlowConversions*>(object);
      if (flow == nullptr) continue;
      flow->SetElementaryFlowKindByte(static_cast<uint8_t>(kind));
      named.insert(object);
    }
  }
  if (const TKuvoObjectList* flows = GetObjectList(kFlowTypeCode)) {
    for (TKuvoObject* object : *flows) {
      auto* flow = dynamic_cast<ICacheFlowConversions*>(object);
      if (flow != nullptr && named.count(object) == 0)
        flow->SetElementaryFlowKindByte(GetElementaryFlowKind(*this, object));
    }
  }
  WriteFlowKindsToDatabase();
}

void TObjectCache::WriteFlowKindsToDatabase() {
  TDatabaseInfoBase* database = GetDatabaseInfo();
  if (database == nullptr) return;
  IDataSetPtr rows = database->OpenTable(TKuvoDBTables::zdbtFlow, nullptr);
  if (rows == nullptr) return;
  WithStoreDataSet(*database, rows, [&](IDataSet& dataset) {
    dataset.BeforeWrite();
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
      auto* flow = dynamic_cast<ICacheFlowConversions*>(
          GetObjectById(dataset.GetAsInteger(fid::xFluesse_xID), kFlowTypeCode));
      if (flow == nullptr) continue;
      const uint8_t kind = flow->GetElementaryFlowKindByte();
      // Rows that hold the kind already are not written again (no history
      // row for an unchanged value).
      if (kind == kElementaryFlowNone || dataset.GetAsInteger(fid::xFluesse_xFTyp) == kind) continue;
      dataset.Edit();
      dataset.SetAsInteger(fid::xFluesse_xFTyp, kind);
      dataset.Post();
    }
  });
}

}  // namespace kuvo
