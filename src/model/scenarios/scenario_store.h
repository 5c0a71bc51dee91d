// Scenarios in the database: a scenario is a row of "xScenario" with its
// settings as rows of "xScSettings" (keyed by scenario id and setting id),
// a group a row of "xScenarioGroups" (keyed by id, naming the basic object by
// short type and id). Every value is bound.
//
// Saving an environment runs in one store transaction (the caller's, or the
// scenario cache's SaveScenarioEnvironment); it writes every group and
// scenario, deletes the setting rows its scenarios no longer have and the
// group rows no scenario row refers to.
//
// Loading is lenient: a group row of an unknown type, a scenario row whose
// group id names no group of the environment, and a scenario row of an
// unknown scenario type are each skipped with a line in the message log;
// the rest loads.
#pragma once

#include <memory>

#include "model/scenarios/scenario_environment.h"

namespace kuvo {

class IDataSet;
class TDatabaseInfoBase;

// Files a scenario read from the current row of `scenario_row` (with its
// settings from `setting_rows`, when given) into `environment`: into the
// group its group id names (as basic settings, a member, or in place of a
// placeholder or an older scenario with its id), or into a special slot.
// False (the scenario freed, a message-log line written) when it fits
// nowhere.
bool LoadScenarioFromDataSet(std::unique_ptr<TScenario> scenario, TScenarioEnvironment& environment,
                             IDataSet& scenario_row, IDataSet* setting_rows);

// The rows of the scenario: its row, then its settings (stale setting rows
// deleted). Nothing for a "#temp#" placeholder. A new scenario takes its id
// from the scenario sequence first.
void SaveScenarioToDB(TScenario& scenario, TDatabaseInfoBase& store);
// Deletes the scenario's setting rows and its row (nothing when not stored).
void DeleteScenarioRows(const TScenario& scenario, TDatabaseInfoBase& store);
// Deletes the group rows that no scenario row refers to.
void DeleteOrphanScenarioGroups(TDatabaseInfoBase& store);
// Registers sequences above the stored ids for scenarios and groups where
// none is registered yet.
void EnsureScenarioSequences(TDatabaseInfoBase& store);

}  // namespace kuvo
