#include "exchange/dashboard_files.h"

#include "foundation/collation.h"
#include "foundation/file_utils.h"

namespace kuvo {

bool TDSBFilenames::Contains(std::string_view file_name) const {
  const std::string name = GetFileName(file_name);
  for (const std::string& entry : names_)
    if (SameText(GetFileName(entry), name)) return true;
  return false;
}

}  // namespace kuvo
