#include "ui/common/object_images.h"

#include "model/core/folder.h"
#include "model/core/kuvo_object.h"
#include "model/plans/basic_process_instance.h"

namespace kuvo {

int32_t GetObjectImageIndex(const TKuvoTracedObj* object) {
  if (object == nullptr) return -1;
  if (const auto* model_object = dynamic_cast<const TKuvoObject*>(object)) return model_object->GetImageIndex();
  if (const auto* instance = dynamic_cast<const TBasicProcessInstance*>(object)) return instance->GetImageIndex();
  return -1;
}

int32_t GetObjectImageIndex(const TKuvoType* folder) { return folder != nullptr ? folder->GetSmallIcon() : -1; }

}  // namespace kuvo
