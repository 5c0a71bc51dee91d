#include "model/scenarios/kuvo_path.h"

#include <algorithm>

#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_interfaces.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/remembered_cast.h"
#include "model/params/global_param.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"

namespace kuvo {

namespace {

constexpr int32_t kEntryFolderById = 1;
constexpr int32_t kEntryObjectById = 2;
constexpr int32_t kEntryName = 3;
constexpr int32_t kEntryFolderByGuid = 4;
constexpr int32_t kEntryObjectByGuid = 5;
// Required references of a path read by a collecting pass: state 2.
constexpr uint8_t kRequiredReference = 2;

std::string QuotedName(const std::string& name, bool double_quotes) {
  if (IsValidIdent(name)) return name;
  std::string text = "'";
  for (char c : name) {
    text += c;
    if (c == '\'' && double_quotes) text += '\'';
  }
  return text + "'";
}

// The object the cache holds for `object` (same id and kind), else itself.
TKuvoObject* CachedInstance(TKuvoObject* object) {
  if (object == nullptr) return nullptr;
  if (IObjectCache* cache = GetObjectCache())
    if (TKuvoObject* cached = cache->GetObjectById(object->GetId(), object->GetSTypeId())) return cached;
  return object;
}

bool SameFlow(TKuvoObject* flow, TKuvoObject* wanted) { return flow != nullptr && SameModelObject(flow, wanted); }

}  // namespace

// ---------------------------------------------------------------- entries

std::unique_ptr<TKuvoPathEntry> TKuvoPathEntry::Clone() const {
  auto entry = std::make_unique<TKuvoPathEntry>();
  entry->Assign(*this);
  return entry;
}

void TKuvoPathEntry::Assign(const TKuvoPathEntry& other) {
  FName = other.FName;
  FObject = other.FObject;
  FFolder = other.FFolder;
  FOccurrence = other.FOccurrence;
}

void TKuvoPathEntry::SetObject(TKuvoObject* object) {
  if (object != FObject || FFolder != nullptr) FName.clear();
  FObject = object;
  FFolder = nullptr;
}

void TKuvoPathEntry::SetFolder(IFolder* folder) {
  if (folder != FFolder || FObject != nullptr) FName.clear();
  FFolder = folder;
  FObject = nullptr;
}

bool TKuvoPathEntry::Names(const TPathNode& node) const {
  if (FFolder != nullptr) return node.Folder == FFolder;
  return FObject != nullptr && node.Root == FObject;
}

std::string TKuvoPathEntry::GetName() const {
  if (!FName.empty() || !HasObject()) return FName;
  if (FObject != nullptr) return FObject->GetDisplayName();
  return FFolder->GetName();
}

std::string TKuvoPathEntry::GetDisplayName() const { return QuotedName(GetName(), true); }

void TKuvoPathEntry::ReplaceObject(const TKuvoObject* old_object, TKuvoObject* new_object) {
  if (FObject != nullptr && FObject == old_object) SetObject(new_object);
}

std::string TKuvoPathEntry::ToText() const {
  std::string text;
  if (FFolder != nullptr) {
    const TGUID guid = FFolder->GetGuid();
    text = IsNullGuid(guid) ? IntToText(kEntryFolderById) + "," + IntToText(FFolder->GetId())
                            : IntToText(kEntryFolderByGuid) + "," + QuoteField(GuidToStr(guid));
  } else if (FObject != nullptr) {
    const TGUID guid = FObject->GetGuid();
    text = IsNullGuid(guid) ? IntToText(kEntryObjectById) + "," + IntToText(FObject->GetId())
                            : IntToText(kEntryObjectByGuid) + "," + GuidToStr(guid);
    text += "," + IntToText(FObject->GetSTypeId());
  } else {
    text = IntToText(kEntryName) + "," + QuoteField(FName);
  }
  return text + "," + IntToText(FOccurrence);
}

bool TKuvoPathEntry::Parse(std::string_view text, size_t& pos, IPathObjectLookup* lookup,
                           TRequiredReferenceList* collector) {
  FObject = nullptr;
  FFolder = nullptr;
  FName.clear();
  IObjectCache* cache = GetObjectCache();
  const int32_t kind = GetNextIntField(text, pos);
  bool found = false;
  switch (kind) {
    case kEntryFolderById: {
      const int32_t id = GetNextIntField(text, pos);
      FFolder = cache != nullptr ? cache->GetTypeById(EnsureExtendedRange(id)) : nullptr;
      found = FFolder != nullptr;
      break;
    }
    case kEntryFolderByGuid: {
      const TGUID guid = GetNextGuidField(text, pos);
      if (collector != nullptr) collector->Add(guid, kRequiredReference, TObjectType::Folder);
      if (lookup != nullptr)
        FFolder = lookup->FindFolder(guid);
      else if (cache != nullptr)
        FFolder = cache->GetTypeByGuid(guid);
      found = FFolder != nullptr;
      break;
    }
    case kEntryObjectById: {
      const int32_t id = GetNextIntField(text, pos);
      const int32_t stype = GetNextIntField(text, pos);
      FObject = cache != nullptr ? cache->GetObjectById(id, GetSTypeID(stype)) : nullptr;
      found = FObject != nullptr;
      break;
    }
    case kEntryObjectByGuid: {
      const TGUID guid = GetNextGuidField(text, pos);
      const int32_t stype = GetNextIntField(text, pos);
      if (collector != nullptr) collector->Add(guid, kRequiredReference, static_cast<TObjectType>(stype));
      if (lookup != nullptr)
        FObject = lookup->FindObject(guid, stype);
      else if (cache != nullptr)
        FObject = cache->GetObjectByGuid(guid, stype);
      found = FObject != nullptr;
      break;
    }
    default:
      FName = GetNextField(text, pos);
      found = !FName.empty();
      break;
  }
  FOccurrence = GetNextIntField(text, pos);
  if (FOccurrence <= 0) FOccurrence = 1;
  return found;
}

// ---------------------------------------------------------------- paths

TKuvoPath::~TKuvoPath() = default;

std::unique_ptr<TKuvoPath> TKuvoPath::Clone(const TKuvoPath& path) {
  auto copy = std::make_unique<TKuvoPath>();
  copy->Assign(path);
  return copy;
}

void TKuvoPath::Assign(const TKuvoPath& other) {
  if (&other == this) return;
  Clear();
  FUnresolvedText = other.FUnresolvedText;
  FKeptText = other.FKeptText;
  for (const auto& entry : other.FEntries) FEntries.push_back(entry->Clone());
  FTarget = other.FTarget;
}

TKuvoPathEntry* TKuvoPath::GetEntry(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FEntries[static_cast<size_t>(index)].get();
}

void TKuvoPath::SetEntry(int32_t index, std::unique_ptr<TKuvoPathEntry> entry) {
  const bool inside = index >= 0 && index < Count();
  if (entry == nullptr) {
    if (inside) FEntries.erase(FEntries.begin() + index);
    return;
  }
  FKeptText.clear();
  if (index < 0)
    FEntries.insert(FEntries.begin(), std::move(entry));
  else if (inside)
    FEntries[static_cast<size_t>(index)] = std::move(entry);
  else
    FEntries.push_back(std::move(entry));
}

void TKuvoPath::RemoveLastEntry() {
  if (!FEntries.empty()) FEntries.pop_back();
}

void TKuvoPath::Clear() {
  FEntries.clear();
  FUnresolvedText.clear();
  FKeptText.clear();
  FTarget = {};
}

void TKuvoPath::SetUnresolvedText(std::string text) {
  if (FEntries.empty()) FUnresolvedText = std::move(text);
}

void TKuvoPath::AppendEntry(const TPathNode& start_container, const TPathNode& object, int32_t known_occurrence) {
  TPathNode container = start_container;
  if (TBasicProcessInstance* instance = container.Instance())
    container = TPathNode(static_cast<TKuvoRootObject*>(instance->GetReferencedObject()));

  auto entry = std::make_unique<TKuvoPathEntry>();
  int32_t occurrence = 1;
  if (TBasicProcessInstance* instance = object.Instance()) {
    occurrence = known_occurrence > 0 ? known_occurrence : InstanceOccurrenceNumber(*instance);
    if (TKuvoObject* referenced = instance->GetReferencedObject())
      entry->SetObject(CachedInstance(referenced));
    else
      entry->SetName(instance->GetDisplayName());
  } else if (object.Node != nullptr) {
    IScenarioPMNode& node = *object.Node;
    const auto same_module_before = [&](IScenarioPMNode* chain) {
      int32_t count = 0;
      if (chain == nullptr) return count;
      for (int32_t i = 0; i < chain->GetLinkCount(); ++i) {
        IScenarioPMNode* link = chain->GetLink(i);
        if (link == &node) break;
        if (link != nullptr && SameModelObject(link->GetModule(), node.GetModule())) ++count;
      }
      return count;
    };
    switch (node.GetNodeKind()) {
      case TPMNodeKind::Part: {
        entry->SetName(node.GetPartName());
        if (container.Node != nullptr && container.IsNodeOf(TPMNodeKind::Part))
          for (int32_t i = 0; i < container.Node->GetChildPartCount(); ++i) {
            IScenarioPMNode* child = container.Node->GetChildPart(i);
            if (child == &node) break;
            if (child != nullptr && SameText(child->GetPartName(), node.GetPartName())) ++occurrence;
          }
        break;
      }
      case TPMNodeKind::Material:
      case TPMNodeKind::Lubricant: {
        entry->SetObject(node.GetFlow());
        if (container.IsNodeOf(TPMNodeKind::Part)) {
          IScenarioPMNode& part = *container.Node;
          const bool lubricant = node.GetNodeKind() == TPMNodeKind::Lubricant;
          for (int32_t i = 0; i < part.GetMaterialCount(); ++i) {
            IScenarioPMNode* material = part.GetMaterial(i);
            if (material == &node) break;
            if (material != nullptr && SameFlow(material->GetFlow(), node.GetFlow())) ++occurrence;
          }
          if (lubricant)
            for (int32_t i = 0; i < part.GetLubricantCount(); ++i) {
              IScenarioPMNode* other = part.GetLubricant(i);
              if (other == &node) break;
              if (other != nullptr && SameFlow(other->GetFlow(), node.GetFlow())) ++occurrence;
            }
        }
        break;
      }
      case TPMNodeKind::ModuleLink: {
        entry->SetObject(node.GetModule());
        if (container.IsNodeOf(TPMNodeKind::ModuleChain))
          occurrence += same_module_before(container.Node);
        else if (container.Node != nullptr)
          occurrence += same_module_before(container.Node->GetModuleChain());
        break;
      }
      case TPMNodeKind::ModuleChain:
        return;  // a chain is never a step of its own
    }
  } else if (object.Folder != nullptr) {
    entry->SetFolder(object.Folder);
  } else if (TKuvoObject* model_object = object.Object()) {
    entry->SetObject(CachedInstance(model_object));
  }
  entry->SetOccurrence(occurrence);
  FKeptText.clear();
  FEntries.push_back(std::move(entry));
}

std::string TKuvoPath::ToText() const {
  if (FEntries.empty() && !FKeptText.empty()) return FKeptText;
  std::string text = IntToText(Count());
  for (const auto& entry : FEntries) text += "," + entry->ToText();
  return text;
}

void TKuvoPath::Parse(std::string_view text, const TPathNode& root, IPathObjectLookup* lookup,
                      TRequiredReferenceList* collector) {
  Clear();
  size_t pos = 0;
  // Each entry takes fields of the text: a damaged count reads no more
  // entries than the text holds.
  const int32_t count = GetNextBoundedCountField(text, pos);
  TKuvoObject* root_object = root.Object();
  for (int32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<TKuvoPathEntry>();
    const bool found = entry->Parse(text, pos, lookup, collector);
    TKuvoObject* object = entry->GetModelObject();
    const bool plan_or_process =
        object != nullptr && (object->GetSTypeId() == Ord(TObjectType::Plan) ||
                              object->GetSTypeId() == Ord(TObjectType::Process));
    if (i == 0 && root_object != nullptr && (!entry->HasObject() || !found || plan_or_process)) {
      const bool names_root = found && SameModelObject(object, root_object);
      FEntries.push_back(std::move(entry));
      if (found && !names_root) {
        // Does the stored path start below the root?
        auto front = std::make_unique<TKuvoPathEntry>();
        front->SetObject(root_object);
        front->SetOccurrence(1);
        FEntries.insert(FEntries.begin(), std::move(front));
        FTarget = {};
        if (!GetTarget().IsNull()) {
          FTarget = {};
          continue;
        }
        FEntries.erase(FEntries.begin() + 1);
        FTarget = {};
        continue;  // the root takes the first place
      }
      FEntries.front()->SetObject(root_object);
      continue;
    }
    if (!found) {
      FEntries.clear();
      FKeptText = std::string(text);
      return;
    }
    FEntries.push_back(std::move(entry));
  }
}

std::string TKuvoPath::GetDisplayText() {
  if (FEntries.empty()) return FUnresolvedText;
  std::string text = FEntries.front()->GetDisplayName();
  TPathNode object = FEntries.front()->GetModelObject() != nullptr
                         ? TPathNode(static_cast<TKuvoRootObject*>(FEntries.front()->GetModelObject()))
                         : TPathNode(FEntries.front()->GetType());
  int32_t index = 1;
  int32_t next = 1;
  while (index < Count()) {
    const int32_t before = index;
    object = object.IsNull() ? TPathNode() : ResolveStep(object, index, 2);
    if (index == before) ++index;  // nothing found: the stored names follow
    if (TBasicProcessInstance* instance = object.Instance()) {
      text += "." + QuotedName(instance->GetDisplayName(), false);
      next = index;
      continue;
    }
    for (; next < index && next < Count(); ++next) text += "." + GetEntry(next)->GetDisplayName();
  }
  return text;
}

void TKuvoPath::ParseDisplayText(std::string_view text, const TPathNode& root) {
  auto* plan = dynamic_cast<TPlan2*>(root.Root);
  const auto unresolved = [&] {
    Clear();
    FUnresolvedText = std::string(text);
  };
  if (plan == nullptr) {
    unresolved();
    return;
  }
  std::vector<std::string> segments;
  size_t pos = 0;
  while (pos < text.size()) {
    std::string segment;
    if (text[pos] == '\'') {
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == '\'') {
          if (pos + 1 < text.size() && text[pos + 1] == '\'') {
            segment += '\'';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        segment += text[pos++];
      }
      while (pos < text.size() && text[pos] != '.') ++pos;
    } else {
      const size_t dot = text.find('.', pos);
      const size_t end = dot == std::string_view::npos ? text.size() : dot;
      segment = std::string(text.substr(pos, end - pos));
      pos = end;
    }
    if (pos < text.size()) ++pos;  // past the "."
    segments.push_back(std::move(segment));
  }
  Clear();
  if (segments.empty() || (segments.size() == 1 && !SameText(segments[0], plan->GetName()))) {
    unresolved();
    return;
  }
  AppendEntry({}, TPathNode(static_cast<TKuvoRootObject*>(plan)));
  TPlan2* current = plan;
  for (size_t i = 1; i < segments.size(); ++i) {
    TBasicProcessInstance* found = nullptr;
    if (current != nullptr)
      for (int k = 0; k < current->GetProcessInstanceCount() && found == nullptr; ++k)
        if (SameText(current->GetProcessInstance(k)->GetDisplayName(), segments[i]))
          found = current->GetProcessInstance(k);
    if (found == nullptr) {
      unresolved();
      return;
    }
    AppendEntry(TPathNode(static_cast<TKuvoRootObject*>(current)), TPathNode(static_cast<TKuvoRootObject*>(found)));
    current = dynamic_cast<TPlan2*>(found->GetReferencedObject());
  }
}

TPathNode TKuvoPath::GetTarget() {
  if (!FTarget.IsNull()) return FTarget;
  if (FEntries.empty()) return {};
  const TKuvoPathEntry& first = *FEntries.front();
  TPathNode object = first.GetModelObject() != nullptr ? TPathNode(static_cast<TKuvoRootObject*>(first.GetModelObject()))
                                                       : TPathNode(first.GetType());
  int32_t index = 1;
  while (index < Count() && !object.IsNull()) object = ResolveStep(object, index, 2);
  FTarget = object;
  return object;
}

TPathNode TKuvoPath::WildcardSearch(const std::vector<TPathNode>& candidates, int32_t& index, int32_t depth,
                                    bool links) {
  ++index;
  TPathNode result;
  for (int32_t d = 0; d < depth && result.IsNull(); ++d)
    for (const TPathNode& candidate : candidates) {
      int32_t at = index;
      result = ResolveStep(candidate, at, d);
      if (!result.IsNull()) {
        index = at;
        if (links) --index;
        break;
      }
    }
  --index;
  return result;
}

namespace {

// Whether a step naming `wanted` inside a material or lubricant is followed
// by the step the walk gives a link's module (`next` names the same
// module), and the item's chain has a link over that module.
bool NamesStepBelowLink(const TPathNode& item, const TKuvoObject* wanted, const TKuvoPathEntry* next) {
  if (wanted == nullptr || next == nullptr || !SameModelObject(next->GetModelObject(), wanted)) return false;
  IScenarioPMNode* chain = item.Node->GetModuleChain();
  if (chain == nullptr) return false;
  for (int32_t i = 0; i < chain->GetLinkCount(); ++i)
    if (IScenarioPMNode* link = chain->GetLink(i); link != nullptr && SameModelObject(link->GetModule(), wanted))
      return true;
  return false;
}

}  // namespace

TPathNode TKuvoPath::ResolveStep(const TPathNode& start, int32_t& index, int32_t depth) {
  TKuvoPathEntry* entry = GetEntry(index);
  if (start.IsNull() || entry == nullptr) return {};
  const int32_t n = entry->Occurrence();
  TKuvoObject* wanted = entry->GetModelObject();
  TPathNode container = start;
  TPathNode result;
  bool searched = false;

  // Bring the container to the level of the search.
  if (TBasicProcessInstance* instance = container.Instance()) {
    container = TPathNode(static_cast<TKuvoRootObject*>(instance->GetReferencedObject()));
  } else if ((container.IsNodeOf(TPMNodeKind::Material) || container.IsNodeOf(TPMNodeKind::Lubricant)) &&
             NamesStepBelowLink(container, wanted, GetEntry(index + 1))) {
    // The path goes on below a link the way the walk does (the link's step,
    // then its module's): it follows the chain's link, so that what the
    // setting is compared with is what an apply writes, whatever module the
    // chain has resolved meanwhile.
    container = TPathNode(container.Node->GetModuleChain());
  } else if (container.IsNodeOf(TPMNodeKind::Material) || container.IsNodeOf(TPMNodeKind::Lubricant)) {
    TKuvoObject* module = container.Node->GetModule();
    if (module != nullptr && module == wanted) {
      result = static_cast<TKuvoRootObject*>(module);
      searched = true;
    } else if (container.IsNodeOf(TPMNodeKind::Material)) {
      // A parametrised copy that the chain resolved to stands for its link:
      // the link, not the copy, takes the setting.
      const bool copy_of_wanted = module != nullptr && wanted != nullptr && SameModelObject(module, wanted);
      container = module != nullptr && !copy_of_wanted ? TPathNode(static_cast<TKuvoRootObject*>(module))
                                                       : TPathNode(container.Node->GetModuleChain());
    }
  } else if (container.IsNodeOf(TPMNodeKind::ModuleLink)) {
    result = static_cast<TKuvoRootObject*>(container.Node->GetModule());
    searched = true;
  }

  if (!searched) {
    if (auto* plan = RememberedCast<TPlan2>(container.Root)) {
      int32_t seen = 0;
      std::vector<TPathNode> candidates;
      for (int i = 0; i < plan->GetProcessInstanceCount() && result.IsNull(); ++i) {
        TBasicProcessInstance* instance = plan->GetProcessInstance(i);
        candidates.emplace_back(instance);
        TKuvoObject* referenced = instance->GetReferencedObject();
        const bool matches =
            wanted == nullptr ? referenced == nullptr : referenced != nullptr && SameModelObject(referenced, wanted);
        if (matches && ++seen == n) result = instance;
      }
      if (result.IsNull() && n <= 1) {
        candidates.clear();
        for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) candidates.emplace_back(plan->GetProcessInstance(i));
        result = WildcardSearch(candidates, index, depth, false);
      }
    } else if (IScenarioProductModel* model = container.ProductModel()) {
      if (wanted == nullptr) {
        std::vector<TPathNode> candidates;
        for (int32_t i = 0; i < model->GetRootPartCount() && result.IsNull(); ++i) {
          IScenarioPMNode* part = model->GetRootPart(i);
          candidates.emplace_back(part);
          if (part != nullptr && SameText(part->GetPartName(), entry->Name())) result = part;
        }
        if (result.IsNull()) result = WildcardSearch(candidates, index, depth, false);
      } else if (SameModelObject(model->GetUsePhasePlan(), wanted)) {
        result = static_cast<TKuvoRootObject*>(model->GetUsePhasePlan());
      } else if (SameModelObject(model->GetDisassemblyPlan(), wanted)) {
        result = static_cast<TKuvoRootObject*>(model->GetDisassemblyPlan());
      } else {
        std::vector<TPathNode> candidates;
        for (TKuvoObject* phase_plan : {model->GetUsePhasePlan(), model->GetDisassemblyPlan()})
          if (phase_plan != nullptr) candidates.emplace_back(static_cast<TKuvoRootObject*>(phase_plan));
        result = WildcardSearch(candidates, index, depth, false);
      }
    } else if (container.IsNodeOf(TPMNodeKind::Part)) {
      IScenarioPMNode& part = *container.Node;
      if (wanted == nullptr) {
        std::vector<TPathNode> candidates;
        for (int32_t i = 0; i < part.GetChildPartCount() && result.IsNull(); ++i) {
          IScenarioPMNode* child = part.GetChildPart(i);
          candidates.emplace_back(child);
          if (child != nullptr && SameText(child->GetPartName(), entry->Name())) result = child;
        }
        if (result.IsNull()) result = WildcardSearch(candidates, index, depth, false);
      } else if (wanted->GetSTypeId() == Ord(TObjectType::Plan) || wanted->GetSTypeId() == Ord(TObjectType::Process)) {
        return part.GetModuleChain() != nullptr ? ResolveStep(part.GetModuleChain(), index, depth) : TPathNode();
      } else {
        std::vector<TPathNode> items;
        for (int32_t i = 0; i < part.GetMaterialCount(); ++i) items.emplace_back(part.GetMaterial(i));
        for (int32_t i = 0; i < part.GetLubricantCount(); ++i) items.emplace_back(part.GetLubricant(i));
        int32_t seen = 0;
        for (const TPathNode& item : items)
          if (item.Node != nullptr && SameFlow(item.Node->GetFlow(), wanted) && ++seen == n) {
            result = item;
            break;
          }
        if (result.IsNull() && n <= 1) result = WildcardSearch(items, index, depth, false);
      }
    } else if (container.IsNodeOf(TPMNodeKind::Lubricant)) {
      TKuvoObject* module = container.Node->GetModule();
      if (module == nullptr && container.Node->GetModuleLink() != nullptr)
        module = container.Node->GetModuleLink()->GetModule();
      result = static_cast<TKuvoRootObject*>(module);
    } else if (container.IsNodeOf(TPMNodeKind::ModuleChain)) {
      IScenarioPMNode& chain = *container.Node;
      std::vector<TPathNode> links;
      int32_t seen = 0;
      for (int32_t i = 0; i < chain.GetLinkCount(); ++i) {
        IScenarioPMNode* link = chain.GetLink(i);
        links.emplace_back(link);
        if (result.IsNull() && link != nullptr && SameModelObject(link->GetModule(), wanted) && ++seen == n)
          result = link;
      }
      if (result.IsNull() && n <= 1) result = WildcardSearch(links, index, depth, true);
    } else if (container.Folder != nullptr) {
      if (wanted != nullptr && wanted->GetTypeId() == container.Folder->GetId())
        result = static_cast<TKuvoRootObject*>(wanted);
      else if (IFolder* folder = entry->GetType(); folder != nullptr && folder->GetParentFolder() == container.Folder)
        result = folder;
    }
  }
  if (!result.IsNull()) ++index;
  return result;
}

