// Component serialisation: the three forms round trip every property kind,
// the reader updates existing children and skips what no longer fits, the
// format detection and the errors of bad formats and damaged data.
#include "foundation/serializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/byte_stream.h"
#include "foundation/component_stream.h"
#include "foundation/component_text.h"
#include "foundation/date_time.h"
#include "foundation/xml_writer.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace serializer_test {
namespace {

class TTestFont : public TPersistent {
 public:
  std::string Name = "Arial";
  int32_t Size = 8;
  int32_t Color = 0;
  uint64_t Style = 0;

  std::string ClassName() const override { return "TTestFont"; }
  const TPropList& Properties() const override {
    static const TPropList props = {
        Property(TStringCodec{}, "Name", &TTestFont::Name),
        Property(TIntegerCodec{}, "Size", &TTestFont::Size, 8),
        Property(TIntegerCodec{}, "Color", &TTestFont::Color),
        Property(TSetCodec{{"fsBold", "fsItalic", "fsUnderline"}}, "Style", &TTestFont::Style),
    };
    return props;
  }
};

class TTestItem : public TCollectionItem {
 public:
  int32_t X = 0;
  std::string Label;

  const TPropList& Properties() const override {
    static const TPropList props = {Property(TIntegerCodec{}, "X", &TTestItem::X),
                                    Property(TStringCodec{}, "Label", &TTestItem::Label)};
    return props;
  }
};

// A component that streams its owned components as children.
class TTestParent : public TComponent {
 public:
  void GetChildren(const std::function<void(const TComponent&)>& proc, const TComponent*) const override {
    for (size_t i = 0; i < ComponentCount(); ++i) proc(*Components(i));
  }
  TComponent* GetChildOwner() override { return this; }
};

class TTestChild : public TTestParent {
 public:
  int32_t Value = 0;
  std::string ClassName() const override { return "TTestChild"; }
  const TPropList& Properties() const override {
    static const TPropList props = {Property(TIntegerCodec{}, "Value", &TTestChild::Value)};
    return props;
  }
};

enum class TMode { mdOff, mdOn, mdAuto };

class TAllKinds : public TTestParent {
 public:
  int32_t Small = 0;
  int32_t Medium = 0;
  int32_t Large = 0;
  int64_t Huge = 0;
  bool Flag = false;
  TMode Mode = TMode::mdOff;
  uint64_t Options = 0;
  double Ratio = 0;
  double Tiny = 0;
  float Scale = 0;
  int64_t Price = 0;
  TDateTime When = 0;
  std::string Text;
  std::string Wide;
  TVariantValue Any;
  std::string Blob;
  TStringList Lines;
  TTestFont Font;
  TCollection Items{[] { return std::make_unique<TTestItem>(); }};

