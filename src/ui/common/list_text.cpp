#include "ui/common/list_text.h"

#include "foundation/collation.h"
#include "foundation/guid.h"
#include "model/core/folder.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/property_types.h"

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
