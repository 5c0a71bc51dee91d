#include "model/product/pm_part.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/cache/object_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow.h"
#include "model/flows/flow_base.h"
#include "model/flows/quantity.h"
#include "model/plans/plan_base.h"
#include "model/processes/process.h"
#include "model/product/pm_lookup.h"
#include "model/product/pm_tree.h"
#include "model/product/product_model.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

constexpr const char* kCategoryKeys[] = {"categoryNation", "categoryType", "categoryEnterprise",
                                         "categoryUserDefined"};

int32_t IdOrMinusOne(const TKuvoObject* object) { return object != nullptr ? object->GetId() : -1; }

template <class TItem>
std::string ItemsText(const std::vector<std::unique_ptr<TItem>>& items) {
  std::string text = IntToText(static_cast<int64_t>(items.size()));
  for (const auto& item : items) text += "\r\n" + item->WriteToText();
  return text;
}

// The lines of a counted text: the first line's first field is the count n,
// lines 1..n follow.
std::vector<std::string> CountedLines(std::string_view text, int32_t& count) {
  std::vector<std::string> lines = SplitTextLines(text);
  size_t pos = 0;
  count = lines.empty() ? 0 : GetNextIntField(lines.front(), pos);
  return lines;
}

}  // namespace

// ---------------------------------------------------------------- construction

TPMPart::TPMPart() = default;

TPMPart::TPMPart(int32_t part_id, TKuvoTreeObject* parent, TKuvoRootObject* data)
    : TKuvoTreeNode(parent, data), FPartID(part_id) {}

TPMPart* TPMPart::CreateNamed(int32_t part_id, TKuvoTreeObject* parent, const std::string& name) {
  auto* part = new TPMPart(part_id, nullptr, nullptr);
  part->name_ = name;
  part->SetParent(parent);
  return part;
}

TPMPart* TPMPart::CreateFromDataSet(TKuvoTreeObject* parent, IDataSet& row) {
  auto* part = new TPMPart(0, parent, nullptr);
  part->ReadFromDataSet(row);
  return part;
}

TPMPart::~TPMPart() {
  // End-of-life instances must not keep a link to a part that is gone.
  ForgetDisassemblyPart(this);
  TPMTree* tree = GetTree();
  TProductModel* model = GetProductModel();
  // Nor may the model keep it as the root of its disassembly.
  if (model != nullptr && model->GetDisassemblyRoot() == this) model->SetDisassemblyRoot(nullptr);
  const std::string caption = GetCaption();
  if (tree != nullptr && tree->GetRelationCount() > 0) {
    // The whole subtree leaves the relations in one pass.
    std::unordered_set<const TPMPart*> parts{this};
    std::vector<const TKuvoTreeObject*> open{this};
    while (!open.empty()) {
      const TKuvoTreeObject* next = open.back();
      open.pop_back();
      for (TKuvoTreeNode* child : next->Children()) {
        if (auto* part = dynamic_cast<TPMPart*>(child)) parts.insert(part);
        open.push_back(child);
      }
    }
    tree->RemovePartsFromRelations(parts);
  }
  Clear();
  if (model != nullptr) {
    model->SetDisassemblyState(1);
    if (model->IsRefreshingFromPlans())
      ShowWarningMessage("Product model \"" + model->GetName() + "\": Component \"" + caption + "\" is removed.");
  }
}

TKuvoTreeNode* TPMPart::NewChildNode(TKuvoRootObject* data) {
  TPMTree* tree = GetTree();
  const int32_t id = tree != nullptr ? tree->NextSubpartId() : 0;
  return new TPMPart(id, this, data);
}

void TPMPart::Clear() {
  NoteTreeShapeChanged();
  FRelatedPlan = nullptr;
  FRelatedProcess = nullptr;
  FContextFlow = nullptr;
  FModuleChain.reset();
  FNumber = 1.0;
  FDisassemblingStep = 0;
  FDisassemblyIndex = 0;
  FPrecedenceIncluded = false;
  FNation.clear();
  FSite.clear();
  FCodeNumber.clear();
  FLubricants.clear();
  FMaterials.clear();
  FCategories.Clear();
  FActiveAlternativeIndex = -1;
  TKuvoTreeNode::Clear();
}

void TPMPart::Assign(const TKuvoTreeObject& source) {
  TKuvoTreeNode::Assign(source);
  if (auto* part = dynamic_cast<const TPMPart*>(&source)) CopyPartFields(*part);
}

