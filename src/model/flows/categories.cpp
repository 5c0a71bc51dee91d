#include "model/flows/categories.h"

#include <mutex>
#include <optional>

#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/strings.h"
#include "model/cache/object_cache.h"
#include "model/core/object_cache_interface.h"

namespace kuvo {
namespace {

constexpr const char* kCategoryColorsKey = "KuvoCategoryColors";
constexpr std::string_view kEmptyCategory = "#EMPTY#";

bool ValidLevel(int32_t level) { return level >= 1 && level <= kCategoryLevelCount; }

int32_t IntOrZero(std::string_view text) { return TryTextToInt(text).value_or(0); }

void RegisterCategoryColorsClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterComponentClass<TCategorieColors>("Vx.Model.Categories.TCategorieColors"); });
}

}  // namespace

// ---------------------------------------------------------------- TCategorieList

int32_t TCategorieList::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameText(FItems[i].first, name)) return static_cast<int32_t>(i);
  return -1;
}

int32_t TCategorieList::AddWithColor(std::string_view name, TCategorieColor color) {
  FItems.emplace_back(std::string(name), color);
  return Count() - 1;
}

void TCategorieList::Exchange(int32_t i, int32_t j) {
  std::swap(FItems.at(static_cast<size_t>(i)), FItems.at(static_cast<size_t>(j)));
}

void TCategorieList::CustomSort(const std::function<int(const std::string&, const std::string&)>& compare) {
  if (Count() > 1) QuickSort(0, Count() - 1, compare);
}

void TCategorieList::Sort() {
  CustomSort([](const std::string& a, const std::string& b) { return CompareText(a, b); });
}

