// The XML form of component streams: the exact bytes of every value kind,
// the byte-order-mark rule, characters beyond the Basic Multilingual Plane,
// the reader's tolerance, and the XML document stand-in it reads through.
#include "foundation/xml_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/byte_stream.h"
#include "foundation/date_time.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace xml_writer_test {
namespace {

constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<object type=\"T\" >\r\n";
constexpr const char* kTail = "</object>\r\n";

TStreamObject WithProperty(TStreamValue value, std::string name = "P") {
  TStreamObject root;
  root.ClassName = "T";
  root.Properties.push_back({std::move(name), std::move(value)});
  return root;
}

// The property's lines as written at level 1, without the final line end.
std::string PropertyXml(const TStreamValue& value) {
  const std::string xml = StreamObjectToXml(WithProperty(value));
  const std::string head = kHead;
  const std::string tail = std::string("\r\n") + kTail;
  EXPECT_EQ(xml.substr(0, head.size()), head);
  EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);
  return xml.substr(head.size(), xml.size() - head.size() - tail.size());
}

TStreamValue Str(std::string text) { return TStreamValue::String(std::move(text)); }
TStreamValue Dbl(double value) { return TStreamValue::FloatValue(TValueType::vaDouble, value); }

std::string HexBytes(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TStreamValue Binary(size_t count) {
  TStreamValue value = TStreamValue::OfType(TValueType::vaBinary);
  value.Text = HexBytes(count);
  return value;
}

TEST(XmlWriterTest, ObjectHeadLines) {
  TStreamObject contents;
  contents.ClassName = "TFileContents";
  contents.Properties.push_back({"Version", TStreamValue::Integer(6115)});
  EXPECT_EQ(StreamObjectToXml(contents),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<object type=\"TFileContents\" >\r\n"
            "  <Version type=\"smallint\">6115</Version>\r\n"
            "</object>\r\n");

  contents.Name = "Main";
  contents.Flags = ffChildPos;
  contents.ChildPos = 3;
  TStreamObject child;
  child.ClassName = "TSimpleSetting";
  child.Name = "Kid";
  child.Flags = ffInherited;
  TStreamObject inline_child;
  inline_child.ClassName = "TFrame";
  inline_child.Flags = ffInline;
  contents.Children = {child, inline_child};
  EXPECT_EQ(StreamObjectToXml(contents),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<object type=\"TFileContents\" name=\"Main\" child=\"3\" >\r\n"
            "  <Version type=\"smallint\">6115</Version>\r\n"
            "  <inherited type=\"TSimpleSetting\" name=\"Kid\" >\r\n"
            "  </inherited>\r\n"
            "  <inline type=\"TFrame\" name=\"\" >\r\n"  // unnamed children read back unnamed
            "  </inline>\r\n"
            "</object>\r\n");
}

TEST(XmlWriterTest, ScalarValues) {
  test::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  TStreamValue currency = TStreamValue::OfType(TValueType::vaCurrency);
  currency.Int = 15000;  // 1.5
  TStreamValue set = TStreamValue::OfType(TValueType::vaSet);
  set.Names = {"fsBold", "fsItalic"};
  const struct {
    TStreamValue value;
    const char* xml;
  } cases[] = {
      {TStreamValue::Integer(5), "  <P type=\"shortint\">5</P>"},
      {TStreamValue::Integer(-129), "  <P type=\"smallint\">-129</P>"},
      {TStreamValue::Integer(100000), "  <P type=\"longint\">100000</P>"},
      {TStreamValue::Integer(int64_t{1} << 40), "  <P type=\"int64\">1099511627776</P>"},
      {TStreamValue::OfType(TValueType::vaNull), "  <P type=\"null\">Null</P>"},
      {TStreamValue::OfType(TValueType::vaNil), "  <P type=\"nil\">nil</P>"},
      {TStreamValue::Boolean(true), "  <P type=\"boolean\">True</P>"},
      {TStreamValue::Boolean(false), "  <P type=\"boolean\">False</P>"},
      {TStreamValue::Ident("wsMaximized"), "  <P type=\"identifier\">wsMaximized</P>"},
      {Dbl(0.1), "  <P type=\"double\">0.100000000000000000</P>"},
      {TStreamValue::FloatValue(TValueType::vaExtended, -2.5), "  <P type=\"extended\">-2.500000000000000000</P>"},
      {TStreamValue::FloatValue(TValueType::vaSingle, 0.5f), "  <P type=\"single\">0.5</P>"},
      {currency, "  <P type=\"currency\">15000</P>"},
      {TStreamValue::FloatValue(TValueType::vaDate, EncodeDateTime(2016, 3, 9, 14, 5, 7, 123)),
       "  <P type=\"date\">2016-03-09T14:05:07.123+01:00</P>"},
      {Str("a<b & \""), "  <P type=\"string\">a&lt;b &amp; &#34;</P>"},
      {Str("x>y\t\x7F"), "  <P type=\"string\">x&gt;y&#9;\x7F</P>"},
      {Str("\xC3\xA4"), "  <P type=\"utf8string\">&#228;</P>"},
      {Str(""), "  <P type=\"string\"></P>"},
      {Str(std::string(300, 'a')), nullptr},
      {set, "  <P type=\"set\">[fsBold, fsItalic]</P>"},
      {TStreamValue::OfType(TValueType::vaSet), "  <P type=\"set\">[]</P>"},
      {Binary(0), "  <P type=\"binary\"></P>"},
  };
  for (const auto& c : cases) {
    if (c.xml == nullptr) continue;
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(PropertyXml(c.value), c.xml);
  }
  EXPECT_EQ(PropertyXml(Str(std::string(300, 'a'))), "  <P type=\"longstring\">" + std::string(300, 'a') + "</P>");
}

TEST(XmlWriterTest, FloatsAreFixedWith18DecimalsAndLoseNothing) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.000000000000000000"},
      {1.0, "1.000000000000000000"},
      {123.456, "123.456000000000000000"},
      {1.0 / 3.0, "0.333333333333333300"},  // 16 significant digits, then zeros
      {1234567890123456.0, "1234567890123456.000000000000000000"},
      {1e20, "1E20"},                             // more than 16 digits before the point
      {0.1 + 0.2, "0.300000000000000040"},        // 16 digits would read back as 0.3
      {1.5e-19, "1.5E-19"},                       // 18 decimals would read back as 0
      {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlFloatText(c.value), c.text);
    const TStreamObject back = XmlToStreamObject(StreamObjectToXml(WithProperty(Dbl(c.value))));
    EXPECT_EQ(back.Properties.at(0).Value.Float, c.value);
  }
  const TStreamObject nan = XmlToStreamObject(StreamObjectToXml(WithProperty(Dbl(std::nan("")))));
  EXPECT_TRUE(std::isnan(nan.Properties.at(0).Value.Float));
}

