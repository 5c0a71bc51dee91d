// The model factory: registration slots, the list of negative type ids,
// creation by type id and the errors of each path.
#include "model/core/model_factory.h"

#include <gtest/gtest.h>

#include <array>

namespace kuvo {
namespace model_factory_test {
namespace {

class TFactoryFlow : public TKuvoObject {
 public:
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TKuvoObject> Clone() const override {
    auto copy = std::make_unique<TFactoryFlow>();
    copy->Assign(this);
    return copy;
  }
};

class TOtherFlow : public TFactoryFlow {};
class TExtendedAllocation : public TFactoryFlow {};
class TSecondExtendedAllocation : public TFactoryFlow {};

// A registered class that makes no model object.
class TNotAModelObject : public TKuvoTracedObj {};

class ModelFactoryTest : public testing::Test {
 protected:
  TModelFactoryRegistryGuard guard_;
};

void ExpectRangeError(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no range error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TEST_F(ModelFactoryTest, CreatesAnEmptyObjectOfTheRegisteredClass) {
  TModelFactory::RegisterModelClass(4, ModelClassOf<TFactoryFlow>());
  std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(4);
  ASSERT_NE(object, nullptr);
  EXPECT_NE(dynamic_cast<TFactoryFlow*>(object.get()), nullptr);
  EXPECT_EQ(object->ClassName(), "TFactoryFlow");
  EXPECT_EQ(object->GetId(), -1);
  EXPECT_EQ(object->GetName(), "New");
  EXPECT_FALSE(IsNullGuid(object->GetGuid()));
  // Every object gets its own GUID.
  EXPECT_NE(TModelFactory::CreateObject(4)->GetGuid(), object->GetGuid());
}

TEST_F(ModelFactoryTest, SecondRegistrationReplacesTheFirst) {
  TModelFactory::RegisterModelClass(3, ModelClassOf<TFactoryFlow>());
  TModelFactory::RegisterModelClass(3, ModelClassOf<TOtherFlow>());
  EXPECT_EQ(TModelFactory::GetModelClass(3), &ModelClassOf<TOtherFlow>());
  EXPECT_EQ(TModelFactory::GetModelClass(3)->Name(), "TOtherFlow");
}

TEST_F(ModelFactoryTest, NegativeIdsKeepEveryPairAndFindTheFirst) {
  TModelFactory::RegisterModelClass(-100, ModelClassOf<TExtendedAllocation>());
  TModelFactory::RegisterModelClass(-100, ModelClassOf<TSecondExtendedAllocation>());
  EXPECT_EQ(TModelFactory::GetModelClass(-100), &ModelClassOf<TExtendedAllocation>());
  EXPECT_EQ(TModelFactory::GetModelClass(-110), nullptr);
  EXPECT_NE(dynamic_cast<TExtendedAllocation*>(TModelFactory::CreateObject(-100).get()), nullptr);
  TModelFactory::ClearNegativeRegistrations();
  EXPECT_EQ(TModelFactory::GetModelClass(-100), nullptr);
}

TEST_F(ModelFactoryTest, IdsOutsideTheSlotsRaiseTheRangeError) {
  const std::string text14 = "Argument aTypeID (14) must be in the range of 1 up to 13";
  ExpectRangeError([] { TModelFactory::GetModelClass(14); }, text14);  // not EModelClassNotFound
  ExpectRangeError([] { TModelFactory::RegisterModelClass(14, ModelClassOf<TFactoryFlow>()); }, text14);
  ExpectRangeError([] { TModelFactory::GetModelClass(0); }, "Argument aTypeID (0) must be in the range of 1 up to 13");
  ExpectRangeError([] { TModelFactory::CreateObject(22); }, "Argument aTypeID (22) must be in the range of 1 up to 13");
}

TEST_F(ModelFactoryTest, MissingClassesRaiseModelClassNotFound) {
  TModelFactory::Restore({std::vector<const TModelClass*>(14, nullptr), {}});
  for (int32_t id : {5, -110}) {
    try {
      TModelFactory::CreateObject(id);
      ADD_FAILURE() << id;
    } catch (const EModelClassNotFound& e) {
      EXPECT_EQ(std::string(e.what()), "Model factory missing class for typeID " + std::to_string(id));
    }
  }
  EXPECT_THROW(TModelFactory::GetModelClass(5), EModelClassNotFound);
}

TEST_F(ModelFactoryTest, ClassThatMakesNoModelObjectIsAnInvalidCast) {
  TModelFactory::RegisterModelClass(13, ModelClassOf<TNotAModelObject>());
  try {
    TModelFactory::CreateObject(13);
    ADD_FAILURE();
  } catch (const EInvalidCast& e) {
    EXPECT_STREQ(e.what(), "Invalid class typecast");
  }
}

TEST(ModelFactoryGuardTest, GuardPutsTheRegistryBack) {
  const TModelClass* before = nullptr;
  try {
    before = TModelFactory::GetModelClass(7);
  } catch (const EModelClassNotFound&) {
  }
  {
    TModelFactoryRegistryGuard guard;
    TModelFactory::RegisterModelClass(7, ModelClassOf<TOtherFlow>());
    EXPECT_EQ(TModelFactory::GetModelClass(7), &ModelClassOf<TOtherFlow>());
  }
  if (before == nullptr)
    EXPECT_THROW(TModelFactory::GetModelClass(7), EModelClassNotFound);
  else
    EXPECT_EQ(TModelFactory::GetModelClass(7), before);
}

}  // namespace
}  // namespace model_factory_test
}  // namespace kuvo
