// The database fill's loader of the plan layer: every plan with its
// parameters, instances, flow instances, routes, comments and history
// (model/cache/cache_fill.h). RegisterPlanClasses registers it.
#pragma once

namespace kuvo {

void RegisterPlanFillLoaders();

}  // namespace kuvo