  std::string ClassName() const override { return "TAllKinds"; }
  const TPropList& Properties() const override {
    static const TPropList props = {
        Property(TIntegerCodec{}, "Small", &TAllKinds::Small),
        Property(TIntegerCodec{}, "Medium", &TAllKinds::Medium),
        Property(TIntegerCodec{}, "Large", &TAllKinds::Large),
        Property(TInt64Codec{}, "Huge", &TAllKinds::Huge),
        Property(TBooleanCodec{}, "Flag", &TAllKinds::Flag),
        Property(TEnumCodec{{"mdOff", "mdOn", "mdAuto"}}, "Mode", &TAllKinds::Mode, 0),
        Property(TSetCodec{{"opA", "opB", "opC"}}, "Options", &TAllKinds::Options),
        Property(TFloatCodec{}, "Ratio", &TAllKinds::Ratio),
        Property(TFloatCodec{}, "Tiny", &TAllKinds::Tiny),
        Property(TSingleCodec{}, "Scale", &TAllKinds::Scale),
        Property(TCurrencyCodec{}, "Price", &TAllKinds::Price),
        Property(TDateTimeCodec{}, "When", &TAllKinds::When),
        Property(TStringCodec{}, "Text", &TAllKinds::Text),
        Property(TStringCodec{}, "Wide", &TAllKinds::Wide),
        Property(TVariantCodec{}, "Any", &TAllKinds::Any),
        Property(TBinaryCodec{}, "Blob", &TAllKinds::Blob),
        ObjectProperty("Lines", &TAllKinds::Lines),
        ObjectProperty("Font", &TAllKinds::Font),
        CollectionProperty("Items", &TAllKinds::Items),
    };
    return props;
  }
};

// A width that is stored only while the thing is visible.
class TConditional : public TPersistent {
 public:
  bool Visible = false;
  int32_t Width = 0;
  bool IsVisible() const { return Visible; }
  const TPropList& Properties() const override {
    static const TPropList props = {
        Property(TBooleanCodec{}, "Visible", &TConditional::Visible),
        Property(TIntegerCodec{}, "Width", &TConditional::Width).StoredWhen(&TConditional::IsVisible),
    };
    return props;
  }
};

void RegisterTestClasses() {
  RegisterComponentClass<TTestChild>("SerializerTest.TTestChild");
  RegisterComponentClass<TAllKinds>("SerializerTest.TAllKinds");
}

std::string Bytes(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes += static_cast<char>(i * 37 + 1);
  return bytes;
}

void Fill(TAllKinds& c) {
  c.SetName("Main");
  c.Small = -5;
  c.Medium = 6115;
  c.Large = 100000;
  c.Huge = int64_t{1} << 40;
  c.Flag = true;
  c.Mode = TMode::mdAuto;
  c.Options = 0b101;
  c.Ratio = 0.1 + 0.2;  // needs 17 digits
  c.Tiny = 1e-20;
  c.Scale = 0.1f;
  c.Price = 15000;  // 1.5
  c.When = EncodeDateTime(2016, 3, 9, 14, 5, 7, 123);
  c.Text = "a<b & \"c\" 'd'\r\nline";
  c.Wide = "\xC3\xA4 \xF0\x9F\x98\x80";  // ä, blank, emoji
  c.Any = TVariantValue::FromCurrencyUnits(-25);
  c.Blob = Bytes(40);
  c.Lines.Strings = {"one", "", "dr\xC3\xA9i"};
  c.Font.Name = "Segoe";
  c.Font.Size = 14;
  c.Font.Style = 0b011;
  for (int i = 1; i <= 2; ++i) {
    auto& item = static_cast<TTestItem&>(c.Items.Add());
    item.X = i;
    item.Label = "item " + std::to_string(i);
  }
  c.CreateComponent<TTestChild>().SetName("First");
  auto& second = c.CreateComponent<TTestChild>();
  second.SetName("Second");
  second.Value = 7;
  auto& grandchild = second.CreateComponent<TTestChild>();
  grandchild.SetName("Inner");
  grandchild.Value = -1;
}

void ExpectSame(const TAllKinds& a, const TAllKinds& b) {
  EXPECT_EQ(a.Small, b.Small);
  EXPECT_EQ(a.Medium, b.Medium);
  EXPECT_EQ(a.Large, b.Large);
  EXPECT_EQ(a.Huge, b.Huge);
  EXPECT_EQ(a.Flag, b.Flag);
  EXPECT_EQ(a.Mode, b.Mode);
  EXPECT_EQ(a.Options, b.Options);
  EXPECT_EQ(a.Ratio, b.Ratio);  // exact: no digit may be lost
  EXPECT_EQ(a.Tiny, b.Tiny);
  EXPECT_EQ(a.Scale, b.Scale);
  EXPECT_EQ(a.Price, b.Price);
  EXPECT_NEAR(a.When, b.When, 0.5 / kMillisecondsPerDay);
  EXPECT_EQ(a.Text, b.Text);
  EXPECT_EQ(a.Wide, b.Wide);
  EXPECT_TRUE(a.Any == b.Any);
  EXPECT_EQ(a.Blob, b.Blob);
  EXPECT_EQ(a.Lines.Strings, b.Lines.Strings);
  EXPECT_EQ(a.Font.Name, b.Font.Name);
  EXPECT_EQ(a.Font.Size, b.Font.Size);
  EXPECT_EQ(a.Font.Style, b.Font.Style);
  ASSERT_EQ(a.Items.Count(), b.Items.Count());
  for (size_t i = 0; i < a.Items.Count(); ++i) {
    EXPECT_EQ(static_cast<TTestItem&>(a.Items.Item(i)).X, static_cast<TTestItem&>(b.Items.Item(i)).X);
    EXPECT_EQ(static_cast<TTestItem&>(a.Items.Item(i)).Label, static_cast<TTestItem&>(b.Items.Item(i)).Label);
  }
  ASSERT_EQ(a.ComponentCount(), b.ComponentCount());
  for (size_t i = 0; i < a.ComponentCount(); ++i) {
    const auto& ca = static_cast<const TTestChild&>(*a.Components(i));
    const auto& cb = static_cast<const TTestChild&>(*b.Components(i));
    EXPECT_EQ(ca.Name(), cb.Name());
    EXPECT_EQ(ca.Value, cb.Value);
    EXPECT_EQ(ca.ComponentCount(), cb.ComponentCount());
  }
}

class SerializerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTestClasses(); }
  // A fixed zone so that dates in the XML form have a known offset.
  test::ScopedTimeZone zone_{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(SerializerTest, EveryFormRoundTripsEveryPropertyKind) {
  TAllKinds original;
  Fill(original);
  for (TStreamingFormat format : {TStreamingFormat::BinaryDFM, TStreamingFormat::TextDFM, TStreamingFormat::XML}) {
    SCOPED_TRACE(EnumToQualifiedName(format));
    TMemoryStream first;
    TSerializer::SaveToStream(original, first, format);
    first.SetPosition(0);
    TAllKinds copy;
    copy.SetName("Main");  // reading never renames the root
    TSerializer::LoadFromStream(first, copy, format);
    ExpectSame(original, copy);
    EXPECT_EQ(copy.FindComponent("Second")->FindComponent("Inner")->ClassName(), "TTestChild");
    // Write, read, write: the same bytes.
    TMemoryStream second;
    TSerializer::SaveToStream(copy, second, format);
    EXPECT_EQ(first.Bytes(), second.Bytes());
  }
}

TEST_F(SerializerTest, DefaultWritesXmlAndReadingDetectsEachForm) {
  TAllKinds original;
  Fill(original);
  EXPECT_EQ(TSerializer::ToString(original), TSerializer::ToString(original, TStreamingFormat::XML));
  EXPECT_EQ(TSerializer::ToString(original).substr(0, 5), "<?xml");
  for (TStreamingFormat format : {TStreamingFormat::BinaryDFM, TStreamingFormat::TextDFM}) {
    SCOPED_TRACE(EnumToQualifiedName(format));
    TMemoryStream stream;
    TSerializer::SaveToStream(original, stream, format);
    stream.SetPosition(0);
    TAllKinds copy;
    TSerializer::LoadFromStream(stream, copy);
    ExpectSame(original, copy);
  }
}

TEST_F(SerializerTest, StoredWhenRulesAndDefaults) {
  TAllKinds fresh;
  std::vector<std::string> names;
  for (const TStreamProperty& p : WriteProperties(fresh)) names.push_back(p.Name);
  // Ordinals without default always; Mode (default mdOff) and Font.Size
  // (default 8) only when changed; empty texts, zero floats, empty lists not.
  const std::vector<std::string> expected = {"Small", "Medium",     "Large",      "Huge",  "Flag",
                                             "Options", "Font.Name", "Font.Color", "Font.Style", "Items"};
  EXPECT_EQ(names, expected);

  TConditional conditional;
  conditional.Width = 10;
  EXPECT_EQ(WriteProperties(conditional).size(), 1u);
  conditional.Visible = true;
  EXPECT_EQ(WriteProperties(conditional).size(), 2u);
}

TEST_F(SerializerTest, BinaryFormIsTheComponentStream) {
  TTestChild child;
  child.SetName("Main");
  child.Value = 5;
  TMemoryStream stream;
  TSerializer::WriteComponent(stream, child);
  const std::string expected = std::string("TPF0") + "\x0ATTestChild" + "\x04Main" + "\x05Value" + "\x02\x05" +
                               std::string(1, '\0') + std::string(1, '\0');
  EXPECT_EQ(stream.Bytes(), expected);
}

TEST_F(SerializerTest, TextFormReadsWhatPeopleWrite) {
  const std::string text =
      "object Main: TAllKinds\r\n"
      "  Small = -5\r\n"
      "  Huge = $10000000000\r\n"
      "  Flag = True\r\n"
      "  Mode = mdOn\r\n"
      "  Options = [opB, opC]\r\n"
      "  Ratio = 2.5\r\n"
      "  Scale = 0.5s\r\n"
      "  Price = 922337203685477.5807c\r\n"
      "  Text = 'it''s'#13#10'x'#55357#56832 +\r\n"
      "    ' more'\r\n"
      "  Blob = {\r\n"
      "    00FF10}\r\n"
      "  Lines.Strings = (\r\n"
      "    'a'\r\n"
      "    'b')\r\n"
      "  Items = <\r\n"
      "    item\r\n"
      "      X = 3\r\n"
      "    end>\r\n"
      "  object Kid: TTestChild\r\n"
      "    Value = 9\r\n"
      "  end\r\n"
      "end\r\n";
  TMemoryStream stream(text);
  TAllKinds c;
  TSerializer::LoadFromStream(stream, c);
  EXPECT_EQ(c.Small, -5);
  EXPECT_EQ(c.Huge, int64_t{1} << 40);
  EXPECT_TRUE(c.Flag);
  EXPECT_EQ(c.Mode, TMode::mdOn);
  EXPECT_EQ(c.Options, 0b110u);
  EXPECT_EQ(c.Ratio, 2.5);
  EXPECT_EQ(c.Scale, 0.5f);
  EXPECT_EQ(c.Price, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(c.Text, "it's\r\nx\xF0\x9F\x98\x80 more");
  EXPECT_EQ(c.Blob, std::string("\x00\xFF\x10", 3));
  EXPECT_EQ(c.Lines.Strings, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(c.Items.Count(), 1u);
  EXPECT_EQ(static_cast<TTestItem&>(c.Items.Item(0)).X, 3);
  ASSERT_NE(c.FindComponent("kid"), nullptr);
  EXPECT_EQ(static_cast<TTestChild*>(c.FindComponent("kid"))->Value, 9);
}

TEST_F(SerializerTest, TextFormErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"object Main: TAllKinds\r\n  Small = \r\n  , 1\r\nend", "Invalid value on line 3"},
      {"object Main: TAllKinds\r\n  Text = 'open\r\nend", "Unterminated string on line 2"},
      {"thing Main: TAllKinds\r\nend", "'object' expected on line 1"},
      {"object Main: TAllKinds\r\n  Small = 1\r\n", "'end' expected on line 3"},
      {"object Main: TAllKinds\r\nend\r\nextra", "Text after the end of the object on line 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TMemoryStream stream(c.text);
    TAllKinds target;
    try {
      TSerializer::LoadFromStream(stream, target, TStreamingFormat::TextDFM);
      ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(SerializerTest, DetectFormat) {
  const struct {
    std::string bytes;
    TStreamingFormat format;
  } cases[] = {
      {"TPF0\x0A", TStreamingFormat::BinaryDFM},
      {"\xFF\x0A\x00", TStreamingFormat::BinaryDFM},
      {std::string(4, '\0'), TStreamingFormat::BinaryDFM},
      {"", TStreamingFormat::BinaryDFM},
      {"object Main: TX", TStreamingFormat::TextDFM},
      {"Inherited Main: TX", TStreamingFormat::TextDFM},
      {"\r\n <?xml", TStreamingFormat::XML},
      {"<object", TStreamingFormat::XML},
      {"\xEF\xBB\xBF<?xml", TStreamingFormat::Default},  // a byte-order mark is not detected
      {"    <x", TStreamingFormat::Default},             // four blanks
      {"xyz", TStreamingFormat::Default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    TMemoryStream stream("##" + c.bytes);
    stream.SetPosition(2);
    EXPECT_EQ(TSerializer::DetectFormat(stream), c.format);
    EXPECT_EQ(stream.Position(), 2);
  }
}

TEST_F(SerializerTest, FormatErrors) {
  TTestChild child;
  TMemoryStream out;
  try {
    TSerializer::SaveToStream(child, out, static_cast<TStreamingFormat>(7));
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Invalid Target Buffer Format: TStreamingFormat.7");
  }

  // XML behind a byte-order mark is undetectable; named explicitly it loads.
  const std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<object type=\"TTestChild\" name=\"Main\" >\r\n  <Value type=\"shortint\">4</Value>\r\n</object>\r\n";
  TMemoryStream with_bom(xml);
  try {
    TSerializer::LoadFromStream(with_bom, child);
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Invalid Buffer Format: TStreamingFormat.Default");
  }
  with_bom.SetPosition(0);
  TSerializer::LoadFromStream(with_bom, child, TStreamingFormat::XML);
  EXPECT_EQ(child.Value, 4);

  with_bom.SetPosition(0);
  try {
    TSerializer::LoadFromStream(with_bom, child, static_cast<TStreamingFormat>(9));
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Invalid Buffer Format: TStreamingFormat.9");
  }
}

TEST_F(SerializerTest, DamagedBinaryStreamsRaiseAndReadNothing) {
  TAllKinds original;
  Fill(original);
  TMemoryStream stream;
  TSerializer::WriteComponent(stream, original);
  const std::string good = stream.Bytes();

  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"TPFX" + good.substr(4), "Invalid stream format"},
      {good.substr(0, good.size() / 2), "Stream read error"},
      {std::string("TPF0") + "\x0ATTestChild" + "\x04Main" + "\x05Value" + "\x63", "Error reading Main.Value: 99"},
      {std::string("TPF0") + "\x0ATTestChild" + std::string(1, '\0') + "\x05Value" + "\x63",
       "Error reading TTestChild.Value: 99"},
      {std::string("TPF0") + "\x0ATTestChild" + std::string(1, '\0') + "\x04" "Blob" + "\x0A\xFF\xFF\xFF\x7F",
       "Stream read error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TMemoryStream damaged(c.bytes);
    TTestChild target;
    target.Value = 42;
    try {
      TSerializer::ReadComponent(damaged, target);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(target.Value, 42);
  }
}

// Regression: a date of NaN, an infinity or beyond the year 9999 reached the
// date helpers' rounding (undefined behaviour) when the settings were written
// out again. Both readers refuse it.
TEST_F(SerializerTest, DatesOutOfRangeAreReadErrors) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e300, -1e300, kMaxDateTime + 1, kMinDateTime - 1};
  for (double value : bad) {
    SCOPED_TRACE(value);
    TStreamObject object;
    object.ClassName = "TAllKinds";
    object.Properties.push_back({"When", TStreamValue::FloatValue(TValueType::vaDate, value)});
    TMemoryStream binary;
    WriteBinaryComponentStream(binary, object);
    binary.SetPosition(0);
    TAllKinds target;
    try {
      TSerializer::ReadComponent(binary, target);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), kDateOutOfRangeMessage);
    }
  }
  for (const char* text : {"1e300d", "-1e300d", "3e6d", "-700000d"}) {
    SCOPED_TRACE(text);
    try {
      TextToStreamObject(std::string("object TAllKinds\r\n  When = ") + text + "\r\nend\r\n");
      ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), std::string(kDateOutOfRangeMessage) + " on line 2");
    }
  }
  // The ends of the range still read and write.
  for (double value : {kMinDateTime, kMaxDateTime}) {
    TAllKinds original;
    original.When = value;
    for (TStreamingFormat format : {TStreamingFormat::BinaryDFM, TStreamingFormat::TextDFM}) {
      TMemoryStream stream;
      TSerializer::SaveToStream(original, stream, format);
      stream.SetPosition(0);
      TAllKinds copy;
      TSerializer::LoadFromStream(stream, copy, format);
      EXPECT_EQ(copy.When, value);
    }
    EXPECT_FALSE(TSerializer::ToString(original).empty());
  }
}

