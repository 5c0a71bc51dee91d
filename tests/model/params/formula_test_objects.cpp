#include "formula_test_objects.h"

#include <gtest/gtest.h>

#include <iterator>

#include "foundation/errors.h"
#include "foundation/strings.h"
#include "foundation/text_scanner.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_parser.h"
#include "storage/declared_schema_fields.h"

namespace kuvo::test {

// ---- Parameters ----

TTestParameter& TTestParameters::Set(const std::string& name, double value) {
  auto& item = items_[name];
  if (!item) item = std::make_unique<TTestParameter>();
  item->name = name;
  item->value = value;
  item->formula.reset();
  return *item;
}

TTestParameter& TTestParameters::SetFormula(TKuvoRootObject* owner, const std::string& name,
                                            const std::string& text) {
  TTestParameter& parameter = Set(name, 0);
  TEvaluationContextGuard guard(owner);
  const int32_t code = ParseInfixFormula(text, parameter.formula);
  EXPECT_EQ(code, 0) << "formula of " << name << ": " << text;
  return parameter;
}

TTestParameter* TTestParameters::Find(std::string_view name) {
  auto it = items_.find(std::string(name));
  return it == items_.end() ? nullptr : it->second.get();
}

TTestParameter* TTestParameters::At(size_t index) {
  if (index >= items_.size()) return nullptr;
  auto it = items_.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(index));
  return it->second.get();
}

double TTestParameters::Value(TKuvoRootObject* owner, std::string_view name) {
  reads.emplace_back(name);
  TTestParameter* parameter = Find(name);
  if (parameter == nullptr) return 0;
  if (parameter->raises) throw Exception("parameter code failed");
  if (parameter->formula) {
    TEvaluationContextGuard guard(owner);
    parameter->value = parameter->formula->Evaluate();
  }
  return parameter->value;
}

// ---- Model objects ----

TTestParamObject::TTestParamObject(TObjectType kind, std::string name, int32_t id) {
  SetTypeId(Ord(kind) * kTypeIdFactor);
  SetName(std::move(name));
  SetId(id);
}

TTestFlow::TTestFlow(std::string name, int32_t id) {
  SetTypeId(Ord(TObjectType::Flow) * kTypeIdFactor);
  SetName(std::move(name));
  SetId(id);
}

double TTestFlow::GetConversionFactor(IDataObject* quantity, TKuvoRootObject* context) {
  contexts.push_back(context);
  if (raising.count(quantity) != 0) throw Exception("conversion failed");
  auto it = factors.find(quantity);
  return it == factors.end() ? 0 : it->second;
}

TTestModelObject::TTestModelObject(TObjectType kind, std::string name, int32_t id, int32_t folder_id) {
  SetTypeId(folder_id != 0 ? folder_id : Ord(kind) * kTypeIdFactor);
  SetName(std::move(name));
  SetId(id);
}

// ---- Instances ----

TTestProcessInstance::TTestProcessInstance(TTestPlan* plan, int32_t id, TKuvoObject* referenced, std::string name)
    : plan_(plan), id_(id), referenced_(referenced), name_(std::move(name)) {}

TKuvoRootObject* TTestProcessInstance::FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) {
  return plan_->FindObjectByName(name, kinds);
}

TKuvoObject* TTestProcessInstance::GetPlan() const { return plan_; }

std::string TTestProcessInstance::GetReferenceName() const {
  size_t index = 1;
  ScanDottedIdentifier(name_, index, false);
  return index <= name_.size() ? QuoteStr(name_, '\'') : name_;
}

double TTestProcessInstance::EvaluateParameter(std::string_view name) {
  if (params.Find(name) != nullptr) return params.Value(this, name);
  if (auto* owner = dynamic_cast<IFormulaParameterOwner*>(referenced_)) return owner->GetParameterValue(name);
  return 0;
}

TKuvoRootObject* TTestFlowInstance::FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) {
  return plan_->FindObjectByName(name, kinds);
}

TKuvoObject* TTestFlowInstance::GetPlan() const { return plan_; }

// ---- Plans ----

TKuvoRootObject* TTestPlan::FindInstance(int32_t instance_id, int32_t stype) {
  if (stype == Ord(TObjectType::Plan) || stype == Ord(TObjectType::Process)) {
    for (auto& instance : process_instances)
      if (instance->GetInstanceId() == instance_id) return instance.get();
  } else if (stype == Ord(TObjectType::Flow)) {
    for (auto& instance : flow_instances)
      if (instance->GetInstanceId() == instance_id) return instance.get();
  }
  return nullptr;
}

