#include "storage/kuvo_db_tables.h"

#include <array>

#include "foundation/collation.h"
#include "storage/storage_errors.h"

namespace kuvo {

namespace {

struct TTableEntry {
  std::string_view name;
  bool keyed_by_id;  // GetPrimaryKeyColumn answers "xID"
};

// Indexed by the enumeration value.
constexpr std::array<TTableEntry, kDBTableCount + 1> kTables = {{
    {"", false},                    // zdbtUnknown
    {"xSysData", false},            // zdbtSystemData
    {"xKuvoRpst", false},           // zdbtRepository
    {"xObjRefs", false},            // zdbtObjectRefs
    {"xDoku", false},               // zdbtDocu
    {"xXMLDoku", false},            // zdbtXMLDocu
    {"xBenutzer", true},            // zdbtUser
    {"xLiteratur", true},           // zdbtCitation
    {"xStandardEinheiten", true},   // zdbtUnit
    {"xEinheiten", false},          // zdbtUnitConversion
    {"xGroessen", true},            // zdbtQuantity
    {"xFluesse", true},             // zdbtFlow
    {"xUmrechF", false},            // zdbtFQConversion
    {"xFlowCost", false},           // zdbtFlowCost
    {"xMachCost", false},           // zdbtMachCost
    {"xPersCost", false},           // zdbtPersCost
    {"xProzesse", true},            // zdbtProcess
    {"xParam", false},              // zdbtProcessParameters
    {"xInputs", false},             // zdbtInputs
    {"xOutputs", false},            // zdbtOutputs
    {"xIOComment", false},          // zdbtIOComments
    {"xDFspec", false},             // zdbtDFSpecs
    {"xUtilQuote", false},          // zdbtUtilquotes
    {"xProcMC", false},             // zdbtProcessMC
    {"xProcPC", false},             // zdbtProcessPC
    {"xProcLCWT", false},           // zdbtProcessLCWT
    {"xPlaene", true},              // zdbtPlan
    {"xPlanParm", false},           // zdbtPlanParameters
    {"xPlInOut", false},            // zdbtPlanIOs
    {"xProzInst", false},           // zdbtPInstances
    {"xInstParm", false},           // zdbtPIParameters
    {"xPsInstFl", false},           // zdbtPIFlows
    {"xFlusInst", false},           // zdbtFInstances
    {"xFlInstSt", false},           // zdbtFIStretches
    {"xFlInstPt", false},           // zdbtFIPoints
    {"xPlCmnt", false},             // zdbtPlanComments
    {"xP2PHistory", false},         // zdbtP2PHistory
    {"xA_Key", true},               // zdbtManAlloc
    {"xA_KeyVal", false},           // zdbtMAValues
    {"xA_Ext", true},               // zdbtExtAlloc
    {"xA_ExtVal", false},           // zdbtEAValues
    {"xBewert", true},              // zdbtInterpretation
    {"xBFaktor", false},            // zdbtEvalFactors
    {"xDQ", true},                  // zdbtDQI
    {"xGlobal", true},              // zdbtGlobalParameter
    {"xGlobalPS", false},           // zdbtGlobalPS
    {"xProdmod", true},             // zdbtProductModel
    {"xPMPart", false},             // zdbtPMPart
    {"xPMRelation", false},         // zdbtPMRelation
    {"xPMRelPart", false},          // zdbtPMRelPart
    {"xPMLubMap", false},           // zdbtPMLubMap
    {"xProjekte", true},            // zdbtProject
    {"xProjObj", false},            // zdbtProjectObjects
    {"xBilanzen", true},            // zdbtBalance
    {"xScenario", true},            // zdbtScenario
    {"xScSettings", false},         // zdbtScenarioSettings
    {"xScenarioGroups", true},      // zdbtScenarioGroups
    {"xFiles", false},              // zdbtFiles
}};

}  // namespace

std::string GetDBTableName(TKuvoDBTables table) {
  const auto index = static_cast<size_t>(table);
  return index < kTables.size() ? std::string(kTables[index].name) : std::string();
}

TKuvoDBTables GetDBTableByName(std::string_view name) {
  // zdbtUnknown has the empty name, so an empty name answers zdbtUnknown too.
  for (size_t i = 0; i < kTables.size(); ++i)
    if (SameText(kTables[i].name, name)) return static_cast<TKuvoDBTables>(i);
  return TKuvoDBTables::zdbtUnknown;
}

std::string GetPrimaryKeyColumn(TKuvoDBTables table) {
  const auto index = static_cast<size_t>(table);
  if (index < kTables.size() && kTables[index].keyed_by_id) return "xID";
  throw ENotSupportedException("Primary Key not defined for Table: " + GetDBTableName(table));
}

}  // namespace kuvo
