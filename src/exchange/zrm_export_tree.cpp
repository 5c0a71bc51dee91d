// The option tree of the model-file export as the model and the object cache
// fill it: the option nodes, the exported model with its sub-instances, and
// the folders that hold the referenced objects.
#include <algorithm>
#include <array>
#include <set>

#include "exchange/zrm_export.h"
#include "model/cache/obj_cache.h"
#include "model/cache/plan_services.h"
#include "model/core/dependency_marks.h"
#include "model/core/model_interfaces.h"
#include "model/core/object_type.h"
#include "model/flows/quantity.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "model/product/pm_part.h"
#include "model/product/pm_tree.h"
#include "model/product/product_model.h"

namespace kuvo {

void AddExportObjects(TObjCache& cache, TKuvoObject& model, std::vector<TKuvoObject*>& list) {
  int32_t count = 0;
  model.AddToDependencyList(list, count, true, false);
  count = static_cast<int32_t>(list.size());
  AddBuiltInReferencesForExport(cache, list, count);
  for (int32_t type : {Ord(TObjectType::QualityIndicator) * kTypeIdFactor,
                       Ord(TObjectType::Interpretation) * kTypeIdFactor}) {
    for (TKuvoObject* object = cache.FindObjectByName("", type); object != nullptr;
         object = cache.FindNextObjectByName("", object)) {
      count = static_cast<int32_t>(list.size());
      object->AddToDependencyList(list, count, true, false);
    }
  }
}

namespace {

// The folder of the users whose folder node may lie outside the users' root.
constexpr TGUID kUsersExtraFolderGuid{0xECC6F37B, 0x3C4E, 0x48A2, {0x84, 0x3D, 0x0C, 0x01, 0xCD, 0x8F, 0x4E, 0x8F}};
// The object lists whose folders are offered, in this order: projects,
// balances, interpretations, flows, quantities, quality indicators, global
// parameters, standard units, citations, users.
constexpr std::array<int32_t, 10> kFolderRanks = {15, 14, 10, 7, 6, 5, 4, 3, 2, 1};

void CollectExportList(TObjCache& cache, TKuvoObject& model, std::vector<TKuvoObject*>& list) {
  const TDependencyMarks reset(list);
  AddExportObjects(cache, model, list);
}

// The objects whose plans go before an object: what SubObjectsOf names, and
// for a product model the plans its parts relate to.
std::vector<TKuvoObject*> PlanSources(const TKuvoObject& object) {
  std::vector<TKuvoObject*> sources = SubObjectsOf(object);
  if (const auto* product_model = dynamic_cast<const TProductModel*>(&object))
    for (const TPMPart* part : product_model->GetPartTree().AllParts())
      if (TBasicPlan* plan = part->GetRelatedPlan()) sources.push_back(plan);
  return sources;
}

void AddPlansBottomUp(const TKuvoObject& object, std::vector<TKuvoObject*>& plans,
                      std::set<const TKuvoObject*>& seen) {
  for (TKuvoObject* sub : PlanSources(object)) {
    if (!seen.insert(sub).second) continue;
    AddPlansBottomUp(*sub, plans, seen);
    if (sub->GetSTypeId() == Ord(TObjectType::Plan)) plans.push_back(sub);
  }
}

}  // namespace

std::vector<TKuvoObject*> PlansBottomUp(TKuvoObject& model) {
  // A walk along instances and parts only: the full dependency walk costs
  // as much as writing the stream.
  std::vector<TKuvoObject*> plans;
  std::set<const TKuvoObject*> seen{&model};
  AddPlansBottomUp(model, plans, seen);
  return plans;
}

std::vector<TKuvoObject*> LinkedProductModels(const TKuvoObject& model, const std::vector<TKuvoObject*>& plans) {
  std::vector<TKuvoObject*> models;
  auto add_of = [&](const TKuvoObject* object) {
    const auto* plan = dynamic_cast<const TPlan2*>(object);
    if (plan == nullptr) return;
    for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
      const TBasicProcessInstance* instance = plan->GetProcessInstance(i);
      const auto* part = instance != nullptr ? dynamic_cast<const TPMPart*>(instance->GetLinkedPart()) : nullptr;
      TProductModel* linked = part != nullptr ? part->GetProductModel() : nullptr;
      if (linked != nullptr && linked != &model && std::find(models.begin(), models.end(), linked) == models.end())
        models.push_back(linked);
    }
  };
  add_of(&model);
  for (const TKuvoObject* plan : plans) add_of(plan);
  // Before a calculation has numbered the disassembly no part is linked
  // yet: a product model whose disassembly or use-phase plan is exported
  // goes along all the same.
  auto exported = [&](const TKuvoObject* plan) {
    return plan != nullptr && (plan == &model || std::find(plans.begin(), plans.end(), plan) != plans.end());
  };
  if (IObjectCache* cache = GetObjectCache()) {
    for (TKuvoObject* object = cache->FindObjectByName("", Ord(TObjectType::ProductModel) * kTypeIdFactor);
         object != nullptr; object = cache->FindNextObjectByName("", object)) {
      const auto* product_model = dynamic_cast<TProductModel*>(object);
      if (product_model == nullptr || object == &model) continue;
      if ((exported(product_model->GetDisassemblyPlan()) || exported(product_model->GetUsePhasePlan())) &&
          std::find(models.begin(), models.end(), object) == models.end())
        models.push_back(object);
    }
  }
  return models;
}

