#include "model/core/sequence.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "foundation/debug_log.h"
#include "foundation/number_text.h"
#include "foundation/utils.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/model_factory.h"
#include "storage/database_info.h"

namespace kuvo {

namespace {

std::map<const TModelClass*, ISequencePtr>& SequenceRegistry() {
  static std::map<const TModelClass*, ISequencePtr> registry;
  return registry;
}

ISequencePtr SequenceAbove(std::optional<int32_t> highest) {
  if (!highest) return nullptr;
  return NewSequenceAboveIdsInUse(std::span<const int32_t>(&*highest, 1));
}

}  // namespace

TSequence::TSequence(int32_t current_minimum, int32_t maximum) : FCurrent(current_minimum), FMaximum(maximum) {
  if (!(current_minimum < maximum))
    throw ESequenceInvalid("Current sequence value (" + IntToText(current_minimum) + ") must be smaller than " +
                           IntToText(maximum));
}

int32_t TSequence::Next() {
  if (FCurrent == FMaximum)
    throw ESequenceExeeded("Maximum sequence value of " + IntToText(FMaximum) + " was reached");
  return ++FCurrent;
}

ISequencePtr NewSequence(int32_t current_minimum, int32_t maximum) {
  return std::make_shared<TSequence>(current_minimum, maximum);
}

ISequencePtr NewSequenceFrom(int32_t current_minimum) { return NewSequence(current_minimum, kMaxSequenceValue); }

ISequencePtr NewSequenceAboveIdsInUse(std::span<const int32_t> ids_in_use, int32_t floor) {
  int32_t current = floor;
  for (int32_t id : ids_in_use) current = std::max(current, id);
  return NewSequenceFrom(current);
}

ISequencePtr NewSequenceAboveIdsInUse(const TKuvoObjectList& objects, int32_t floor) {
  int32_t current = floor;
  for (const TKuvoObject* object : objects)
    if (object != nullptr) current = std::max(current, object->GetId());
  return NewSequenceFrom(current);
}

ISequencePtr CreateIdSequence(TDatabaseInfoBase& store, TKuvoDBTables table) {
  return SequenceAbove(store.GetHighestKey(table, false));
}

ISequencePtr CreateHistoryIdSequence(TDatabaseInfoBase& store, TKuvoDBTables table) {
  return SequenceAbove(store.GetHighestKey(table, true));
}

ISequencePtr LargerSequence(ISequencePtr a, ISequencePtr b) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  return a->Current() > b->Current() ? a : b;
}

void RegisterSequence(const TModelClass* aClass, ISequencePtr sequence) {
  CheckArgNotNil(aClass, "aClass");
  if (sequence != nullptr)
    DebugLog("Register Sequence for " + aClass->Name() + " with " + IntToText(sequence->Current()));
  else
    DebugLog("Unregister Sequence for " + aClass->Name());
  SequenceRegistry()[aClass] = std::move(sequence);
}

ISequencePtr GetSequence(const TModelClass* aClass) {
  CheckArgNotNil(aClass, "aClass");
  auto it = SequenceRegistry().find(aClass);
  if (it == SequenceRegistry().end() || it->second == nullptr)
    throw ESequenceInvalid("No sequence registered for class " + aClass->Name());
  return it->second;
}

}  // namespace kuvo
