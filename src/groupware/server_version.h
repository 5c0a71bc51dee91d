// The collaboration server's version document:
//   <versionInfo><productName/><productVersion/><buildNumber/><scmInfo/></versionInfo>
// (no namespace). TServerVersionInfo reads and writes the children of the
// root element; a missing child reads as an empty text, and a setter adds it
// when missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xml/xml.h"

namespace kuvo {

class TServerVersionInfo {
 public:
  // Reads the document's root element (a document without one reads as
  // empty, and its setters raise EInvalidOperation). The document is
  // borrowed and must outlive this object.
  explicit TServerVersionInfo(const xml::Document& aDocument);

  // The document's root element; an empty document gets the root element
  // "versionInfo" first. The document is borrowed, as above.
  static TServerVersionInfo GetVersionInfo(xml::Document& aDocument);

  std::string GetProductName() const { return ChildText("productName"); }
  std::string GetProductVersion() const { return ChildText("productVersion"); }
  // EConvertError when "buildNumber" holds no integer.
  int32_t GetBuildNumber() const;
  std::string GetScmInfo() const { return ChildText("scmInfo"); }

  void SetProductName(std::string_view aValue) { SetChildText("productName", aValue); }
  void SetProductVersion(std::string_view aValue) { SetChildText("productVersion", aValue); }
  // Written as its decimal text.
  void SetBuildNumber(int32_t aValue);
  void SetScmInfo(std::string_view aValue) { SetChildText("scmInfo", aValue); }

 private:
  explicit TServerVersionInfo(xml::Element aRoot) : root_(aRoot) {}
  // The first child element of that name; a null handle when there is none.
  xml::Element Child(std::string_view aName) const;
  std::string ChildText(std::string_view aName) const;
  void SetChildText(std::string_view aName, std::string_view aValue);

  xml::Element root_;
};

}  // namespace kuvo