// In-place quicksort around the middle element, which is followed through
// the swaps; recursion on the left part, iteration on the right.
void TCategorieList::QuickSort(int32_t left, int32_t right,
                               const std::function<int(const std::string&, const std::string&)>& compare) {
  int32_t i = left;
  do {
    i = left;
    int32_t j = right;
    int32_t pivot = (left + right) / 2;
    do {
      while (compare(Name(i), Name(pivot)) < 0) ++i;
      while (compare(Name(j), Name(pivot)) > 0) --j;
      if (i <= j) {
        if (i != j) Exchange(i, j);
        if (pivot == i)
          pivot = j;
        else if (pivot == j)
          pivot = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSort(left, j, compare);
    left = i;
  } while (i < right);
}

// ---------------------------------------------------------------- TCategories

void TCategories::AddCategory(int32_t level, std::string_view name) {
  if (name.empty() || !ValidLevel(level) || SameText(name, kEmptyCategory)) return;
  TCategorieList& list = FLists[static_cast<size_t>(level - 1)];
  if (list.IndexOf(name) >= 0) return;
  list.AddWithColor(name, TCategorieColors::GetCategoryColor(level, name));
  list.Sort();
}

void TCategories::Clear() {
  for (TCategorieList& list : FLists) list.Clear();
}

TCategorieList* TCategories::GetList(int32_t level) {
  return ValidLevel(level) ? &FLists[static_cast<size_t>(level - 1)] : nullptr;
}

TCategories* GetCacheCategories() {
  auto* cache = dynamic_cast<TCacheBase*>(GetObjectCache());
  return cache != nullptr ? dynamic_cast<TCategories*>(cache->GetCategories()) : nullptr;
}

// ---------------------------------------------------------------- TCategorieColors

TCategorieColors::TCategorieColors() { RegisterCategoryColorsClass(); }

const TPropList& TCategorieColors::ClassProperties() {
  static const TPropList list = {
      Property(TStringsCodec{}, "DataList", &TCategorieColors::GetDataList, &TCategorieColors::SetDataList),
  };
  return list;
}

void TCategorieColors::Assign(const TPersistent& source) {
  if (const auto* other = dynamic_cast<const TCategorieColors*>(&source)) {
    SetDataList(other->FDataList);
    return;
  }
  TOptionsBase::Assign(source);
}

TCategorieColors& GetOrCreateCategoryColors(TOptionsStore& store) {
  return GetOrCreateSettingsObject<TCategorieColors>(store, kCategoryColorsKey);
}

TCategorieColors& TCategorieColors::Instance() { return GetOrCreateCategoryColors(TOptionsStore::Instance()); }

TCategorieColor TCategorieColors::GetCategoryColor(int32_t level, std::string_view name) {
  if (!ValidLevel(level)) return kNoCategoryColor;
  return Instance().FindColor(level, name);
}

TCategorieColor TCategorieColors::Lookup(const TColorTable& table, std::string_view upper_name) {
  for (const auto& [stored, color] : table)
    if (SameText(stored, upper_name)) return color;
  return kNoCategoryColor;
}

TCategorieColor TCategorieColors::FindColor(int32_t level, std::string_view name) const {
  if (!ValidLevel(level)) return kNoCategoryColor;
  const std::string upper = UpperCaseStr(name);
  const size_t at = static_cast<size_t>(level - 1);
  const TCategorieColor stored = Lookup(FStoredColors[at], upper);
  return stored != kNoCategoryColor ? stored : Lookup(FDefaultColors[at], upper);
}

void TCategorieColors::SetCategoryColor(int32_t level, std::string_view name, TCategorieColor color) {
  if (!ValidLevel(level)) return;
  const std::string upper = UpperCaseStr(name);
  TColorTable& table = FStoredColors[static_cast<size_t>(level - 1)];
  bool found = false;
  for (auto& [stored, stored_color] : table)
    if (SameText(stored, upper)) {
      stored_color = color;
      found = true;
      break;
    }
  if (!found) table.emplace_back(upper, color);
  if (FLoading) return;
  RebuildDataList();
  TOptionsStore::Instance().SaveAll();
}

void TCategorieColors::SetDataList(std::vector<std::string> lines) {
  FDataList = std::move(lines);
  Loaded();
}

void TCategorieColors::Loaded() {
  FLoading = true;
  try {
    for (auto& table : FStoredColors) table.clear();
    for (const std::string& line : FDataList) {
      int32_t level = 0;
      std::string name;
      TCategorieColor color = 0;
      ParseDataLine(line, level, name, color);
      SetCategoryColor(level, name, color);
    }
  } catch (...) {
    FLoading = false;
    throw;
  }
  FLoading = false;
}

void TCategorieColors::RebuildDataList() {
  FDataList.clear();
  for (int32_t level = 1; level <= kCategoryLevelCount; ++level)
    for (const auto& [name, color] : FStoredColors[static_cast<size_t>(level - 1)])
      FDataList.push_back(FormatDataLine(level, name, color));
}

std::string TCategorieColors::FormatDataLine(int32_t level, std::string_view name, TCategorieColor color) {
  const bool quoted = name.find(',') != std::string_view::npos || name.starts_with('"');
  const std::string field = quoted ? QuoteStr(name, '"') : std::string(name);
  return IntToText(level) + "," + field + "," + IntToText(color);
}

void TCategorieColors::ParseDataLine(std::string_view line, int32_t& level, std::string& name,
                                     TCategorieColor& color) {
  level = 0;
  name.clear();
  color = 0;
  const size_t first = line.find(',');
  if (first == std::string_view::npos) return;
  level = IntOrZero(line.substr(0, first));
  std::string_view rest = line.substr(first + 1);
  if (rest.starts_with('"')) {
    // A quoted name: doubled quotes stand for one, the colour follows the
    // closing quote and its comma.
    size_t after = 0;
    name = ExtractQuoted(rest, '"', after);
    rest.remove_prefix(after);
    const size_t comma = rest.find(',');
    color = comma == std::string_view::npos ? 0 : IntOrZero(rest.substr(comma + 1));
    return;
  }
  const size_t second = rest.find(',');
  if (second == std::string_view::npos) {
    name = rest;
    return;
  }
  name = rest.substr(0, second);
  color = IntOrZero(rest.substr(second + 1));
}

}  // namespace kuvo
