// Small model classes for the object model's tests: a model object with two
// text properties, one integer property and three reference keys; a process
// (it supports IProcess); an owned object with an owner; and a plan comment
// that can be a temporary copy.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/core/kuvo_object.h"
#include "model/core/model_interfaces.h"

namespace kuvo::test {

class TTestObject : public TKuvoObject {
 public:
  TTestObject() = default;
  // An object of the kind's root folder (kind × 100000) with a name and id.
  TTestObject(TObjectType kind, std::string name, int32_t id = -1) {
    SetTypeId(Ord(kind) * kTypeIdFactor);
    SetName(std::move(name));
    SetId(id);
  }

  std::span<const int32_t> GetFieldIds() const override { return kFieldIds; }
  std::unique_ptr<TKuvoObject> Clone() const override {
    auto copy = std::make_unique<TTestObject>();
    copy->Assign(this);
    return copy;
  }
  int32_t GetStringPropertyCount() const override { return 2; }
  int32_t GetIntPropertyCount() const override { return 1; }
  int32_t GetObjectPropertyCount() const override { return 3; }
  std::string GetStringProperty(int32_t index) const override {
    return index >= 0 && index < 2 ? texts[static_cast<size_t>(index)] : TKuvoObject::GetStringProperty(index);
  }
  void SetStringProperty(int32_t index, const std::string& text) override {
    if (index < 0 || index >= 2) TKuvoObject::SetStringProperty(index, text);
    texts[static_cast<size_t>(index)] = text;
  }
  int32_t GetIntProperty(int32_t index) const override {
    return index == 0 ? number : TKuvoObject::GetIntProperty(index);
  }
  void SetIntProperty(int32_t index, int32_t value) override {
    if (index != 0) TKuvoObject::SetIntProperty(index, value);
    number = value;
  }
  TKuvoObject* GetEffectiveOwner() const override { return owner; }

  std::array<std::string, 2> texts{};
  int32_t number = 0;
  TKuvoObject* owner = nullptr;

 private:
  static constexpr std::array<int32_t, 12> kFieldIds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
};

// A process: it supports the process interface, so dependency passes may skip
// its links (reference keys 5 and 17).
class TTestProcess : public TTestObject, public IProcess {
 public:
  using TTestObject::TTestObject;
  int32_t GetObjectPropertyCount() const override { return 18; }
};

// A plan comment that copy and paste may mark as a temporary copy.
class TTestComment : public TKuvoRootObject, public IComment {
 public:
  explicit TTestComment(std::vector<TTestComment*>* freed = nullptr) : freed_(freed) {}
  ~TTestComment() override {
    if (freed_ != nullptr) freed_->push_back(this);
  }
  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override {
    return nullptr;
  }
  bool IsTemporaryCopy() const override { return temporary_; }
  void SetTemporaryCopy(bool value) override { temporary_ = value; }

 private:
  bool temporary_ = false;
  std::vector<TTestComment*>* freed_;
};

}  // namespace kuvo::test
