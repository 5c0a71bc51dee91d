// Groupings and group filters.
//
// A grouping (TKuvoGrouping) classifies a model element in four levels of
// free text (a product model's parts and a plan's process instances carry
// one). A group filter (TGroupFilter) is a list of groupings, any of which may
// match, with four switches saying which levels take part in the comparison;
// balances can be restricted to the elements whose grouping passes it. Both
// have a comma-separated text form, used by the model text stream and by
// settings (fields as the stream writes them: QuoteField / GetNextField).
//
// Ownership: a filter owns its groupings. Threads: none of this is locked;
// used on the thread that owns the model.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/translation.h"

namespace kuvo {

class TSearchCriteria;

// An element level holding exactly this text (case counts) is explicitly
// empty.
inline constexpr std::string_view kGroupingEmptyLevel = "#EMPTY#";
// The filter text that stands for an empty level (compared without regard
// to case): the string-table text "No statement".
extern const TResStringRec SGroupingNoStatement;
// The search number of the "Grouping" column of a product model's part list
// (3187 × 3109 in the property tables).
inline constexpr int32_t kGroupingSearchNumber = 9908383;

inline constexpr int kGroupingLevels = 4;

class TKuvoGrouping {
 public:
  TKuvoGrouping() = default;

  // The text of level 1 to 4; empty for any other level number.
  const std::string& GetGroup(int level) const;
  // Sets level 1 to 4; other level numbers are ignored.
  void SetGroup(int level, std::string_view text);
  void Assign(const TKuvoGrouping& source) { FLevels = source.FLevels; }
  void Clear();
  // Reads four fields from the start of `text` into levels 1 to 4; missing
  // fields give empty levels.
  void ReadFromCommaText(std::string_view text);
  // Offers the four levels in turn to the criteria's word test on property
  // texts, for every text-property description from the property tables
  // with search number kGroupingSearchNumber; true when one matched.
  bool MatchesSearchCriteria(const TSearchCriteria& criteria) const;

  bool operator==(const TKuvoGrouping& other) const = default;

 private:
  std::array<std::string, kGroupingLevels> FLevels;
};

// The four levels, each through QuoteField, joined by ",".
std::string GroupingToCommaText(const TKuvoGrouping& grouping);
// True when `text`, in lower case, occurs inside one of the four levels in
// lower case; an empty text matches nothing.
bool GroupingContainsText(const TKuvoGrouping& grouping, std::string_view text);

class TGroupFilter {
 public:
  // Empty, all four levels active.
  TGroupFilter() = default;
  TGroupFilter(const TGroupFilter&) = delete;
  TGroupFilter& operator=(const TGroupFilter&) = delete;

  // Frees every grouping and makes all four levels active again.
  void Clear();
  // Appends; the filter owns the grouping from then on. Returns it.
  TKuvoGrouping* Add(std::unique_ptr<TKuvoGrouping> grouping);
  int Count() const { return static_cast<int>(FGroupings.size()); }
  // The grouping at `index`; nil outside 0 .. Count - 1 (owned by the filter).
  TKuvoGrouping* GetGrouping(int index) const;

  // Whether level 1 to 4 takes part in comparisons (false for other numbers).
  bool IsLevelActive(int level) const;
  // The four switches travel as one integer whose bytes, lowest first, are
  // levels 1 to 4 (0 off, anything else on; an on switch is saved as 1).
  void SetActiveLevels(int32_t value);
  // The switches as an integer; then all four are switched on.
  int32_t SaveAndActivateAllLevels();
  // The switches as an integer; then every level that `grouping` fills (a
  // non-empty text) is switched off. Nothing more when `grouping` is nil.
  int32_t SaveAndDisableFilledLevels(const TKuvoGrouping* grouping);
  bool HasInactiveLevels() const;

  // Clear, then a count and four fields per grouping. Groupings past the end
  // of the text are not made: a count larger than the groupings written
  // gives the ones present.
  void LoadFromCommaText(std::string_view text);
  // The count as decimal text, then for every grouping "," and its four
  // levels, each quoted and separated by ",".
  std::string SaveToCommaText() const;

 private:
  int32_t ActiveLevelsValue() const;

  std::vector<std::unique_ptr<TKuvoGrouping>> FGroupings;
  std::array<bool, kGroupingLevels> FActiveLevels{true, true, true, true};
};

// Whether the element's grouping passes the filter: true without a filter,
// false for a filter without groupings, else true when one of the filter's
// groupings agrees with it on every active level. An element level
// "#EMPTY#" passes an empty filter level or "No statement"; an empty filter
// level passes anything else; an empty element level passes "No statement",
// and anything when `empty_matches_any`; other texts must be equal without
// regard to case. A nil grouping reads as four empty levels.
bool GroupingMatchesFilter(const TKuvoGrouping* grouping, const TGroupFilter* filter, bool empty_matches_any);

// Puts a filter's level switches back to `saved` (what SaveAndActivateAllLevels
// or SaveAndDisableFilledLevels returned) when it ends, also when an exception
// passes. Nothing for a nil filter.
class TActiveLevelsRestore {
 public:
  TActiveLevelsRestore(TGroupFilter* filter, int32_t saved) : filter_(filter), saved_(saved) {}
  ~TActiveLevelsRestore() {
    if (filter_ != nullptr) filter_->SetActiveLevels(saved_);
  }
  TActiveLevelsRestore(const TActiveLevelsRestore&) = delete;
  TActiveLevelsRestore& operator=(const TActiveLevelsRestore&) = delete;

 private:
  TGroupFilter* filter_;
  int32_t saved_;
};

}  // namespace kuvo