std::vector<TKuvoObject*> SubObjectsOf(const TKuvoObject& object) {
  std::vector<TKuvoObject*> objects;
  if (const auto* plan = dynamic_cast<const TPlan2*>(&object)) {
    for (int i = 0; i < plan->GetProcessInstanceCount(); ++i)
      if (TBasicProcessInstance* instance = plan->GetProcessInstance(i))
        if (TKuvoObject* referenced = instance->GetReferencedObject()) objects.push_back(referenced);
    return objects;
  }
  for (int32_t i = 0; i < object.GetInstanceCount(); ++i) {
    TKuvoRootObject* instance = object.GetInstance(i);
    if (auto* process_instance = dynamic_cast<TBasicProcessInstance*>(instance)) {
      if (TKuvoObject* referenced = process_instance->GetReferencedObject()) objects.push_back(referenced);
    } else if (auto* model_object = dynamic_cast<TKuvoObject*>(instance)) {
      objects.push_back(model_object);
    }
  }
  return objects;
}

namespace {

bool ShownAbove(const TExportOptionNode* node, const TKuvoObject* object) {
  for (; node != nullptr; node = node->Parent())
    if (node->Object == object) return true;
  return false;
}

TExportOptionNode* AddObjectNode(TExportOptionNode* parent, TKuvoObject* object, int32_t state) {
  TExportOptionNode* node = parent->AddChild(object->GetDisplayName(), state);
  node->Object = object;
  node->ImageIndex = object->GetImageIndex();
  return node;
}

// The node of an object and, recursively, of what it is made of. An object
// already shown above the node is not expanded again (a cycle would never end).
void AddObjectTree(TExportOptionNode* parent, TKuvoObject* object) {
  const bool expand = !ShownAbove(parent, object);
  TExportOptionNode* node = AddObjectNode(parent, object, nsChecked);
  if (!expand) return;
  for (TKuvoObject* sub : SubObjectsOf(*object)) AddObjectTree(node, sub);
  if (dynamic_cast<TProductModel*>(object) == nullptr) node->SortChildren(false);
}

class TFolderNodeBuilder {
 public:
  TFolderNodeBuilder(IObjectCache& cache, const std::vector<TKuvoObject*>& objects)
      : cache_(cache), objects_(objects) {}

  // The folder's node below `parent`, when an object of the list lies in
  // the folder or below it; nil otherwise.
  TExportOptionNode* Add(TExportOptionNode* parent, IFolder* folder) {
    if (folder == nullptr) return nullptr;
    const int32_t id = folder->GetId();
    const bool holds = std::any_of(objects_.begin(), objects_.end(),
                                   [id](const TKuvoObject* object) { return object->IsOfType(id); });
    if (!holds) return nullptr;
    const int32_t state = GetSTypeID(id) == Ord(TObjectType::GlobalParameter) ? nsChecked : nsUnchecked;
    TExportOptionNode* node = parent->AddChild(folder->GetName(), state);
    node->Folder = folder;
    node->ImageIndex = folder->GetImageIndex();
    for (IFolder* sub = cache_.GetFirstChildType(id); sub != nullptr; sub = cache_.GetNextSiblingType(sub))
      if (sub != folder) Add(node, sub);
    for (TKuvoObject* object : objects_)
      if (object->GetTypeId() == id) AddObjectNode(node, object, state);
    if (id % kTypeIdFactor == 0) node->SortChildren(true);
    return node;
  }

 private:
  IObjectCache& cache_;
  const std::vector<TKuvoObject*>& objects_;
};

bool HasFolderNode(const TExportOptionTree& tree, const IFolder* folder) {
  for (const TExportOptionNode* node : tree.AllNodes())
    if (node->Folder == folder) return true;
  return false;
}

}  // namespace

