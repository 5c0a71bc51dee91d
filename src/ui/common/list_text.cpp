#include "ui/common/list_text.h"

#include <array>
#include <cstdio>

#include "foundation/collation.h"
#include "foundation/date_time.h"
#include "foundation/guid.h"
#include "model/core/folder.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/property_types.h"
#include "model/params/global_param.h"
#include "model/processes/process.h"

namespace kuvo {

namespace {

std::string LowerGuid(const TGUID& guid) {
  std::string text = GuidToStr(guid);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string ItemGuid(const TListViewItem& item) {
  if (const auto* object = dynamic_cast<const TKuvoObject*>(item.Object)) return LowerGuid(object->GetGuid());
  if (item.Folder != nullptr) return LowerGuid(item.Folder->GetGuid());
  return {};
}

std::string OutlookItemGuid(const TOutlookItem& item) {
  if (item.Folder != nullptr) return LowerGuid(item.Folder->GetGuid());
  if (const auto* object = dynamic_cast<const TKuvoObject*>(item.Object)) return LowerGuid(object->GetGuid());
  return {};
}

bool IsCopiedColumn(const std::vector<TOutlookColumn>& columns, size_t index) {
  if (index >= columns.size() || !columns[index].Visible) return false;
  const int32_t kind = columns[index].Kind;
  return kind == kOutlookColumnText || kind == kOutlookColumnNumber || kind == kOutlookColumnDate;
}

bool IsCurrentProject(const TKuvoObject& object) {
  if (dynamic_cast<const IProject*>(&object) == nullptr) return false;
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr || !cache->HasCurrentProject()) return false;
  IProject* current = cache->GetCurrentProject();
  return current != nullptr && current->GetId() == object.GetId();
}

std::string ProcessTypeAbbreviation(int32_t type) {
  static constexpr std::array<const char*, 5> kAbbreviations = {"u-so", "u-bb", "agg", "p-agg", "aps"};
  return type >= 0 && type < static_cast<int32_t>(kAbbreviations.size()) ? kAbbreviations[type] : "";
}

// The folder's name, else that of its kind's root folder; empty when neither
// is known.
std::string FolderNameOf(const TKuvoObject& object) {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return {};
  const int32_t type_id = object.GetTypeId();
  IFolder* folder = cache->GetTypeById(type_id);
  if (folder == nullptr) folder = cache->GetTypeById(type_id / 100000 * 100000);
  return folder != nullptr ? folder->GetName() : std::string();
}

std::string DateTimeText(TDateTime value) {
  const TDateTimeParts parts = DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.Year, parts.Month, parts.Day, parts.Hour,
                parts.Minute, parts.Second);
  return text;
}

void CopyOutlookItems(const TOutlookListData& list, const std::vector<TOutlookItem>& items, bool all_rows,
                      bool collect_objects, std::string& text) {
  for (const TOutlookItem& item : items) {
    if (item.IsGroup) {
      CopyOutlookItems(list, item.Children, all_rows, collect_objects, text);
      continue;
    }
    if (!all_rows && !item.Selected) continue;
    auto* object = dynamic_cast<TKuvoObject*>(item.Object);
    if (collect_objects && object != nullptr) GetCopyObjList().Add(object);
    std::vector<std::string> computed;
    if (object != nullptr) FillOutlookColumnValues(computed, *object, list.Columns.size() > kOutlookColumnsWithoutFolder);
    const std::vector<std::string>& values = object != nullptr ? computed : item.Texts;
    for (size_t i = 0; i < values.size(); ++i)
      if (IsCopiedColumn(list.Columns, i + 1)) text += values[i] + "\t";
    text += OutlookItemGuid(item) + "\r\n";
  }
}

// The fixed order of the object types' top folders; 0 for a type outside it.
int32_t ObjectTypeOrder(TObjectType type) {
  switch (type) {
    case TObjectType::User: return 1;
    case TObjectType::Citation: return 2;
    case TObjectType::StandardUnit: return 3;
    case TObjectType::GlobalParameter: return 4;
    case TObjectType::QualityIndicator: return 5;
    case TObjectType::Quantity: return 6;
    case TObjectType::Flow: return 7;
    case TObjectType::Weighting: return 10;
    case TObjectType::Process: return 11;
    case TObjectType::Plan: return 12;
    case TObjectType::ProductModel: return 13;
    case TObjectType::Balance: return 14;
    case TObjectType::Project: return 15;
    default: return 0;
  }
}

}  // namespace

