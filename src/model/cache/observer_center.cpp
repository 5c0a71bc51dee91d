#include "model/cache/observer_center.h"

#include <algorithm>

#include "foundation/errors.h"
#include "model/cache/cache_base.h"
#include "model/core/application_controller.h"
#include "model/core/object_cache_interface.h"

namespace kuvo {

namespace {

// Observers are told apart by the object behind the interface.
const void* ObjectOf(const I_KuvoObserver* observer) { return dynamic_cast<const void*>(observer); }

}  // namespace

TKuvoObserverCenter::TKuvoObserverCenter()
    : queue_([this](uint32_t message, uintptr_t wparam, intptr_t lparam) { HandleNotice(message, wparam, lparam); }) {}

TKuvoObserverCenter::~TKuvoObserverCenter() {
  observers_.clear();
  SwapFreeNotification(this, main_observer_component_, nullptr);
  main_observer_component_ = nullptr;
  main_observer_ = nullptr;
}

void TKuvoObserverCenter::Attach(TComponent* controller, I_KuvoObserver* main_observer) {
  SetMainObserver(main_observer);
  auto* typed = dynamic_cast<TKuvoController*>(controller);
  if (typed == nullptr) throw EArgumentException(kObserverCenterWithoutControllerMessage);
  controller_ = typed;
}

void TKuvoObserverCenter::SetMainObserver(I_KuvoObserver* observer) {
  main_observer_ = observer;
  if (auto* component = dynamic_cast<TComponent*>(observer))
    main_observer_component_ = SwapFreeNotification(this, main_observer_component_, component);
}

void TKuvoObserverCenter::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component != nullptr && component == main_observer_component_) {
    // The component is going: no free notification to undo on it.
    main_observer_component_ = nullptr;
    main_observer_ = nullptr;
  }
}

size_t TKuvoObserverCenter::IndexOf(const I_KuvoObserver* observer) const {
  const void* object = ObjectOf(observer);
  for (size_t i = 0; i < observers_.size(); ++i)
    if (ObjectOf(observers_[i]) == object) return i;
  return observers_.size();
}

void TKuvoObserverCenter::AddObserver(I_KuvoObserver* observer) {
  if (observer == nullptr || IndexOf(observer) < observers_.size()) return;
  observers_.push_back(observer);
}

void TKuvoObserverCenter::RemoveObserver(I_KuvoObserver* observer) {
  if (observer == nullptr) return;
  const size_t index = IndexOf(observer);
  if (index < observers_.size()) observers_.erase(observers_.begin() + static_cast<std::ptrdiff_t>(index));
}

size_t TKuvoObserverCenter::GetObserverCount() const {
  return (main_observer_ != nullptr ? 1 : 0) + observers_.size();
}

I_KuvoObserver* TKuvoObserverCenter::GetObserver(size_t index) const {
  if (index >= GetObserverCount()) throw EArgumentOutOfRangeException("Argument out of range");
  if (main_observer_ != nullptr) return index == 0 ? main_observer_ : observers_[index - 1];
  return observers_[index];
}

template <class F>
void TKuvoObserverCenter::NotifyAll(F&& notice) {
  // The count is asked each time: an observer may unregister itself (or
  // another one) while it is being told.
  for (size_t i = 0; i < GetObserverCount(); ++i) notice(*GetObserver(i));
}

void TKuvoObserverCenter::NotifyObjectAdded(const TObservedObject& object) {
  NotifyAll([&object](I_KuvoObserver& observer) { observer.ObjectAdded(object); });
}

void TKuvoObserverCenter::NotifyObjectChanged(const TObservedObject& object) {
  NotifyAll([&object](I_KuvoObserver& observer) { observer.ObjectChanged(object); });
}

void TKuvoObserverCenter::NotifyTypeDeleted(const TObservedObject& object) {
  NotifyAll([&object](I_KuvoObserver& observer) { observer.ObjectDeleted(object); });
}

void TKuvoObserverCenter::PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  queue_.PostMessage(message, wparam, lparam);
}

IObjectCache* TKuvoObserverCenter::ControllerCache() const {
  if (controller_ != nullptr && controller_->GetObjCache() != nullptr)
    return dynamic_cast<IObjectCache*>(controller_->GetObjCache());
  return GetObjectCache();
}

void TKuvoObserverCenter::HandleNotice(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  (void)lparam;
  if (message != kObserverNoticeMessage) return;
  IObjectCache* cache = ControllerCache();
  switch (wparam) {
    case kNoticeFillFinished:
      NotifyObjectChanged(cache);
      if (controller_ != nullptr) controller_->RebuildFlowProposals();
      break;
    case kNoticeCacheChanged:
      NotifyObjectChanged(cache);
      break;
    case kNoticeFoldersLoaded: {
      auto* base = dynamic_cast<TCacheBase*>(cache);
      NotifyObjectChanged(base != nullptr ? base->GetFolderList() : static_cast<TTypeList*>(nullptr));
      break;
    }
    default:
      break;
  }
}

std::unique_ptr<TKuvoObserverCenter> CreateKuvoObserverCenter(TKuvoController& controller, I_KuvoObserver* host,
                                                              std::span<I_KuvoObserver* const> observers) {
  auto center = std::make_unique<TKuvoObserverCenter>();
  center->Attach(&controller, host);
  for (I_KuvoObserver* observer : observers) center->AddObserver(observer);
  return center;
}

}  // namespace kuvo
