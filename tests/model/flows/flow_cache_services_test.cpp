// The object cache's services on real flows: elementary-flow kinds by folder
// (fixed GUIDs, names below the flow root or the elementary-flow folder,
// the parent's kind further down) and by quantities; "FIOTypes.txt" naming
// single flows (a count beyond the lines, a line without a kind skipped and
// logged) and the kinds written into the flow rows; the counterparts of
// foreign flows sharing the exchange-use flag; dynamic conversions of
// temporary flow copies; the pseudo flows' reference quantity in what a
// model file must carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/language_files.h"
#include "model/cache/flow_io_types.h"
#include "model/cache/obj_cache.h"
#include "model/flows/register_flow_classes.h"
#include "storage/declared_schema_fields.h"
#include "support/flow_cache_fixture.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace kuvo {
namespace flow_cache_services_test {
namespace {

TGUID Guid(const char* text) {
  TGUID guid;
  EXPECT_TRUE(TryStrToGuid(text, guid)) << text;
  return guid;
}

class FlowCacheServicesTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    RegisterFlowClasses();
    AddFlowFolders();
    unit_ = AddUnit(1, "Mass", "kg");
  }
  void TearDown() override { SetSystemFilesProgramFolder(""); }

  // A quantity of input/output type `io_type`.
  TQuantity* Quantity(int32_t id, uint8_t io_type) {
    TQuantity* quantity = AddQuantity(id, "Q" + std::to_string(id), unit_);
    quantity->SetInputOutputType(io_type);
    return quantity;
  }
  TFlow* FlowIn(int32_t id, int32_t folder, TQuantity* reference = nullptr) {
    TFlow* flow = AddFlow(id, "F" + std::to_string(id), reference);
    flow->SetTypeId(folder);
    return flow;
  }

  TUnit* unit_ = nullptr;
};

// The same with a database whose flow rows take the kinds.
class FlowIOTypesTest : public test::TempStoreSuite<FlowCacheServicesTest> {};

TEST_F(FlowCacheServicesTest, FoldersAndQuantitiesGiveTheElementaryFlowKind) {
  TKuvoType* root = dynamic_cast<TKuvoType*>(cache_.GetTypeById(400000));
  TKuvoType* resources = AddFolder(400001, "Ressourcen", root);
  TKuvoType* emissions = AddFolder(400002, "Emissions to air", root);
  TKuvoType* products = AddFolder(400003, "Products", root);
  TKuvoType* elementary = test::AddFolder(cache_, 400004, "Elementary flows", root, Guid("{BB5F9165-568F-4BB7-BCD7-41CB1BC75357}"));
  TKuvoType* below_elementary = AddFolder(400005, "Non-renewable resources", elementary);
  TKuvoType* deeper = AddFolder(400006, "Water", below_elementary);
  TKuvoType* fixed_emission = test::AddFolder(cache_, 400007, "Any name", products, Guid("{3353003B-7B0C-43BF-B35D-CE025FC61D48}"));
  TKuvoType* fixed_resource = test::AddFolder(cache_, 400008, "Any name", products, Guid("{FB9B138B-4C08-488A-AE91-B7B43B4C5B3F}"));
  EXPECT_EQ(GetElementaryFlowKind(resources), kElementaryFlowResource);
  EXPECT_EQ(GetElementaryFlowKind(emissions), kElementaryFlowEmission);
  EXPECT_EQ(GetElementaryFlowKind(products), kElementaryFlowNone);
  EXPECT_EQ(GetElementaryFlowKind(elementary), kElementaryFlowNone);
  EXPECT_EQ(GetElementaryFlowKind(below_elementary), kElementaryFlowResource);
  EXPECT_EQ(GetElementaryFlowKind(deeper), kElementaryFlowResource);  // the parent's kind
  EXPECT_EQ(GetElementaryFlowKind(fixed_emission), kElementaryFlowEmission);
  EXPECT_EQ(GetElementaryFlowKind(fixed_resource), kElementaryFlowResource);
  EXPECT_EQ(GetElementaryFlowKind(nullptr), kElementaryFlowNone);

  // A folder kind decides; without one the quantities count: the reference
  // quantity sets its type's counter to 1, each conversion adds 1.
  TQuantity* neutral = Quantity(10, 0);
  TQuantity* resource = Quantity(11, 1);
  TQuantity* emission = Quantity(12, 2);
  TQuantity* emission2 = Quantity(13, 2);
  EXPECT_EQ(GetElementaryFlowKind(cache_, FlowIn(20, 400002, resource)), kElementaryFlowEmission);
  EXPECT_EQ(GetElementaryFlowKind(cache_, FlowIn(21, 400003, resource)), kElementaryFlowResource);  // 0 < 1
  TFlow* tie = FlowIn(22, 400003, resource);
  Convert(tie, emission, 1.0);
  EXPECT_EQ(GetElementaryFlowKind(cache_, tie), kElementaryFlowEmission);  // 1 is not below 1
  TFlow* outvoted = FlowIn(23, 400003, emission);
  Convert(outvoted, resource, 1.0);
  Convert(outvoted, resource, 2.0);
  EXPECT_EQ(GetElementaryFlowKind(cache_, outvoted), kElementaryFlowResource);  // 1 < 2
  TFlow* plain = FlowIn(24, 400003, neutral);
  Convert(plain, neutral, 1.0);
  EXPECT_EQ(GetElementaryFlowKind(cache_, plain), kElementaryFlowNone);
  TFlow* two = FlowIn(25, 400003, neutral);
  Convert(two, emission, 1.0);
  Convert(two, emission2, 1.0);
  EXPECT_EQ(GetElementaryFlowKind(cache_, two), kElementaryFlowEmission);
  EXPECT_EQ(GetElementaryFlowKind(cache_, neutral), kElementaryFlowNone);  // no flow
}