// Regression: a name the text form cannot hold, read from the binary or XML
// form, was written into the text form, which then refused to read it; a
// text holding NUL was written into the XML form, which cannot hold it.
TEST_F(SerializerTest, NamesTheTextFormCannotHoldAreRefusedInEveryForm) {
  struct Case {
    const char* child_class;
    const char* child_name;
    const char* property;
    TStreamValue value;
    const char* message;
  };
  const Case cases[] = {
      {"TTestChild", "x y", "Value", TStreamValue::Integer(1), "'x y' is not a valid component name"},
      {"TTestChild", "2nd", "Value", TStreamValue::Integer(1), "'2nd' is not a valid component name"},
      {"T Kept", "kept", "Value", TStreamValue::Integer(1), "'T Kept' is not a valid component name"},
      // (XML only: in the binary form an empty class name ends the list.)
      {"", "", "Value", TStreamValue::Integer(1), "'' is not a valid component name"},
      {"TKept", "kept", "a-b", TStreamValue::Integer(1), "Invalid property path"},
      {"TKept", "kept", "Align", TStreamValue::Ident("al Client"), "Invalid property value"},
      // (binary only: the XML form cannot hold NUL at all.)
      {"TKept", "kept", "Path", TStreamValue::String(std::string("C:\0data", 7)), "Invalid property value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TStreamObject root;
    root.ClassName = "TTestParent";
    TStreamObject child;
    child.ClassName = c.child_class;
    child.Name = c.child_name;
    child.Properties.push_back({c.property, c.value});
    root.Children.push_back(child);
    TMemoryStream binary;
    WriteBinaryComponentStream(binary, root);
    const std::string xml = StreamObjectToXml(root);
    for (TStreamingFormat format : {TStreamingFormat::BinaryDFM, TStreamingFormat::XML}) {
      if (format == TStreamingFormat::BinaryDFM && child.ClassName.empty()) continue;
      if (format == TStreamingFormat::XML && c.value.Text.find('\0') != std::string::npos) continue;
      TMemoryStream stream(format == TStreamingFormat::XML ? xml : binary.Bytes());
      TTestParent target;
      try {
        TSerializer::LoadFromStream(stream, target, format);
        ADD_FAILURE() << "no error";
      } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), c.message);
      }
      EXPECT_EQ(target.ComponentCount(), 0u);  // nothing read in
    }
  }
  EXPECT_TRUE(IsStreamIdentifier("Font.Name"));
  EXPECT_FALSE(IsStreamIdentifier(""));
}

