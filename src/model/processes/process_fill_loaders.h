// The database fill's loaders of the process layer: the cost objects of
// flows, everything a process holds besides its own row, and the manual and
// extended allocations (model/cache/cache_fill.h). RegisterProcessClasses
// registers them.
#pragma once

namespace kuvo {

void RegisterProcessFillLoaders();

}  // namespace kuvo
