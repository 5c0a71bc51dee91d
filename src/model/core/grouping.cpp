#include "model/core/grouping.h"

#include <optional>
#include <utility>

#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/search_criteria.h"

namespace kuvo {

const TResStringRec SGroupingNoStatement = {"No statement"};

namespace {

bool ValidLevel(int level) { return level >= 1 && level <= kGroupingLevels; }

// One level of the comparison: o the element's text, f the filter's.
// `no_statement` gives the text that stands for an empty level; it is asked
// only when a level is empty, since the string table is looked up each time.
template <class TNoStatement>
bool LevelPasses(const std::string& o, const std::string& f, bool empty_matches_any, const TNoStatement& no_statement) {
  if (o == kGroupingEmptyLevel) return f.empty() || SameText(f, no_statement());
  if (f.empty()) return true;
  if (o.empty()) return empty_matches_any || SameText(f, no_statement());
  return SameText(o, f);
}

}  // namespace

// ---- TKuvoGrouping ----

const std::string& TKuvoGrouping::GetGroup(int level) const {
  static const std::string kNoLevel;
  return ValidLevel(level) ? FLevels[static_cast<size_t>(level - 1)] : kNoLevel;
}

void TKuvoGrouping::SetGroup(int level, std::string_view text) {
  if (ValidLevel(level)) FLevels[level - 1] = std::string(text);
}

void TKuvoGrouping::Clear() {
  for (std::string& level : FLevels) level.clear();
}

void TKuvoGrouping::ReadFromCommaText(std::string_view text) {
  size_t pos = 0;
  for (std::string& level : FLevels) level = GetNextField(text, pos);
}

bool TKuvoGrouping::MatchesSearchCriteria(const TSearchCriteria& criteria) const {
  for (const auto& description : criteria.TextProperties) {
    if (description->PropertyId != kNoOwnPropertyId || description->Row == nullptr) continue;
    if (description->SearchNumber() != kGroupingSearchNumber) continue;
    for (const std::string& level : FLevels)
      if (criteria.MatchesSearchWords(kSearchPropertyTextWords, level)) return true;
  }
  return false;
}

std::string GroupingToCommaText(const TKuvoGrouping& grouping) {
  std::string text;
  for (int level = 1; level <= kGroupingLevels; ++level) {
    if (level > 1) text += ',';
    text += QuoteField(grouping.GetGroup(level));
  }
  return text;
}

bool GroupingContainsText(const TKuvoGrouping& grouping, std::string_view text) {
  if (text.empty()) return false;
  const std::string needle = LowerCaseStr(text);
  for (int level = 1; level <= kGroupingLevels; ++level)
    if (LowerCaseStr(grouping.GetGroup(level)).find(needle) != std::string::npos) return true;
  return false;
}

// ---- TGroupFilter ----

void TGroupFilter::Clear() {
  FGroupings.clear();
  FActiveLevels.fill(true);
}

TKuvoGrouping* TGroupFilter::Add(std::unique_ptr<TKuvoGrouping> grouping) {
  FGroupings.push_back(std::move(grouping));
  return FGroupings.back().get();
}

TKuvoGrouping* TGroupFilter::GetGrouping(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FGroupings[static_cast<size_t>(index)].get();
}

bool TGroupFilter::IsLevelActive(int level) const { return ValidLevel(level) && FActiveLevels[level - 1]; }

int32_t TGroupFilter::ActiveLevelsValue() const {
  uint32_t value = 0;
  for (int i = 0; i < kGroupingLevels; ++i)
    if (FActiveLevels[i]) value |= 1u << (8 * i);
  return static_cast<int32_t>(value);
}

void TGroupFilter::SetActiveLevels(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < kGroupingLevels; ++i) FActiveLevels[i] = ((bits >> (8 * i)) & 0xFFu) != 0;
}

int32_t TGroupFilter::SaveAndActivateAllLevels() {
  const int32_t saved = ActiveLevelsValue();
  FActiveLevels.fill(true);
  return saved;
}

int32_t TGroupFilter::SaveAndDisableFilledLevels(const TKuvoGrouping* grouping) {
  const int32_t saved = ActiveLevelsValue();
  if (grouping == nullptr) return saved;
  for (int level = 1; level <= kGroupingLevels; ++level)
    if (!grouping->GetGroup(level).empty()) FActiveLevels[level - 1] = false;
  return saved;
}

bool TGroupFilter::HasInactiveLevels() const {
  for (bool active : FActiveLevels)
    if (!active) return true;
  return false;
}

void TGroupFilter::LoadFromCommaText(std::string_view text) {
  Clear();
  size_t pos = 0;
  const int32_t count = GetNextIntField(text, pos);
  // A stated count beyond the text would add empty groupings, which match
  // everything; a corrupt count could also ask for millions of them.
  for (int32_t i = 0; i < count && pos < text.size(); ++i) {
    auto grouping = std::make_unique<TKuvoGrouping>();
    for (int level = 1; level <= kGroupingLevels; ++level) grouping->SetGroup(level, GetNextField(text, pos));
    Add(std::move(grouping));
  }
}

std::string TGroupFilter::SaveToCommaText() const {
  std::string text = IntToText(Count());
  for (const auto& grouping : FGroupings) text += ',' + GroupingToCommaText(*grouping);
  return text;
}

bool GroupingMatchesFilter(const TKuvoGrouping* grouping, const TGroupFilter* filter, bool empty_matches_any) {
  if (filter == nullptr) return true;
  static const TKuvoGrouping kNoGrouping;
  const TKuvoGrouping& element = grouping != nullptr ? *grouping : kNoGrouping;
  std::optional<std::string> no_statement_text;
  const auto no_statement = [&]() -> const std::string& {
    if (!no_statement_text) no_statement_text = LoadResText(SGroupingNoStatement);
    return *no_statement_text;
  };
  for (int i = 0; i < filter->Count(); ++i) {
    const TKuvoGrouping& candidate = *filter->GetGrouping(i);
    bool matches = true;
    for (int level = 1; level <= kGroupingLevels && matches; ++level)
      if (filter->IsLevelActive(level))
        matches = LevelPasses(element.GetGroup(level), candidate.GetGroup(level), empty_matches_any, no_statement);
    if (matches) return true;
  }
  return false;
}

}  // namespace kuvo