void TPMPart::CopyPartFields(const TPMPart& source) {
  NoteTreeShapeChanged();
  FRelatedPlan = source.FRelatedPlan;
  if (TFlowBase* flow = GetRelatedFlow(); flow != nullptr && flow->GetId() > kHighestStoredId) SetRelatedFlow(nullptr);
  FRelatedProcess = source.FRelatedProcess;
  FContextFlow = source.FContextFlow;
  SetDismantlingGroups(source.FDismantlingGroups);
  FDisassemblingStep = source.FDisassemblingStep;
  FDisassemblyIndex = source.FDisassemblyIndex;
  FPrecedenceIncluded = source.FPrecedenceIncluded;
  FNation = source.FNation;
  FSite = source.FSite;
  FCodeNumber = source.FCodeNumber;
  FNumber = source.FNumber;
  FCategories.Assign(source.FCategories);
  FModuleChain = source.FModuleChain != nullptr ? source.FModuleChain->Clone() : nullptr;
  if (FModuleChain != nullptr) FModuleChain->SetOwner(this, nullptr);
  for (const auto& material : source.FMaterials) FMaterials.emplace_back(material->CloneFor(this));
  for (const auto& lubricant : source.FLubricants) FLubricants.emplace_back(lubricant->CloneFor(this));
  FAlternative = source.FAlternative;
  FActiveAlternativeIndex = source.FActiveAlternativeIndex;
  FPartID = source.FPartID;
}

// ---------------------------------------------------------------- place in the tree

TPMTree* TPMPart::GetTree() const {
  // The part tree is told by its type alone, as AsPart tells a part.
  TKuvoTreeObject* root = const_cast<TPMPart*>(this)->GetRoot();
  if (root != nullptr && typeid(*root) == typeid(TPMTree)) return static_cast<TPMTree*>(root);
  return dynamic_cast<TPMTree*>(root);
}

TProductModel* TPMPart::GetProductModel() const {
  TPMTree* tree = GetTree();
  return tree != nullptr ? tree->GetOwner() : nullptr;
}

TPMPart* TPMPart::GetParentPart() const { return AsPart(parent_); }

TQuantity* PieceQuantity() {
  auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache());
  return cache != nullptr ? dynamic_cast<TQuantity*>(cache->GetBuiltInQuantity()) : nullptr;
}

double TPMPart::GetCumulatedNumber() const {
  const TPMPart* parent = GetParentPart();
  if (parent == nullptr) return FNumber;
  if (parent->IsAlternative() && parent->GetActiveAlternative() != this) return 0.0;
  return FNumber * parent->GetCumulatedNumber();
}

double TPMPart::GetObjectAmount(int32_t step, IDataObject* target, TUnit*& ref_unit, bool& mismatch, bool keep_self,
                                const IQuantityWeighting* weighting, bool sign_free, bool per_piece) {
  if (mismatch) return 0.0;
  const int32_t index = step > 0 ? GetDisassemblyIndex() : 0;
  if (!keep_self && step > 0 && index > 0 && index <= step) return 0.0;
  TQuantity* piece = PieceQuantity();
  auto* quantity = dynamic_cast<TQuantity*>(target);
  double amount = 0.0;
  if (quantity != nullptr && quantity == piece) {
    TUnit* unit = piece->GetReferenceUnit();
    if (ref_unit == nullptr) {
      ref_unit = unit;
    } else if (ref_unit != unit) {
      mismatch = true;
      return 0.0;
    }
    amount = 1.0;
  } else if (quantity != nullptr && !quantity->GetContinuous()) {
    if (auto* flow = dynamic_cast<TFlow*>(GetRelatedFlow())) {
      amount = FNumber * flow->GetConversionFactor(quantity, ref_unit, mismatch, nullptr, 0, nullptr);
      if (ref_unit == nullptr) ref_unit = quantity->GetReferenceUnit();
    }
    if (mismatch) return 0.0;
  } else {
    const bool child_keep = keep_self && !(step > 0 && index > 0 && index < step);
    for (TKuvoTreeNode* node : children_) {
      auto* child = dynamic_cast<TPMPart*>(node);
      if (child == nullptr) continue;
      double part_amount =
          child->GetObjectAmount(step, target, ref_unit, mismatch, child_keep, weighting, sign_free, per_piece);
      if (per_piece) part_amount *= child->GetNumber();
      amount += part_amount;
    }
    double materials = 0.0;
    for (const auto& material : FMaterials)
      materials += material->GetObjectAmount(target, ref_unit, mismatch, weighting, sign_free);
    if (materials != 0.0 && !per_piece) materials *= GetCumulatedNumber();
    amount += materials;
    const auto* folder = dynamic_cast<const IFolder*>(target);
    if (ref_unit != nullptr && !mismatch && folder != nullptr && piece != nullptr &&
        piece->IsOfType(folder->GetId()) && ref_unit != piece->GetReferenceUnit())
      mismatch = true;
    return mismatch ? 0.0 : amount;
  }
  if (amount != 0.0 && !per_piece) amount *= GetCumulatedNumber();
  return amount;
}

