#include "ui/plan/selection_panel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/strings.h"
#include "model/cache/object_cache.h"
#include "model/core/grouping.h"
#include "model/core/kuvo_object.h"
#include "model/params/quality_indicator.h"
#include "model/flows/categories.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/process_box.h"

namespace kuvo {

namespace {

constexpr const char* kEmptyCategory = "#EMPTY#";
constexpr const char* kSelectionPrefix = "Selection: ";
// A caption text longer than this is cut to its head and " [...]".
constexpr size_t kCaptionLimit = 22;
constexpr size_t kCaptionHead = 17;
// The caption bar's height; the mode panels lie below it.
constexpr int32_t kCaptionBarHeight = 22;
// Relative difference of sources and sinks that still counts as none.
constexpr double kBalanceTolerance = 1e-5;
constexpr const char* kLciaPreviewCaption = "LCIA preview: ";
// The folder of the quality indicators a plan's completeness is chosen from.
constexpr int32_t kCompletenessFolder = 900004;
// The built-in folders whose objects the LCIA preview can show: the
// quantities' root folder and the weighting sets' folder.
constexpr TGUID kQuantityRootFolderGuid{0xF9EC79E6, 0x9FDD, 0x4691, {0x9C, 0x05, 0x04, 0xE9, 0xFA, 0x45, 0xFB, 0x14}};
constexpr TGUID kWeightingFolderGuid{0x30231BAC, 0xDD8A, 0x4C39, {0xBF, 0x65, 0xF4, 0x8E, 0xE7, 0x2A, 0x37, 0xB1}};

// The first n characters (not bytes) of a UTF-8 text; the character count.
size_t CharCount(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
std::string CharHead(const std::string& text, size_t count) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == count) return text.substr(0, i);
  return text;
}

template <class T>
void MergeField(std::optional<T>& value, const std::optional<T>& other) {
  if (value.has_value() && value != other) value.reset();
}
void MergeIndex(int32_t& value, int32_t other) {
  if (value != kIndexDiffers && value != other) value = kIndexDiffers;
}

TCheckState CheckOf(const std::optional<bool>& value) {
  if (!value.has_value()) return TCheckState::Grayed;
  return *value ? TCheckState::Checked : TCheckState::Unchecked;
}

// The position of the object among the entries; the last position when it
// is not among them.
int32_t IndexOfObject(const std::vector<TDQI*>& items, const TDQI* object) {
  const auto it = std::find(items.begin(), items.end(), object);
  if (it != items.end()) return static_cast<int32_t>(it - items.begin());
  return static_cast<int32_t>(items.size()) - 1;
}

int32_t IndexOfText(const std::vector<std::string>& items, const std::string& text) {
  for (size_t i = 0; i < items.size(); ++i)
    if (SameText(items[i], text)) return static_cast<int32_t>(i);
  return -1;
}

std::string QuantityLines(TFlowBase* flow_base) {
  auto* flow = dynamic_cast<TFlow*>(flow_base);
  if (flow == nullptr) return {};
  std::string text;
  if (TQuantity* reference = flow->GetReferenceQuantity()) text = reference->GetName();
  for (int32_t i = 0; i < flow->GetConversionCount(); ++i)
    if (TQuantity* quantity = flow->GetConversion(i)->GetQuantity()) text += "\n" + quantity->GetName();
  return text;
}

std::string UnitSymbol(TQuantity* quantity) {
  if (quantity == nullptr) return {};
  const TUnit* unit = quantity->GetReferenceUnit();
  return unit != nullptr ? unit->GetReferenceSymbol() : std::string();
}

}  // namespace

void TPanelCombo::Show(int32_t index) {
  ItemIndex = index >= 0 && index < static_cast<int32_t>(Items.size()) ? index : -1;
  if (index == kIndexDiffers)
    Text = kDiffers;
  else
    Text = ItemIndex >= 0 ? Items[static_cast<size_t>(ItemIndex)] : std::string();
}

TSelectionSupportFrame::TSelectionSupportFrame(TPlan& plan)
    : LciaPreviewFolderGuids{kQuantityRootFolderGuid, kWeightingFolderGuid}, FPlan(plan) {}

// ---------------------------------------------------------------- refresh

