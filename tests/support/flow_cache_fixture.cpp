#include "support/flow_cache_fixture.h"

namespace kuvo::test {

TDatabaseInfoBase* TFlowTestCache::GetDatabaseInfo() {
  return database != nullptr ? database : TObjectCache::GetDatabaseInfo();
}

void FlowCacheTest::AddFlowFolders() {
  AddFolder(400000, "Flows");
  AddFolder(500000, "Quantities");
  AddFolder(600000, "Units");
}

TUnit* FlowCacheTest::AddUnit(int32_t id, const std::string& name, const std::string& symbol, const TGUID& guid) {
  auto unit = std::make_unique<TUnit>();
  unit->SetId(id);
  unit->SetTypeId(600000);
  unit->SetName(name);
  unit->SetGuid(guid);
  if (!symbol.empty()) unit->SetReferenceSymbol(symbol);
  return Insert(std::move(unit));
}

TQuantity* FlowCacheTest::AddQuantity(int32_t id, const std::string& name, TUnit* unit, const TGUID& guid,
                                      int32_t folder) {
  auto quantity = std::make_unique<TQuantity>();
  quantity->SetId(id);
  quantity->SetTypeId(folder);
  quantity->SetName(name);
  quantity->SetGuid(guid);
  if (unit != nullptr) quantity->SetReferenceUnit(unit);
  return Insert(std::move(quantity));
}

TFlow* FlowCacheTest::AddFlow(int32_t id, const std::string& name, TQuantity* reference, const TGUID& guid) {
  auto flow = std::make_unique<TFlow>();
  flow->SetId(id);
  flow->SetTypeId(400000);
  flow->SetName(name);
  flow->SetGuid(guid);
  if (reference != nullptr) {
    flow->SetReferenceQuantity(reference);
    reference->AddReferenceFlow(flow.get());
  }
  return Insert(std::move(flow));
}

TFlowQuantityConversion* FlowCacheTest::Convert(TFlow* flow, TQuantity* quantity, double factor, bool dynamic) {
  auto conversion = std::make_unique<TFlowQuantityConversion>(flow, quantity, factor);
  conversion->SetDynamic(dynamic);
  TFlowQuantityConversion* raw = conversion.get();
  quantity->AddConversion(raw);
  flow->AddConversion(std::move(conversion));
  return raw;
}

}  // namespace kuvo::test