bool TPMPart::IsUnderAlternativeGroup() const {
  const TPMPart* parent = GetParentPart();
  return parent != nullptr && parent->FAlternative;
}

bool TPMPart::Contains(const TPMPart* part) const { return part == this || (part != nullptr && part->IsDescendantOf(this)); }

void TPMPart::ClearCaches(bool recursive) {
  if (!recursive) return;
  for (TKuvoTreeNode* child : children_)
    if (auto* part = dynamic_cast<TPMPart*>(child)) part->ClearCaches(true);
}

// ---------------------------------------------------------------- names and alternatives

std::string TPMPart::GetCaption() const {
  std::string text = FContextFlow != nullptr ? FContextFlow->GetDisplayName() : TKuvoTreeNode::GetCaption();
  if (IsUnderAlternativeGroup()) {
    const size_t colon = text.find(':');
    if (colon != std::string::npos) text = TrimWhite(text.substr(colon + 1));
  }
  return text;
}

void TPMPart::SetName(const std::string& name) {
  name_ = IsUnderAlternativeGroup() ? GetAlternativePrefix() + ": " + name : name;
}

std::string TPMPart::GetAlternativePrefix() const {
  if (!IsUnderAlternativeGroup()) return {};
  const std::string key = GetSortKey();
  const size_t colon = key.find(':');
  return colon == std::string::npos || colon == 0 ? std::string() : key.substr(0, colon);
}

void TPMPart::SetAlternativePrefix(const std::string& prefix) {
  if (!IsUnderAlternativeGroup()) return;
  std::string new_prefix = prefix;
  std::replace(new_prefix.begin(), new_prefix.end(), ':', '_');
  const std::string caption = TKuvoTreeNode::GetCaption();
  const size_t colon = caption.find(':');
  const std::string old_prefix = colon == std::string::npos ? std::string() : caption.substr(0, colon);
  const std::string rest = colon == std::string::npos ? ": " + caption : caption.substr(colon);
  if (old_prefix == new_prefix) return;
  name_ = new_prefix + rest;
  if (TProductModel* model = GetProductModel()) model->RenamePreference(old_prefix, new_prefix);
}

void TPMPart::RenameAlternative(const std::string& old_prefix, const std::string& new_prefix) {
  // Texts first: most moves (every part a load puts into its place) rename
  // nothing, and finding the model walks up to the root.
  if (SameText(old_prefix, new_prefix)) return;
  if (TProductModel* model = GetProductModel()) model->RenamePreference(old_prefix, new_prefix);
}

void TPMPart::SetParent(TKuvoTreeObject* new_parent) {
  TPMPart* old_group = AsPart(parent_);
  TPMPart* new_group = AsPart(new_parent);
  const bool from_group = old_group != nullptr && old_group->FAlternative;
  const bool to_group = new_group != nullptr && new_group->FAlternative;
  std::string old_prefix;
  std::string new_prefix;
  if (from_group && !to_group) {
    old_prefix = GetAlternativePrefix();
    name_ = GetCaption();
  } else if (!from_group && to_group && !(parent_ == nullptr && GetSortKey().find(':') != std::string::npos)) {
    new_prefix = "A" + IntToText(new_group->GetChildCount() + 1);
    name_ = new_prefix + ": " + GetCaption();
  }
  MoveToParent(new_parent);
  RenameAlternative(old_prefix, new_prefix);
}

int32_t TPMPart::GetActiveAlternativeIndex() const {
  if (FActiveAlternativeIndex >= 0 && FActiveAlternativeIndex < GetChildCount()) return FActiveAlternativeIndex;
  TProductModel* model = GetProductModel();
  if (model == nullptr) return -1;
  std::vector<std::string> prefixes;
  for (TKuvoTreeNode* child : children_)
    if (auto* part = dynamic_cast<TPMPart*>(child)) prefixes.push_back(part->GetAlternativePrefix());
  return model->GetPreferredAlternative(prefixes);
}

TPMPart* TPMPart::GetActiveAlternative() const {
  if (!FAlternative) return nullptr;
  return dynamic_cast<TPMPart*>(GetChild(GetActiveAlternativeIndex()));
}

int32_t TPMPart::GetImageIndex() const {
  if (FAlternative) return 120;
  return GetChildCount() > 0 ? 119 : 118;
}

