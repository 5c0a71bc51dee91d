// The dashboard files chosen for a model-file export (`TDSBFilenames`): full
// file names in the order they were added. Two dashboards are the same when
// their file names without folder are equal without regard to case: they
// would be stored under the same entry name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

class TDSBFilenames {
 public:
  void Add(std::string file_name) { names_.push_back(std::move(file_name)); }
  // Whether an entry's file name without folder equals that of `file_name`
  // (without regard to case).
  bool Contains(std::string_view file_name) const;
  void Clear() { names_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(names_.size()); }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

}  // namespace kuvo
