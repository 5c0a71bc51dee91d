// The JSON adapters through which model objects write and read their JSON
// form, and the document model under them: key order, typed reads with
// defaults, GUID and date texts, ownership of child adapters, parsing.
#include "foundation/json_adapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "platform/json/json_value.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace json_adapter_test {
namespace {

constexpr const char* kOneHourEast = "CET-1CEST,M3.5.0,M10.5.0/3";

std::unique_ptr<TJSONObjectSOAdapter> ParseObject(const std::string& text) {
  std::unique_ptr<TJSONValueSOAdapter> parsed = ParseJSONValue(text);
  auto* object = dynamic_cast<TJSONObjectSOAdapter*>(parsed.get());
  EXPECT_NE(object, nullptr) << text;
  if (object == nullptr) return nullptr;
  parsed.release();
  return std::unique_ptr<TJSONObjectSOAdapter>(object);
}

// ---- writing: key order, kinds, numbers ----

TEST(JsonAdapterWrite, KeepsKeysInTheOrderTheyWereFirstWritten) {
  TJSONObjectSOAdapter root;
  root.SetString("uuid", "u");
  root.SetInteger("id", 12);
  root.SetDouble("amount", 2.5);
  root.SetBoolean("active", true);
  root.SetNull("parent");
  root.AddObject("owner")->SetString("name", "Ann");
  root.AddArray("tags")->AddString("t");
  root.SetString("id", "replaced");  // keeps its place
  EXPECT_EQ(root.AsJSON(),
            R"({"uuid":"u","id":"replaced","amount":2.5,"active":true,"parent":null,)"
            R"("owner":{"name":"Ann"},"tags":["t"]})");
  EXPECT_EQ(root.ToString(), root.AsJSON());
}

TEST(JsonAdapterWrite, DoublesAreNumbersThatReadBackExactly) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.1, "0.1"}, {3.0, "3.0"}, {-1.5e-7, "-1.5e-07"}, {1e20, "1e+20"}, {1.0 / 3.0, "0.3333333333333333"},
  };
  for (const Case& c : cases) {
    TJSONObjectSOAdapter root;
    root.SetDouble("v", c.value);
    EXPECT_EQ(root.AsJSON(), std::string(R"({"v":)") + c.text + "}") << c.text;
    auto back = ParseObject(root.AsJSON());
    EXPECT_EQ(back->GetDouble("v", -1), c.value) << c.text;
    // 3.0 is written as a double, so it does not read as an integer.
    EXPECT_EQ(back->GetInteger("v", 7), 7) << c.text;
  }
}

TEST(JsonAdapterWrite, NonFiniteDoublesBecomeNull) {
  TJSONObjectSOAdapter root;
  root.SetDouble("nan", std::numeric_limits<double>::quiet_NaN());
  root.SetDouble("inf", std::numeric_limits<double>::infinity());
  EXPECT_EQ(root.AsJSON(), R"({"nan":null,"inf":null})");
}

TEST(JsonAdapterWrite, AsJsonEscapesNonAsciiWhileAsStringDoesNot) {
  TJSONObjectSOAdapter root;
  root.SetString("name", "Gr\xC3\xBCn \"x\"\n");  // Grün "x" and a line feed
  EXPECT_EQ(root.AsJSON(), R"({"name":"Gr\u00fcn \"x\"\n"})");
  EXPECT_EQ(root.AsString(), "{\"name\":\"Gr\xC3\xBCn \\\"x\\\"\\n\"}");
  // Bytes that are no UTF-8 are written as U+FFFD instead of failing.
  root.SetString("bad", "a\xFF");
  EXPECT_NE(root.AsJSON().find(R"("bad":"a\ufffd")"), std::string::npos);
}

TEST(JsonAdapterWrite, SettingMembersOfANonObjectValueIsRefused) {
  TJSONArraySOAdapter array;
  array.AddString("text");
  TJSONObjectSOAdapter* element = array.GetItem(0);
  ASSERT_NE(element, nullptr);
  EXPECT_THROW(element->SetString("x", "y"), EInvalidOperation);
  EXPECT_EQ(array.AsJSON(), R"(["text"])");
}

// ---- typed reads with defaults ----

