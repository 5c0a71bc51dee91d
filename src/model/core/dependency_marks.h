// Resets, on every path, the marks that a dependency walk
// (TKuvoObject::AddToDependencyList) sets on the objects of its list.
#pragma once

#include <vector>

#include "model/core/kuvo_object.h"

namespace kuvo {

class TDependencyMarks {
 public:
  // The list must outlive the guard; it is read when the guard ends.
  explicit TDependencyMarks(const std::vector<TKuvoObject*>& list) : list_(list) {}
  ~TDependencyMarks() {
    for (TKuvoObject* object : list_) object->SetInDependencyList(false);
  }
  TDependencyMarks(const TDependencyMarks&) = delete;
  TDependencyMarks& operator=(const TDependencyMarks&) = delete;

 private:
  const std::vector<TKuvoObject*>& list_;
};

}  // namespace kuvo