std::string CopyListViewAsText(const TListViewData& list, bool all_rows, bool clear_objects) {
  if (!all_rows && clear_objects) GetCopyObjList().Clear();
  std::string text;
  const size_t columns = list.Columns.size();
  if (all_rows) {
    for (size_t i = 0; i + 1 < columns; ++i) text += (i > 0 ? "\t" : "") + list.Columns[i];
    text += "\r\n";
  }
  for (const TListViewItem& item : list.Items) {
    if (!all_rows && !item.Selected) continue;
    if (item.Object != nullptr) GetCopyObjList().Add(item.Object);
    text += item.Caption;
    for (size_t i = 0; i + 1 < columns; ++i) text += "\t" + (i < item.SubItems.size() ? item.SubItems[i] : "");
    text += "\t" + ItemGuid(item) + "\r\n";
  }
  return text;
}

void FillOutlookColumnValues(std::vector<std::string>& values, const TKuvoObject& object, bool with_folder) {
  const bool is_process = dynamic_cast<const TProcess*>(&object) != nullptr;
  values.push_back(std::to_string(object.GetImageIndex()));
  values.push_back(is_process ? object.GetStringProperty(3) : std::string());
  values.push_back(IsCurrentProject(object) ? object.GetName() + "    --- " + "Active" + " ---" : object.GetName());
  if (is_process)
    values.push_back(ProcessTypeAbbreviation(object.GetIntProperty(2)));
  else if (dynamic_cast<const TGlobalParam*>(&object) != nullptr)
    values.push_back(object.GetStringProperty(0));
  else
    values.emplace_back();
  values.push_back(std::to_string(object.GetQAStatusImageIndex()));
  values.push_back(std::to_string(object.GetDataProviderImageIndex()));
  values.push_back(is_process ? object.GetStringProperty(2) : std::string());
  if (with_folder) values.push_back(FolderNameOf(object));
  values.push_back(object.GetGroupName());
  values.push_back(DateTimeText(object.GetLastChangeDateTime()));
  values.push_back(object.GetHint());
}

std::string CopyOutlookListAsText(const TOutlookListData& list, bool all_rows, bool collect_objects) {
  if (!all_rows && collect_objects) GetCopyObjList().Clear();
  std::string text;
  if (all_rows && !list.Columns.empty()) {
    for (size_t i = 1; i < list.Columns.size(); ++i)
      if (IsCopiedColumn(list.Columns, i)) text += list.Columns[i].Caption + "\t";
    text += "\r\n";
  }
  CopyOutlookItems(list, list.Items, all_rows, collect_objects, text);
  return text;
}

void FillEnumValueTexts(std::vector<std::string>& list, int32_t kind) {
  list.clear();
  const int32_t count = GetEnumValueCount(kind);
  for (int32_t value = 0; value < count; ++value) list.push_back(GetEnumValueCaption(kind, value));
}

int CompareTreeNodes(const TTreeNodeData& a, const TTreeNodeData& b) {
  if (a.Folder != nullptr && b.Folder != nullptr) {
    const TKuvoType* parent = a.Folder->GetParent();
    if (parent == nullptr)
      return CompareValues(ObjectTypeOrder(a.Folder->GetContentObjectClass()),
                           ObjectTypeOrder(b.Folder->GetContentObjectClass()));
    if (parent->IsManuallySorted())
      return CompareValues(a.Folder->GetSortPosition(), b.Folder->GetSortPosition());
    return CompareText(a.Caption, b.Caption);
  }
  if (a.Folder != nullptr) return -1;
  if (b.Folder != nullptr) return 1;
  return CompareText(a.Caption, b.Caption);
}

}  // namespace kuvo