TKuvoRootObject* TTestPlan::FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) {
  std::string_view own = name;
  const std::string prefix = GetUniqueName() + ".";
  if (own.size() > prefix.size() && SameText(own.substr(0, prefix.size()), prefix)) own.remove_prefix(prefix.size());
  for (auto& instance : process_instances)
    if (SameText(instance->GetReferenceName(), own) || SameText(instance->GetDisplayName(), DequoteIfQuoted(own)))
      return instance.get();
  return TTestParamObject::FindObjectByName(name, kinds);
}

TTestProcessInstance& TTestPlan::AddProcessInstance(int32_t id, TKuvoObject* referenced, std::string name) {
  process_instances.push_back(std::make_unique<TTestProcessInstance>(this, id, referenced, std::move(name)));
  return *process_instances.back();
}

TTestFlowInstance& TTestPlan::AddFlowInstance(int32_t id, TKuvoObject* flow, std::string caption) {
  flow_instances.push_back(std::make_unique<TTestFlowInstance>(this, id, flow, std::move(caption)));
  return *flow_instances.back();
}

// ---- Cache ----

TKuvoObject* TFormulaTestCache::FindObjectByQualifiedName(std::string_view name, std::span<const TObjectType> kinds) {
  const std::string plain = DequoteIfQuoted(name);
  for (TKuvoObject* object : objects_) {
    bool kind_matches = false;
    for (TObjectType kind : kinds) kind_matches = kind_matches || object->GetSTypeId() == Ord(kind);
    if (kind_matches && (SameText(object->GetUniqueName(), name) || SameText(object->GetName(), plain))) return object;
  }
  return nullptr;
}

IFolder* TFormulaTestCache::FindTypeByName(std::string_view name, TObjectType kind, bool exact) {
  const std::string folded = FoldCase(name);
  for (TFakeFolder* folder : folders_) {
    if (folder->GetId() / kTypeIdFactor != Ord(kind)) continue;
    const std::string candidate = FoldCase(folder->GetName());
    if (exact ? candidate == folded : candidate.compare(0, folded.size(), folded) == 0) return folder;
  }
  return nullptr;
}

// ---- The small model ----

TFormulaWorld::TFormulaWorld() {
  mass_units = cache.AddTestFolder(500001, "Mass units", TObjectType::Quantity);
  for (TKuvoObject* object : std::initializer_list<TKuvoObject*>{&proc, &global, &plan, &steel, &mass, &volume})
    cache.Add(object);
  proc.params.Set("a", 2);
  proc.params.Set("b", 3);
  proc.params.Set("c", 4);
  proc.params.Set("x", 0);
  global.params.Set("g", 10);
  plan.params.Set("p", 1);
  steel.factors[&mass] = 1;
  steel.factors[&volume] = 0.125;
  inst1 = &plan.AddProcessInstance(3, &proc, "Inst1");
  inst1->params.Set("i", 7);
  steel_instance = &plan.AddFlowInstance(7, &steel, "Steel flow");
}

TKuvoTokenPtr Infix(TKuvoRootObject* context, std::string_view text) {
  TEvaluationContextGuard guard(context);
  TKuvoTokenPtr token;
  const int32_t code = ParseInfixFormula(text, token);
  EXPECT_EQ(code, 0) << text;
  if (code != 0) token.reset();
  return token;
}

std::string DisplayText(TKuvoRootObject* context, const TKuvoToken& token) {
  TEvaluationContextGuard guard(context);
  return token.GetText();
}

double EvaluateIn(TKuvoRootObject* context, std::string_view text, int32_t& code) {
  TKuvoTokenPtr token = Infix(context, text);
  code = -1;
  if (!token) return 0;
  TEvaluationContextGuard guard(context);
  SetFormulaErrorCode(0);
  const double value = token->Evaluate();
  code = FormulaErrorCode();
  return value;
}

TParameterFieldIds GlobalParameterFields() {
  return {.Name = fid::xGlobalPS_xName, .Value = fid::xGlobalPS_xWert, .Minimum = fid::xGlobalPS_xMinimum,
          .Maximum = fid::xGlobalPS_xMaximum, .Comment = fid::xGlobalPS_xKommentar,
          .Deviation = fid::xGlobalPS_xStreubreite, .NameHistory = fid::xGlobalPS_xNameHistory};
}

}  // namespace kuvo::test
