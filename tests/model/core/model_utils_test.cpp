// Model utilities: the relative-tolerance comparison at its edges, rounding
// with the tolerance, packed quality bytes, required-reference lists and the
// small captions.
#include "model/core/model_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/errors.h"

namespace kuvo {
namespace model_utils_test {
namespace {

TEST(ModelUtilsTest, CompareValuesTable) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double a;
    double b;
    int expected;
  };
  const Case cases[] = {
      {1.0, 1.0 + 1e-10, 0},
      {1.0 + 1e-10, 1.0, 0},
      {1000.0, 1000.0001, -1},  // difference 1e-4 is above 1e-6
      {1000.0001, 1000.0, 1},
      {0.0, 1e-300, -1},  // nothing is within a tolerance of zero
      {1e-300, 0.0, 1},
      {0.0, 0.0, 0},
      {0.0, -0.0, 0},
      {-2.0, -2.000000001, 0},  // 1e-9 is within 1e-9 × 2.000000001
      {-2.0, -2.00000001, 1},   // 1e-8 is not
      {1.0, 1.0 + 1.1e-9, -1},  // just above the tolerance
      {1e20, 1e20 + 1e10, 0},   // relative, not absolute
      {1.0, 2.0, -1},
      {kInf, kInf, 0},
      {-kInf, -kInf, 0},
      {kInf, 1e308, 1},
      {-kInf, 0.0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareValues(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(SameValues(c.a, c.b), c.expected == 0) << c.a << " vs " << c.b;
  }
  const double nan = std::nan("");
  EXPECT_EQ(CompareValues(nan, 1.0), 1);
  EXPECT_FALSE(SameValues(nan, nan));
}

TEST(ModelUtilsTest, RoundingWithTolerance) {
  EXPECT_EQ(CeilWithTolerance(2.0000000001), 2);
  EXPECT_EQ(CeilWithTolerance(2.1), 3);
  EXPECT_EQ(CeilWithTolerance(-1.5), -1);
  EXPECT_EQ(CeilWithTolerance(5.0), 5);
  EXPECT_EQ(FloorWithTolerance(-1.5), -2);
  EXPECT_EQ(FloorWithTolerance(1.9999999999999), 1);
  EXPECT_EQ(FloorWithTolerance(-2.0000000001), -2);
  EXPECT_EQ(FloorWithTolerance(-2.1), -3);
  EXPECT_THROW(CeilWithTolerance(std::nan("")), Exception);
  EXPECT_THROW(FloorWithTolerance(std::numeric_limits<double>::infinity()), Exception);
  EXPECT_THROW(CeilWithTolerance(1e30), Exception);
}

uint32_t Pack(uint32_t b3, uint32_t b2, uint32_t b1, uint32_t b0) { return b3 << 24 | b2 << 16 | b1 << 8 | b0; }

TEST(ModelUtilsTest, CombinePackedBytes) {
  EXPECT_EQ(CombinePackedBytes(Pack(1, 2, 3, 4), Pack(1, 1, 1, 1)), Pack(2, 3, 4, 5));
  EXPECT_EQ(CombinePackedBytes(Pack(128, 0, 0, 0), Pack(128, 0, 0, 0)), Pack(128, 0, 0, 0));
  // One byte sum reaching 256 halves every byte sum.
  EXPECT_EQ(CombinePackedBytes(Pack(10, 20, 200, 3), Pack(2, 4, 100, 1)), Pack(6, 12, 150, 2));
  EXPECT_EQ(CombinePackedBytes(Pack(0, 0, 0, 255), Pack(0, 0, 0, 0)), Pack(0, 0, 0, 255));
}

TGUID Guid(uint32_t d1) { return TGUID{d1, 0, 0, {}}; }

TEST(ModelUtilsTest, NormalizeKeepsTheStrongestNeedPerGuid) {
  TRequiredReferenceList list;
  const TGUID g = Guid(7);
  list.Add(g, 1, TObjectType::Flow);
  list.Add(g, 2, TObjectType::Flow);
  list.Add(NullGuid(), 1, TObjectType::Quantity);
  list.Normalize();
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0].Guid, g);
  EXPECT_EQ(list[0].RequiredState, 2);
}

TEST(ModelUtilsTest, RequiredReferenceOrderAndSearch) {
  TRequiredReferenceList list;
  for (uint32_t d1 : {9u, 3u, 5u, 3u}) list.Add(Guid(d1), static_cast<uint8_t>(d1 == 3 ? 1 : 2), TObjectType::Plan);
  list.Add(Guid(3), 2, TObjectType::Folder);
  list.Sort();
  EXPECT_EQ(list[0].Guid, Guid(3));
  EXPECT_EQ(list[0].RequiredState, 2);  // the higher need first
  EXPECT_LT(ByGuidByRequiredState(list[0], list[1]), 0);
  EXPECT_TRUE(list.ContainsGuid(Guid(5)));
  EXPECT_TRUE(list.ContainsGuid(Guid(9)));
  EXPECT_FALSE(list.ContainsGuid(Guid(4)));
  list.Normalize();
  EXPECT_EQ(list.Count(), 3u);
}

TEST(ModelUtilsTest, Captions) {
  EXPECT_EQ(QAStatusCaption(TQAStatus::Draft), "Draft");
  EXPECT_EQ(QAStatusCaption(1), "Ready for QA");
  EXPECT_EQ(QAStatusCaption(2), "Needs Revision");
  EXPECT_EQ(QAStatusCaption(3), "Quality Assured");
  EXPECT_EQ(QAStatusCaption(4), "");
  EXPECT_EQ(QAStatusCaption(-1), "");
  EXPECT_EQ(ProcessInstanceKindCaption(1), "Product");
  EXPECT_EQ(ProcessInstanceKindCaption(2), "Rest");
  EXPECT_EQ(ProcessInstanceKindCaption(3), "Disassembling");
  EXPECT_EQ(ProcessInstanceKindCaption(0), "");
  EXPECT_TRUE(OppositeDirection(false));
  EXPECT_FALSE(OppositeDirection(true));
}

TEST(ModelUtilsTest, DialogResultsAndTheQuietDialog) {
  const std::pair<TMsgDlgBtn, int> table[] = {
      {TMsgDlgBtn::mbYes, 6},     {TMsgDlgBtn::mbNo, 7},       {TMsgDlgBtn::mbOK, 1},
      {TMsgDlgBtn::mbCancel, 2},  {TMsgDlgBtn::mbAbort, 3},    {TMsgDlgBtn::mbRetry, 4},
      {TMsgDlgBtn::mbIgnore, 5},  {TMsgDlgBtn::mbAll, 12},     {TMsgDlgBtn::mbNoToAll, 13},
      {TMsgDlgBtn::mbYesToAll, 14}, {TMsgDlgBtn::mbHelp, -1}, {TMsgDlgBtn::mbClose, 8},
  };
  for (const auto& [button, result] : table) EXPECT_EQ(ModalResultOfButton(button), result);
  EXPECT_EQ(QuietMessageDlg("No help available", TMsgDlgType::mtInformation, 1u << 2), 6);
  EXPECT_EQ(QuietMessageDlg("x", TMsgDlgType::mtError, 0), 6);
}

}  // namespace
}  // namespace model_utils_test
}  // namespace kuvo