void TSelectionSupportFrame::Refresh(const TSelectionList& selection) {
  TSelectionMode mode = selection.empty() ? TSelectionMode::Plan : TSelectionMode::Flows;
  bool any_comment = false;
  for (TPlanSelection entry : selection) {
    if (dynamic_cast<TBasicProcessInstance*>(entry->Object) != nullptr) {
      mode = TSelectionMode::Modules;
      break;
    }
    if (dynamic_cast<TComment*>(entry->Object) != nullptr) any_comment = true;
  }
  if (mode == TSelectionMode::Flows && any_comment) mode = TSelectionMode::Comments;
  if (!FModeSet || mode != FMode) {
    FMode = mode;
    FModeSet = true;
    Values = TSelectionRecord{};
    std::string lines;
    for (size_t i = 0; i < Quantity.Items.size(); ++i) lines += (i > 0 ? "\n" : "") + Quantity.Items[i];
    Values.QuantityText = lines;
    Values.QuantityIndex = Quantity.ItemIndex;
    Values.CommentText = std::string();
    ShowValues(false);
  }
  bool first = true;
  switch (FMode) {
    case TSelectionMode::Modules:
      FillCategoryLists();
      for (TPlanSelection entry : selection) {
        auto* instance = dynamic_cast<TBasicProcessInstance*>(entry->Object);
        if (instance == nullptr) continue;
        TSelectionRecord r;
        r.Scale = instance->GetScale();
        r.Fixed = instance->IsFixed();
        r.LocationIndex = IndexOfObject(LocationItems, instance->GetLocalRepresentativeness());
        r.TechniqueIndex = IndexOfObject(TechniqueItems, instance->GetTechnicalRepresentativeness());
        r.TimeIndex = IndexOfObject(TimeItems, instance->GetTimeRepresentativeness());
        const TKuvoGrouping& grouping = std::as_const(*instance).GetCategories();
        for (int level = 1; level <= 4; ++level)
          r.Category[level - 1] = IndexOfText(Categories[level - 1].Items, grouping.GetGroup(level));
        if (first) {
          Values.Scale = r.Scale;
          Values.Fixed = r.Fixed;
          Values.LocationIndex = r.LocationIndex;
          Values.TechniqueIndex = r.TechniqueIndex;
          Values.TimeIndex = r.TimeIndex;
          Values.Category = r.Category;
          first = false;
          continue;
        }
        MergeField(Values.Scale, r.Scale);
        MergeField(Values.Fixed, r.Fixed);
        MergeIndex(Values.LocationIndex, r.LocationIndex);
        MergeIndex(Values.TechniqueIndex, r.TechniqueIndex);
        MergeIndex(Values.TimeIndex, r.TimeIndex);
        for (size_t i = 0; i < 4; ++i) MergeIndex(Values.Category[i], r.Category[i]);
      }
      break;
    case TSelectionMode::Flows:
      for (TPlanSelection entry : selection) {
        auto* flow_instance = dynamic_cast<TFlowInstance*>(entry->Object);
        if (flow_instance == nullptr) continue;
        TSelectionRecord r;
        r.Broken = flow_instance->IsBroken();
        r.FlowColour = flow_instance->GetColor();
        r.QuantityText = QuantityLines(flow_instance->GetFlow());
        r.QuantityIndex = 0;
        if (first) {
          Values.Broken = r.Broken;
          Values.FlowColour = r.FlowColour;
          Values.QuantityText = r.QuantityText;
          Values.QuantityIndex = r.QuantityIndex;
          first = false;
          if (flow_instance->GetFlow() != nullptr) ShowFlowBalance(*flow_instance, Quantity.ItemIndex);
          continue;
        }
        MergeField(Values.Broken, r.Broken);
        MergeField(Values.FlowColour, r.FlowColour);
        MergeField(Values.QuantityText, r.QuantityText);
        if (Values.QuantityIndex.has_value() && Values.QuantityIndex != r.QuantityIndex)
          Values.QuantityIndex = kIndexDiffers;
      }
      break;
    case TSelectionMode::Comments:
      for (TPlanSelection entry : selection) {
        auto* comment = dynamic_cast<TComment*>(entry->Object);
        if (comment == nullptr) continue;
        TSelectionRecord r;
        r.CommentColour = comment->GetColor();
        r.CommentFontColour = comment->GetFontColor();
        r.Framed = comment->IsFramed();
        r.CommentText = comment->GetText();
        if (first) {
          Values.CommentColour = r.CommentColour;
          Values.CommentFontColour = r.CommentFontColour;
          Values.Framed = r.Framed;
          Values.CommentText = r.CommentText;
          first = false;
          continue;
        }
        MergeField(Values.CommentColour, r.CommentColour);
        MergeField(Values.CommentFontColour, r.CommentFontColour);
        MergeField(Values.Framed, r.Framed);
        MergeField(Values.CommentText, r.CommentText);
      }
      break;
    case TSelectionMode::Plan:
      break;
  }
  MakeCaption(selection);
  ShowValues(!selection.empty());
  if (!KeepHeight) Height = ModeHeights[static_cast<size_t>(FMode)] + kCaptionBarHeight + 4;
}

