#include "model/core/searchable_object.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "foundation/date_time.h"

namespace kuvo {

namespace {

constexpr std::array<TCommonSearchProperty, 12> kCommonSearchProperties = {{
    {3323, kCommonSearchTopGroup, 2, 1000, 3323},
    {3329, kCommonSearchTopGroup, 2, 1000, 3329},
    {3299, kCommonSearchTopGroup, 2, 2000, 3299},
    {3259, kCommonSearchTopGroup, 2, 2000, 3259},
    {3271, kCommonSearchTopGroup, 2, 2000, 3271},
    {3307, kCommonSearchTopGroup, 2, 5000, 3307},
    {3313, kCommonSearchTopGroup, 1, 4000, 3313},
    {3319, kCommonSearchTopGroup, 2, 1000, 3319},
    {3463, 1109, 2, 1000, -2},
    {3469, kCommonSearchTopGroup, 2, 11000, 3469},
    {3533, kCommonSearchTopGroup, 2, 10000, 3533},
    {3671, kCommonSearchTopGroup, 2, 9500, 3671},
}};

// The first day of the month `months` before the month of `day`.
TDateTime FirstOfMonthBefore(const TDateTimeParts& day, int months) {
  int year = day.Year;
  int month = day.Month - months;
  while (month < 1) {
    month += 12;
    --year;
  }
  return EncodeDate(year, month, 1);
}

std::unique_ptr<TUVSPNode> NewNode(int32_t key, int32_t kind, int32_t order, int32_t value) {
  auto node = std::make_unique<TUVSPNode>();
  node->Key = key;
  node->Kind = kind;
  node->Order = order;
  node->Value = value;
  return node;
}

}  // namespace

std::span<const TCommonSearchProperty> CommonSearchProperties() { return kCommonSearchProperties; }

// ---- Class-level operations ----

int32_t TSearchableKuvoObject::Get_I_TYPE() const {
  throw Exception("Missing implementation of Get_I_TYPE in KuvoObjectClass <<" + ClassName() + ">>");
}

void TSearchableKuvoObject::AddSearchableProperties(TSearchablePropertyDescriptions& descriptions,
                                                    TKuvoPropertyType kind) const {
  const int32_t type = Get_I_TYPE();
  for (const TPropertyDescriptor& row : GetPropertyTable(type)) {
    if (row.PropertyType == TKuvoPropertyType::zptList) {
      for (const TPropertyDescriptor& column : GetListColumnTable(row.ListKind))
        if (column.PropertyType == kind) descriptions.Add(TSearchablePropertyDescription(type, &column, &row));
    } else if (row.PropertyType == kind) {
      descriptions.Add(TSearchablePropertyDescription(type, &row));
    }
  }
}

void TSearchableKuvoObject::FillSearchPropertyNodes(TUVSPTree& tree) const {
  TSearchablePropertyDescriptions descriptions;
  AddSearchableProperties(descriptions, TKuvoPropertyType::zptString);
  AddSearchableProperties(descriptions, TKuvoPropertyType::zptObject);

  // Group nodes in the order they were first needed; added as roots at the end.
  std::vector<std::unique_ptr<TUVSPNode>> groups;
  std::map<int32_t, TUVSPNode*> group_by_key;
  auto group = [&](int32_t key, const TUVSPPlacement& placement) {
    auto it = group_by_key.find(key);
    if (it != group_by_key.end()) return it->second;
    groups.push_back(NewNode(key, kSearchGroupNodeKind, placement.Order, placement.Value));
    return group_by_key[key] = groups.back().get();
  };

  for (const auto& description : descriptions) {
    const int32_t number = description->SearchNumber();
    const TUVSPPlacement placement = tree.GetPlacement(number);
    auto node = NewNode(number, static_cast<int32_t>(description->Row->PropertyType), placement.Order,
                        placement.Value);
    node->Description = std::make_unique<TSearchablePropertyDescription>(*description);
    switch (placement.Level) {
      case 1:
        tree.AddRoot(std::move(node));
        break;
      case 2:
        group(placement.Key, placement)->AddChild(std::move(node));
        break;
      case 3:
        group(placement.ParentKey, tree.GetPlacement(placement.ParentKey))->AddChild(std::move(node));
        break;
      default:
        break;
    }
  }
  for (auto& g : groups) tree.AddRoot(std::move(g));
}

// ---- Matching ----

std::unique_ptr<TKuvoObjectList> TSearchableKuvoObject::GetReferencedObjects(
    const TSearchablePropertyDescription& description) const {
  auto list = std::make_unique<TKuvoObjectList>();
  const TPropertyDescriptor* row = description.Row;
  if (description.PropertyId != kNoOwnPropertyId || row == nullptr || description.ParentRow != nullptr ||
      row->PropertyType != TKuvoPropertyType::zptObject || row->PropertyId < 0)
    return list;
  const int32_t count = GetPropertyObjectCount(row->PropertyId);
  for (int32_t i = 0; i < count; ++i)
    if (TKuvoObject* object = GetPropertyObject(i, row->PropertyId)) list->Add(object);
  return list;
}

bool TSearchableKuvoObject::MatchesChangeDate(const TSearchCriteria& criteria) const {
  const TDateTime changed = GetLastChangeDateTime();
  TDateTime from = 0;
  TDateTime until = 0;  // exclusive
  switch (criteria.ChangeDateMode) {
    case kChangeDateAny:
      return true;
    case kChangeDatePreviousWeek: {
      const TDateTime today = DateOf(criteria.CurrentTime());
      const int days_since_monday = (DecodeDateTime(today).DayOfWeek + 6) % 7;
      until = today - days_since_monday;
      from = until - 7;
      break;
    }
    case kChangeDatePreviousMonth: {
      const TDateTimeParts today = DecodeDateTime(DateOf(criteria.CurrentTime()));
      from = FirstOfMonthBefore(today, 1);
      until = FirstOfMonthBefore(today, 0);
      break;
    }
    case kChangeDatePreviousYear: {
      const TDateTimeParts today = DecodeDateTime(DateOf(criteria.CurrentTime()));
      from = EncodeDate(today.Year - 1, 1, 1);
      until = EncodeDate(today.Year, 1, 1);
      break;
    }
    case kChangeDateBetween:
      from = DateOf(criteria.ChangeDateFrom);
      until = DateOf(criteria.ChangeDateTo) + 1;
      break;
    default:
      return false;
  }
  return changed >= from && changed < until;
}

bool TSearchableKuvoObject::MatchesTypes(const TSearchCriteria& criteria) const {
  return IsOfAnyType(criteria.TypeIds);
}

bool TSearchableKuvoObject::MatchesPropertyText(const TSearchCriteria& criteria) const {
  const int32_t type = Get_I_TYPE();
  for (const auto& description : criteria.TextProperties) {
    const TPropertyDescriptor* row = description->Row;
    if (description->PropertyId != kNoOwnPropertyId || description->ObjectType != type ||
        description->ParentRow != nullptr || row == nullptr || row->PropertyType != TKuvoPropertyType::zptString)
      continue;
    // A row without property id has no indexed text to read.
    if (row->PropertyId < 0) continue;
    if (criteria.MatchesSearchWords(kSearchPropertyTextWords, GetStringProperty(row->PropertyId))) return true;
  }
  return false;
}

bool TSearchableKuvoObject::MatchesReferences(TSearchCriteria& criteria) const {
  const int32_t type = Get_I_TYPE();
  for (const TGUID& guid : criteria.ReferencedObjects) {
    for (const auto& description : criteria.ReferenceProperties) {
      // A description of another class numbers its properties by that
      // class's table; read against this object it would name other links.
      if (description->ObjectType != type) continue;
      std::unique_ptr<TKuvoObjectList> referenced = GetReferencedObjects(*description);
      for (TKuvoObject* object : *referenced)
        if (object->GetGuid() == guid && criteria.AddFoundReference(guid)) return true;
    }
  }
  return false;
}

bool TSearchableKuvoObject::MatchesDataProvider(const TSearchCriteria& criteria) const {
  return criteria.DataProviders.count(GetDataProvider()) != 0;
}

bool TSearchableKuvoObject::MatchesQAStatus(const TSearchCriteria& criteria) const {
  const int32_t status = Ord(GetQAStatus());
  return status >= 0 && status < 8 && ((criteria.QAStates >> status) & 1) != 0;
}

bool TSearchableKuvoObject::MatchesName(const TSearchCriteria& criteria) const {
  if (!criteria.HasNameWords()) return true;
  return criteria.MatchesSearchWords(kSearchNameWords, GetName());
}

bool TSearchableKuvoObject::MatchesSearchCriteria(TSearchCriteria& criteria) const {
  criteria.ResetFoundReferences();
  if (!(MatchesQAStatus(criteria) && MatchesName(criteria) && MatchesChangeDate(criteria) &&
        MatchesTypes(criteria) && MatchesDataProvider(criteria)))
    return false;
  if (criteria.SearchPropertyTexts && !(MatchesPropertyText(criteria) || MatchesPropertyTextEx(criteria)))
    return false;
  if (criteria.SearchReferences && !(MatchesReferences(criteria) || MatchesReferencesEx(criteria))) return false;
  if (!MatchesClassFilter(criteria)) return false;
  return !criteria.ExclusionList.Contains(this);
}

void TSearchableKuvoObject::AddCommonSearchProperty(TUVSPTree& tree, int32_t key) {
  for (const TCommonSearchProperty& row : kCommonSearchProperties) {
    if (row.Key != key || row.Kind == 0) continue;
    auto node = NewNode(row.Key, row.Kind, row.Order, row.Value);
    node->Description = std::make_unique<TSearchablePropertyDescription>();
    node->Description->PropertyId = key;
    if (row.Group == kCommonSearchTopGroup)
      tree.AddRoot(std::move(node));
    else
      tree.AddChildToKey(std::move(node), row.Group);
    return;
  }
}

}  // namespace kuvo
