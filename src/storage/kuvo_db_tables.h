// The tables of a database file, as numbers that code passes around instead
// of table names. The values are stored and never renumbered; the name of
// each table is fixed with it. Table names match without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kuvo {

enum class TKuvoDBTables : uint8_t {
  zdbtUnknown = 0,
  zdbtSystemData = 1,
  zdbtRepository = 2,
  zdbtObjectRefs = 3,
  zdbtDocu = 4,
  zdbtXMLDocu = 5,
  zdbtUser = 6,
  zdbtCitation = 7,
  zdbtUnit = 8,
  zdbtUnitConversion = 9,
  zdbtQuantity = 10,
  zdbtFlow = 11,
  zdbtFQConversion = 12,
  zdbtFlowCost = 13,
  zdbtMachCost = 14,
  zdbtPersCost = 15,
  zdbtProcess = 16,
  zdbtProcessParameters = 17,
  zdbtInputs = 18,
  zdbtOutputs = 19,
  zdbtIOComments = 20,
  zdbtDFSpecs = 21,
  zdbtUtilquotes = 22,
  zdbtProcessMC = 23,
  zdbtProcessPC = 24,
  zdbtProcessLCWT = 25,
  zdbtPlan = 26,
  zdbtPlanParameters = 27,
  zdbtPlanIOs = 28,
  zdbtPInstances = 29,
  zdbtPIParameters = 30,
  zdbtPIFlows = 31,
  zdbtFInstances = 32,
  zdbtFIStretches = 33,
  zdbtFIPoints = 34,
  zdbtPlanComments = 35,
  zdbtP2PHistory = 36,
  zdbtManAlloc = 37,
  zdbtMAValues = 38,
  zdbtExtAlloc = 39,
  zdbtEAValues = 40,
  zdbtInterpretation = 41,
  zdbtEvalFactors = 42,
  zdbtDQI = 43,
  zdbtGlobalParameter = 44,
  zdbtGlobalPS = 45,
  zdbtProductModel = 46,
  zdbtPMPart = 47,
  zdbtPMRelation = 48,
  zdbtPMRelPart = 49,
  zdbtPMLubMap = 50,
  zdbtProject = 51,
  zdbtProjectObjects = 52,
  zdbtBalance = 53,
  zdbtScenario = 54,
  zdbtScenarioSettings = 55,
  zdbtScenarioGroups = 56,
  zdbtFiles = 57,
};

// The first and the last value that name a table.
constexpr TKuvoDBTables kFirstDBTable = TKuvoDBTables::zdbtSystemData;
constexpr TKuvoDBTables kLastDBTable = TKuvoDBTables::zdbtFiles;
constexpr int kDBTableCount = 57;

// The table name ("xProzesse"); empty for zdbtUnknown and any value beyond
// zdbtFiles. Never fails.
std::string GetDBTableName(TKuvoDBTables table);

// The value whose table name equals `name` without regard to case;
// zdbtUnknown when none does.
TKuvoDBTables GetDBTableByName(std::string_view name);

// "xID" for the 17 tables whose objects are keyed by their id (users,
// citations, unit groups, quantities, flows, processes, plans, allocation
// lists, weightings, quality indicators, global parameters, product models,
// projects, balances, scenarios and scenario groups). Any other table raises
// ENotSupportedException "Primary Key not defined for Table: <table name>",
// also where the table has key columns of its own.
std::string GetPrimaryKeyColumn(TKuvoDBTables table);

}  // namespace kuvo