void TSelectionSupportFrame::FillCategoryLists() {
  TCategories* categories = GetCacheCategories();
  for (int level = 1; level <= 4; ++level) {
    TCategorieList* list = categories != nullptr ? categories->GetList(level) : nullptr;
    const int32_t count = list != nullptr ? list->Count() : 0;
    TPanelCombo& combo = Categories[static_cast<size_t>(level - 1)];
    if (static_cast<int32_t>(combo.Items.size()) == count + 1) continue;
    combo.Items.clear();
    for (int32_t i = 0; i < count; ++i) combo.Items.push_back(list->Name(i));
    combo.Items.emplace_back();
  }
}

void TSelectionSupportFrame::MakeCaption(const TSelectionList& selection) {
  std::string text;
  if (FMode == TSelectionMode::Modules || FMode == TSelectionMode::Flows) {
    std::vector<std::string> modules;
    std::vector<std::string> flows;
    for (TPlanSelection entry : selection) {
      if (auto* instance = dynamic_cast<TBasicProcessInstance*>(entry->Object))
        modules.push_back(instance->GetDisplayName());
      else if (auto* flow_instance = dynamic_cast<TFlowInstance*>(entry->Object))
        flows.push_back(flow_instance->GetFlow() != nullptr ? flow_instance->GetFlow()->GetName() : std::string());
    }
    auto part = [&text](const std::vector<std::string>& names, const char* kind) {
      if (names.empty()) return;
      if (!text.empty()) text += ", ";
      text += names.size() == 1 ? names[0] : IntToText(static_cast<int64_t>(names.size())) + "x " + kind;
    };
    part(modules, "Modules");
    part(flows, "Flows");
  } else if (FMode == TSelectionMode::Comments) {
    text = "Comment";
  } else {
    text = FPlan.GetCaption();
  }
  if (text.empty()) text = "none";
  Hint = text;
  Caption = std::string(kSelectionPrefix) +
            (CharCount(text) > kCaptionLimit ? CharHead(text, kCaptionHead) + " [...]" : text);
}

