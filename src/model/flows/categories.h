// Categories and their colours. Process instances and product-model parts
// carry four free category texts (the four grouping levels). The object cache
// keeps one TCategories object that collects, per level 1 to 4, every distinct
// category text met while objects are read, each with its display colour; the
// plan editor fills its choices from these lists and colours boxes by them.
//
// The colours are user settings: TCategorieColors is stored in the options
// store under "KuvoCategoryColors"; its published DataList holds one line per
// colour: level "," name "," colour (decimal integers; the name upper-cased).
// A name that holds a comma or starts with a quote is written quoted (quotes
// doubled inside), so it reads back whole; unquoted lines of older files read
// as before (the name up to the next comma).
//
// Colours are 0x00BBGGRR; kNoCategoryColor (0x1FFFFFFF) means "no colour".
// Threads: the model's one thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/options_store.h"
#include "model/cache/cache_base.h"

namespace kuvo {

using TCategorieColor = int32_t;
inline constexpr TCategorieColor kNoCategoryColor = 0x1FFFFFFF;
inline constexpr int32_t kCategoryLevelCount = 4;

// The category names of one level (not sorted until Sort, names compared
// without regard to case) with the colour of each name at the same position.
class TCategorieList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const std::string& Name(int32_t index) const { return FItems.at(static_cast<size_t>(index)).first; }
  TCategorieColor Color(int32_t index) const { return FItems.at(static_cast<size_t>(index)).second; }
  // The position of the name (ignoring case); -1 when absent.
  int32_t IndexOf(std::string_view name) const;

  // Appends the name with its colour; returns its index.
  int32_t AddWithColor(std::string_view name, TCategorieColor color);
  void Clear() { FItems.clear(); }
  // Swaps names and colours together.
  void Exchange(int32_t i, int32_t j);
  // Sorts with `compare` (negative, 0, positive), moving colours with their
  // names; lists of fewer than two names stay as they are.
  void CustomSort(const std::function<int(const std::string&, const std::string&)>& compare);
  // CustomSort by the case-insensitive name order.
  void Sort();

 private:
  void QuickSort(int32_t left, int32_t right, const std::function<int(const std::string&, const std::string&)>& compare);
  std::vector<std::pair<std::string, TCategorieColor>> FItems;
};

// The four category lists of the object cache.
class TCategories final : public ICacheCategories {
 public:
  // Nothing for an empty name, a level outside 1 to 4, a name the level
  // already holds (ignoring case) or "#EMPTY#" (ignoring case). Otherwise
  // appends the name with its colour (TCategorieColors::GetCategoryColor) and
  // sorts the level's list.
  void AddCategory(int32_t level, std::string_view name);
  // Empties the four lists.
  void Clear() override;
  // The list of levels 1 to 4; nil for any other level.
  TCategorieList* GetList(int32_t level);

 private:
  std::array<TCategorieList, kCategoryLevelCount> FLists;
};

// The category lists of the process-wide object cache; nil without a cache
// or when the cache was made before RegisterFlowClasses.
TCategories* GetCacheCategories();

// The user's category colours, kept in the options store.
class TCategorieColors : public TOptionsBase {
 public:
  TCategorieColors();
  std::string ClassName() const override { return "TCategorieColors"; }
  static const TPropList& ClassProperties();
  const TPropList& Properties() const override { return ClassProperties(); }
  // From another TCategorieColors: its DataList (then parsed); else inherited.
  void Assign(const TPersistent& source) override;

  // The settings object under "KuvoCategoryColors" of the process-wide
  // options store (any level), created with no colours in the write store
  // when none has it. It belongs to its container; do not keep the reference
  // past a change of the options store.
  static TCategorieColors& Instance();
  // The colour of the name on the level: the stored colours, then the
  // defaults; no colour otherwise and for levels outside 1 to 4.
  static TCategorieColor GetCategoryColor(int32_t level, std::string_view name);

  TCategorieColor FindColor(int32_t level, std::string_view name) const;
  // Levels 1 to 4 only: sets (or adds) the upper-cased name's colour; unless
  // DataList is being parsed, rebuilds DataList and saves the options stores.
  void SetCategoryColor(int32_t level, std::string_view name, TCategorieColor color);

  const std::vector<std::string>& GetDataList() const { return FDataList; }
  // Copies the lines and parses them into the stored colours (what reading
  // the settings object does).
  void SetDataList(std::vector<std::string> lines);
  // The DataList line of one colour, and the parse of one line (level 0
  // when the line has none usable).
  static std::string FormatDataLine(int32_t level, std::string_view name, TCategorieColor color);
  static void ParseDataLine(std::string_view line, int32_t& level, std::string& name, TCategorieColor& color);

  // The default colours, looked up after the stored ones (nothing fills them).
  std::vector<std::pair<std::string, TCategorieColor>>& DefaultColors(int32_t level) {
    return FDefaultColors.at(static_cast<size_t>(level - 1));
  }

 private:
  using TColorTable = std::vector<std::pair<std::string, TCategorieColor>>;
  static TCategorieColor Lookup(const TColorTable& table, std::string_view upper_name);
  void Loaded();
  void RebuildDataList();

  std::vector<std::string> FDataList;
  std::array<TColorTable, kCategoryLevelCount> FStoredColors;
  std::array<TColorTable, kCategoryLevelCount> FDefaultColors;
  bool FLoading = false;
};

// The object under "KuvoCategoryColors" in `store`, created when missing.
TCategorieColors& GetOrCreateCategoryColors(TOptionsStore& store);

}  // namespace kuvo
