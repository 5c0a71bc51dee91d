// The product-model overloads of GetObjectImageIndex (ui/common/object_images.h
// has those of model objects, instance objects and folders), so that a tree
// or list of any of them asks one name.
#pragma once

#include <cstdint>

#include "model/product/pm_items.h"
#include "model/product/pm_part.h"
#include "ui/common/object_images.h"

namespace kuvo {

// A part: 120 for an alternative group, 119 with child parts, else 118; -1
// for nil.
inline int32_t GetObjectImageIndex(const TPMPart* part) { return part != nullptr ? part->GetImageIndex() : -1; }

// A material or lubricant: its module's image, else its flow's; -1 for nil
// or without either. Resolves the module chain, hence not const.
inline int32_t GetObjectImageIndex(TPMMatLub* item) { return item != nullptr ? item->GetImageIndex() : -1; }

}  // namespace kuvo