// Regression: unnamed children were written without a name and read back
// under their class name, so two unnamed children of one class became one.
TEST_F(SerializerTest, UnnamedChildrenStayApartInEveryForm) {
  TTestParent original;
  auto& first = original.CreateComponent<TTestChild>();
  first.Value = 1;
  auto& second = original.CreateComponent<TTestChild>();
  second.Value = 2;
  auto& named = original.CreateComponent<TTestChild>();
  named.SetName("TTestChild");  // a name equal to the class name stays a name
  named.Value = 3;
  for (TStreamingFormat format : {TStreamingFormat::BinaryDFM, TStreamingFormat::TextDFM, TStreamingFormat::XML}) {
    SCOPED_TRACE(EnumToQualifiedName(format));
    TMemoryStream stream;
    TSerializer::SaveToStream(original, stream, format);
    stream.SetPosition(0);
    TTestParent copy;
    TSerializer::LoadFromStream(stream, copy, format);
    ASSERT_EQ(copy.ComponentCount(), 3u);
    const int32_t expected[] = {1, 2, 3};
    for (size_t i = 0; i < 3; ++i) {
      auto* child = dynamic_cast<TTestChild*>(copy.Components(i));
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(child->Value, expected[i]);
      EXPECT_EQ(child->Name(), i < 2 ? "" : "TTestChild");
    }
  }
  // A file of another writer that leaves the name out still gives the class
  // name, as before.
  TTestParent root;
  TSerializer::LoadFromStream(*std::make_unique<TMemoryStream>(
                                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                  "<object type=\"TTestParent\" >\r\n"
                                  "  <object type=\"TTestChild\" >\r\n"
                                  "    <Value type=\"smallint\">7</Value>\r\n"
                                  "  </object>\r\n"
                                  "</object>\r\n"),
                              root, TStreamingFormat::XML);
  ASSERT_NE(root.FindComponent("TTestChild"), nullptr);
  EXPECT_EQ(dynamic_cast<TTestChild*>(root.FindComponent("TTestChild"))->Value, 7);
}

