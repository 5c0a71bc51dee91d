// The savers of a product model's detail tables: one row per part
// (xPMPart), per relation (xPMRelation), per part of a relation
// (xPMRelPart) and per lubricant mapping with a flow and a link (xPMLubMap).
// Each is a generic row-synchronising saver (storage/row_saver.h): stored
// rows whose key has no entry any more are deleted, the others rewritten in
// place, new keys appended. The model id in every constraint is the saved
// model's; values travel as bound parameters.
//
// Keys: parts by part id; relations by relation id; relation parts by
// relation id and part number (a precedence's source part negated);
// lubricant maps by flow id and location, the location compared exactly
// (case-sensitive): two locations that differ only in case are two rows.
// In memory the mappings compare locations without regard to case, and
// SetMapping never lets two such mappings coexist, so the two rules never
// meet on one model (docs/decisions.md).
#pragma once

#include <cstdint>
#include <string>

#include "storage/database_info.h"

namespace kuvo {

class TProductModel;
class TPMLubricantMapping;
class TPMRelation;

// "unknown TPMRelation class in PM \"<name>\"".
KUVO_DECLARE_EXCEPTION(EUnknownRelationClass, Exception);

struct TPMRelationEntry {
  int32_t ProductmodelID = 0;
  int32_t LfdNr_SID = 0;
  int32_t RelationType = 0;
  bool Visible = false;
  std::string Name;
  double WorkingTime = 0;
  std::string Comment;

  void InitFrom(const TProductModel& model, const TPMRelation& relation);
  void LoadFrom(IDataSet& row);
  void SaveTo(IDataSet& row) const;
};

struct TPMRelationPartEntry {
  int32_t ProductmodelID = 0;
  int32_t RelationSID = 0;
  int32_t PMPartSID = 0;

  void LoadFrom(IDataSet& row);
  void SaveTo(IDataSet& row) const;
};

struct TPMLubricantMappingEntry {
  int32_t ProductmodelID = 0;
  int32_t LubricantFlowID = 0;
  std::string Location;
  std::string ModuleLinkAsInternalString;

  void InitFrom(const TProductModel& model, const TPMLubricantMapping& mapping);
  void LoadFrom(IDataSet& row);
  void SaveTo(IDataSet& row) const;
};

// Runs the four savers in order: parts, relations, relation parts,
// lubricant maps.
void SaveProductModelDetails(TProductModel& model, TDatabaseInfoBase& store);

}  // namespace kuvo
