// RememberedCast answers what dynamic_cast answers, for every dynamic type
// and every place of the source part, also after the answer was remembered.
#include "model/core/remembered_cast.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kuvo {
namespace remembered_cast_test {
namespace {

struct TBase {
  virtual ~TBase() = default;
  int base = 0;
};
struct IFace {
  virtual ~IFace() = default;
};
struct IOther {
  virtual ~IOther() = default;
};
struct TPlain : TBase {};
struct TWithFace : TBase, IFace {
  double padding = 0;
};
struct TDeeper : TWithFace, IOther {};
// Two TBase parts: which one the source points to decides the answer's place.
struct TLeft : TBase {};
struct TRight : TBase {};
struct TTwice : TLeft, TRight, IFace {};
// A virtual base.
struct TVirtualA : virtual TBase {};
struct TVirtualB : virtual TBase {};
struct TDiamond : TVirtualA, TVirtualB, IOther {};

template <class Target, class Source>
void ExpectSameAsDynamicCast(Source* object, const char* what) {
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(RememberedCast<Target>(object), dynamic_cast<Target*>(object)) << what << " round " << round;
}

TEST(RememberedCastTest, AnswersAsDynamicCastDoes) {
  TPlain plain;
  TWithFace with_face;
  TDeeper deeper;
  TTwice twice;
  TDiamond diamond;
  ExpectSameAsDynamicCast<IFace>(static_cast<TBase*>(&plain), "no interface");
  ExpectSameAsDynamicCast<IFace>(static_cast<TBase*>(&with_face), "cross cast");
  ExpectSameAsDynamicCast<TWithFace>(static_cast<TBase*>(&with_face), "down cast");
  ExpectSameAsDynamicCast<IOther>(static_cast<TBase*>(&with_face), "missing second interface");
  ExpectSameAsDynamicCast<IOther>(static_cast<TBase*>(&deeper), "second interface");
  ExpectSameAsDynamicCast<IFace>(static_cast<IOther*>(&deeper), "from the second interface");
  ExpectSameAsDynamicCast<TTwice>(static_cast<TBase*>(static_cast<TLeft*>(&twice)), "left part");
  ExpectSameAsDynamicCast<TTwice>(static_cast<TBase*>(static_cast<TRight*>(&twice)), "right part");
  ExpectSameAsDynamicCast<TRight>(static_cast<TBase*>(static_cast<TLeft*>(&twice)), "sideways");
  ExpectSameAsDynamicCast<IOther>(static_cast<TBase*>(&diamond), "virtual base");
  ExpectSameAsDynamicCast<TDiamond>(static_cast<TBase*>(&diamond), "down from a virtual base");
  const TBase* constant = &with_face;
  ExpectSameAsDynamicCast<const IFace>(constant, "const");
  EXPECT_EQ(RememberedCast<IFace>(static_cast<TBase*>(nullptr)), nullptr);
}

TEST(RememberedCastTest, AlternatingTypesAndPartsGetTheirOwnAnswers) {
  TPlain plain;
  TWithFace with_face;
  TTwice twice;
  TDiamond diamond;
  TBase* const objects[] = {&plain, &with_face, static_cast<TLeft*>(&twice), static_cast<TRight*>(&twice),
                            &with_face, &diamond, static_cast<TRight*>(&twice), &plain};
  for (int round = 0; round < 2; ++round) {
    for (TBase* object : objects) {
      EXPECT_EQ(RememberedCast<IFace>(object), dynamic_cast<IFace*>(object)) << round;
      EXPECT_EQ(RememberedCast<TTwice>(object), dynamic_cast<TTwice*>(object)) << round;
    }
  }
}

// More dynamic types than a cast keeps recent answers for: they push each
// other out of their slots and come back from the table.
template <int N>
struct TNumbered : TWithFace {};

template <int... N>
std::vector<std::unique_ptr<TBase>> MakeNumbered(std::integer_sequence<int, N...>) {
  std::vector<std::unique_ptr<TBase>> objects;
  (objects.push_back(std::make_unique<TNumbered<N>>()), ...);
  return objects;
}

TEST(RememberedCastTest, MoreTypesThanRecentSlotsKeepTheirOwnAnswers) {
  std::vector<std::unique_ptr<TBase>> objects = MakeNumbered(std::make_integer_sequence<int, 40>());
  for (int i = 0; i < 10; ++i) objects.push_back(std::make_unique<TPlain>());
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < objects.size(); ++i) {
      TBase* object = (round % 2 == 0 ? objects[i] : objects[objects.size() - 1 - i]).get();
      EXPECT_EQ(RememberedCast<IFace>(object), dynamic_cast<IFace*>(object)) << i << " round " << round;
    }
  }
}

// While its base is being built an object is of the base's type: the cast
// fails there and succeeds once the object is whole.
struct TBuiltBase : TBase {
  TBuiltBase() { face_while_building = RememberedCast<IFace>(static_cast<TBase*>(this)); }
  IFace* face_while_building = nullptr;
};
struct TBuilt : TBuiltBase, IFace {};

TEST(RememberedCastTest, AnObjectBeingBuiltIsOfTheTypeBeingBuilt) {
  for (int round = 0; round < 2; ++round) {
    TBuilt built;
    EXPECT_EQ(built.face_while_building, nullptr);
    EXPECT_EQ(RememberedCast<IFace>(static_cast<TBase*>(&built)), static_cast<IFace*>(&built));
  }
}

// A thread's own objects go before the program's static ones, whose
// destructors may still cast: an object built before the thread's table and
// so destroyed after it casts from its destructor.
struct TCastsWhenDestroyed {
  ~TCastsWhenDestroyed() {
    if (object != nullptr) *answer = RememberedCast<IOther>(object);
  }
  TBase* object = nullptr;
  IOther** answer = nullptr;
};

TEST(RememberedCastTest, CastsStillAnswerAfterTheThreadsTableWentAway) {
  TDeeper deeper;
  IOther* answer = nullptr;
  std::thread([&] {
    thread_local TCastsWhenDestroyed late;
    late.object = &deeper;
    late.answer = &answer;
    EXPECT_NE(RememberedCast<IFace>(static_cast<TBase*>(&deeper)), nullptr);
  }).join();
  EXPECT_EQ(answer, static_cast<IOther*>(&deeper));
}

}  // namespace
}  // namespace remembered_cast_test
}  // namespace kuvo