// ---------------------------------------------------------------- nation, site, groups

std::string TPMPart::GetNation() const {
  if (!FNation.empty()) return FNation;
  const TPMPart* parent = GetParentPart();
  return parent != nullptr ? parent->GetNation() : std::string();
}

std::string TPMPart::GetSite() const {
  if (!FSite.empty() || !FNation.empty()) return FSite;
  const TPMPart* parent = GetParentPart();
  return parent != nullptr ? parent->GetSite() : std::string();
}

void TPMPart::SetNation(const std::string& text) {
  if (text == FNation) return;
  NoteTreeShapeChanged();  // chains resolve through the nation's mappings
  FNation.clear();
  if (text != GetNation()) FNation = text;
}

void TPMPart::SetSite(const std::string& text) {
  if (text == FSite) return;
  NoteTreeShapeChanged();
  FSite.clear();
  if (text != GetSite()) FSite = text;
}

void TPMPart::SetDismantlingGroups(const std::string& text) {
  FDismantlingGroups = TrimWhite(text);
  if (FDismantlingGroups.empty()) return;
  if (TProductModel* model = GetProductModel()) model->AddCategories(FDismantlingGroups);
}

bool TPMPart::MatchesDismantlingGroups(const std::vector<std::string>* groups) const {
  if (groups == nullptr) return true;
  const std::vector<std::string> own = SplitTextLines(FDismantlingGroups);
  for (const std::string& group : *groups)
    for (const std::string& line : own)
      if (SameText(group, line)) return true;
  return false;
}

// ---------------------------------------------------------------- related objects

bool TPMPart::HasRelatedFlow() const { return dynamic_cast<TFlowBase*>(data_) != nullptr; }

TFlowBase* TPMPart::GetRelatedFlow() const { return dynamic_cast<TFlowBase*>(data_); }

void TPMPart::SetRelatedFlow(TFlowBase* flow) { SetData(flow); }

TFlowBase* TPMPart::GetContextFlow() const { return FContextFlow != nullptr ? FContextFlow : GetRelatedFlow(); }

void TPMPart::SetContextFlow(TFlowBase* flow) { FContextFlow = flow == GetRelatedFlow() ? nullptr : flow; }

TBasicPlan* TPMPart::FindPlan(int32_t id) { return LookUpCached<TBasicPlan>(id, kPlanTypeCode); }

TProcess* TPMPart::FindProcess(int32_t id) { return LookUpCached<TProcess>(id, kProcessTypeCode); }

TFlowBase* TPMPart::FindFlow(int32_t id) { return LookUpCached<TFlowBase>(id, kFlowTypeCode); }

// ---------------------------------------------------------------- items

TPMMaterial* TPMPart::GetMaterial(int32_t index) const {
  if (index < 0 || index >= GetMaterialCount()) return nullptr;
  return FMaterials[static_cast<size_t>(index)].get();
}

TPMLubricant* TPMPart::GetLubricant(int32_t index) const {
  if (index < 0 || index >= GetLubricantCount()) return nullptr;
  return FLubricants[static_cast<size_t>(index)].get();
}

void TPMPart::AddMaterial(std::unique_ptr<TPMMaterial> material) {
  if (material == nullptr) return;
  for (const auto& own : FMaterials)
    if (own == material) return;
  FMaterials.push_back(std::move(material));
  NoteTreeShapeChanged();
}

void TPMPart::AddLubricant(std::unique_ptr<TPMLubricant> lubricant) {
  if (lubricant == nullptr) return;
  FLubricants.push_back(std::move(lubricant));
  NoteTreeShapeChanged();
}

void TPMPart::RemoveItem(TPMMatLub* item) {
  NoteTreeShapeChanged();
  std::erase_if(FMaterials, [item](const auto& own) { return own.get() == item; });
  std::erase_if(FLubricants, [item](const auto& own) { return own.get() == item; });
}

TPMMaterial* TPMPart::NewMaterial(TFlowBase* flow, double amount) {
  NoteTreeShapeChanged();
  FMaterials.push_back(std::make_unique<TPMMaterial>(this, flow, amount));
  return FMaterials.back().get();
}

TPMLubricant* TPMPart::NewLubricant(TFlowBase* flow, double amount) {
  NoteTreeShapeChanged();
  FLubricants.push_back(std::make_unique<TPMLubricant>(this, flow, amount));
  return FLubricants.back().get();
}

std::string TPMPart::GetMaterialsText() const { return ItemsText(FMaterials); }

std::string TPMPart::GetLubricantsText() const { return ItemsText(FLubricants); }