TEST(JsonAdapterRead, TypedGettersTakeOnlyTheirKindElseTheDefault) {
  auto doc = ParseObject(
      R"({"s":"text","i":3,"d":1.5,"b":true,"n":null,"o":{"k":1},"a":[1],"five":5,)"
      R"("big":4294967297,"neg":-2})");
  // Strings.
  EXPECT_EQ(doc->GetString("s", "x"), "text");
  EXPECT_EQ(doc->GetString("five", "x"), "x");
  EXPECT_EQ(doc->GetString("n", "x"), "x");
  EXPECT_EQ(doc->GetString("missing", "x"), "x");
  // Integers: a double is not converted; the low 32 bits of a larger integer.
  EXPECT_EQ(doc->GetInteger("i", 7), 3);
  EXPECT_EQ(doc->GetInteger("d", 7), 7);
  EXPECT_EQ(doc->GetInteger("s", 7), 7);
  EXPECT_EQ(doc->GetInteger("big", 7), 1);
  EXPECT_EQ(doc->GetInteger("neg", 7), -2);
  // Doubles take integers too.
  EXPECT_EQ(doc->GetDouble("i", 0), 3.0);
  EXPECT_EQ(doc->GetDouble("d", 0), 1.5);
  EXPECT_EQ(doc->GetDouble("b", -1), -1.0);
  EXPECT_EQ(doc->GetDouble("big", 0), 4294967297.0);
  // Booleans.
  EXPECT_TRUE(doc->GetBoolean("b", false));
  EXPECT_FALSE(doc->GetBoolean("i", false));
  EXPECT_TRUE(doc->GetBoolean("missing", true));
  // Containers read by the scalar getters give the default.
  EXPECT_EQ(doc->GetString("o", "x"), "x");
  EXPECT_EQ(doc->GetInteger("a", 7), 7);
}

TEST(JsonAdapterRead, MemberNamesCompareExactly) {
  auto doc = ParseObject(R"({"Name":"a"})");
  EXPECT_EQ(doc->GetString("Name", "-"), "a");
  EXPECT_EQ(doc->GetString("name", "-"), "-");
}

TEST(JsonAdapterRead, ReadsOnAnElementThatIsNoObjectGiveDefaults) {
  TJSONArraySOAdapter array;
  array.AddString("text");
  TJSONObjectSOAdapter* element = array.GetItem(0);
  EXPECT_EQ(element->GetString("x", "d"), "d");
  EXPECT_EQ(element->GetObject("x"), nullptr);
}

// ---- GUIDs ----

TEST(JsonAdapterGuid, WritesTheBracedUpperCaseTextAndNormalisesOnRead) {
  const TGUID g = StrToGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  TJSONObjectSOAdapter root;
  root.SetGuid("uuid", g);
  EXPECT_EQ(root.AsJSON(), R"({"uuid":"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"})");
  EXPECT_EQ(root.GetGuid("uuid", NullGuid()), g);

  auto doc = ParseObject(R"({"lower":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9","bad":"not a guid","num":5})");
  EXPECT_EQ(doc->GetGuid("lower", NullGuid()), g);
  EXPECT_EQ(doc->GetGuid("missing", g), g);
  EXPECT_EQ(doc->GetGuid("num", g), g);  // not a string: the default
  EXPECT_THROW(doc->GetGuid("bad", NullGuid()), EConvertError);
}

// ---- date-times ----

TEST(JsonAdapterDate, WritesIsoWithTheLocalOffsetAndReadsBackLocal) {
  test::ScopedTimeZone tz(kOneHourEast);
  const TDateTime local = EncodeDateTime(2016, 3, 9, 13, 0, 0, 250);
  TJSONObjectSOAdapter root;
  root.SetDateTime("changed", local);
  EXPECT_EQ(root.AsJSON(), R"({"changed":"2016-03-09T13:00:00.250+01:00"})");
  EXPECT_NEAR(root.GetDateTime("changed", 0), local, 1e-9);

  auto doc = ParseObject(R"({"utc":"2016-03-09T12:00:00.000Z"})");
  EXPECT_NEAR(doc->GetDateTime("utc", 0), EncodeDateTime(2016, 3, 9, 13, 0, 0, 0), 1e-9);
}