TEST_F(FlowIOTypesTest, TheIOTypeListNamesFlowsAndTheKindsReachTheFlowRows) {
  TKuvoType* root = dynamic_cast<TKuvoType*>(cache_.GetTypeById(400000));
  AddFolder(400001, "Resources", root);
  TFlow* named = FlowIn(1, 400001);
  TFlow* by_folder = FlowIn(2, 400001);
  TFlow* bad_line = FlowIn(3, 400001);
  TFlow* neither = FlowIn(4, 400000);
  named->SetGuid(Guid("{0A000001-0000-4000-8000-000000000001}"));
  bad_line->SetGuid(Guid("{0A000003-0000-4000-8000-000000000003}"));
  // The count says 4, three lines follow; the second gives no kind.
  test::TempDir program;
  ASSERT_TRUE(ForceDirectoriesLong(program.File("SysData")));
  test::WriteFileBytes(program.File("SysData/FIOTypes.txt"),
                       "4\r\n{0A000001-0000-4000-8000-000000000001},2\r\n"
                       "{0A000003-0000-4000-8000-000000000003},x\r\n"
                       "{0A000009-0000-4000-8000-000000000009},1\r\n");
  SetSystemFilesProgramFolder(program.Path());
  Exec("delete from xFluesse");
  for (int id = 1; id <= 4; ++id)
    Exec("insert into xFluesse (xID, xTyp, xName, xFTyp) values (" + std::to_string(id) + ", 400000, 'F', " +
         (id == 4 ? "7" : "0") + ")");
  cache_.database = store_;
  test::TScopedMessageLog log;

  cache_.LoadFlowIOTypes();
  cache_.database = nullptr;

  EXPECT_EQ(named->GetFlowType(), kElementaryFlowEmission);  // the file over the folder
  EXPECT_EQ(by_folder->GetFlowType(), kElementaryFlowResource);
  EXPECT_EQ(bad_line->GetFlowType(), kElementaryFlowResource);
  EXPECT_EQ(neither->GetFlowType(), kElementaryFlowNone);
  EXPECT_NE(log.Text().find("FIOTypes.txt\", line 3"), std::string::npos) << log.Text();
  EXPECT_EQ(Scalar("select xFTyp from xFluesse where xID = 1"), 2);
  EXPECT_EQ(Scalar("select xFTyp from xFluesse where xID = 2"), 1);
  EXPECT_EQ(Scalar("select xFTyp from xFluesse where xID = 3"), 1);
  EXPECT_EQ(Scalar("select xFTyp from xFluesse where xID = 4"), 7);  // kind 0 writes nothing

  // Without the file every flow is classified.
  test::TempDir empty;
  SetSystemFilesProgramFolder(empty.Path());
  cache_.LoadFlowIOTypes();
  EXPECT_EQ(named->GetFlowType(), kElementaryFlowResource);
}

