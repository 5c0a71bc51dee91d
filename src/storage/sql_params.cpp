#include "storage/sql_params.h"

#include "foundation/number_text.h"

namespace kuvo {

std::string TSqlParams::Add(Variant value) {
  values_.push_back(std::move(value));
  return "?" + IntToText(static_cast<int64_t>(values_.size()));
}

}  // namespace kuvo
