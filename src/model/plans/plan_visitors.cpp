#include "model/plans/plan_visitors.h"

#include <algorithm>
#include <cmath>

#include "foundation/utils.h"
#include "model/cache/object_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/params/parametrized_object.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"

namespace kuvo {

void TCommonDataObjectVisitor::Process(IChangeTrackedObj* element) { CheckIntfArgNotNil(element, "aDataObject"); }

void TUsedObjectsMetricsCalculator::Process(IInstanceDataObject* instance) {
  FUsedObjectsMetrics.MaxLevel = std::max(FUsedObjectsMetrics.MaxLevel, static_cast<int32_t>(FLevel));
  auto* process_instance = dynamic_cast<TBasicProcessInstance*>(instance);
  if (process_instance == nullptr) return;
  TKuvoObject* referenced = process_instance->GetReferencedObject();
  if (referenced == nullptr) return;
  if (dynamic_cast<TParametrizedKuvoObject*>(referenced) != nullptr &&
      std::find(FUsedObjects.begin(), FUsedObjects.end(), referenced) == FUsedObjects.end())
    FUsedObjects.push_back(referenced);
  if (dynamic_cast<TBasicPlan*>(referenced) != nullptr) ++FUsedObjectsMetrics.SubPlanCount;
  if (dynamic_cast<IProcess*>(referenced) != nullptr) ++FUsedObjectsMetrics.ProcessCount;
}

void TUsedObjectsMetricsCalculator::Process(IParameterDataObject* parameter) {
  if (FLevel == 0) CountParameter(parameter);
}

void TUsedObjectsMetricsCalculator::ProcessInstanceParameter(IParameterDataObject* parameter) {
  CountParameter(parameter);
}

void TUsedObjectsMetricsCalculator::CountParameter(IParameterDataObject* parameter) {
  ++FUsedObjectsMetrics.ParameterCount;
  if (parameter->IsFree()) ++FUsedObjectsMetrics.FreeParameterCount;
}

TUsedObjectsMetrics TUsedObjectsMetricsCalculator::getUsedObjectsMetrics() const {
  TUsedObjectsMetrics result = FUsedObjectsMetrics;
  if (const auto* cache = dynamic_cast<const TObjectCache*>(GetObjectCache())) {
    const int32_t stored = cache->GetObjectCount(Ord(TObjectType::Plan)) + cache->GetObjectCount(Ord(TObjectType::Process));
    // Tenths of a percent, half to even (the default rounding mode).
    result.PercentageOfDBUsed =
        stored <= 0 ? 0.0 : std::nearbyint(static_cast<double>(FUsedObjects.size()) / stored * 1000.0) / 10.0;
  }
  return result;
}

// ---------------------------------------------------------------- elements

void TBasicProcessInstance::Accept(IDataModelVisitor* visitor) {
  TInstanceObject::Accept(visitor);
  auto* metrics = dynamic_cast<IUsedObjectsMetricsCalculator*>(visitor);
  if (metrics != nullptr && FReferencedObject != nullptr) {
    metrics->SetLevel(metrics->GetLevel() + 1);
    try {
      FReferencedObject->Accept(visitor);
    } catch (...) {
      metrics->SetLevel(metrics->GetLevel() - 1);
      throw;
    }
    metrics->SetLevel(metrics->GetLevel() - 1);
  }
  if (metrics != nullptr) {
    for (TObjectParameter* parameter : FParameters) metrics->ProcessInstanceParameter(&parameter->AsParameterDataObject());
  } else if (dynamic_cast<IDataModelParameterVisitor*>(visitor) != nullptr) {
    FParameters.Accept(visitor);
  }
}

void TPlan2::Accept(IDataModelVisitor* visitor) {
  TBasicPlan::Accept(visitor);
  if (dynamic_cast<IUsedObjectsMetricsCalculator*>(visitor) != nullptr) {
    for (const auto& instance : FProcessInstances) instance->Accept(visitor);
    for (const auto& flow_instance : FFlowInstances) flow_instance->Accept(visitor);
    for (const auto& comment : FComments) comment->Accept(visitor);
  }
  if (TKuvoObject* indicator = FindQualityIndicator()) indicator->Accept(visitor);
}

}  // namespace kuvo