void TPMPart::SetMaterialsText(std::string_view text) {
  NoteTreeShapeChanged();
  FMaterials.clear();
  int32_t count = 0;
  const std::vector<std::string> lines = CountedLines(text, count);
  for (int32_t i = 1; i <= count && i < static_cast<int32_t>(lines.size()); ++i)
    NewMaterial(nullptr, 0)->ReadFromText(lines[static_cast<size_t>(i)]);
}

void TPMPart::SetLubricantsText(std::string_view text) {
  NoteTreeShapeChanged();
  FLubricants.clear();
  int32_t count = 0;
  const std::vector<std::string> lines = CountedLines(text, count);
  for (int32_t i = 1; i <= count && i < static_cast<int32_t>(lines.size()); ++i)
    NewLubricant(nullptr, 0)->ReadFromText(lines[static_cast<size_t>(i)]);
}

TPMModuleChain& TPMPart::EnsureModuleChain() {
  if (FModuleChain == nullptr) {
    NoteTreeShapeChanged();
    FModuleChain = std::make_unique<TPMModuleChain>();
    FModuleChain->SetOwner(this, nullptr);
  }
  return *FModuleChain;
}

void TPMPart::UpdateModuleParameters() {
  for (int32_t i = 0; i < GetChildCount(); ++i)
    if (auto* child = dynamic_cast<TPMPart*>(GetChild(i))) child->UpdateModuleParameters();
  for (const auto& material : FMaterials) material->ApplyParameterChanges();
  for (const auto& lubricant : FLubricants) lubricant->ApplyParameterChanges();
  if (FModuleChain != nullptr && FModuleChain->GetLinkCount() > 0) FModuleChain->ApplyParameterChanges();
}

std::string TPMPart::GetModuleChainText() const {
  return FModuleChain != nullptr ? FModuleChain->WriteToText() : std::string("0");
}

void TPMPart::SetModuleChainText(std::string_view text) {
  NoteTreeShapeChanged();
  size_t pos = 0;
  if (GetNextIntField(text, pos) > 0)
    EnsureModuleChain().ReadFromText(text);
  else
    FModuleChain.reset();
}

// ---------------------------------------------------------------- model-stream lines

void TPMPart::WriteToStream(IKuvoFileStream& stream) const {
  // Into a stream of an older version only what that version holds.
  const auto* file = dynamic_cast<TKuvoFileStream*>(&stream);
  const int32_t version = file != nullptr ? file->Version() : kPartCodeNumberVersion;
  const bool exporting = ExportingProductModel();
  TFlowBase* related_flow = GetRelatedFlow();
  const int32_t flow_id =
      related_flow != nullptr && related_flow->GetId() <= kHighestStoredId ? related_flow->GetId() : -1;
  const std::vector<std::string> groups =
      FDismantlingGroups.empty() ? std::vector<std::string>{} : SplitTextLines(FDismantlingGroups);
  std::string line = IntToText(exporting ? -1 : IdOrMinusOne(FRelatedPlan)) + "," +
                     IntToText(exporting ? -1 : IdOrMinusOne(FRelatedProcess)) + "," + IntToText(flow_id);
  if (version >= kPartContextFlowVersion) line += "," + IntToText(exporting ? -1 : IdOrMinusOne(GetContextFlow()));
  if (version >= kPartStepVersion) line += "," + IntToText(FDisassemblingStep);
  if (version >= kPartIndexVersion) line += "," + IntToText(FDisassemblyIndex);
  if (version >= kPartDismantlingGroupsVersion) line += "," + IntToText(static_cast<int64_t>(groups.size()));
  stream.WriteLine(line);
  if (version >= kPartDismantlingGroupsVersion)
    for (const std::string& group : groups) stream.WriteLine(QuoteField(group));
  if (version < kPartNameLineVersion) return;
  std::string name_line = QuoteField(GetSortKey()) + "," + QuoteField(FNation) + "," + QuoteField(FSite) + ",";
  if (version >= kPartCodeNumberVersion) name_line += QuoteField(FCodeNumber) + ",";
  name_line += FloatToText(FNumber) + "," + BoolToField(FAlternative) + "," + IntToText(FActiveAlternativeIndex);
  for (int level = 1; level <= kGroupingLevels; ++level) name_line += "," + QuoteField(FCategories.GetGroup(level));
  stream.WriteLine(name_line);
  stream.WriteLine(IntToText(GetMaterialCount()));
  for (const auto& material : FMaterials) stream.WriteLine(material->WriteToText());
  stream.WriteLine(IntToText(GetLubricantCount()));
  for (const auto& lubricant : FLubricants) stream.WriteLine(lubricant->WriteToText());
  stream.WriteLine(GetModuleChainText());
}

