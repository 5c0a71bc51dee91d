#include "model/flows/flow_mapping.h"

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/language_files.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"

namespace kuvo {
namespace {

constexpr std::string_view kFlowMappingFileName = "FlowMappingList.txt";
constexpr std::string_view kFlowMappingHeader = "OldFlowGuid;NewFlowGuid;ServicePackVersionValid;ProcessGuid";

std::unique_ptr<TFlowMapper>& Holder() {
  static std::unique_ptr<TFlowMapper> instance;
  return instance;
}

bool IsSpaceOrControl(char ch) { return ch != '\0' && static_cast<unsigned char>(ch) <= ' '; }

// A line of the built-in table: fields with ';' only as separator. The old
// and new GUID sit at the given positions; a sixth field names the process.
TFlowMapping ParseTableLine(std::string_view line, size_t new_at, size_t old_at) {
  const std::vector<std::string> fields = SplitQuoted(line, ';', '"');
  if (fields.size() < 5) throw Exception(std::string(line));
  TFlowMapping mapping;
  mapping.NewFlowGuid = StrToGuid(fields[new_at]);
  mapping.OldFlowGuid = StrToGuid(fields[old_at]);
  const std::optional<int32_t> pack = TryTextToInt(fields[4]);
  if (!pack) throw EConvertError("'" + fields[4] + "' is not a valid integer value");
  mapping.ServicePackVersionValid = *pack;
  if (fields.size() > 5) mapping.ProcessGuid = StrToGuid(fields[5]);
  return mapping;
}

int32_t CurrentServicePackNumber() {
  if (IObjectCache* cache = GetObjectCache())
    if (TDatabaseInfoBase* database = cache->GetDatabaseInfo()) return database->GetServicePackNumber();
  return GetCurrentServicePackNumber();
}

}  // namespace

std::vector<std::string> SplitFlowMappingLine(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = line.size();
  while (i < n && IsSpaceOrControl(line[i])) ++i;
  while (i < n) {
    std::string field;
    if (line[i] == '"') {
      size_t after = 0;
      field = ExtractQuoted(line.substr(i), '"', after);
      i += after;
    } else {
      const size_t start = i;
      while (i < n && !IsSpaceOrControl(line[i]) && line[i] != ';') ++i;
      field.assign(line.substr(start, i - start));
    }
    fields.push_back(std::move(field));
    while (i < n && IsSpaceOrControl(line[i])) ++i;
    if (i < n && line[i] == ';') {
      if (i + 1 == n) fields.emplace_back();
      ++i;
      while (i < n && IsSpaceOrControl(line[i])) ++i;
    }
  }
  return fields;
}

// ---------------------------------------------------------------- TFlowMappingList

void TFlowMappingList::LoadBuiltInTable() {
  FItems.clear();
  for (std::string_view line : BuiltInFlowMappingNewFirst()) FItems.push_back(ParseTableLine(line, 0, 2));
  for (std::string_view line : BuiltInFlowMappingOldFirst()) FItems.push_back(ParseTableLine(line, 2, 0));
}

void TFlowMappingList::LoadFromFile(const std::string& file_name) {
  std::string text;
  {
    TFileStream stream(file_name, fmOpenRead);
    text = ReadStreamText(stream);
  }
  const std::vector<std::string> lines = SplitTextLines(text);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = SplitFlowMappingLine(lines[i]);
    if (fields.size() < 4) {
      // One broken line must not take the other mappings (and every later
      // lookup) with it.
      AppendToMessageLog("Flow mapping file \"" + file_name + "\", line " + IntToText(static_cast<int64_t>(i + 1)) +
                         ": fewer than four fields, line skipped");
      continue;
    }
    TFlowMapping mapping;
    mapping.OldFlowGuid = StrToGuidDef(fields[0], TGUID{});
    mapping.NewFlowGuid = StrToGuidDef(fields[1], TGUID{});
    mapping.ServicePackVersionValid = TryTextToInt(fields[2]).value_or(0);
    mapping.ProcessGuid = StrToGuidDef(fields[3], TGUID{});
    FItems.push_back(mapping);
  }
}

void TFlowMappingList::SaveToFile(const std::string& file_name) const {
  std::string text(kFlowMappingHeader);
  text += LineBreakStr();
  for (const TFlowMapping& m : FItems) {
    text += GuidToStr(m.OldFlowGuid) + ";" + GuidToStr(m.NewFlowGuid) + ";" +
            IntToText(m.ServicePackVersionValid) + ";" + GuidToStr(m.ProcessGuid) + LineBreakStr();
  }
  TFileStream stream(file_name, fmCreate);
  stream.Write(text.data(), text.size());
}

// ---------------------------------------------------------------- TFlowMapper

TFlowMapper& TFlowMapper::Instance() {
  std::unique_ptr<TFlowMapper>& holder = Holder();
  if (!holder) {
    std::unique_ptr<TFlowMapper> mapper(new TFlowMapper());
    mapper->FMappings.LoadBuiltInTable();
    const std::string file = FindLanguageFile(kFlowMappingFileName);
    if (!file.empty()) {
      mapper->FMappings.Clear();
      mapper->FMappings.LoadFromFile(file);
    }
    holder = std::move(mapper);
  }
  return *holder;
}

void TFlowMapper::FreeInstance() { Holder().reset(); }

bool TFlowMapper::IsCompatible(const TGUID& guid, const TGUID& to_guid, const TGUID& process_guid) {
  for (const TFlowMapping& m : Instance().FMappings.Items()) {
    if (m.ServicePackVersionValid != CurrentServicePackNumber()) continue;
    if (m.OldFlowGuid == to_guid && m.NewFlowGuid == guid &&
        (IsNullGuid(m.ProcessGuid) || m.ProcessGuid == process_guid))
      return true;
  }
  return false;
}

}  // namespace kuvo