void TKuvoPath::ReplaceObject(const TKuvoObject* old_object, TKuvoObject* new_object) {
  InvalidateTarget();
  for (auto& entry : FEntries) entry->ReplaceObject(old_object, new_object);
}

void TKuvoPath::ReplaceRoot(const TKuvoObject* old_root, TKuvoObject* new_root) {
  if (FEntries.empty() || !SameModelObject(FEntries.front()->GetModelObject(), old_root)) return;
  InvalidateTarget();
  if (new_root != nullptr) {
    FEntries.front()->SetObject(new_root);
    FEntries.front()->SetName({});
    return;
  }
  FEntries.erase(FEntries.begin());
  if (!FEntries.empty()) FEntries.front()->SetOccurrence(1);
}

void TKuvoPath::PrependRoot(const TKuvoObject* old_root, TKuvoObject* new_root) {
  if (FEntries.empty() || !SameModelObject(FEntries.front()->GetModelObject(), old_root)) return;
  InvalidateTarget();
  auto entry = std::make_unique<TKuvoPathEntry>();
  entry->SetObject(new_root);
  FEntries.insert(FEntries.begin(), std::move(entry));
}

void TKuvoPath::CollectGlobalParameters(std::vector<TKuvoObject*>& list, int32_t& count) {
  for (auto& entry : FEntries)
    if (auto* global = dynamic_cast<TGlobalParam*>(entry->GetModelObject()))
      global->AddToDependencyList(list, count, true, false);
}

