// The older layout of a scenario's settings in the model text stream: four
// count-prefixed sections of records that name objects by database id and
// type instead of by path (parameters, allocations, quantity factors,
// weights). Each record becomes one setting for every place where its object
// occurs below the scenario's basic object.
//
// A record that yields no setting (its object, instance, parameter,
// allocation, quantity, flow or weighting set is missing, or the object
// occurs nowhere below the basic object) is skipped with a line in the
// message log; reading goes on with the next record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/scenarios/kuvo_path.h"

namespace kuvo {

class TKuvoFileStream;
class TScenario;

// Reads the four sections after a scenario line of the older layout and adds
// the settings to the scenario (which works on its basic object meanwhile).
void ReadOlderScenarioRecords(TKuvoFileStream& stream, TScenario& scenario, int32_t count);

// Every path from the scenario's basic object (or from `target` without
// one) to an occurrence of `target`: with instance_id < 0 the object itself;
// otherwise a process instance of that id whose plan is `target`. Depth
// first.
std::vector<std::unique_ptr<TKuvoPath>> FindObjectPaths(const TScenario& scenario, TKuvoObject* target,
                                                        int32_t instance_id);

}  // namespace kuvo
