// The database fill's loader of the product-model layer: the parts,
// relations and lubricant mappings of every product model the fill read
// (model/cache/cache_fill.h), and the tree upgrade of a database that the
// fill found below kProductTreeVersion. RegisterProductClasses registers it.
#pragma once

#include <cstdint>

namespace kuvo {

struct TFillContext;

// From this database version on a product model's tree has one root part
// and its plan-derived parts are rebuilt from its plans.
inline constexpr int32_t kProductTreeVersion = 4115;

// When the database was below kProductTreeVersion as the fill began and is
// at it or above now (it was upgraded), every product model the cache holds
// keeps only its first root part (the others freed from the last one down),
// rebuilds its plan-derived parts and is saved through the cache. Nothing
// otherwise. Errors of the save pass on and end the fill.
void UpgradeProductModelTrees(const TFillContext& context);

void RegisterProductFillLoaders();

}  // namespace kuvo
