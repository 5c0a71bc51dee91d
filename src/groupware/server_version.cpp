#include "groupware/server_version.h"

#include "foundation/errors.h"
#include "foundation/number_text.h"

namespace kuvo {

TServerVersionInfo::TServerVersionInfo(const xml::Document& aDocument) : root_(aDocument.Root()) {}

TServerVersionInfo TServerVersionInfo::GetVersionInfo(xml::Document& aDocument) {
  xml::Element root = aDocument.Root();
  if (!root) root = aDocument.CreateRoot("versionInfo");
  return TServerVersionInfo(root);
}

int32_t TServerVersionInfo::GetBuildNumber() const {
  return TextToInt(ChildText("buildNumber"));
}

void TServerVersionInfo::SetBuildNumber(int32_t aValue) { SetChildText("buildNumber", IntToText(aValue)); }

xml::Element TServerVersionInfo::Child(std::string_view aName) const {
  if (root_)
    for (const xml::Element& child : root_.Children())
      if (child.Name() == aName) return child;
  return {};
}

std::string TServerVersionInfo::ChildText(std::string_view aName) const { return Child(aName).FirstText(); }

void TServerVersionInfo::SetChildText(std::string_view aName, std::string_view aValue) {
  if (!root_) throw EInvalidOperation("the version document has no root element");
  xml::Element child = Child(aName);
  if (!child) child = root_.AppendChild(aName);
  child.SetText(aValue);
}

}  // namespace kuvo