TEST(JsonAdapterDate, ZeroOffsetIsWrittenAsZ) {
  test::ScopedTimeZone tz("UTC0");
  TJSONObjectSOAdapter root;
  root.SetDateTime("d", EncodeDateTime(2020, 1, 2, 3, 4, 5, 6));
  EXPECT_EQ(root.AsJSON(), R"({"d":"2020-01-02T03:04:05.006Z"})");
}

TEST(JsonAdapterDate, MissingGivesTheDefaultAndNonDateTextGivesNow) {
  test::ScopedTimeZone tz(kOneHourEast);
  auto doc = ParseObject(R"({"d":"yesterday"})");
  const TDateTime def = EncodeDateTime(2001, 2, 3, 4, 5, 6, 0);
  EXPECT_NEAR(doc->GetDateTime("missing", def), def, 1e-9);
  const TDateTime before = Now();
  const TDateTime got = doc->GetDateTime("d", def);
  const TDateTime after = Now();
  const double second = 1.0 / 86400.0;
  EXPECT_GE(got, before - second);
  EXPECT_LE(got, after + second);
}

// ---- child adapters ----

TEST(JsonAdapterChildren, TheSameAdapterIsReturnedForAPathWhateverItsCase) {
  auto doc = ParseObject(R"({"Items":{"a":1},"list":[1,2]})");
  TJSONObjectSOAdapter* items = doc->GetObject("Items");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(doc->GetObject("items"), items);
  EXPECT_EQ(items->GetInteger("a", 0), 1);
  TJSONArraySOAdapter* list = doc->GetArray("list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(doc->GetArray("LIST"), list);
  EXPECT_EQ(doc->Children().Count(), 2u);
}

TEST(JsonAdapterChildren, MissingOrOtherKindsGiveTheDefaultAdapter) {
  auto doc = ParseObject(R"({"s":"x","o":{},"a":[]})");
  TJSONObjectSOAdapter fallback;
  TJSONArraySOAdapter fallback_array;
  EXPECT_EQ(doc->GetObject("missing"), nullptr);
  EXPECT_EQ(doc->GetObject("s", &fallback), &fallback);
  EXPECT_EQ(doc->GetObject("a", &fallback), &fallback);
  EXPECT_EQ(doc->GetArray("o", &fallback_array), &fallback_array);
  EXPECT_EQ(doc->Children().Count(), 0u);  // defaults are not taken over
}

TEST(JsonAdapterChildren, AskingForTheOtherKindOfARegisteredPathRaises) {
  auto doc = ParseObject(R"({"o":{},"a":[]})");
  ASSERT_NE(doc->GetObject("o"), nullptr);
  ASSERT_NE(doc->GetArray("a"), nullptr);
  try {
    doc->GetArray("o");
    FAIL() << "GetArray on a registered object adapter";
  } catch (const EJSONAdapterError& e) {
    EXPECT_STREQ(e.what(), "not an array");
  }
  EXPECT_THROW(doc->GetObject("a"), EInvalidCast);
}

TEST(JsonAdapterChildren, WritesThroughChildrenShowInTheParent) {
  auto doc = ParseObject(R"({"owner":{"name":"Ann"},"tags":["a"]})");
  doc->GetObject("owner")->SetString("name", "Bob");
  doc->GetArray("tags")->AddString("b");
  // An adapter handed over with SetObject keeps sharing its value.
  auto extra = TJSONObjectSOAdapter::Create();
  TJSONObjectSOAdapter* kept = doc->SetObject("extra", std::move(extra));
  kept->SetInteger("late", 1);
  EXPECT_EQ(doc->AsJSON(), R"({"owner":{"name":"Bob"},"tags":["a","b"],"extra":{"late":1}})");
}

TEST(JsonAdapterChildren, SetObjectOnARegisteredPathRaisesAfterPuttingTheValue) {
  TJSONObjectSOAdapter root;
  root.AddObject("child");
  auto second = TJSONObjectSOAdapter::Create();
  second->SetString("k", "v");
  try {
    root.SetObject("Child", std::move(second));
    FAIL() << "duplicate registration";
  } catch (const EJSONAdapterError& e) {
    EXPECT_STREQ(e.what(), "duplicate: path \"Child\" already exists");
  }
  EXPECT_EQ(root.AsJSON(), R"({"child":{},"Child":{"k":"v"}})");
}

TEST(JsonAdapterChildren, AHandedOutChildStaysAfterTheMemberIsOverwritten) {
  auto doc = ParseObject(R"({"o":{"a":1}})");
  TJSONObjectSOAdapter* child = doc->GetObject("o");
  doc->SetString("o", "gone");
  EXPECT_EQ(doc->GetObject("o"), child);
  EXPECT_EQ(child->GetInteger("a", 0), 1);
  EXPECT_EQ(doc->AsJSON(), R"({"o":"gone"})");
}

TEST(JsonAdapterChildren, DestroyingTheRootFreesNestedChildren) {
  // Run under the sanitizers: a leak or a second free fails the build's tests.
  auto doc = ParseObject(R"({"a":{"b":{"c":[{"d":{}},{"e":[]}]}}})");
  TJSONArraySOAdapter* c = doc->GetObject("a")->GetObject("b")->GetArray("c");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->GetItem(0)->GetObject("d"), nullptr);
  ASSERT_NE(c->GetItem(1)->GetArray("e"), nullptr);
  c->AddObject()->AddArray("f")->AddObject();
  doc.reset();
}