void TSelectionSupportFrame::ShowValues(bool enabled) {
  FUpdating = true;
  ControlsEnabled = enabled && FPlan.Editable;
  if (!enabled)
    ScaleText.clear();
  else
    ScaleText = Values.Scale.has_value() ? FloatToText(*Values.Scale) : kDiffers;
  FixedState = CheckOf(Values.Fixed);
  BrokenState = CheckOf(Values.Broken);
  FramedState = CheckOf(Values.Framed);
  if (!Values.QuantityText.has_value()) {
    Quantity.Items.clear();
  } else {
    Quantity.Items.clear();
    if (!Values.QuantityText->empty()) {
      size_t start = 0;
      for (;;) {
        const size_t end = Values.QuantityText->find('\n', start);
        Quantity.Items.push_back(Values.QuantityText->substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  }
  Quantity.Show(Values.QuantityIndex.value_or(kIndexDiffers));
  FlowColorShown = Values.FlowColour.value_or(clBtnFace);
  CommentColorShown = Values.CommentColour.value_or(clBtnFace);
  CommentFontColorShown = Values.CommentFontColour.value_or(clBtnFace);
  CommentTextShown = Values.CommentText.has_value() ? *Values.CommentText : kDiffers;
  Location.Items.clear();
  for (const TDQI* item : LocationItems) Location.Items.push_back(item != nullptr ? item->GetName() : "");
  Technique.Items.clear();
  for (const TDQI* item : TechniqueItems) Technique.Items.push_back(item != nullptr ? item->GetName() : "");
  Time.Items.clear();
  for (const TDQI* item : TimeItems) Time.Items.push_back(item != nullptr ? item->GetName() : "");
  Location.Show(Values.LocationIndex);
  Technique.Show(Values.TechniqueIndex);
  Time.Show(Values.TimeIndex);
  for (size_t i = 0; i < 4; ++i) Categories[i].Show(Values.Category[i]);
  if (FMode == TSelectionMode::Plan && FPlan.BasicP() != nullptr) {
    ShowPlanValues();
    FPlan.SetInstanceColorSelection(ColorGroupIndex);
  }
  FUpdating = false;
  if (OnShown) OnShown();
}

void TSelectionSupportFrame::ShowPlanValues() {
  TPlan2& plan = *FPlan.BasicP();
  // The quantities of the plan's flows, in order of discovery.
  PlanQuantityItems.assign(1, nullptr);
  auto add = [this](TQuantity* quantity) {
    if (quantity != nullptr && std::find(PlanQuantityItems.begin(), PlanQuantityItems.end(), quantity) ==
                                   PlanQuantityItems.end())
      PlanQuantityItems.push_back(quantity);
  };
  for (int i = 0; i < plan.GetFlowInstanceCount(); ++i) {
    auto* flow = dynamic_cast<TFlow*>(plan.GetFlowInstance(i)->GetFlow());
    if (flow == nullptr) continue;
    add(flow->GetReferenceQuantity());
    for (int32_t c = 0; c < flow->GetConversionCount(); ++c) add(flow->GetConversion(c)->GetQuantity());
  }
  if (PlanQuantityItems.size() == 1) add(plan.GetVisibleQuantity());
  PlanQuantity.Items.clear();
  for (const TQuantity* quantity : PlanQuantityItems)
    PlanQuantity.Items.push_back(quantity != nullptr ? quantity->GetName() : "Reference quantities");
  const auto found = std::find(PlanQuantityItems.begin() + 1, PlanQuantityItems.end(), plan.GetVisibleQuantity());
  PlanQuantityIndex =
      plan.GetVisibleQuantity() != nullptr && found != PlanQuantityItems.end()
          ? static_cast<int32_t>(found - PlanQuantityItems.begin())
          : 0;
  PlanQuantity.Show(PlanQuantityIndex);
  PlanUnit.Items.clear();
  if (PlanQuantityIndex > 0) {
    if (const TUnit* unit = PlanQuantityItems[static_cast<size_t>(PlanQuantityIndex)]->GetReferenceUnit()) {
      PlanUnit.Items.push_back(unit->GetReferenceSymbol());
      for (int32_t i = 0; i < unit->GetSymbolCount(); ++i)
        if (unit->GetSymbol(i).GetSymbol() != unit->GetReferenceSymbol())
          PlanUnit.Items.push_back(unit->GetSymbol(i).GetSymbol());
    }
  }
  PlanUnit.Show(PlanUnit.Items.empty() ? -1 : std::max(0, IndexOfText(PlanUnit.Items, plan.GetVisibleUnitSymbol())));
  PlanColor = plan.GetIntProperty(0);
  PlanMaxWidth = plan.GetIntProperty(1);
  const double x = FPlan.MaxFlowAmount;
  PlanPxPerUnit = x >= 0 && x < 1 ? PlanMaxWidth : static_cast<int32_t>(std::lround(PlanMaxWidth * 100.0 / x));
  PlanPxPerUnitVisible = PlanQuantityIndex > 0;
  const std::string graphic = plan.GetStringProperty(0);
  PlanGraphicFileName = graphic.empty() ? "No image" : GetFileName(graphic);
  FillCompletenessList(FPlan.Editable);
  ShowLciaPreview(FPlan.LCIAPreviewActive, FPlan.LCIAPreviewGUID);
}

void TSelectionSupportFrame::FillCompletenessList(bool enabled) {
  PlanCompletenessItems.clear();
  if (IObjectCache* cache = GetObjectCache()) {
    for (TKuvoObject* indicator = cache->GetFirstObjectInFolder(kCompletenessFolder); indicator != nullptr;
         indicator = cache->GetNextObjectInFolder(indicator))
      PlanCompletenessItems.push_back(indicator);
  }
  PlanCompletenessItems.push_back(nullptr);
  PlanCompleteness.Items.clear();
  for (const TKuvoObject* item : PlanCompletenessItems)
    PlanCompleteness.Items.push_back(item != nullptr ? item->GetName() : "");
  const TKuvoObject* current = FPlan.BasicP() != nullptr ? FPlan.BasicP()->FindQualityIndicator() : nullptr;
  const auto found = std::find(PlanCompletenessItems.begin(), PlanCompletenessItems.end(), current);
  PlanCompleteness.Show(static_cast<int32_t>(found - PlanCompletenessItems.begin()));
  PlanCompletenessEnabled = enabled;
}

// ---------------------------------------------------------------- LCIA preview

void TSelectionSupportFrame::FillLciaPreviewTree() {
  LciaPreviewCheckEnabled = false;
  LciaPreviewTreeEnabled = false;
  LciaPreviewCaption = kLciaPreviewCaption;
  LciaPreviewTree.Clear();
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return;
  for (const TGUID& guid : LciaPreviewFolderGuids) {
    IFolder* folder = !IsNullGuid(guid) ? cache->GetTypeByGuid(guid) : nullptr;
    if (folder == nullptr) continue;
    FillTypeTreeView(LciaPreviewTree, folder, false, false, nullptr, true);
    LciaPreviewCheckEnabled = true;
    LciaPreviewTreeEnabled = true;
  }
}

void TSelectionSupportFrame::ShowLciaPreview(bool active, const TGUID& guid) {
  FillLciaPreviewTree();
  LciaPreviewText.clear();
  IObjectCache* cache = GetObjectCache();
  if (cache != nullptr && !IsNullGuid(guid)) {
    if (IFolder* folder = cache->GetTypeByGuid(guid)) {
      auto* types = dynamic_cast<TObjectCache*>(cache);
      LciaPreviewText = types != nullptr ? types->GetTypePath(folder->GetId()) : folder->GetName();
    } else if (auto* quantity = dynamic_cast<TQuantity*>(cache->GetObjectByGuid(guid, 0))) {
      LciaPreviewText = quantity->GetName();
    }
  }
  const bool updating = FUpdating;
  FUpdating = true;
  LciaPreviewChecked = active;
  // Setting the check box to its own state clicks nothing; the tree must
  // follow it all the same.
  LciaPreviewClick(active);
  FUpdating = updating;
}

void TSelectionSupportFrame::LciaPreviewClick(bool checked) {
  LciaPreviewChecked = checked;
  LciaPreviewTreeEnabled = LciaPreviewCheckEnabled && checked;
  if (FUpdating || FPlan.LCIAPreviewActive == checked) return;
  FPlan.LCIAPreviewActive = checked;
  FPlan.RefreshView();
}

void TSelectionSupportFrame::SelectLciaPreview(const TTypeTreeNode& node) {
  if (!LciaPreviewTreeEnabled) return;
  TGUID guid{};
  if (node.Object != nullptr)
    guid = node.Object->GetGuid();
  else if (node.Folder != nullptr)
    guid = node.Folder->GetGuid();
  else
    return;
  FPlan.LCIAPreviewGUID = guid;
  ShowLciaPreview(FPlan.LCIAPreviewActive, guid);
  FPlan.RefreshView();
}

// ---------------------------------------------------------------- flow balance

void TSelectionSupportFrame::ShowFlowBalance(TFlowInstance& flow_instance, int32_t quantity_index) {
  auto* flow = dynamic_cast<TFlow*>(flow_instance.GetFlow());
  Sources.clear();
  Sinks.clear();
  if (flow == nullptr) return;
  TQuantity* quantity = nullptr;
  if (quantity_index <= 0)
    quantity = flow->GetReferenceQuantity();
  else if (quantity_index - 1 < flow->GetConversionCount())
    quantity = flow->GetConversion(quantity_index - 1)->GetQuantity();
  const std::string& format = TKuvoSettings::Instance().PrecisionFmt;
  const std::string symbol = UnitSymbol(quantity);
  double sources = 0.0;
  double sinks = 0.0;
  for (int p = 0; p < flow_instance.GetPointCount(); ++p) {
    const TFIPoint& point = *flow_instance.GetPoint(p);
    if (point.PointType == TFIPointType::FIInner || point.ProcessInstance == nullptr) continue;
    const bool sink = point.PointType == TFIPointType::FISink;
    TBasicProcessInstance& instance = *point.ProcessInstance;
    bool mixed = false;
    const double factor =
        quantity != nullptr ? flow->GetConversionFactor(quantity, nullptr, mixed, &instance, sink ? 0 : 1, nullptr)
                            : 1.0;
    const double amount = instance.GetScaledAmount(flow, sink) * factor;
    (sink ? sinks : sources) += amount;
    (sink ? Sinks : Sources).push_back({instance.GetDisplayName(), FormatPrecision(amount, format) + " " + symbol});
  }
  double difference = sources - sinks;
  const double sum = sources + sinks;
  if (difference != 0.0 && sum != 0.0 && std::fabs(difference / sum) < kBalanceTolerance) difference = 0.0;
  DifferenceText = "Difference: " + FormatPrecision(difference, format) + " " + symbol;
}

// ---------------------------------------------------------------- apply

void TSelectionSupportFrame::Apply() {
  // The controls are disabled on a plan that cannot be edited; a value that
  // reaches Apply anyway is not written.
  if (!FPlan.Editable || FPlan.BasicP() == nullptr) return;
  bool changed = false;
  auto note = [&changed](bool differs) { changed = changed || differs; };
  if (FMode == TSelectionMode::Plan) {
    TPlan2& plan = *FPlan.BasicP();
    note(plan.GetIntProperty(0) != PlanColor);
    FPlan.Color = PlanColor;
    plan.SetIntProperty(0, PlanColor);
    if (!PlanQuantity.Items.empty() && PlanQuantity.ItemIndex >= 0 &&
        PlanQuantity.ItemIndex < static_cast<int32_t>(PlanQuantityItems.size())) {
      TQuantity* quantity = PlanQuantityItems[static_cast<size_t>(PlanQuantity.ItemIndex)];
      note(plan.GetVisibleQuantity() != quantity);
      plan.SetVisibleQuantity(quantity);
    }
    // The unit list belongs to the quantity it was filled for; after a
    // change of quantity its symbol is only kept when the new quantity's
    // unit knows it (else the plan shows the reference symbol).
    if (plan.GetVisibleQuantity() != nullptr) {
      note(plan.GetVisibleQuantityUnitSymbol() != PlanUnit.Text);
      plan.SetVisibleQuantityUnitSymbol(PlanUnit.Text);
    }
    note(plan.GetIntProperty(1) != PlanMaxWidth);
    plan.SetIntProperty(1, PlanMaxWidth);
    // A named entry sets the plan's completeness; the empty entry (or any
    // index past the named ones) clears it.
    const int32_t entry = PlanCompleteness.ItemIndex;
    const TKuvoObject* indicator =
        entry >= 0 && entry < static_cast<int32_t>(PlanCompletenessItems.size())
            ? PlanCompletenessItems[static_cast<size_t>(entry)]
            : nullptr;
    const int32_t indicator_id = indicator != nullptr ? indicator->GetId() : 0;
    note(plan.GetDQIId() != indicator_id);
    plan.SetDQIId(indicator_id);
    FPlan.RecomputeFlowWidths();
    if (changed) FPlan.SetChange(true);
    FPlan.RefreshView();
    // The unit list follows the quantity now shown.
    Refresh(FPlan.GetSelectionList());
    return;
  }
  const TSelectionList selection = FPlan.GetSelectionList();
  for (TPlanSelection entry : selection) {
    if (auto* instance = dynamic_cast<TBasicProcessInstance*>(entry->Object)) {
      if (Values.Fixed.has_value()) {
        note(instance->IsFixed() != *Values.Fixed);
        instance->SetFixed(*Values.Fixed);
      }
      if (Values.Scale.has_value()) {
        note(instance->GetScale() != *Values.Scale);
        instance->SetScale(*Values.Scale);
      }
      auto representativeness = [&note](int32_t index, const std::vector<TDQI*>& items, TDQI* old_value,
                                        auto set) {
        if (index == kIndexDiffers) return;
        TDQI* value = index >= 0 && index < static_cast<int32_t>(items.size()) ? items[static_cast<size_t>(index)]
                                                                                : nullptr;
        note(value != old_value);
        set(value);
      };
      representativeness(Values.LocationIndex, LocationItems, instance->GetLocalRepresentativeness(),
                         [instance](TDQI* v) { instance->SetLocalRepresentativeness(v); });
      representativeness(Values.TechniqueIndex, TechniqueItems, instance->GetTechnicalRepresentativeness(),
                         [instance](TDQI* v) { instance->SetTechnicalRepresentativeness(v); });
      representativeness(Values.TimeIndex, TimeItems, instance->GetTimeRepresentativeness(),
                         [instance](TDQI* v) { instance->SetTimeRepresentativeness(v); });
      for (int level = 1; level <= 4; ++level) {
        const TPanelCombo& combo = Categories[static_cast<size_t>(level - 1)];
        const int32_t index = Values.Category[static_cast<size_t>(level - 1)];
        if (index == kIndexDiffers) continue;
        std::string text;
        if (combo.Text.empty())
          text = kEmptyCategory;
        else if (index >= 0 && index < static_cast<int32_t>(combo.Items.size()))
          text = combo.Items[static_cast<size_t>(index)];
        else
          continue;
        note(std::as_const(*instance).GetCategories().GetGroup(level) != text);
        instance->GetCategories().SetGroup(level, text);
      }
      if (TProzessInstanz* box = FPlan.FindBox(instance)) box->UpdateHint();
    } else if (auto* flow_instance = dynamic_cast<TFlowInstance*>(entry->Object)) {
      if (Values.Broken.has_value()) {
        note(flow_instance->IsBroken() != *Values.Broken);
        flow_instance->SetBroken(*Values.Broken);
      }
      if (Values.FlowColour.has_value()) {
        note(flow_instance->GetColor() != *Values.FlowColour);
        flow_instance->SetColor(*Values.FlowColour);
      }
      if (Values.QuantityIndex.has_value()) ShowFlowBalance(*flow_instance, Quantity.ItemIndex);
    } else if (auto* comment = dynamic_cast<TComment*>(entry->Object); comment != nullptr &&
                                                                       FMode == TSelectionMode::Comments) {
      if (Values.CommentColour.has_value()) {
        note(comment->GetColor() != *Values.CommentColour);
        comment->SetColor(*Values.CommentColour);
      }
      if (Values.CommentFontColour.has_value()) {
        note(comment->GetFontColor() != *Values.CommentFontColour);
        comment->SetFontColor(*Values.CommentFontColour);
      }
      if (Values.Framed.has_value()) {
        note(comment->IsFramed() != *Values.Framed);
        comment->SetFramed(*Values.Framed);
      }
      if (Values.CommentText.has_value()) {
        note(comment->GetText() != *Values.CommentText);
        comment->SetText(*Values.CommentText);
      }
    }
  }
  if (changed) FPlan.SetChange(true);
  if (FMode == TSelectionMode::Modules || FMode == TSelectionMode::Flows) {
    FPlan.BasicP()->Calculate();
    FPlan.RecomputeFlowWidths();
  }
  FPlan.RefreshView();
  if (FMode == TSelectionMode::Modules) Refresh(FPlan.GetSelectionList());
}

// ---------------------------------------------------------------- categories

void TSelectionSupportFrame::CommitCategoryEdits() {
  for (int level = 1; level <= 4; ++level)
    if (Categories[static_cast<size_t>(level - 1)].Focused) CommitCategory(level);
}

void TSelectionSupportFrame::CommitCategory(int level) {
  TPanelCombo& combo = Categories[static_cast<size_t>(level - 1)];
  const std::string text = TrimWhite(combo.Text);
  if (IndexOfText(combo.Items, text) >= 0) return;
  combo.Text = text;
  if (text == kDiffers) return;
  FUpdating = true;
  combo.Items.push_back(text);
  combo.ItemIndex = static_cast<int32_t>(combo.Items.size()) - 1;
  FUpdating = false;
  if (TCategories* categories = GetCacheCategories()) categories->AddCategory(level, text);
  Values.Category[static_cast<size_t>(level - 1)] = combo.ItemIndex;
  Apply();
}

void TSelectionSupportFrame::PlaceOnPlan() {
  Top = 4;
  Left = FPlan.Width - Width;
}

// ---------------------------------------------------------------- the plan control's hooks

void TPlan::AttachSelectionPanel(std::unique_ptr<TSelectionSupportFrame> panel) {
  FSelectionPanel = std::move(panel);
  RefillSelectionPanel();
}

void TPlan::CommitSelectionPanelEdits() {
  if (FSelectionPanel) FSelectionPanel->CommitCategoryEdits();
}

void TPlan::ExpandSelectionPanel() {
  if (FSelectionPanel) FSelectionPanel->Expanded = true;
}

void TPlan::RefillSelectionPanel() {
  if (FSelectionPanel) FSelectionPanel->Refresh(FSelection);
}

void TPlan::ResizeSelectionPanel() {
  if (FSelectionPanel) FSelectionPanel->PlaceOnPlan();
}

void TPlan::ResetSelection() {
  DeselectAll();
  ExpandSelectionPanel();
}

}  // namespace kuvo
