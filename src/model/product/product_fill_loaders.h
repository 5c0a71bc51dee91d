// The database fill's loader of the product-model layer: the parts,
// relations and lubricant mappings of every product model the fill read
// (model/cache/cache_fill.h). RegisterProductClasses registers it.
#pragma once

namespace kuvo {

void RegisterProductFillLoaders();

}  // namespace kuvo
