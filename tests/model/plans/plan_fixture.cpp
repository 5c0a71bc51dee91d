#include "plan_fixture.h"

#include "support/param_owner.h"

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/model_stream.h"

#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/core/register_core_classes.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"

namespace kuvo::test {

std::vector<std::string> InstanceStreamLines(const TInstanceObject& instance) {
  TMemoryStream bytes;
  {
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "test.zrm");
    instance.WriteToStream(*stream);
    stream->Close();
  }
  return LinesOf(bytes.Bytes());
}

void ReadInstance(TInstanceObject& instance, const std::vector<std::string>& lines) {
  TMemoryStream memory(StreamOf(lines));
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
  const std::string first = stream->ReadLine();
  instance.ReadFromStream(first, *stream);
}

void RegisterPlanModelClasses() {
  RegisterCoreClasses();
  RegisterParamsClasses();
  RegisterFlowClasses();
  RegisterProcessClasses();
  RegisterPlanClasses();
}

PlanCacheTest::PlanCacheTest() {
  RegisterPlanModelClasses();
  AddFlowFolders();
  AddFolder(300000, "Processes");
  AddFolder(200000, "Plans");
  kg_ = AddUnit(1, "Mass", "kg", kDefaultUnitGroupGuid);
  mass_ = AddQuantity(1, "Mass", kg_, kDefaultReferenceQuantityGuid);
}

TProcess* PlanCacheTest::AddProcess(int32_t id, const std::string& name) {
  auto process = std::make_unique<TProcess>();
  process->SetId(id);
  process->SetTypeId(300000);
  process->SetName(name);
  process->SetGuid(NewGuid());
  return Insert(std::move(process));
}

TInOutput* PlanCacheTest::AddExchange(TProcess& process, bool input, TFlowBase& flow, double amount, int32_t io_type,
                                      const std::string& parameter) {
  TObjectParameter* bound = parameter.empty() ? nullptr : process.FindParameter(parameter);
  auto exchange = std::make_unique<TInOutput>(&flow, amount, io_type, bound);
  process.GetIOs().GetList(input).Add(exchange.get());
  return exchange.release();
}

TObjectParameter& PlanCacheTest::AddParameter(TParametrizedKuvoObject& owner, const std::string& name,
                                              double value) {
  return test::AddTestParameter(owner, name, value);
}

TPlan2* PlanCacheTest::AddPlan(int32_t id, const std::string& name) {
  auto plan = std::make_unique<TPlan2>();
  plan->SetId(id);
  plan->SetTypeId(200000);
  plan->SetName(name);
  plan->SetGuid(NewGuid());
  return Insert(std::move(plan));
}

TBasicProcessInstance* PlanCacheTest::AddInstance(TPlan2& plan, TKuvoObject* object, double scale, bool fixed) {
  TBasicProcessInstance* instance = plan.NewProcessInstance(object);
  instance->SetScale(scale);
  instance->SetFixed(fixed);
  return instance;
}

std::unique_ptr<TPlan2> ReadPlanFromStore(TSqLiteDatabaseInfo& store, int32_t id) {
  auto read = std::make_unique<TPlan2>();
  IDataSetPtr rows = store.OpenTable(TKuvoDBTables::zdbtPlan, CreateEqualsConstraint(fid::xPlaene_xID, id));
  rows->Open();
  read->ReadFromDataSet(*rows);
  rows->Close();
  store.ReleaseDataSet(rows);
  read->LoadDetailsFromDB(store);
  return read;
}

}  // namespace kuvo::test
