#include "platform/xml/xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kuvo::xml {
namespace {

TEST(XmlDocument, AcceptsKnownReferencesAndDecodesThem) {
  const Document document =
      Document::Parse("<a v=\"&quot;x&apos;\">&lt;&amp;&gt;&#65;&#x42;<![CDATA[&raw;]]><!-- &nope; --></a>");
  EXPECT_EQ(document.Root().FindAttribute("v").value_or(""), "\"x'");
  EXPECT_EQ(document.Root().FirstText(), "<&>AB");
}

TEST(XmlDocument, RefusesWhatTheParserAloneWouldAccept) {
  const char* damaged[] = {
      "<a>&unknown;</a>",          // unknown entity in text
      "<a v=\"&nbsp;\"/>",         // in an attribute
      "<a><b>x &amp y</b></a>",    // "&" without ";"
      "<a/><b/>",                  // second top-level element
      "<a></a>\n<a></a>",
  };
  for (const char* text : damaged) EXPECT_THROW(Document::Parse(text), Error) << text;
}

TEST(XmlDocument, LoadFileChecksTheSameWayWhateverTheEncoding) {
  const std::string path = ::testing::TempDir() + "xml_test_utf16.xml";
  {
    // "<a>&bad;</a>" in UTF-16LE with a byte-order mark.
    std::ofstream out(path, std::ios::binary);
    out.write("\xFF\xFE", 2);
    for (char ch : std::string("<a>&bad;</a>")) out.put(ch).put('\0');
  }
  EXPECT_THROW(Document::LoadFile(path), Error);
  {
    std::ofstream out(path, std::ios::binary);
    out.write("\xFF\xFE", 2);
    for (char ch : std::string("<a>&amp;</a>")) out.put(ch).put('\0');
  }
  EXPECT_EQ(Document::LoadFile(path).Root().FirstText(), "&");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kuvo::xml
