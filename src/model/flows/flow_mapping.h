// Flow mapping: data updates of the LCA database replace some flows by others
// (a new flow GUID for an old one). The flow mapper keeps the list of such
// replacements, each valid for one service-pack number of the database and
// optionally for one process only, and answers whether a flow may stand in for
// another. Plan building asks it when a flow instance's flow is not among the
// exchanges of the process it is connected to (TFlowMapper::IsCompatible).
//
// The list comes from the built-in table, unless a file "FlowMappingList.txt"
// is found (language variant first, "SysData" before the program folder),
// which then replaces the built-in table entirely. File form: a header line,
// then per line "old GUID;new GUID;service pack;process GUID" (blanks around
// the fields allowed). A line with fewer than four fields is skipped with a
// message-log line naming the file and the line number.
//
// Threads: the model's one thread; the instance is process-wide and unlocked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/guid.h"

namespace kuvo {

// One replacement: OldFlowGuid was replaced by NewFlowGuid in the service
// pack ServicePackVersionValid; a null ProcessGuid means any process.
struct TFlowMapping {
  TGUID OldFlowGuid;
  TGUID NewFlowGuid;
  TGUID ProcessGuid;
  int32_t ServicePackVersionValid = 0;
};

// The mappings in load order (duplicates stay).
class TFlowMappingList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TFlowMapping& Get(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }
  const std::vector<TFlowMapping>& Items() const { return FItems; }
  void Add(const TFlowMapping& mapping) { FItems.push_back(mapping); }
  void Clear() { FItems.clear(); }

  // Clears the list, then appends the built-in table. A malformed table line
  // raises Exception with the line as its text.
  void LoadBuiltInTable();
  // Appends the mappings of the file (the list is not cleared). A GUID field
  // that is no GUID text gives the null GUID, a service pack that is no
  // integer 0; a line with fewer than four fields is skipped and logged.
  // A file that cannot be read raises EFOpenError.
  void LoadFromFile(const std::string& file_name);
  // Writes the list in the form LoadFromFile reads (header line first).
  void SaveToFile(const std::string& file_name) const;

 private:
  std::vector<TFlowMapping> FItems;
};

class TFlowMapper {
 public:
  // The process-wide mapper; on first use created with the built-in table,
  // replaced by the content of "FlowMappingList.txt" when that file exists.
  static TFlowMapper& Instance();
  // Frees the instance; the next Instance() builds it again (program end, tests).
  static void FreeInstance();

  // True when the first entry that matches has the service-pack number of the
  // database attached to the object cache (the process-wide current one
  // without a database), OldFlowGuid = to_guid, NewFlowGuid = guid, and a null
  // ProcessGuid or process_guid.
  static bool IsCompatible(const TGUID& guid, const TGUID& to_guid, const TGUID& process_guid);

  const TFlowMappingList& Mappings() const { return FMappings; }

 private:
  TFlowMapper() = default;
  TFlowMappingList FMappings;
};

// The lines of the built-in table (flow_mapping_table.cpp).
const std::vector<std::string_view>& BuiltInFlowMappingNewFirst();
const std::vector<std::string_view>& BuiltInFlowMappingOldFirst();

// Splits a line of the mapping file: at ';' outside '"' quotes, where runs of
// blanks and control characters also separate fields and blanks before a
// field are skipped; a quoted field keeps its ';' and blanks.
std::vector<std::string> SplitFlowMappingLine(std::string_view line);

}  // namespace kuvo