// ---------------------------------------------------------------- matching

bool SameModelObject(const TKuvoObject* a, const TKuvoObject* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  if (IsSameObject(a, b)) return true;
  if (IsNullGuid(a->GetGuid())) return false;
  return a->GetGuid() == b->GetGuid();
}

bool SameModelObject(const TPathNode& a, const TPathNode& b) {
  if (a == b) return true;
  return SameModelObject(a.Object(), b.Object());
}

bool ComparePaths(const TKuvoPath* a, const TKuvoPath* b, int32_t mode) {
  if (a == nullptr || b == nullptr) return a == b;
  switch (mode) {
    case kPathIsPrefix:
      if (b->Count() < a->Count()) return false;
      break;
    case kPathIsProperPrefix:
      if (b->Count() <= a->Count()) return false;
      break;
    default:
      if (b->Count() != a->Count()) return false;
      break;
  }
  for (int32_t i = 0; i < a->Count(); ++i) {
    const TKuvoPathEntry& x = *a->GetEntry(i);
    const TKuvoPathEntry& y = *b->GetEntry(i);
    if (x.Occurrence() != y.Occurrence()) return false;
    if (x.HasObject() || y.HasObject()) {
      if (x.GetType() != nullptr || y.GetType() != nullptr) {
        if (x.GetType() != y.GetType()) return false;
        continue;
      }
      if (!SameModelObject(x.GetModelObject(), y.GetModelObject())) return false;
    } else if (!SameText(x.Name(), y.Name())) {
      return false;
    }
  }
  return true;
}

}  // namespace kuvo