TEST_F(FlowCacheServicesTest, ForeignObjectsFindTheirCachedCounterparts) {
  TFlow* cached = AddFlow(5, "Steel");
  TFlow foreign;
  foreign.SetTypeId(400000);
  foreign.SetGuid(cached->GetGuid());
  foreign.SetOriginalId(0);
  foreign.SetExchangeUseFlag(true);
  EXPECT_EQ(cache_.FindCachedInstance(&foreign), cached);
  EXPECT_EQ(foreign.GetOriginalId(), 5);
  EXPECT_TRUE(cached->GetExchangeUseFlag());  // joined

  // By link: -1 the object itself, a positive link the cached object of that
  // id, another negative link none; link 0 and the null GUID: none.
  EXPECT_EQ(cache_.FindCachedInstance(cached), cached);
  foreign.SetOriginalId(-2);
  EXPECT_EQ(cache_.FindCachedInstance(&foreign), nullptr);
  foreign.SetOriginalId(0);
  foreign.SetGuid(TGUID{});
  EXPECT_EQ(cache_.FindCachedInstance(&foreign), nullptr);
  EXPECT_EQ(foreign.GetOriginalId(), 0);
  foreign.SetOriginalId(5);
  EXPECT_EQ(cache_.FindCachedInstance(&foreign), cached);
  foreign.SetOriginalId(6);
  EXPECT_EQ(cache_.FindCachedInstance(&foreign), nullptr);
  // A cached object found by its own GUID is not its own counterpart.
  cached->SetOriginalId(0);
  EXPECT_EQ(cache_.FindCachedInstance(cached), nullptr);
  EXPECT_EQ(cache_.FindCachedInstance(nullptr), nullptr);
}

TEST_F(FlowCacheServicesTest, TemporaryFlowCopiesMarkConversionsDynamic) {
  TQuantity* mass = AddQuantity(10, "Mass", unit_);
  TQuantity* energy = AddQuantity(11, "Energy", unit_);
  TFlow* flow = AddFlow(1, "Steel", mass);
  Convert(flow, mass, 1.0);
  ICacheFlowConversions& face = *flow;
  EXPECT_EQ(face.GetReferenceQuantityObject(), mass);
  face.MarkConversionDynamic(mass);
  EXPECT_TRUE(flow->GetConversion(0)->GetDynamic());
  face.MarkConversionDynamic(energy);
  ASSERT_EQ(flow->GetConversionCount(), 2);
  EXPECT_EQ(flow->GetConversion(1)->GetQuantity(), energy);
  EXPECT_EQ(flow->GetConversion(1)->GetFactor(), 0.0);
  EXPECT_TRUE(flow->GetConversion(1)->GetDynamic());
  EXPECT_EQ(energy->GetConversionCount(), 0);  // only the copy holds it
  EXPECT_EQ(face.GetConversionQuantityObject(1), energy);
  EXPECT_EQ(face.GetConversionQuantityObject(2), nullptr);
}

TEST_F(FlowCacheServicesTest, ModelFilesCarryThePseudoFlowsReferenceQuantity) {
  TQuantity* reference = AddQuantity(50, "Pieces", unit_, kDefaultReferenceQuantityGuid);
  AddFlow(1, "Steel");
  std::vector<TKuvoObject*> list;
  int32_t count = 0;
  AddBuiltInReferencesForExport(cache_, list, count);
  EXPECT_NE(std::find(list.begin(), list.end(), reference), list.end());
  for (TKuvoObject* object : list) object->SetInDependencyList(false);
}

}  // namespace
}  // namespace flow_cache_services_test
}  // namespace kuvo
