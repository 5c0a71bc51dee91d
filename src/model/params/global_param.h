// TGlobalParam: a global parameter set, the stored model object of kind 11
// ("GlobalParameter") whose parameters the whole model shares. Formulas of
// plans, processes and other sets name them by a qualified name; a change to
// one of them reaches every formula that uses it through the change reports
// of the object cache.
//
// Besides its parameters it has a short name (at most 20 characters in the
// store). Its parameters stand in the order in which they were read or added
// until the set is stored (which sorts them), copied (Assign sorts) or
// sorted; lookups by name work either way.
//
// Storage: one row in xGlobal (the twelve common columns and xShortName) and
// one row per parameter in xGlobalPS keyed by (xObj_ID, xName), without a
// formula column: a set read from a database has free parameters only. The
// parameter rows follow the set in its store transaction; names always
// travel as bound values.
//
// Ownership and threads: as every parametrised object (parametrized_object.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/params/parametrized_object.h"

namespace kuvo {

class TDatabaseInfoBase;

// The search numbers of the "Parameter" list's columns "Parameter" and
// "General comment" (column search id times the list's, 1361).
inline constexpr int32_t kParameterNameSearchNumber = 2726083;
inline constexpr int32_t kParameterCommentSearchNumber = 2794133;

class TGlobalParam : public TParametrizedKuvoObject {
 public:
  // Object class 11, empty short name, an unsorted parameter list.
  TGlobalParam();

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TGlobalParam>(); }

  const std::string& GetShortName() const { return FShortName; }
  void SetShortName(std::string text) { FShortName = std::move(text); }

  // ---- Class constants ----

  TObjectType GetObjectClass() const override { return TObjectType::GlobalParameter; }
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetSTypeId() const override { return Ord(TObjectType::GlobalParameter); }
  int32_t GetStorageRank() const override { return 4; }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::GlobalParameter) * kTypeIdFactor; }
  // "Global parameters".
  std::string GetKindCaption() const override;
  // "GlobalParameter".
  std::string GetClassCaption() const override;

  // ---- Properties ----

  // Index 0: the short name; other indexes raise the base's texts.
  std::string GetStringProperty(int32_t index) const override;
  // Index 0: the short name without trailing white space.
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return 1; }
  // The parameter names joined by ", "; empty without parameters.
  std::string GetHint() const override;

  // ---- Forms ----

  void ReadFromDataSet(IDataSet& dataset) override;
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  // The parametrised object's lines, then (not for a stub) the quoted short
  // name on a line of its own.
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;

  // ---- Storage ----

  // The inherited details, then the parameter rows (SaveParameterRows).
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  // Deletes the parameter rows and then, through the inherited operation,
  // the set's own rows, in one store transaction.
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  // The inherited reset; then, through the object cache's database, the
  // history of the parameter rows and of the set's row is dropped and their
  // state columns reset (no current row is deleted).
  void DeleteDetailsFromDB() override;
  // Brings the xGlobalPS rows in line with the parameters: rows of names
  // no parameter has any more are deleted, the others rewritten, new ones
  // appended. With parameters, the list is sorted first. Runs inside the
  // caller's transaction; raises on failure.
  void SaveParameterRows(TDatabaseInfoBase& store);

  // ---- Search ----

  // The inherited test; else the parameter names and comments against the
  // criteria's "Parameter" list columns.
  bool MatchesPropertyText(const TSearchCriteria& criteria) const override;

 private:
  static const TFieldTable<TGlobalParam>& OwnFields();

  std::string FShortName;
};

// Registers the global parameter set with the model factory (type id 11).
void RegisterGlobalParamClass();

}  // namespace kuvo
