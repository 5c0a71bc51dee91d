// Resets, on every path, the marks that a dependency walk
// (TKuvoObject::AddToDependencyList) sets on the objects of its list, and
// keeps, while it lives, an index of that list so the walk finds its
// insertion point and its "already there?" answer without scanning the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "model/core/kuvo_object.h"

namespace kuvo {

// What a dependency walk needs to know about its list, kept up to date by the
// walk itself. It answers exactly as the plain scan of the sorted part would:
// - the leading run of the list that is in rank order is tracked together with
//   the number of entries of each rank in it, so the first entry of higher
//   rank inside that run is a sum over ranks;
// - the (type id, id) pairs in the list are kept in a set: only when the pair
//   of the object is there (a copy of the object may sit in the list) is the
//   part before the insertion point scanned for it.
// Anything past the ordered run (lists built from several walks whose sorted
// part is the whole list) is scanned as before, from the end of the run.
class TDependencyIndex {
 public:
  explicit TDependencyIndex(const std::vector<TKuvoObject*>& list) : list_(list) {}

  // The index of `list` while a guard for it lives on this thread, else nullptr.
  static TDependencyIndex* Of(const std::vector<TKuvoObject*>& list);

  // Where `object` of storage rank `rank` goes in the first `sorted` entries;
  // nothing when a copy of it (same type id and id) already lies before that
  // point.
  std::optional<size_t> Place(const TKuvoObject& object, int32_t rank, size_t sorted);
  // The walk inserted `object` of rank `rank` at `at`.
  void Inserted(size_t at, const TKuvoObject& object, int32_t rank);
  // The list was changed by other means than the walk.
  void Rebuild();

 private:
  static uint64_t KeyOf(const TKuvoObject& object);
  void EnsureCurrent();
  // Grows the ordered run as far as the list allows.
  void ExtendRun();

  const std::vector<TKuvoObject*>& list_;
  size_t known_size_ = 0;
  size_t run_ = 0;  // list_[0, run_) is in ascending rank order
  int32_t run_last_rank_ = 0;
  std::map<int32_t, size_t> run_counts_;  // entries of the run by rank
  std::unordered_set<uint64_t> keys_;
};

class TDependencyMarks {
 public:
  // The list must outlive the guard; it is read when the guard ends.
  explicit TDependencyMarks(std::vector<TKuvoObject*>& list);
  ~TDependencyMarks();
  TDependencyMarks(const TDependencyMarks&) = delete;
  TDependencyMarks& operator=(const TDependencyMarks&) = delete;

  // To be called after the list was edited outside a dependency walk while
  // the guard lives (entries replaced, removed or added by hand).
  void ListChanged() { index_.Rebuild(); }

 private:
  std::vector<TKuvoObject*>& list_;
  TDependencyIndex index_;
};

}  // namespace kuvo
