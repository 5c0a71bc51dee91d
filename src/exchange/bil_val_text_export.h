// Balance-value text export definitions: the columns of a text export of
// balance values (object information, a quantity, an evaluation or an empty
// column), each with heading, unit and whether its values are inverted. Each
// definition lives in an XML file of its own; the settings keys
// "Program Settings\BVEexport1", "...2", ... name the files. The system only
// reads these files.
//
// Definition file: the document element "KuvoExportDefs" (name compared
// without regard to case; another root gives a definition "New" without
// columns) with an optional "name"; its "Column" children in order, with
// "name", "unit" (trimmed), "invert" (exactly "1" is true) and "kind"
// ("PPI", "Quantity", "Evaluation", "empty", without regard to case), and a
// settings child by kind: "PPISettings" kind="Name|GUID|InputNames|
// InputUnits|OutputNames|OutputUnits", "QuantitySettings" Guid=,
// "EvaluationSettings" EvalGuid= NormGuid= (GUIDs only as 38-character
// braced texts). Problems inside a file are messages; a file that is no
// well-formed XML raises xml::Error. Files are read without DTD or entity
// processing (platform/xml).
//
// Ownership: a list owns its definitions, a definition its columns.
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/guid.h"

namespace kuvo {

class TOptionsStore;

enum TBilValColumnKind : uint8_t { bvckPPI = 0, bvckQuantity = 1, bvckEvaluation = 2, bvckEmpty = 3 };

inline constexpr const char* kBVEexportKeyPrefix = "Program Settings\\BVEexport";
inline constexpr const char* kBVEexportNoKey = "NO_KEY_FOUND";
inline constexpr const char* kNewBilValTextExportName = "New";
inline constexpr const char* kBilValFileUnreadableFormat = "The balance-value export definition \"%s\" cannot be read: %s";

struct TKuvoBilValTextExportColDef {
  uint8_t Kind = bvckPPI;
  uint8_t PPIKind = 0;  // 0 Name, 1 GUID, 2 InputNames, 3 InputUnits, 4 OutputNames, 5 OutputUnits
  TGUID QuantityGuid{};
  TGUID EvalGuid{};
  TGUID NormGuid{};
  std::string Name;
  std::string Unit;
  bool Invert = false;
};

class TKuvoBilValTextExport {
 public:
  TKuvoBilValTextExport() = default;
  TKuvoBilValTextExport(const TKuvoBilValTextExport&) = delete;
  TKuvoBilValTextExport& operator=(const TKuvoBilValTextExport&) = delete;

  // A new column with the defaults, appended.
  TKuvoBilValTextExportColDef& AddColumn();
  void Clear() { columns_.clear(); }
  int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  const TKuvoBilValTextExportColDef& Column(int32_t index) const { return *columns_[static_cast<size_t>(index)]; }

  // Sets FileName and reads the file, appending its columns; true. One
  // line per problem goes to `messages` when given. xml::Error for a file
  // that is not well-formed.
  bool LoadFromFile(const std::string& file_name, std::vector<std::string>* messages = nullptr);

  std::string Name = kNewBilValTextExportName;
  std::string FileName;

 private:
  std::vector<std::unique_ptr<TKuvoBilValTextExportColDef>> columns_;
};

class TKuvoBilValTextExportList {
 public:
  TKuvoBilValTextExportList() = default;
  TKuvoBilValTextExportList(const TKuvoBilValTextExportList&) = delete;
  TKuvoBilValTextExportList& operator=(const TKuvoBilValTextExportList&) = delete;
  ~TKuvoBilValTextExportList() { Clear(); }

  int32_t Add(std::unique_ptr<TKuvoBilValTextExport> item);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Nil outside the range.
  TKuvoBilValTextExport* GetItem(int32_t index) const;
  // Frees the definitions, last first.
  void Clear();
  // Clear, then the files named by BVEexport1, 2, ... up to the first
  // missing key; a key naming no existing file is skipped. OnChange fires
  // once, also when no key exists. Messages inside files are not collected.
  // A file that is not well-formed is reported as an error message
  // (kBilValFileUnreadableFormat) and skipped; the others still load.
  void LoadFromSettings();
  void LoadFromSettings(TOptionsStore& store);

  std::function<void(TKuvoBilValTextExportList&)> OnChange;

 private:
  std::vector<std::unique_ptr<TKuvoBilValTextExport>> items_;
};

}  // namespace kuvo
