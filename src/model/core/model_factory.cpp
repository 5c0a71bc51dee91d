#include "model/core/model_factory.h"

#include <array>

#include "foundation/number_text.h"
#include "foundation/utils.h"
#include "model/core/remembered_cast.h"

namespace kuvo {

namespace {

constexpr int32_t kFirstSlot = Ord(TObjectType::Balance);
constexpr int32_t kLastSlot = Ord(TObjectType::Citation);

struct TRegistry {
  std::array<const TModelClass*, kLastSlot + 1> slots{};  // index 0 unused
  std::vector<std::pair<int32_t, const TModelClass*>> negative;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

}  // namespace

void TModelFactory::RegisterModelClass(int32_t type_id, const TModelClass& model_class) {
  TRegistry& registry = Registry();
  if (type_id < 0) {
    registry.negative.emplace_back(type_id, &model_class);
    return;
  }
  CheckArgRange(type_id, kFirstSlot, kLastSlot, "aTypeID");
  registry.slots[static_cast<size_t>(type_id)] = &model_class;
}

const TModelClass* TModelFactory::GetModelClass(int32_t type_id) {
  const TRegistry& registry = Registry();
  if (type_id < 0) {
    for (const auto& [id, model_class] : registry.negative)
      if (id == type_id) return model_class;
    return nullptr;
  }
  CheckArgRange(type_id, kFirstSlot, kLastSlot, "aTypeID");
  const TModelClass* model_class = registry.slots[static_cast<size_t>(type_id)];
  if (model_class == nullptr) throw EModelClassNotFound("Model factory missing class for typeID " + IntToText(type_id));
  return model_class;
}

std::unique_ptr<TKuvoObject> TModelFactory::CreateObject(int32_t type_id) {
  const TModelClass* model_class = GetModelClass(type_id);
  if (model_class == nullptr) throw EModelClassNotFound("Model factory missing class for typeID " + IntToText(type_id));
  std::unique_ptr<TKuvoTracedObj> object = model_class->Create();
  auto* model_object = RememberedCast<TKuvoObject>(object.get());
  if (model_object == nullptr) throw EInvalidCast("Invalid class typecast");
  object.release();
  return std::unique_ptr<TKuvoObject>(model_object);
}

void TModelFactory::ClearNegativeRegistrations() { Registry().negative.clear(); }

TModelFactory::TSnapshot TModelFactory::Snapshot() {
  const TRegistry& registry = Registry();
  return TSnapshot{std::vector<const TModelClass*>(registry.slots.begin(), registry.slots.end()), registry.negative};
}

void TModelFactory::Restore(const TSnapshot& snapshot) {
  TRegistry& registry = Registry();
  for (size_t i = 0; i < registry.slots.size() && i < snapshot.Slots.size(); ++i) registry.slots[i] = snapshot.Slots[i];
  registry.negative = snapshot.Negative;
}

}  // namespace kuvo
