// RememberedCast answers what dynamic_cast answers, for every dynamic type
// and every place of the source part, also after the answer was remembered.
#include "model/core/remembered_cast.h"

#include <gtest/gtest.h>

namespace kuvo {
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

}  // namespace
}  // namespace kuvo
