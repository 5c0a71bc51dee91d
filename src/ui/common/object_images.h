// The image index of whatever a tree or list shows, as one overloaded name:
// model objects, plan instance objects and folders here; the product-model
// parts and materials, which this library cannot see, have their overloads
// beside their classes (model/product/pm_images.h), so a caller writes
// GetObjectImageIndex(x) for any of them.
#pragma once

#include <cstdint>

namespace kuvo {

class TKuvoTracedObj;
class TKuvoType;

// nil: -1; a model object: its image index; a process instance: its image
// (the referenced object's, else that of its end-of-life kind); -1 for any
// other kind. Never throws.
int32_t GetObjectImageIndex(const TKuvoTracedObj* object);

// A folder: its stored image number, without the state overlay and the + 1
// of TKuvoType::GetImageIndex; -1 for nil.
int32_t GetObjectImageIndex(const TKuvoType* folder);

}  // namespace kuvo