TEST(XmlWriterTest, BinaryDataOfThirtyTwoBytesGoesOnLinesOfItsOwn) {
  EXPECT_EQ(PropertyXml(Binary(31)),
            "  <P type=\"binary\">000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E</P>");
  EXPECT_EQ(PropertyXml(Binary(32)),
            "  <P type=\"binary\">\r\n"
            "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F</P>");
  EXPECT_EQ(PropertyXml(Binary(33)),
            "  <P type=\"binary\">\r\n"
            "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n"
            "    20</P>");
  for (size_t n : {0u, 31u, 32u, 65u}) {
    const TStreamObject back = XmlToStreamObject(StreamObjectToXml(WithProperty(Binary(n))));
    EXPECT_EQ(back.Properties.at(0).Value.Text, HexBytes(n));
  }
}

TEST(XmlWriterTest, ListsAndCollections) {
  TStreamValue list = TStreamValue::OfType(TValueType::vaList);
  list.Items = {TStreamValue::Integer(5), Str("a")};
  EXPECT_EQ(PropertyXml(list),
            "  <P type=\"list\">\r\n"
            "    <item type=\"shortint\">5</item>\r\n"
            "    <item type=\"string\">a</item>\r\n"
            "  </P>");

  TStreamValue collection = TStreamValue::OfType(TValueType::vaCollection);
  TStreamCollectionItem first;
  first.Properties = {{"X", TStreamValue::Integer(1)}, {"Label", Str("one")}};
  TStreamCollectionItem second;
  second.HasOrder = true;
  second.Order = 3;
  second.Properties = {{"X", TStreamValue::Integer(2)}};
  collection.Collection = {first, second};
  EXPECT_EQ(PropertyXml(collection),
            "  <P type=\"collection\">\r\n"
            "    <item>\r\n"
            "      <X type=\"shortint\">1</X>\r\n"
            "      <Label type=\"string\">one</Label>\r\n"
            "    </item>\r\n"
            "    <item order=\"3\">\r\n"
            "      <X type=\"shortint\">2</X>\r\n"
            "    </item>\r\n"
            "  </P>");

  TStreamObject root = WithProperty(list);
  root.Name = "R";  // a missing name reads as the class name
  root.Properties.push_back({"C", collection});
  EXPECT_TRUE(XmlToStreamObject(StreamObjectToXml(root)) == root);
}