// ---- arrays ----

TEST(JsonAdapterArray, ItemsByIndexWithinRangeOnly) {
  std::unique_ptr<TJSONValueSOAdapter> parsed =
      ParseJSONValue(R"(["{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}","plain",{"k":2},null])");
  auto* array = dynamic_cast<TJSONArraySOAdapter*>(parsed.get());
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->Count(), 4);
  EXPECT_EQ(array->GetItem(4), nullptr);
  EXPECT_EQ(array->GetItem(-1), nullptr);
  TJSONObjectSOAdapter* first = array->GetItem(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(array->GetItem(0), first);
  EXPECT_EQ(first->AsGuid(), StrToGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
  EXPECT_EQ(array->GetItem(1)->AsString(), "plain");
  EXPECT_THROW(array->GetItem(1)->AsGuid(), EConvertError);
  EXPECT_EQ(array->GetItem(2)->GetInteger("k", 0), 2);
  EXPECT_EQ(array->GetItem(2)->AsString(), R"({"k":2})");
  EXPECT_EQ(array->GetItem(3)->AsString(), "");
}

TEST(JsonAdapterArray, AppendsStringsGuidsAndObjects) {
  TJSONArraySOAdapter array;
  EXPECT_EQ(array.AddString("a"), 0);
  EXPECT_EQ(array.AddString("b"), 1);
  array.AddGuid(StrToGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"));
  TJSONObjectSOAdapter* added = array.AddObject();
  added->SetInteger("n", 1);
  auto own = TJSONObjectSOAdapter::Create();
  TJSONObjectSOAdapter* appended = array.AppendObject(std::move(own));
  appended->SetBoolean("late", false);
  EXPECT_EQ(array.Count(), 5);
  EXPECT_EQ(array.GetItem(3), added);
  EXPECT_EQ(array.GetItem(4), appended);
  EXPECT_EQ(array.ToString(),
            R"(["a","b","{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}",{"n":1},{"late":false}])");
}

// ---- parsing ----

TEST(JsonAdapterParse, ObjectsAndArraysOnlyAtTheTop) {
  auto empty_array = ParseJSONValue("[]");
  auto* array = dynamic_cast<TJSONArraySOAdapter*>(empty_array.get());
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->Count(), 0);
  EXPECT_NE(dynamic_cast<TJSONObjectSOAdapter*>(ParseJSONValue(" {} ").get()), nullptr);

  for (const char* scalar : {"42", "\"text\"", "true", "null", "1.5"}) {
    try {
      ParseJSONValue(scalar);
      FAIL() << scalar;
    } catch (const EJSONAdapterError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("unhandled type when parsing ") + scalar);
    }
  }
  for (const char* invalid : {"", "{", "[1,]", "{'a':1}", "{} x", "{\"a\":1}}", "nul"}) {
    EXPECT_EQ(ParseJSONValue(invalid), nullptr) << invalid;
  }
}

