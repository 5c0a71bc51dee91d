#include "model/params/register_params_classes.h"

#include "model/core/model_factory.h"
#include "model/params/global_param.h"
#include "model/params/quality_indicator.h"

namespace kuvo {

void RegisterParamsClasses() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::QualityIndicator), ModelClassOf<TDQI>());
  RegisterGlobalParamClass();
}

}  // namespace kuvo