void TPMPart::ReadFromStream(IKuvoFileStream& stream) {
  std::string line;
  ReadFromStream(stream, line);
}

void TPMPart::ReadFromStream(IKuvoFileStream& stream, std::string& line) {
  // Told by its type first: every part of a load asks.
  auto* file = typeid(stream) == typeid(TKuvoFileStream) ? static_cast<TKuvoFileStream*>(&stream)
                                                         : dynamic_cast<TKuvoFileStream*>(&stream);
  const int32_t version = file != nullptr ? file->Version() : kPartCodeNumberVersion;
  // A file stream reads into the buffer it is given and keeps its capacity.
  const auto next_line = [&]() -> const std::string& {
    if (file != nullptr)
      file->ReadLn(line);
    else
      line = stream.ReadLine();
    return line;
  };
  next_line();
  size_t pos = 0;
  FRelatedPlan = FindPlan(GetNextIntField(line, pos));
  FRelatedProcess = FindProcess(GetNextIntField(line, pos));
  SetRelatedFlow(FindFlow(GetNextIntField(line, pos)));
  if (version >= kPartContextFlowVersion) {
    const int32_t context_id = GetNextIntField(line, pos);
    TFlowBase* related = GetRelatedFlow();
    if (related != nullptr && context_id != related->GetId()) SetContextFlow(FindFlow(context_id));
  }
  if (version >= kPartStepVersion) FDisassemblingStep = GetNextIntField(line, pos);
  if (version >= kPartIndexVersion) FDisassemblyIndex = GetNextIntField(line, pos);
  if (version >= kPartDismantlingGroupsVersion) {
    const int32_t count = stream.ReadCountField(line, pos, "dismantling group line");
    std::string groups;
    for (int32_t i = 0; i < count; ++i) {
      stream.RequireItem(i, count, "dismantling group lines");
      size_t group_pos = 0;
      groups += (i > 0 ? "\r\n" : "") + GetNextField(next_line(), group_pos);
    }
    if (count > 0 || !FDismantlingGroups.empty()) SetDismantlingGroups(groups);
  } else {
    SetDismantlingGroups("");
  }
  if (version < kPartNameLineVersion) return;

  next_line();
  pos = 0;
  const std::string name = GetNextField(line, pos);
  const size_t colon = name.find(':');
  if (IsUnderAlternativeGroup() && colon != std::string::npos) {
    SetAlternativePrefix(name.substr(0, colon));
    std::string rest = name.substr(colon + 1);
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    SetName(rest);
  } else {
    SetName(name);
  }
  std::string scratch;
  AssignFieldText(FNation, GetNextFieldView(line, pos, scratch));
  AssignFieldText(FSite, GetNextFieldView(line, pos, scratch));
  if (version >= kPartCodeNumberVersion) AssignFieldText(FCodeNumber, GetNextFieldView(line, pos, scratch));
  FNumber = GetNextFloatField(line, pos);
  FAlternative = GetNextBoolField(line, pos);
  FActiveAlternativeIndex = GetNextIntField(line, pos);
  ReadCategoryFields(line, pos, FCategories);

  // The item lines are read one by one (what SetMaterialsText does with the
  // whole text, without building it). A count beyond the end of the stream
  // (a damaged file) stops there instead of making empty items by the count.
  const auto ended = [file] { return file != nullptr && file->Eof(); };
  const auto item_count = [&] {
    pos = 0;
    return GetNextIntField(next_line(), pos);
  };
  constexpr int32_t kItemsReservedAtMost = 64;
  FMaterials.clear();
  int32_t count = item_count();
  FMaterials.reserve(static_cast<size_t>(std::clamp(count, 0, kItemsReservedAtMost)));
  for (; count > 0 && !ended(); --count) NewMaterial(nullptr, 0)->ReadFromText(next_line());
  FLubricants.clear();
  count = item_count();
  FLubricants.reserve(static_cast<size_t>(std::clamp(count, 0, kItemsReservedAtMost)));
  for (; count > 0 && !ended(); --count) NewLubricant(nullptr, 0)->ReadFromText(next_line());
  SetModuleChainText(next_line());
}

// ---------------------------------------------------------------- database row