TEST(JsonAdapterParse, ReadsStandardEscapesAndWritesTheSameDocumentBack) {
  const std::string text = R"({"b":"line\nbreak \u00fc \ud83d\ude00","a":[1,2.5,-3,true,null,{}],"z":{}})";
  auto doc = ParseObject(text);
  EXPECT_EQ(doc->GetString("b", ""), "line\nbreak \xC3\xBC \xF0\x9F\x98\x80");
  EXPECT_EQ(doc->AsJSON(), text);
}

// ---- the document model under the adapters ----

TEST(JsonValue, SharesValuesBetweenHandlesAndDocuments) {
  TJsonValue child = TJsonValue::NewObject();
  TJsonValue root = TJsonValue::NewObject();
  root.Put("c", child);
  child.Put("x", TJsonValue::NewInteger(1));
  EXPECT_TRUE(root.Get("c").SameAs(child));
  EXPECT_EQ(root.Dump(), R"({"c":{"x":1}})");
  EXPECT_FALSE(root.Get("missing").IsAssigned());
  EXPECT_FALSE(child.Get("x").Get("y").IsAssigned());  // no object: nothing
}

TEST(JsonValue, IteratesMembersInOrderAndDumpsIndented) {
  TJsonValue doc = TJsonValue::Parse(R"({"b":1,"a":[true,"s"],"b":2})");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc.Count(), 2u);  // the duplicate "b" keeps its first place, last value
  EXPECT_EQ(doc.MemberName(0), "b");
  EXPECT_EQ(doc.MemberValue(0).AsInteger(), 2);
  EXPECT_EQ(doc.MemberName(1), "a");
  EXPECT_EQ(doc.MemberValue(1).Item(1).AsString(), "s");
  EXPECT_EQ(doc.Dump(2), "{\n  \"b\": 2,\n  \"a\": [\n    true,\n    \"s\"\n  ]\n}");
}

TEST(JsonValue, KeepsLargeUnsignedIntegersAndManyMembers) {
  TJsonValue doc = TJsonValue::Parse(R"({"u":18446744073709551615,"i":-9223372036854775808})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc.Dump(), R"({"u":18446744073709551615,"i":-9223372036854775808})");
  EXPECT_EQ(doc.Get("u").AsDouble(), 18446744073709551615.0);

  // Past the size where members are found through an index, order and
  // replacement still behave.
  TJsonValue big = TJsonValue::NewObject();
  for (int i = 0; i < 100; ++i) big.Put("k" + IntToText(i), TJsonValue::NewInteger(i));
  big.Put("k3", TJsonValue::NewString("three"));
  big.Put("new", TJsonValue::NewNull());
  EXPECT_EQ(big.Count(), 101u);
  EXPECT_EQ(big.Get("k3").AsString(), "three");
  EXPECT_EQ(big.Get("k99").AsInteger(), 99);
  EXPECT_EQ(big.MemberName(3), "k3");
  EXPECT_EQ(big.MemberName(100), "new");
}

TEST(JsonValue, RefusesNestingBeyondTheLimitWithoutCrashing) {
  const int limit = TJsonValue::kMaxDepth;
  EXPECT_TRUE(TJsonValue::Parse(std::string(limit, '[') + std::string(limit, ']')));
  EXPECT_FALSE(TJsonValue::Parse(std::string(limit + 1, '[') + std::string(limit + 1, ']')));
  EXPECT_FALSE(TJsonValue::Parse(std::string(200000, '[')));
  EXPECT_EQ(ParseJSONValue(std::string(100000, '{')), nullptr);
}

TEST(JsonValue, FreesADeepTreeWithoutRecursion) {
  TJsonValue root = TJsonValue::NewArray();
  TJsonValue current = root;
  for (int i = 0; i < 300000; ++i) {
    TJsonValue next = TJsonValue::NewArray();
    current.Append(next);
    current = next;
  }
  current = TJsonValue();
  root = TJsonValue();  // must not overflow the stack
  SUCCEED();
}

TEST(JsonValue, SkipsAByteOrderMark) {
  TJsonValue doc = TJsonValue::Parse("\xEF\xBB\xBF{\"a\":1}");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc.Get("a").AsInteger(), 1);
}

}  // namespace
}  // namespace json_adapter_test
}  // namespace kuvo