void TZRMExport::BuildOptionsTree() {
  auto* product_model = dynamic_cast<TProductModel*>(model_);
  options_.BuildOptionNodes(model_->GetKindCaption(), product_model != nullptr);

  TObjCache& cache = dynamic_cast<TObjCache&>(*GetObjectCache());
  std::vector<TKuvoObject*> export_list;
  CollectExportList(cache, *model_, export_list);
  std::erase_if(export_list, [](const TKuvoObject* object) {
    const int32_t kind = object->GetSTypeId();
    return kind == Ord(TObjectType::Plan) || kind == Ord(TObjectType::Process) ||
           kind == Ord(TObjectType::ProductModel);
  });
  std::stable_sort(export_list.begin(), export_list.end(),
                   [](const TKuvoObject* a, const TKuvoObject* b) { return CompareObjectsByName(a, b) < 0; });
  BuildBlackBoxNodes(export_list);

  if (product_model != nullptr) {
    options_.SetProductModelPlans(product_model->GetUsePhasePlan(), product_model->GetDisassemblyPlan());
    TExportOptionNode* model_node = options_.ModelNode();
    for (int32_t i = 0; i < model_node->Count(); ++i) {
      TExportOptionNode* child = model_node->Child(i);
      if (child->Object != nullptr && (child->Object == product_model->GetUsePhasePlan() ||
                                       child->Object == product_model->GetDisassemblyPlan()))
        child->State = nsDisabled;
    }
  }
}

void TZRMExport::BuildBlackBoxNodes(std::vector<TKuvoObject*>& export_list) {
  TExportOptionNode* root = options_.BlackBoxRoot();
  AddObjectTree(root, model_);
  TExportOptionNode* model_node = root->Child(root->Count() - 1);
  model_node->State = nsNone;
  options_.SetModelNode(model_node);

  IObjectCache& cache = *GetObjectCache();
  TFolderNodeBuilder folders(cache, export_list);
  for (int32_t rank : kFolderRanks) {
    const int32_t root_id = ObjectListTypeId(rank);
    TExportOptionNode* node = folders.Add(root, cache.GetTypeById(root_id));
    if (root_id != kUserTypeCode) continue;
    IFolder* extra = cache.GetTypeByGuid(kUsersExtraFolderGuid);
    if (extra != nullptr && !HasFolderNode(options_, extra)) folders.Add(node != nullptr ? node : root, extra);
  }
}

bool TZRMExport::CanMarkPrecedingChains() const { return dynamic_cast<const TProductModel*>(model_) != nullptr; }

std::vector<TKuvoObject*> TZRMExport::PrecedingChains() const {
  const auto* product_model = dynamic_cast<const TProductModel*>(model_);
  if (product_model == nullptr) return {};
  // Modules of the dynamic-flow types 0 and 1 are the plain processes a
  // chain ends in, not a chain of their own.
  constexpr uint8_t kPlainProcessKinds = 0b011;
  std::vector<TKuvoObject*> chains{model_};
  const TPMTree& tree = product_model->GetPartTree();
  for (int32_t i = 0; i < tree.GetRootPartCount(); ++i)
    tree.GetRootPart(i)->CollectRelatedModules(kPlainProcessKinds, chains);
  return chains;
}

void TZRMExport::MarkPrecedingChainsAsBlackBox() {
  if (CanMarkPrecedingChains()) options_.MarkPrecedingChainsAsBlackBox(PrecedingChains());
}

void TZRMExport::CollectUsedQuantities() {
  used_quantities_.clear();
  auto add_once = [this](TKuvoObject* quantity) {
    if (quantity == nullptr) return;
    for (const TKuvoObject* known : used_quantities_)
      if (known->GetGuid() == quantity->GetGuid()) return;
    used_quantities_.push_back(quantity);
  };
  auto reference_quantity = [](TKuvoObject* flow) -> TKuvoObject* {
    auto* conversions = dynamic_cast<ICacheFlowConversions*>(flow);
    return conversions != nullptr ? conversions->GetReferenceQuantityObject() : nullptr;
  };
  TObjCache& cache = dynamic_cast<TObjCache&>(*GetObjectCache());
  {
    std::vector<TKuvoObject*> list;
    const TDependencyMarks reset(list);
    int32_t count = 0;
    model_->AddToDependencyList(list, count, true, false);
    for (TKuvoObject* object : list) {
      if (const auto* plan = dynamic_cast<const TPlan2*>(object))
        add_once(plan->GetVisibleQuantity());
      else if (GetSTypeID(object->GetTypeId()) == Ord(TObjectType::Flow))
        add_once(reference_quantity(object));
    }
  }
  {
    std::vector<TKuvoObject*> list;
    const TDependencyMarks reset(list);
    int32_t count = 0;
    AddBuiltInReferencesForExport(cache, list, count);
    for (TKuvoObject* object : list) {
      if (object->GetSTypeId() == Ord(TObjectType::Quantity))
        add_once(object);
      else if (object->GetSTypeId() == Ord(TObjectType::Flow))
        add_once(reference_quantity(object));
    }
  }
  options_.SetUsedQuantities(used_quantities_);
}

}  // namespace kuvo