void TPMPart::ReadFromDataSet(IDataSet& row) {
  name_ = row.GetAsString(fid::xPMPart_xName);
  FPartID = row.GetAsInteger(fid::xPMPart_xLfdNr);
  FParentNumber = row.GetAsInteger(fid::xPMPart_xParentNo);
  SetExpanded(row.GetAsBoolean(fid::xPMPart_xVisible));
  FAlternative = row.GetAsInteger(fid::xPMPart_xPl_ID) == kAlternativeGroupMarker;
  if (FAlternative) {
    FActiveAlternativeIndex = row.GetAsInteger(fid::xPMPart_xP_ID);
    FRelatedPlan = nullptr;
    FRelatedProcess = nullptr;
    SetRelatedFlow(nullptr);
    FContextFlow = nullptr;
  } else {
    FActiveAlternativeIndex = -1;
    FRelatedPlan = FindPlan(row.GetAsInteger(fid::xPMPart_xPl_ID));
    FRelatedProcess = FindProcess(row.GetAsInteger(fid::xPMPart_xP_ID));
    SetRelatedFlow(FindFlow(row.GetAsInteger(fid::xPMPart_xF_ID)));
    const int32_t context_id = row.GetAsInteger(fid::xPMPart_xSecondF_ID);
    if (context_id > 0) SetContextFlow(FindFlow(context_id));
  }
  SetDismantlingGroups(row.GetAsString(fid::xPMPart_xGruppen));
  FCategories.ReadFromCommaText(row.GetAsString(fid::xPMPart_xCategories));
  FNation = row.GetAsString(fid::xPMPart_xLand);
  FSite = row.GetAsString(fid::xPMPart_xSite);
  FCodeNumber = row.GetAsString(fid::xPMPart_xCodeNumber);
  FNumber = row.GetAsFloat(fid::xPMPart_xMenge);
  SetMaterialsText(row.GetAsString(fid::xPMPart_xMaterials));
  SetLubricantsText(row.GetAsString(fid::xPMPart_xLubricants));
  SetModuleChainText(row.GetAsString(fid::xPMPart_xProcChain));
}

// ---------------------------------------------------------------- JSON

void TPMPart::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetString("partID", IntToText(FPartID));
  adapter.SetString("name", name_);
  adapter.SetString("nation", FNation);
  adapter.SetString("site", FSite);
  adapter.SetString("codeNumber", FCodeNumber);
  adapter.SetDouble("number", FNumber);
  adapter.SetBoolean("visible", IsExpanded());
  adapter.SetBoolean("alternative", FAlternative);
  adapter.SetBoolean("relatedFlow", HasRelatedFlow());
  adapter.SetString("dismantlingGroups", FDismantlingGroups);
  adapter.SetInteger("activeAlternativeIndex", FActiveAlternativeIndex);
  for (int level = 1; level <= kGroupingLevels; ++level)
    adapter.SetString(kCategoryKeys[level - 1], FCategories.GetGroup(level));
  adapter.SetString("relatedProcess-ref", GuidOrEmpty(FRelatedProcess));
  adapter.SetString("relatedPlan-ref", GuidOrEmpty(FRelatedPlan));
  adapter.SetString("relatedFlow-ref", GuidOrEmpty(GetRelatedFlow()));
  adapter.SetString("contextFlow-ref", GuidOrEmpty(GetContextFlow()));
  TJSONArraySOAdapter* materials = adapter.AddArray("materials");
  for (const auto& material : FMaterials) material->WriteToJSON(*materials->AddObject());
  TJSONArraySOAdapter* chain = adapter.AddArray("moduleChain");
  if (FModuleChain != nullptr) FModuleChain->WriteLinksToJSON(*chain);
  TJSONArraySOAdapter* lubricants = adapter.AddArray("lubricants");
  for (const auto& lubricant : FLubricants) lubricant->WriteToJSON(*lubricants->AddObject());
  if (children_.empty()) return;
  TJSONArraySOAdapter* parts = adapter.AddArray("parts");
  for (TKuvoTreeNode* child : children_)
    if (auto* part = dynamic_cast<TPMPart*>(child)) part->WriteToJSON(*parts->AddObject());
}

// ---------------------------------------------------------------- references

void TPMPart::ResolveReferences(const TReferenceResolver& resolver) {
  ClearCaches(false);
  IChangeTrackedObj* requester = GetProductModel();
  FContextFlow = ResolveReference<TFlowBase>(requester, resolver, FContextFlow);
  FRelatedPlan = ResolveReference<TBasicPlan>(requester, resolver, FRelatedPlan);
  FRelatedProcess = ResolveReference<TProcess>(requester, resolver, FRelatedProcess);
  for (const auto& material : FMaterials) material->ResolveReferences(requester, resolver);
  for (const auto& lubricant : FLubricants) lubricant->ResolveReferences(requester, resolver);
  if (FModuleChain != nullptr) FModuleChain->ResolveReferences(requester, resolver);
  for (TKuvoTreeNode* child : children_)
    if (auto* part = dynamic_cast<TPMPart*>(child)) part->ResolveReferences(resolver);
}

