#include "model/core/dependency_marks.h"

#include <algorithm>
#include <utility>

namespace kuvo {

namespace {

// The indexes of the lists whose guards live on this thread, innermost last.
thread_local std::vector<std::pair<const std::vector<TKuvoObject*>*, TDependencyIndex*>> live_indexes;

}  // namespace

TDependencyIndex* TDependencyIndex::Of(const std::vector<TKuvoObject*>& list) {
  for (auto it = live_indexes.rbegin(); it != live_indexes.rend(); ++it)
    if (it->first == &list) return it->second;
  return nullptr;
}

uint64_t TDependencyIndex::KeyOf(const TKuvoObject& object) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(object.GetTypeId())) << 32) |
         static_cast<uint32_t>(object.GetId());
}

void TDependencyIndex::EnsureCurrent() {
  if (list_.size() != known_size_) Rebuild();
}

void TDependencyIndex::Rebuild() {
  keys_.clear();
  for (const TKuvoObject* entry : list_) keys_.insert(KeyOf(*entry));
  run_ = 0;
  run_counts_.clear();
  ExtendRun();
  known_size_ = list_.size();
}

void TDependencyIndex::ExtendRun() {
  while (run_ < list_.size()) {
    const int32_t rank = list_[run_]->GetStorageRank();
    if (run_ > 0 && rank < run_last_rank_) break;
    ++run_counts_[rank];
    run_last_rank_ = rank;
    ++run_;
  }
}

std::optional<size_t> TDependencyIndex::Place(const TKuvoObject& object, int32_t rank, size_t sorted) {
  EnsureCurrent();
  const size_t limit = std::min(sorted, list_.size());
  // Inside the ordered run the entries of rank up to `rank` come first.
  size_t not_above = 0;
  for (const auto& [entry_rank, count] : run_counts_) {
    if (entry_rank > rank) break;
    not_above += count;
  }
  size_t at = 0;
  if (not_above < run_ || limit <= run_) {
    at = std::min(limit, not_above);
  } else {
    at = run_;
    while (at < limit && list_[at]->GetStorageRank() <= rank) ++at;
  }
  if (keys_.contains(KeyOf(object))) {
    for (size_t i = 0; i < at; ++i)
      if (list_[i]->GetTypeId() == object.GetTypeId() && list_[i]->GetId() == object.GetId()) return std::nullopt;
  }
  return at;
}

void TDependencyIndex::Inserted(size_t at, const TKuvoObject& object, int32_t rank) {
  if (list_.size() != known_size_ + 1) {
    Rebuild();
    return;
  }
  known_size_ = list_.size();
  keys_.insert(KeyOf(object));
  if (at > run_) return;
  const bool after_previous = at == 0 || list_[at - 1]->GetStorageRank() <= rank;
  if (at == run_) {
    if (!after_previous) return;
    ++run_counts_[rank];
    run_last_rank_ = rank;
    ++run_;
    ExtendRun();
    return;
  }
  if (after_previous && rank <= list_[at + 1]->GetStorageRank()) {
    ++run_counts_[rank];
    ++run_;
    return;
  }
  // The entry broke the order of the run: count the run again.
  run_ = 0;
  run_counts_.clear();
  ExtendRun();
}

TDependencyMarks::TDependencyMarks(std::vector<TKuvoObject*>& list) : list_(list), index_(list) {
  index_.Rebuild();
  live_indexes.emplace_back(&list_, &index_);
}

TDependencyMarks::~TDependencyMarks() {
  std::erase_if(live_indexes, [this](const auto& live) { return live.second == &index_; });
  for (TKuvoObject* object : list_) object->SetInDependencyList(false);
}

}  // namespace kuvo
