#include "model/plans/instance_object.h"

#include <cassert>

#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "storage/dataset_wrapper.h"
#include "storage/field_constraint.h"

namespace kuvo {
namespace {

constexpr const char* kInstanceIdKey = "instanceId";

}  // namespace

TInstanceObject::TInstanceObject(TBasicPlan* plan) { SetPlan(plan); }

bool TInstanceObject::IsOwnerFlagged() const { return FPlan == nullptr || FPlan->IsClearingInstances(); }

void TInstanceObject::LoadPlanReference(IDataSet& dataset) {
  const int32_t plan_id = dataset.GetAsInteger(GetKeyFieldIds().PlanIdField);
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return;
  if (auto* plan = dynamic_cast<TBasicPlan*>(cache->GetObjectById(plan_id, kPlanTypeCode))) SetPlan(plan);
}

void TInstanceObject::LoadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    SetInstanceId(dataset.GetAsInteger(GetKeyFieldIds().InstanceIdField));
    LoadPlanReference(dataset);
  });
}

void TInstanceObject::SaveRowWithColumns(IDataSet& dataset, bool before_write,
                                         const std::function<void()>& write_columns) {
  WithRowWrite(dataset, [&] {
    if (before_write) dataset.BeforeWrite();
    TInstanceObject::SaveToDataSet(dataset);
    dataset.Edit();
    write_columns();
    dataset.Post();
  });
}

void TInstanceObject::SaveToDataSet(IDataSet& dataset) {
  if (FInstanceId == kNewInstanceId || FPlan == nullptr) throw Exception(std::string(kInvalidInstanceMessage));
  const TInstanceKeyFieldIds keys = GetKeyFieldIds();
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    // An empty dataset reads its key column as 0: only a row that is there
    // can be the instance's own.
    if (dataset.GetAsInteger(keys.InstanceIdField) == FInstanceId && dataset.RecordCount() > 0) {
      dataset.Edit();
    } else {
      dataset.Append();
      dataset.SetAsInteger(keys.InstanceIdField, FInstanceId);
      dataset.SetAsInteger(keys.PlanIdField, FPlan->GetId());
    }
    dataset.Post();
  });
}

void TInstanceObject::WriteJSON(TJSONObjectSOAdapter& adapter) const { adapter.SetInteger(kInstanceIdKey, FInstanceId); }

void TInstanceObject::ReadJSON(TJSONObjectSOAdapter& adapter) { SetInstanceId(adapter.GetInteger(kInstanceIdKey, 0)); }

void TInstanceObject::DeleteFromDataSet(IDataSet& dataset) {
  assert(FPlan != nullptr && "only instances of a plan are deleted from its rows");
  const TInstanceKeyFieldIds keys = GetKeyFieldIds();
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    const IDataFieldConstraintPtr constraint =
        CreateEqualsConstraint2(keys.InstanceIdField, FInstanceId, keys.PlanIdField, FPlan->GetId());
    dataset.DeleteRows(constraint.get());
    dataset.Post();
  });
}

void TInstanceObject::Accept(IDataModelVisitor* visitor) {
  CheckIntfArgNotNil(visitor, "aVisitor");
  if (auto* instance_visitor = dynamic_cast<IDataModelInstanceVisitor*>(visitor))
    instance_visitor->Process(static_cast<IInstanceDataObject*>(this));
}

std::unique_ptr<TInstanceObject> TInstanceObject::CreateNewCopy(TBasicPlan* plan) const {
  std::unique_ptr<TInstanceObject> copy = CreateCopy(plan);
  copy->FInstanceId = kNewInstanceId;
  return copy;
}

void TInstanceObject::Assign(const TInstanceObject* source) {
  if (source == nullptr || source == this) return;
  SetInstanceId(source->FInstanceId);
}

void TInstanceObject::WriteToStream(TKuvoFileStream& stream) const { stream.WriteLine(IntToText(FInstanceId)); }

void TInstanceObject::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  size_t pos = 0;
  SetInstanceId(GetNextIntField(first_line, pos));
}

std::unique_ptr<TJSONObjectSOAdapter> TInstanceObject::ToJSONObject() const {
  std::unique_ptr<TJSONObjectSOAdapter> adapter = TJSONObjectSOAdapter::Create();
  WriteJSON(*adapter);
  return adapter;
}

}  // namespace kuvo
