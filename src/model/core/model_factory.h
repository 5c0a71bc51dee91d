// The model factory: the one registry from an object type id to the model
// class that stands for it. Every model class registers itself here under its
// type id at start-up (each subsystem's registration routine, called by the
// program's start-up); the object cache then creates objects by type id while
// it reads a model file or a database.
//
// Slots: type ids 1 .. 13 (Balance .. Citation) have one class each; a later
// registration replaces an earlier one. Negative type ids (-100 extended,
// -110 manual allocation lists) are kept as (id, class) pairs in registration
// order, and lookups find the first pair with the id.
//
// Threads: registrations happen at start-up on the main thread; afterwards
// any thread may read the registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"
#include "model/core/kuvo_object.h"

namespace kuvo {

// No class is registered for a kind: "Model factory missing class for typeID %d".
KUVO_DECLARE_EXCEPTION(EModelClassNotFound, Exception);

// A class reference: the class's name and its constructor. One instance per
// class (ModelClassOf<T>), so references compare by address.
class TModelClass {
 public:
  using TCreator = std::unique_ptr<TKuvoTracedObj> (*)();
  TModelClass(std::string name, TCreator creator) : name_(std::move(name)), creator_(creator) {}
  TModelClass(const TModelClass&) = delete;
  TModelClass& operator=(const TModelClass&) = delete;

  const std::string& Name() const { return name_; }
  // A new object made by the class's default constructor; the caller owns it.
  std::unique_ptr<TKuvoTracedObj> Create() const { return creator_(); }

 private:
  std::string name_;
  TCreator creator_;
};

// The class reference of T (a TKuvoTracedObj with a default constructor).
template <class T>
const TModelClass& ModelClassOf() {
  static const TModelClass model_class(ClassNameOf(typeid(T)),
                                       []() -> std::unique_ptr<TKuvoTracedObj> { return std::make_unique<T>(); });
  return model_class;
}

class TModelFactory {
 public:
  TModelFactory() = delete;

  // type_id 1 .. 13 fills that slot, replacing an earlier class; a negative
  // type_id appends a pair. Any other id raises EArgumentOutOfRangeException
  // naming "aTypeID".
  static void RegisterModelClass(int32_t type_id, const TModelClass& model_class);
  // Negative: the class of the first pair with that id, nil when none. 1 .. 13:
  // the registered class, EModelClassNotFound when the slot is empty. Any
  // other id: EArgumentOutOfRangeException naming "aTypeID".
  static const TModelClass* GetModelClass(int32_t type_id);
  // A new empty object of the registered class (id -1, a new GUID, name
  // "New"); the caller owns it. EModelClassNotFound also for a negative id
  // without a class; EInvalidCast when the class makes no TKuvoObject.
  static std::unique_ptr<TKuvoObject> CreateObject(int32_t type_id);

  // Empties the negative list (program end).
  static void ClearNegativeRegistrations();

  // The whole registry, to put back what a test changed.
  struct TSnapshot {
    std::vector<const TModelClass*> Slots;
    std::vector<std::pair<int32_t, const TModelClass*>> Negative;
  };
  static TSnapshot Snapshot();
  static void Restore(const TSnapshot& snapshot);
};

// Keeps the registry as it was for the guard's lifetime (tests).
class TModelFactoryRegistryGuard {
 public:
  TModelFactoryRegistryGuard() : saved_(TModelFactory::Snapshot()) {}
  ~TModelFactoryRegistryGuard() { TModelFactory::Restore(saved_); }
  TModelFactoryRegistryGuard(const TModelFactoryRegistryGuard&) = delete;
  TModelFactoryRegistryGuard& operator=(const TModelFactoryRegistryGuard&) = delete;

 private:
  TModelFactory::TSnapshot saved_;
};

}  // namespace kuvo
