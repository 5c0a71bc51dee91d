#include "platform/xml/xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kuvo::xml {
namespace xml_test {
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

std::string Nested(int depth, const std::string& inner = "") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<e>";
  text += inner;
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

TEST(XmlDocument, NestingUpToTheLimitIsReadDeeperIsRefused) {
  // Text and comments at the deepest level do not count as a level.
  EXPECT_NO_THROW(Document::Parse(Nested(kMaxElementDepth, "text<!-- c -->")));
  const std::string path = ::testing::TempDir() + "xml_test_deep.xml";
  // The document of a few megabytes that once overflowed the stack, a
  // deep one with an unknown reference at the bottom (both checks walk it),
  // and one just past the limit.
  for (const std::string& text :
       {Nested(150000), Nested(100000, "&bad;"), Nested(kMaxElementDepth + 1), Nested(kMaxElementDepth, "<f/>")}) {
    SCOPED_TRACE(text.size());
    try {
      Document::Parse(text);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), "XML text cannot be read: elements nested deeper than 256 levels");
    }
    {
      std::ofstream out(path, std::ios::binary);
      out << text;
    }
    EXPECT_THROW(Document::LoadFile(path), Error);
  }
  std::remove(path.c_str());
}

TEST(XmlDocument, UnknownReferenceIsFoundAtAnyPlaceOfTheWalk) {
  // Below, beside and after deep branches: the walk climbs back correctly.
  for (const std::string& text : {"<a>" + Nested(200, "&bad;") + "</a>", "<a>" + Nested(200) + "<b v=\"&bad;\"/></a>",
                                   "<a><b>" + Nested(3) + "</b><c>&bad;</c></a>"})
    EXPECT_THROW(Document::Parse(text), Error) << text.substr(text.size() - 40);
  EXPECT_NO_THROW(Document::Parse("<a>" + Nested(200, "&amp;") + "<b v=\"&lt;\"/></a>"));
}

}  // namespace
}  // namespace xml_test
}  // namespace kuvo::xml
