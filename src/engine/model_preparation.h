// Preparing a loaded model for the engine: the model in the process-wide
// object cache is flattened so that every process reports its indicator
// outputs directly, and the outermost object above the master plan is
// handed to the model export.
//
// What the preparation does, in order:
// - while the temporary-object cache calculates, every plan's instances
//   point at the cached plans again instead of temporary copies;
// - the indicators are the quantities weighted by the visible assessment
//   methods (cache order, each quantity once); black-box methods nothing
//   uses are deleted;
// - one flow per indicator is stored in the flow folder for new flows
//   (kNewFlowFolderGuid, else the flow root), named after the quantity, with
//   it as reference quantity and its owner, an elementary kind from the
//   quantity's input/output type;
// - every process loses its unbound exchanges, except marked ones (IO type
//   1 or 2) whose flow a flow instance connects on that side to an instance
//   of the process, or of a plan above it, in a plan that uses it. The moved
//   amounts (inputs negated) are summed per indicator with the flows' stored
//   conversion factors; a non-zero sum becomes an output of the indicator's
//   flow;
// - flows and quantities nothing uses are deleted;
// - the deletions are the program's own clean-up of the loaded model: they
//   ask for no user's right to delete and report nothing
//   (TObjectCache::DeleteUnusedObject);
// - the master plan must exist; the object that (by first referencing
//   object) uses it outermost is the prepared model, and the global
//   scenario of its scenario environment loses its settings.
//
// The model export itself lives above the engine: the application registers
// a hook (RegisterModelExportHook) that receives the prepared object.
//
// Threads: the model's one thread.
#pragma once

#include <functional>
#include <string>

#include "foundation/errors.h"
#include "foundation/guid.h"

namespace kuvo {

class TKuvoObject;

KUVO_DECLARE_EXCEPTION(EModelPreparation, Exception);

// The flow folder that receives the indicator flows, when the model has it.
inline constexpr TGUID kNewFlowFolderGuid{0x3353003B, 0x7B0C, 0x43BF, {0xB3, 0x5D, 0xCE, 0x02, 0x5F, 0xC6, 0x1D, 0x48}};
inline constexpr const char* kPreparationMasterPlanName = "Stoneframe Add-In (grouped mfg)";

// Prepares the model in the process-wide object cache; answers the
// outermost object above the master plan. Raises EModelPreparation
// ("Masterplan \"...\" is missing.") without a master plan, and
// EModelRoadUnavailable without an object cache.
TKuvoObject& PrepareModelForEngine();

// The model export of the application: receives the prepared object.
using TModelExportHook = std::function<void(TKuvoObject& object)>;
// Registers the hook (an empty one removes it); returns the previous one.
TModelExportHook RegisterModelExportHook(TModelExportHook hook);
TModelExportHook GetModelExportHook();

}  // namespace kuvo
