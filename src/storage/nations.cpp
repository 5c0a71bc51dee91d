#include "storage/nations.h"

#include <algorithm>

#include "foundation/collation.h"

namespace kuvo {

void TSortedTextList::Add(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto place = std::lower_bound(items_.begin(), items_.end(), text, TextIgnoreCaseLess());
  if (place != items_.end() && CompareText(*place, text) == 0) return;
  items_.insert(place, std::string(text));
}

void TSortedTextList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.clear();
}

int TSortedTextList::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(items_.size());
}

std::vector<std::string> TSortedTextList::GetItems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_;
}

int TSortedTextList::IndexOf(std::string_view text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto place = std::lower_bound(items_.begin(), items_.end(), text, TextIgnoreCaseLess());
  if (place == items_.end() || CompareText(*place, text) != 0) return -1;
  return static_cast<int>(place - items_.begin());
}

// Never destroyed, so that objects torn down at exit (the object cache clears
// both lists) never meet a list that is already gone.
TNations& TNations::Instance() {
  static TNations* const instance = new TNations();
  return *instance;
}

TDataSources& TDataSources::Instance() {
  static TDataSources* const instance = new TDataSources();
  return *instance;
}

}  // namespace kuvo
