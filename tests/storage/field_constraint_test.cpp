// Row constraints and sort orders rendered against the declared schema: the
// SQL text with placeholders, the values handed out for binding, the readable
// form, and the refusal of text that could change a statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/guid.h"
#include "storage/declared_schema.h"
#include "storage/field_constraint.h"
#include "storage/field_order.h"

namespace kuvo {
namespace field_constraint_test {
namespace {

using R = TDataFieldRelation;

IDataFieldConstraintPtr Rel(int32_t field_id, R relation, Variant value) {
  return std::make_shared<TDataFieldConstraint>(field_id, relation, std::move(value));
}

class FieldConstraint : public ::testing::Test {
 protected:
  // Renders against the user table (xID 126, xTyp 127, xName 134, xFlags 136).
  std::string Sql(const IDataFieldConstraintPtr& c) {
    params_ = TSqlParams();
    return c->ToSQL(schema_, schema_.GetFieldList("xBenutzer"), params_);
  }

  TCommonDatabaseStructure schema_;
  TSqlParams params_;
};

struct RenderCase {
  const char* what;
  IDataFieldConstraintPtr constraint;
  const char* sql;
  std::vector<Variant> params;
  const char* readable;
};

TEST_F(FieldConstraint, RendersEveryRelationWithBoundValues) {
  const int32_t xID = fid::xBenutzer_xID, xTyp = fid::xBenutzer_xTyp, xName = fid::xBenutzer_xName,
                xFlags = fid::xBenutzer_xFlags;
  const RenderCase cases[] = {
      {"equals", CreateEqualsConstraint(xTyp, 5), "xTyp = ?1", {Variant(5)}, "127 = 5"},
      {"less", Rel(xID, R::drLess, 3), "xID < ?1", {Variant(3)}, "126 < 3"},
      {"less or equal", Rel(xID, R::drLessOrEqual, 3), "xID <= ?1", {Variant(3)}, "126 <= 3"},
      {"greater or equal", CreateGreaterOrEqualConstraint(xID, 3), "xID >= ?1", {Variant(3)}, "126 >= 3"},
      {"greater", CreateGreaterConstraint(xID, 3), "xID > ?1", {Variant(3)}, "126 > 3"},
      {"not equal", CreateNotEqualConstraint(xID, 3), "xID <> ?1", {Variant(3)}, "126 <> 3"},
      {"like", Rel(xName, R::drLike, "ab%"), "xName like ?1", {Variant("ab%")}, "134 like ab%"},
      {"bits set", Rel(xFlags, R::drBitsSet, 1024), "xFlags & ?1", {Variant(1024)}, "136 & 1024"},
      {"bits not set", Rel(xFlags, R::drBitsNotSet, 1024), "NOT (xFlags & ?1)", {Variant(1024)},
       "NOT (136 & 1024)"},
      {"text is bound, not quoted", CreateEqualsConstraint(xName, "it's"), "xName = ?1", {Variant("it's")},
       "134 = it's"},
      {"null value", CreateEqualsConstraint(xName, Variant::Null()), "xName = ?1", {Variant::Null()},
       "134 = null"},
      {"GUID as braced text", CreateGuidEqualsConstraint(fid::xBenutzer_xGUID, StrToGuid("{3467D371-E529-4317-96EE-29BBD652F69F}")),
       "xGUID = ?1", {Variant("{3467D371-E529-4317-96EE-29BBD652F69F}")},
       "135 = {3467D371-E529-4317-96EE-29BBD652F69F}"},
      {"equals 2", CreateEqualsConstraint2(xTyp, 5, xID, 7), "(xTyp = ?1) AND (xID = ?2)",
       {Variant(5), Variant(7)}, "(127 = 5) AND (126 = 7)"},
      {"combined in front of a chain",
       CombineConstraintsAnd(CreateEqualsConstraint(xName, "a"), CreateEqualsConstraint2(xTyp, 5, xID, 7)),
       "(xName = ?1) AND ((xTyp = ?2) AND (xID = ?3))", {Variant("a"), Variant(5), Variant(7)},
       "(134 = a) AND ((127 = 5) AND (126 = 7))"},
      {"equals and greater", CreateEqualsAndGreaterConstraint(xTyp, 5, xID, 7), "(xTyp = ?1) AND (xID > ?2)",
       {Variant(5), Variant(7)}, "(127 = 5) AND (126 > 7)"},
      {"between", CreateBetweenConstraint(xID, 10, 20), "(xID >= ?1) AND (xID <= ?2)", {Variant(10), Variant(20)},
       "(126 >= 10) AND (126 <= 20)"},
      {"or", std::make_shared<TDataFieldCombinedConstraint>(CreateEqualsConstraint(xID, 1), TConstraintJoinKind::jkOr,
                                                            CreateEqualsConstraint(xID, 2)),
       "(xID = ?1) OR (xID = ?2)", {Variant(1), Variant(2)}, "(126 = 1) OR (126 = 2)"},
      {"not in ids", Rel(xID, R::drNotIn, "3,4"), "xID not in ( 3,4)", {}, "126 not in ( 3,4)"},
      {"in ids", Rel(xID, R::drIn, "3,4"), "xID in (3,4)", {}, "126 in (3,4)"},
      {"in ids with blanks and signs", Rel(xID, R::drIn, " -3 , +4 "), "xID in (-3,4)", {}, "126 in ( -3 , +4 )"},
      {"in one integer", Rel(xID, R::drIn, 12), "xID in (12)", {}, "126 in (12)"},
      {"in empty list", Rel(xID, R::drIn, ""), "xID in ()", {}, "126 in ()"},
      {"constant condition", std::make_shared<TDataFieldConstraint>(0, TSqlText("1=0")), "1=0", {}, "1=0"},
      {"set over two columns",
       std::make_shared<TDataFieldContraintSet>(TFieldIDArray{xTyp, xID}, R::drIn,
                                                TValueArrayList{{Variant(1), Variant(2)}, {Variant(3), Variant(4)}}),
       "xTyp||':'||xID in (?1,?2)", {Variant("1:2"), Variant("3:4")}, "127||':'||126 in ('1:2','3:4')"},
      {"set not in, quote in a value",
       std::make_shared<TDataFieldContraintSet>(TFieldIDArray{xName}, R::drNotIn, TValueArrayList{{Variant("o'k")}}),
       "xName not in (?1)", {Variant("o'k")}, "134 not in ('o''k')"},
      {"set without tuples", std::make_shared<TDataFieldContraintSet>(TFieldIDArray{xID}, R::drIn, TValueArrayList{}),
       "xID in ()", {}, "126 in ()"},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Sql(c.constraint), c.sql);
    EXPECT_EQ(params_.Values(), c.params);
    EXPECT_EQ(c.constraint->ToReadableSQL(), c.readable);
  }
}

TEST_F(FieldConstraint, RefusesTextThatCouldChangeTheStatement) {
  const int32_t xID = fid::xBenutzer_xID;
  struct Case {
    const char* what;
    IDataFieldConstraintPtr constraint;
  };
  const Case cases[] = {
      {"condition from a variable", Rel(0, R::drValueOnly, std::string("1=1) OR (1=1"))},
      {"harmless-looking condition text", Rel(0, R::drValueOnly, "1=0")},
      {"list with a subquery", Rel(xID, R::drIn, "1) OR (1=1")},
      {"list of names", Rel(xID, R::drNotIn, "'a','b'")},
      {"list with an empty item", Rel(xID, R::drIn, "3,,4")},
      {"list of a float", Rel(xID, R::drIn, 2.5)},
      {"list inside a chain", CombineConstraintsAnd(CreateEqualsConstraint(xID, 1), Rel(xID, R::drNotIn, "1;DROP"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(Sql(c.constraint), EInvalidArgumentException);
  }
  // No value at all is an empty condition and changes nothing.
  EXPECT_EQ(Sql(Rel(0, R::drValueOnly, Variant::Null())), "");
}

TEST_F(FieldConstraint, ChainAnswersWithItsFirstPart) {
  auto chain = CreateEqualsConstraint2(fid::xBenutzer_xTyp, 5, fid::xBenutzer_xID, 7);
  EXPECT_EQ(chain->GetFieldId(), fid::xBenutzer_xTyp);
  EXPECT_EQ(chain->GetValue(), Variant(5));
  EXPECT_EQ(chain->GetRelation(), R::drEquals);
  auto combined = std::dynamic_pointer_cast<const IDataFieldCombinedConstraint>(chain);
  ASSERT_NE(combined, nullptr);
  EXPECT_EQ(combined->GetJoinKind(), TConstraintJoinKind::jkAnd);
  EXPECT_EQ(combined->GetSecond()->GetFieldId(), fid::xBenutzer_xID);
  EXPECT_EQ(combined->GetSecond()->GetValue(), Variant(7));

  TDataFieldContraintSet set({1, 2}, R::drNotIn, {});
  EXPECT_EQ(set.GetFieldId(), -1);
  EXPECT_EQ(set.GetValue(), Variant(1));
  EXPECT_EQ(set.GetRelation(), R::drNotIn);
}

TEST_F(FieldConstraint, FaultsSurfaceWhenRendered) {
  // Relation above 11: the constraint's own text is the message.
  auto bad = Rel(112, static_cast<R>(12), 4);
  try {
    Sql(bad);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "112 OP{12} 4");
  }
  EXPECT_EQ(Rel(112, R::drGreater, 4)->ToString(), "112 OP{5} 4");
  EXPECT_EQ(Rel(104, R::drEquals, Variant())->ToString(), "104 OP{3} null");

  // Join kind other than AND and OR.
  TDataFieldCombinedConstraint odd(CreateEqualsConstraint(1, 2), static_cast<TConstraintJoinKind>(2),
                                   CreateEqualsConstraint(3, "x"));
  try {
    odd.ToReadableSQL();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "1 = 2 OP{2} 3 = x");
  }

  // A constraint set with another relation than IN and NOT IN.
  auto set = std::make_shared<TDataFieldContraintSet>(TFieldIDArray{fid::xBenutzer_xID}, R::drEquals,
                                                      TValueArrayList{{Variant(1)}});
  try {
    Sql(set);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Currently only supported operations are: IN, NOT IN");
  }

  // A field the opened table does not have: an error naming the field id.
  try {
    Sql(CreateEqualsConstraint(fid::xProzesse_xName, "a"));
    FAIL();
  } catch (const EInvalidArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find(std::to_string(fid::xProzesse_xName)), std::string::npos);
  }

  EXPECT_THROW(CombineConstraintsAnd(nullptr, CreateEqualsConstraint(1, 1)), EArgumentException);
}

TEST_F(FieldConstraint, OneCollectorNumbersAllPlaceholdersOfAStatement) {
  // Two conditions of one statement share a collector; numbering continues.
  TSqlParams params;
  const IDataFieldList& fields = schema_.GetFieldList("xBenutzer");
  EXPECT_EQ(CreateEqualsConstraint(fid::xBenutzer_xID, 1)->ToSQL(schema_, fields, params), "xID = ?1");
  EXPECT_EQ(CreateEqualsConstraint(fid::xBenutzer_xTyp, 2)->ToSQL(schema_, fields, params), "xTyp = ?2");
  EXPECT_EQ(params.Values(), (std::vector<Variant>{Variant(1), Variant(2)}));
}

TEST_F(FieldConstraint, TheHistoryListRendersHistoryColumns) {
  auto fields = schema_.GetFieldListWithHistory("xBenutzer");
  TSqlParams params;
  auto c = CreateEqualsAndGreaterConstraint(fid::xBenutzer_xID, 3, fid::history_transaction, 10);
  EXPECT_EQ(c->ToSQL(schema_, *fields, params), "(xID = ?1) AND (history_transaction > ?2)");
}

TEST(FieldOrder, RendersColumnsAndDirections) {
  TCommonDatabaseStructure schema;
  const IDataFieldList& refs = schema.GetFieldList("xObjRefs");
  struct Case {
    const char* what;
    IDataFieldOrderPtr order;
    const char* sql;
    const char* readable;
  };
  const Case cases[] = {
      {"ascending", CreateFieldOrder(fid::xObjRefs_xID, TFieldOrderDirection::fodAscending), "xID ASC", "307 ASC"},
      {"descending", CreateFieldOrder(fid::xObjRefs_xID, TFieldOrderDirection::fodDescending), "xID DESC",
       "307 DESC"},
      {"unknown direction", CreateFieldOrder(fid::xObjRefs_xID, static_cast<TFieldOrderDirection>(7)), "xID ",
       "307 "},
      {"append to nothing", AppendFieldOrder(fid::xObjRefs_xTyp, TFieldOrderDirection::fodAscending, nullptr),
       "xTyp ASC", "308 ASC"},
      {"object references in reading order",
       AppendFieldOrder(fid::xObjRefs_xID, TFieldOrderDirection::fodAscending,
                        AppendFieldOrder(fid::xObjRefs_xPropertyIx, TFieldOrderDirection::fodAscending,
                                         CreateFieldOrder(fid::xObjRefs_xLfdNr, TFieldOrderDirection::fodAscending))),
       "xLfdNr ASC, xPropertyIx ASC, xID ASC", "312 ASC, 311 ASC, 307 ASC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.order->ToSQL(schema, refs), c.sql);
    EXPECT_EQ(c.order->ToReadableSQL(), c.readable);
  }
  auto list = std::dynamic_pointer_cast<const IDataFieldOrderList>(cases[4].order);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetFieldId(), fid::xObjRefs_xID);
  EXPECT_EQ(list->GetPrevious()->GetFieldId(), fid::xObjRefs_xPropertyIx);
  EXPECT_THROW(CreateFieldOrder(fid::xBenutzer_xName, TFieldOrderDirection::fodAscending)->ToSQL(schema, refs),
               EInvalidArgumentException);
}

}  // namespace
}  // namespace field_constraint_test
}  // namespace kuvo
