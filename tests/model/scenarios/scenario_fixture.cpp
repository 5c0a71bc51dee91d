#include "scenario_fixture.h"

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "support/model_stream.h"

namespace kuvo::test {

FakePMNode* FakePMNode::AddPart(const std::string& part_name, double part_amount) {
  parts.push_back(std::make_unique<FakePMNode>(TPMNodeKind::Part, part_name));
  parts.back()->amount = part_amount;
  return parts.back().get();
}

FakePMNode* FakePMNode::AddMaterial(TKuvoObject* material_flow, double material_amount, bool lubricant) {
  auto& list = lubricant ? lubricants : materials;
  list.push_back(std::make_unique<FakePMNode>(lubricant ? TPMNodeKind::Lubricant : TPMNodeKind::Material));
  list.back()->flow = material_flow;
  list.back()->amount = material_amount;
  return list.back().get();
}

FakePMNode* FakePMNode::AddLink(TKuvoObject* link_module) {
  if (chain == nullptr) chain = std::make_unique<FakePMNode>(TPMNodeKind::ModuleChain);
  chain->links.push_back(std::make_unique<FakePMNode>(TPMNodeKind::ModuleLink));
  chain->links.back()->SetModule(link_module);
  return chain->links.back().get();
}

void FakePMNode::SetModule(TKuvoObject* new_module) {
  if (auto* plan = dynamic_cast<TBasicPlan*>(module)) --plan->UseCount;
  module = new_module;
  if (auto* plan = dynamic_cast<TBasicPlan*>(module)) ++plan->UseCount;
}

std::vector<std::string> WrittenLines(const std::function<void(TKuvoFileStream&)>& write, int32_t version) {
  TMemoryStream bytes;
  {
    TKuvoFileStreamOptions options;
    options.Version = version;
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "test.zrm", options);
    write(*stream);
    stream->Close();
  }
  return LinesOf(bytes.Bytes());
}

void ReadLines(const std::vector<std::string>& lines, const std::function<void(TKuvoFileStream&)>& read,
               int32_t version) {
  TMemoryStream memory(StreamOf(lines, version));
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
  read(*stream);
}

ScenarioTest::ScenarioTest() {
  pump_ = AddProcess(10, "Pump");
  AddParameter(*pump_, "speed", 3.0);
  AddParameter(*pump_, "load", 200.0).SetStandardDeviation(10);
  AddParameter(*pump_, "heat", 1.0);
  AddParameter(*pump_, "noise", 2.0);
  sub_ = AddPlan(20, "Sub");
  inner_pump_ = AddInstance(*sub_, pump_);
  root_ = AddPlan(21, "Root");
  first_pump_ = AddInstance(*root_, pump_);
  second_pump_ = AddInstance(*root_, pump_);
  sub_instance_ = AddInstance(*root_, sub_);
}

}  // namespace kuvo::test