TEST_F(SerializerTest, ReadingUpdatesExistingChildrenAndSkipsWhatNoLongerFits) {
  TTestParent root;
  auto& existing = root.CreateComponent<TTestChild>();
  existing.SetName("Known");
  existing.Value = 1;
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<object type=\"TTestParent\" name=\"Root\" >\r\n"
      "  <object type=\"TTestChild\" name=\"KNOWN\" >\r\n"
      "    <Removed type=\"string\">gone</Removed>\r\n"
      "    <Value type=\"string\">not a number</Value>\r\n"
      "  </object>\r\n"
      "  <object type=\"TTestChild\" name=\"Fresh\" >\r\n"
      "    <Retired type=\"longint\">1</Retired>\r\n"
      "    <Value type=\"smallint\">300</Value>\r\n"
      "  </object>\r\n"
      "  <object type=\"TSomebodyElses\" name=\"Foreign\" >\r\n"
      "    <Colour type=\"smallint\">255</Colour>\r\n"
      "    <object type=\"TTestChild\" name=\"Deep\" >\r\n"
      "    </object>\r\n"
      "  </object>\r\n"
      "</object>\r\n";
  TMemoryStream stream(xml);
  TSerializer::LoadFromStream(stream, root, TStreamingFormat::XML);

  ASSERT_EQ(root.ComponentCount(), 3u);
  EXPECT_EQ(root.Components(0), &existing);  // updated, not created twice
  EXPECT_EQ(existing.Value, 1);              // its bad value skipped
  auto* fresh = dynamic_cast<TTestChild*>(root.FindComponent("Fresh"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Value, 300);  // the unknown property before it did not stop it
  EXPECT_EQ(root.Name(), "");    // the root keeps its own name

  // The object of an unknown class is kept as read and written back.
  auto* foreign = dynamic_cast<TUnregisteredComponent*>(root.FindComponent("Foreign"));
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(foreign->ClassName(), "TSomebodyElses");
  const std::string written = TSerializer::ToString(root, TStreamingFormat::XML);
  EXPECT_NE(written.find("  <object type=\"TSomebodyElses\" name=\"Foreign\" >\r\n"
                         "    <Colour type=\"smallint\">255</Colour>\r\n"
                         "    <object type=\"TTestChild\" name=\"Deep\" >\r\n"
                         "    </object>\r\n"
                         "  </object>\r\n"),
            std::string::npos)
      << written;
}

TEST_F(SerializerTest, MissingOrEmptyFilesChangeNothing) {
  test::TempDir dir;
  TTestChild child;
  child.Value = 3;
  TSerializer::LoadFromFile(dir.File("missing.config"), child);
  test::WriteFileBytes(dir.File("empty.config"), "");
  TSerializer::LoadFromFile(dir.File("empty.config"), child, TStreamingFormat::XML);
  EXPECT_EQ(child.Value, 3);
}

TEST_F(SerializerTest, SaveToFileCreatesTheFolderAndReadsBack) {
  test::TempDir dir;
  TAllKinds original;
  Fill(original);
  const std::string file = dir.File("a/b/settings.config");
  TSerializer::SaveToFile(original, file);
  TAllKinds copy;
  TSerializer::LoadFromFile(file, copy, TStreamingFormat::XML);
  ExpectSame(original, copy);
  EXPECT_EQ(test::ReadFileBytes(file), TSerializer::ToString(original));
}

TEST_F(SerializerTest, ComponentNamesAreUniqueAmongSiblingsIgnoringCase) {
  TTestParent root;
  root.CreateComponent<TTestChild>().SetName("One");
  auto& other = root.CreateComponent<TTestChild>();
  EXPECT_THROW(other.SetName("ONE"), EComponentError);
  other.SetName("Two");
  EXPECT_EQ(root.FindComponent("two"), &other);
  EXPECT_EQ(root.FindComponent(""), nullptr);
  // Deleting an owned component directly leaves the owner consistent.
  delete root.RemoveComponent(other).release();
  EXPECT_EQ(root.ComponentCount(), 1u);
}

}  // namespace
}  // namespace serializer_test
}  // namespace kuvo
