// The database fill's loaders of the flow layer: the dismantling-information
// language, unit conversions, flows
// with their quantity conversions, the weights of weighting sets
// (model/cache/cache_fill.h). RegisterFlowClasses registers them.
#pragma once

namespace kuvo {

void RegisterFlowFillLoaders();

}  // namespace kuvo