void TPMPart::CollectRequiredReferences(TRequiredReferenceList& list) const {
  if (FRelatedPlan != nullptr) list.Add(FRelatedPlan->GetGuid(), kRequiredStateReference, TObjectType::Plan);
  if (FRelatedProcess != nullptr) list.Add(FRelatedProcess->GetGuid(), kRequiredStateReference, TObjectType::Process);
  if (TFlowBase* flow = GetRelatedFlow()) list.Add(flow->GetGuid(), kRequiredStateReference, TObjectType::Flow);
  if (TFlowBase* flow = GetContextFlow()) list.Add(flow->GetGuid(), kRequiredStateReference, TObjectType::Flow);
  for (const auto& material : FMaterials) material->CollectRequiredReferences(list);
  for (const auto& lubricant : FLubricants) lubricant->CollectRequiredReferences(list);
  if (FModuleChain != nullptr) FModuleChain->CollectRequiredReferences(list);
  for (TKuvoTreeNode* child : children_)
    if (auto* part = dynamic_cast<TPMPart*>(child)) part->CollectRequiredReferences(list);
}

void TPMPart::CollectRelatedModules(uint8_t excluded_kinds, std::vector<TKuvoObject*>& list) const {
  if (FRelatedPlan != nullptr && FRelatedProcess != nullptr) {
    const int32_t kind = FRelatedProcess->GetDynamicFlowType();
    if (kind < 0 || kind > 7 || (excluded_kinds & (1u << kind)) == 0) {
      for (TKuvoObject* module : {static_cast<TKuvoObject*>(FRelatedPlan), static_cast<TKuvoObject*>(FRelatedProcess)})
        if (std::find(list.begin(), list.end(), module) == list.end()) list.push_back(module);
    }
  }
  for (TKuvoTreeNode* child : children_)
    if (auto* part = dynamic_cast<TPMPart*>(child)) part->CollectRelatedModules(excluded_kinds, list);
}

bool TPMPart::UsesObject(const TKuvoObject* object) const {
  if (object == nullptr) return false;
  if (object == FRelatedPlan || object == FRelatedProcess || object == data_ || object == FContextFlow) return true;
  for (const auto& material : FMaterials)
    if (material->UsesObject(object)) return true;
  for (const auto& lubricant : FLubricants)
    if (lubricant->UsesObject(object)) return true;
  if (FModuleChain != nullptr && FModuleChain->UsesObject(object)) return true;
  for (TKuvoTreeNode* child : children_)
    if (auto* part = dynamic_cast<TPMPart*>(child); part != nullptr && part->UsesObject(object)) return true;
  return false;
}

void TPMPart::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object) {
  if (old_object == nullptr) return;
  if (FRelatedPlan == old_object) FRelatedPlan = dynamic_cast<TBasicPlan*>(new_object);
  if (FRelatedProcess == old_object) FRelatedProcess = dynamic_cast<TProcess*>(new_object);
  if (data_ == old_object) SetData(new_object);
  if (FContextFlow == old_object) FContextFlow = dynamic_cast<TFlowBase*>(new_object);
  for (const auto& material : FMaterials) material->ReplaceReference(old_object, new_object);
  for (const auto& lubricant : FLubricants) lubricant->ReplaceReference(old_object, new_object);
  if (FModuleChain != nullptr) FModuleChain->ReplaceReference(old_object, new_object);
  for (TKuvoTreeNode* child : children_)
    if (auto* part = dynamic_cast<TPMPart*>(child)) part->ReplaceReference(old_object, new_object);
}

void TPMPart::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                  bool skip_process_links) const {
  const bool exporting = ExportingProductModel();
  if (!exporting) {
    AddDependency(FRelatedPlan, list, sorted_count, with_references, skip_process_links);
    AddDependency(FRelatedProcess, list, sorted_count, with_references, skip_process_links);
  }
  AddDependency(dynamic_cast<TKuvoObject*>(data_), list, sorted_count, with_references, skip_process_links);
  if (!exporting) AddDependency(FContextFlow, list, sorted_count, with_references, skip_process_links);
  for (const auto& material : FMaterials)
    material->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  for (const auto& lubricant : FLubricants)
    lubricant->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (FModuleChain != nullptr) FModuleChain->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  for (TKuvoTreeNode* child : children_)
    if (auto* part = dynamic_cast<TPMPart*>(child))
      part->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
}

}  // namespace kuvo