TEST(XmlWriterTest, ByteOrderMarkOnlyForNamesBeyondAscii) {
  const std::string bom = "\xEF\xBB\xBF";
  // A text value beyond ASCII is written as references: no mark.
  EXPECT_NE(StreamObjectToXml(WithProperty(Str("\xC3\xA4"))).substr(0, 3), bom);

  TStreamObject named;
  named.ClassName = "T";
  named.Name = "B\xC3\xA4r";
  const std::string with_name = StreamObjectToXml(named);
  EXPECT_EQ(with_name.substr(0, 3), bom);
  EXPECT_NE(with_name.find("name=\"B\xC3\xA4r\""), std::string::npos);
  EXPECT_EQ(XmlToStreamObject(with_name).Name, "B\xC3\xA4r");

  EXPECT_EQ(StreamObjectToXml(WithProperty(TStreamValue::Integer(1), "Gr\xC3\xB6\xC3\x9F" "e")).substr(0, 3), bom);
  EXPECT_EQ(StreamObjectToXml(WithProperty(TStreamValue::Ident("\xC3\xA9t\xC3\xA9"))).substr(0, 3), bom);
}

// Characters beyond the Basic Multilingual Plane (emoji) are written as one
// reference of the whole code point: a reference per UTF-16 half is no
// character XML allows, and a file holding one could not be read back.
TEST(XmlWriterTest, EmojiAreWrittenAsWholeCodePointsAndReadBack) {
  const std::string text = "smile \xF0\x9F\x98\x80 & \xF0\x9F\x91\x8D";
  const std::string xml = StreamObjectToXml(WithProperty(Str(text)));
  EXPECT_NE(xml.find("<P type=\"utf8string\">smile &#128512; &amp; &#128077;</P>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("&#55357;"), std::string::npos);
  EXPECT_EQ(XmlToStreamObject(xml).Properties.at(0).Value.Text, text);

  // A file from a writer that split the character into its halves reads too.
  const std::string split = std::string(kHead) + "  <P type=\"widestring\">&#55357;&#56832;!</P>\r\n" + kTail;
  EXPECT_EQ(XmlToStreamObject(split).Properties.at(0).Value.Text, "\xF0\x9F\x98\x80!");
}

TEST(XmlWriterTest, ReaderTolerance) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<OBJECT Type=\"TThing\" ORDER=\"4\">\r\n"
      "  <Kind TYPE=\"ShortInt\">5</Kind>\r\n"
      "  <Untyped>abc</Untyped>\r\n"
      "  <Unknown type=\"whatever\">true</Unknown>\r\n"
      "  <BadInt type=\"longint\">x1</BadInt>\r\n"
      "  <BadFloat type=\"double\">1,5</BadFloat>\r\n"
      "  <Currency type=\"currency\">15000.4</Currency>\r\n"
      "  <Blob type=\"binary\">0A 0b\r\n   FF</Blob>\r\n"
      "  <Set type=\"set\">[ a , \"b,c\" ]</Set>\r\n"
      "  <Text type=\"string\">one<!-- note -->two</Text>\r\n"
      "  <Blanks type=\"string\">   </Blanks>\r\n"
      "  <Lines type=\"string\">a&#13;&#10;b</Lines>\r\n"
      "  <Coll type=\"collection\"><item ORDER=\"3\"><X type=\"shortint\">1</X></item><other/></Coll>\r\n"
      "  <Inherited type=\"TKid\" child=\"2\"/>\r\n"
      "</OBJECT>\r\n";
  const TStreamObject root = XmlToStreamObject(xml);
  EXPECT_EQ(root.ClassName, "TThing");
  EXPECT_EQ(root.Name, "TThing");  // no name: the class name
  EXPECT_EQ(root.Flags, ffChildPos);
  EXPECT_EQ(root.ChildPos, 4);
  auto value = [&root](const std::string& name) -> const TStreamValue& {
    for (const TStreamProperty& p : root.Properties)
      if (p.Name == name) return p.Value;
    throw std::runtime_error("no property " + name);
  };
  EXPECT_TRUE(value("Kind") == TStreamValue::Integer(5));
  EXPECT_TRUE(value("Untyped") == TStreamValue::Ident("abc"));
  EXPECT_EQ(value("Unknown").Type, TValueType::vaTrue);
  EXPECT_EQ(value("BadInt").Int, 0);
  EXPECT_EQ(value("BadFloat").Float, 0.0);
  EXPECT_EQ(value("Currency").Int, 15000);
  EXPECT_EQ(value("Blob").Text, "\x0A\x0B\xFF");
  EXPECT_EQ(value("Set").Names, (std::vector<std::string>{"a", "\"b,c\""}));  // quoted text kept together
  EXPECT_EQ(value("Text").Text, "one");
  EXPECT_EQ(value("Blanks").Text, "   ");
  EXPECT_EQ(value("Lines").Text, "a\r\nb");
  ASSERT_EQ(value("Coll").Collection.size(), 1u);
  EXPECT_TRUE(value("Coll").Collection[0].HasOrder);
  EXPECT_EQ(value("Coll").Collection[0].Order, 3);
  ASSERT_EQ(root.Children.size(), 1u);
  EXPECT_EQ(root.Children[0].Flags, ffInherited | ffChildPos);
  EXPECT_EQ(root.Children[0].ChildPos, 2);
  EXPECT_EQ(root.Children[0].Name, "TKid");
}

TEST(XmlWriterTest, TextThatIsNotWellFormedGivesNothing) {
  for (const char* text : {"", "<object type=\"T\"><P>1</object>", "<?xml version=\"1.0\"?>", "just text"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(XmlToStreamObject(text), EDOMParseError);
  }
}

TEST(XmlWriterTest, BinaryStreamConversionsBothWays) {
  TStreamObject root;
  root.ClassName = "TOptionsContainer";
  root.Name = "UserStore";
  TStreamObject child = WithProperty(Str("C:\\x"), "Value");
  child.ClassName = "TSimpleSetting";
  child.Name = "LastPath";
  root.Children.push_back(child);

  TMemoryStream binary;
  WriteBinaryComponentStream(binary, root);
  binary.SetPosition(0);
  TMemoryStream xml;
  ConvertBinaryToXml(binary, xml);
  EXPECT_EQ(xml.Bytes(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<object type=\"TOptionsContainer\" name=\"UserStore\" >\r\n"
            "  <object type=\"TSimpleSetting\" name=\"LastPath\" >\r\n"
            "    <Value type=\"string\">C:\\x</Value>\r\n"
            "  </object>\r\n"
            "</object>\r\n");
  xml.SetPosition(0);
  TMemoryStream again;
  ConvertXmlToBinary(xml, again);
  EXPECT_EQ(again.Bytes(), binary.Bytes());

  // The source text is decoded by its byte-order mark (here UTF-16LE).
  const std::u16string utf16 =
      u"\uFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<object type=\"T\" name=\"N\" >\r\n"
      u"  <P type=\"string\">\u00E4</P>\r\n</object>\r\n";
  std::string utf16_bytes;
  for (char16_t unit : utf16) {
    utf16_bytes += static_cast<char>(unit & 0xFF);
    utf16_bytes += static_cast<char>(unit >> 8);
  }
  TMemoryStream utf16_source(utf16_bytes);
  TMemoryStream from_utf16;
  ConvertXmlToBinary(utf16_source, from_utf16);
  from_utf16.SetPosition(0);
  EXPECT_EQ(ReadBinaryComponentStream(from_utf16).Properties.at(0).Value.Text, "\xC3\xA4");

  // A value kind outside the table stops the conversion.
  TMemoryStream unknown(std::string("TPF0") + "\x01T" + "\x04Main" + "\x01P" + "\x63");
  TMemoryStream out;
  try {
    ConvertBinaryToXml(unknown, out);
    ADD_FAILURE();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Error reading Main.P: 99");
  }
}

// ---- the XML document stand-in ----

TEST(XmlDocumentTest, ParseErrorsCarryTheOffset) {
  try {
    xml::Document::Parse("<a><b></a>");
    ADD_FAILURE();
  } catch (const xml::Error& e) {
    EXPECT_GT(e.Offset(), 0);
    EXPECT_NE(std::string(e.what()).find("not well-formed"), std::string::npos);
  }
  EXPECT_THROW(xml::Document::LoadFile("/nonexistent/x.xml"), xml::Error);
}

TEST(XmlDocumentTest, BuildAndWrite) {
  xml::Document document;
  xml::Element root = document.CreateRoot("manifest");
  root.SetAttribute("version", "2");
  xml::Element entry = root.AppendChild("entry");
  entry.SetAttribute("name", "a&b");
  entry.AppendText("x < y");
  xml::SaveOptions options;
  options.declaration = false;
  EXPECT_EQ(document.ToText(options),
            "<manifest version=\"2\">\n  <entry name=\"a&amp;b\">x &lt; y</entry>\n</manifest>\n");

  const xml::Document back = xml::Document::Parse(document.ToText());
  EXPECT_EQ(back.Root().Name(), "manifest");
  EXPECT_EQ(back.Root().FindAttribute("version").value_or(""), "2");
  EXPECT_FALSE(back.Root().FindAttribute("VERSION").has_value());
  ASSERT_EQ(back.Root().Children().size(), 1u);
  EXPECT_EQ(back.Root().Children()[0].FirstText(), "x < y");
}

TEST(XmlDocumentTest, LoadFileFollowsTheEncoding) {
  test::TempDir dir;
  xml::Document document;
  document.CreateRoot("r").AppendText("\xC3\xA4");
  xml::SaveOptions options;
  options.encoding = xml::Encoding::Utf16LE;
  options.bom = true;
  document.SaveFile(dir.File("utf16.xml"), options);
  EXPECT_EQ(test::ReadFileBytes(dir.File("utf16.xml")).substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(xml::Document::LoadFile(dir.File("utf16.xml")).Root().FirstText(), "\xC3\xA4");
}

}  // namespace
}  // namespace xml_writer_test
}  // namespace kuvo
