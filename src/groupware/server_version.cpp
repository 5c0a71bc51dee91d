#include "groupware/server_version.h"

#include "foundation/number_text.h"

namespace kuvo {

TServerVersionInfo::TServerVersionInfo(const xml::Document& aDocument) : root_(aDocument.Root()) {}

int32_t TServerVersionInfo::GetBuildNumber() const {
  return TextToInt(ChildText("buildNumber"));
}

std::string TServerVersionInfo::ChildText(std::string_view aName) const {
  if (!root_) return {};
  for (const xml::Element& child : root_.Children())
    if (child.Name() == aName) return child.FirstText();
  return {};
}

}  // namespace kuvo
