#include "model/product/product_fixture.h"

#include "support/param_owner.h"

#include "foundation/byte_stream.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/register_process_classes.h"
#include "model/product/register_product_classes.h"

namespace kuvo::test {

void ProductCacheTest::SetUp() {
  RegisterCoreClasses();
  RegisterParamsClasses();
  RegisterFlowClasses();
  RegisterProcessClasses();
  RegisterProductClasses();
  // Plans with their network come with the plan layer; the plan base class
  // stands in for them.
  TModelFactory::RegisterModelClass(Ord(TObjectType::Plan), ModelClassOf<TBasicPlan>());
  AddFlowFolders();
  AddFolder(200000, "Plans");
  AddFolder(300000, "Processes");
  AddFolder(1200000, "Product models");
  kg_ = AddUnit(1, "Mass", "kg");
  mass_ = AddQuantity(1, "Mass", kg_);
  steel_ = AddFlow(1, "Steel", mass_);
  oil_ = AddFlow(2, "Oil", mass_);
  aluminium_ = AddFlow(3, "Aluminium", mass_);
  smelter_ = AddProcess(10, "Steel making", {{steel_, 1.0}});
  AddParameter(*smelter_, "yield", 0.9);
  transport_ = AddProcess(11, "Transport", {{steel_, 1.0}}, {{steel_, 1.0}});
  refinery_ = AddProcess(12, "Refinery", {{oil_, 1.0}});
  use_phase_ = AddPlan(20, "Riding");
  disassembly_ = AddPlan(21, "Dismantling");
}


TProcess* ProductCacheTest::AddProcess(int32_t id, const std::string& name, const std::vector<TExchangeSpec>& outputs,
                                       const std::vector<TExchangeSpec>& inputs) {
  auto process = std::make_unique<TProcess>();
  process->SetId(id);
  process->SetTypeId(300000);
  process->SetName(name);
  for (bool input : {false, true})
    for (const TExchangeSpec& spec : input ? inputs : outputs)
      process->GetIOs().GetList(input).Add(new TInOutput(spec.flow, spec.amount, spec.io_type));
  return Insert(std::move(process));
}

TObjectParameter& ProductCacheTest::AddParameter(TParametrizedKuvoObject& owner, const std::string& name,
                                                 double value) {
  return test::AddTestParameter(owner, name, value);
}

TBasicPlan* ProductCacheTest::AddPlan(int32_t id, const std::string& name) {
  auto plan = std::make_unique<TBasicPlan>();
  plan->SetId(id);
  plan->SetTypeId(200000);
  plan->SetName(name);
  return Insert(std::move(plan));
}

std::unique_ptr<TProductModel> ProductCacheTest::NewModel(int32_t id, const std::string& name) {
  auto model = std::make_unique<TProductModel>();
  model->SetId(id);
  model->SetTypeId(1200000);
  model->SetName(name);
  return model;
}

std::unique_ptr<TProductModel> ProductCacheTest::BuildBike(int32_t id, bool with_plans) {
  auto model = NewModel(id, "Bike");
  TPMTree& tree = model->GetPartTree();
  TPMPart* bike = tree.GetRootPart(0);
  bike->SetName("Bike");
  bike->SetNation("DE");
  TPMPart* frame = static_cast<TPMPart*>(bike->AddChildByName("Frame"));
  frame->SetNumber(1);
  TPMMaterial* steel = frame->NewMaterial(steel_, 2.5);
  TPMModuleLink* making = steel->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(smelter_));
  making->SetFlow(kLinkOutput, steel_);
  TPMModuleLink* transport = steel->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(transport_));
  transport->SetFlow(kLinkInput, steel_);
  transport->SetFlow(kLinkOutput, steel_);
  TPMPart* gears = static_cast<TPMPart*>(bike->AddChildByName("Gears"));
  gears->SetAlternative(true);
  TPMPart::CreateNamed(model->NextPartId(), gears, "Chain gear");
  TPMPart::CreateNamed(model->NextPartId(), gears, "Hub gear");
  gears->NewLubricant(oil_, 0.1);
  TPMConnection* screws = tree.NewConnection(model->NextPartId());
  screws->SetName("Screws");
  screws->SetWorkingTime(30);
  screws->SetComment("M6\r\nfour of them");
  screws->AddPart(frame);
  screws->AddPart(gears);
  TPMprecedence* order = tree.NewPrecedence(model->NextPartId());
  order->AddPart(gears);
  order->AddPart(frame);
  model->GetLubricantMappings().SetMapping(oil_, "DE", std::make_unique<TPMModuleLink>(refinery_));
  if (with_plans) {
    model->SetUsePhasePlan(use_phase_);
    model->SetDisassemblingPlan(disassembly_);
  }
  model->GetIsoInfo().Text1 = "ISO text";
  return model;
}

std::string WriteWith(const std::function<void(TKuvoFileStream&)>& write, int32_t version) {
  TMemoryStream bytes;
  TKuvoFileStreamOptions options;
  options.Version = version;
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "test.zrm", options);
  write(*stream);
  stream->Close();
  return bytes.Bytes();
}

void ReadWith(const std::string& bytes, const std::function<void(TKuvoFileStream&)>& read) {
  TMemoryStream memory(bytes);
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
  read(*stream);
}

std::vector<std::string> WrittenLines(TStreamKuvoObject& object, int32_t version) {
  return LinesOf(WriteStream(object, version));
}

}  // namespace kuvo::test
