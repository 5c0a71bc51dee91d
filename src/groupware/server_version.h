// The collaboration server's version document:
//   <versionInfo><productName/><productVersion/><buildNumber/><scmInfo/></versionInfo>
// (no namespace). TServerVersionInfo reads the children of the root
// element; a missing child reads as an empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xml/xml.h"

namespace kuvo {

class TServerVersionInfo {
 public:
  // Reads the document's root element (a document without one reads as
  // empty). The document is borrowed and must outlive this object.
  explicit TServerVersionInfo(const xml::Document& aDocument);

  std::string GetProductName() const { return ChildText("productName"); }
  std::string GetProductVersion() const { return ChildText("productVersion"); }
  // EConvertError when "buildNumber" holds no integer.
  int32_t GetBuildNumber() const;
  std::string GetScmInfo() const { return ChildText("scmInfo"); }

 private:
  std::string ChildText(std::string_view aName) const;

  xml::Element root_;
};

}  // namespace kuvo
