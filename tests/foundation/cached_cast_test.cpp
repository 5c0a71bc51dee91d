// Casts remembered per dynamic type give dynamic_cast's answers: across
// bases, for failures, for more types than the table holds and while an
// object is being built.
#include "foundation/cached_cast.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace kuvo {
namespace {

struct TRoot {
  virtual ~TRoot() = default;
  int root_field = 1;
};

struct IFace {
  virtual ~IFace() = default;
  virtual int Tag() const = 0;
};

struct TLeft : TRoot {
  int left_field = 2;
};

// IFace is the second base: its sub-object lies away from the root's.
struct TBoth : TLeft, IFace {
  int Tag() const override { return 7; }
};

template <int N>
struct TNumbered : TBoth {
  int Tag() const override { return N; }
};

template <int... N>
std::vector<std::unique_ptr<TRoot>> MakeNumbered(std::integer_sequence<int, N...>) {
  std::vector<std::unique_ptr<TRoot>> objects;
  (objects.push_back(std::make_unique<TNumbered<N>>()), ...);
  return objects;
}

TEST(CachedCast, AnswersAsDynamicCastDoes) {
  TBoth both;
  TLeft left;
  TRoot* as_root = &both;
  IFace* face = CachedCast<IFace>(as_root);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face, static_cast<IFace*>(&both));
  EXPECT_NE(static_cast<void*>(face), static_cast<void*>(as_root));
  EXPECT_EQ(face->Tag(), 7);
  // Asked again the answer comes from the table.
  EXPECT_EQ(CachedCast<IFace>(as_root), face);
  EXPECT_EQ(CachedCast<IFace>(static_cast<TRoot*>(&left)), nullptr);
  EXPECT_EQ(CachedCast<IFace>(static_cast<TRoot*>(nullptr)), nullptr);
  EXPECT_EQ(CachedCast<TBoth>(face), &both);
  EXPECT_EQ(CachedCast<TLeft>(face), static_cast<TLeft*>(&both));
  const TRoot* constant = &both;
  EXPECT_EQ(CachedCast<const IFace>(constant), face);
  EXPECT_EQ(CachedCast<const TBoth>(as_root), &both);
}

TEST(CachedCast, MoreTypesThanTheTableHoldsKeepTheirOwnAnswers) {
  std::vector<std::unique_ptr<TRoot>> objects = MakeNumbered(std::make_integer_sequence<int, 40>());
  for (int i = 0; i < 10; ++i) objects.push_back(std::make_unique<TLeft>());
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < objects.size(); ++i) {
      // Forwards and backwards, so that types push each other out.
      TRoot* object = (round % 2 == 0 ? objects[i] : objects[objects.size() - 1 - i]).get();
      IFace* face = CachedCast<IFace>(object);
      ASSERT_EQ(face, dynamic_cast<IFace*>(object));
      if (face != nullptr) {
        EXPECT_EQ(CachedCast<TRoot>(face), object);
      }
    }
  }
  EXPECT_EQ(CachedCast<IFace>(objects[39].get())->Tag(), 39);
}

// While its base is being built an object is of the base's type: the cast
// fails there and succeeds once the object is whole.
struct TBuiltBase : TRoot {
  TBuiltBase() { face_while_building = CachedCast<IFace>(static_cast<TRoot*>(this)); }
  IFace* face_while_building = reinterpret_cast<IFace*>(1);
};

struct TBuilt : TBuiltBase, IFace {
  int Tag() const override { return 3; }
};

TEST(CachedCast, AnObjectBeingBuiltIsOfTheTypeBeingBuilt) {
  for (int i = 0; i < 2; ++i) {
    TBuilt built;
    EXPECT_EQ(built.face_while_building, nullptr);
    EXPECT_EQ(CachedCast<IFace>(static_cast<TRoot*>(&built)), static_cast<IFace*>(&built));
  }
}

}  // namespace
}  // namespace kuvo
