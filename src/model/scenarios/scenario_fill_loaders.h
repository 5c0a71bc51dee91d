// The database fill's loader of the scenario layer: the id sequences of
// scenarios and scenario groups above the stored ids, then the environments
// of the filled plans and product models from their group and scenario rows
// (model/cache/cache_fill.h). RegisterScenarioClasses registers it.
#pragma once

namespace kuvo {

void RegisterScenarioFillLoaders();

}  // namespace kuvo
