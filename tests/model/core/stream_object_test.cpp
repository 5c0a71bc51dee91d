// Stream model objects: the lines every object writes to the model text
// stream (header, change line with owner and documentation links, generic
// properties, references with their gaps), stubs without content, round
// trips line for line, and the layouts of older stream versions.
#include "model/core/stream_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/date_time.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/stream_fields.h"
#include "model/core/model_factory.h"
#include "model/core/model_services.h"
#include "model_test_objects.h"
#include "persistence_test_objects.h"
#include "support/fake_object_cache.h"
#include "support/model_stream.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace stream_object_test {
namespace {

using test::LinesOf;
using test::ScopedTimeZone;
using test::StreamOf;
using test::TFakeObjectCache;
using test::TTestCitation;
using test::TTestGlobalParameter;
using test::TTestObject;
using test::TTestQuantity;
using test::WriteStream;

const TGUID kObjectGuid{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const TGUID kGroupGuid{0x33333333, 0x4444, 0x5555, {0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}};
const char* const kObjectGuidText = "{11111111-2222-3333-4444-555555555555}";
const char* const kGroupGuidText = "{33333333-4444-5555-6666-777777777777}";

// A cache whose name search gives the first user it holds.
class TStreamCache : public TFakeObjectCache {
 public:
  TKuvoObject* FindObjectByName(std::string_view text, int32_t type_id) override {
    for (TKuvoObject* user : users)
      if (user->GetSTypeId() == GetSTypeID(type_id)) return user;
    return nullptr;
  }
  void AddUser(TKuvoObject* user) {
    users.push_back(user);
    AddObject(user);
  }
  std::vector<TKuvoObject*> users;
};

// The classes the reader creates by type id, as the object cache does.
class StreamObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TModelFactory::RegisterModelClass(Ord(TObjectType::Citation), ModelClassOf<TTestCitation>());
    TModelFactory::RegisterModelClass(Ord(TObjectType::Quantity), ModelClassOf<TTestQuantity>());
    TModelFactory::RegisterModelClass(Ord(TObjectType::GlobalParameter), ModelClassOf<TTestGlobalParameter>());
  }

  // Reads every object of the stream, creating each by the type id of its
  // first line.
  static std::vector<std::unique_ptr<TStreamKuvoObject>> Read(const std::string& bytes) {
    TMemoryStream memory(bytes);
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
    std::vector<std::unique_ptr<TStreamKuvoObject>> objects;
    while (!stream->Eof()) {
      const std::string first_line = stream->ReadLine();
      size_t pos = 0;
      const int32_t kind = GetSTypeID(EnsureExtendedRange(GetNextIntField(first_line, pos)));
      std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(kind);
      auto* stream_object = dynamic_cast<TStreamKuvoObject*>(object.get());
      EXPECT_NE(stream_object, nullptr);
      if (stream_object == nullptr) break;
      object.release();
      objects.emplace_back(stream_object);
      stream_object->ReadFromStream(first_line, *stream);
    }
    return objects;
  }
  template <class T>
  static T& As(const std::unique_ptr<TStreamKuvoObject>& object) {
    return dynamic_cast<T&>(*object);
  }

  TModelFactoryRegistryGuard registry_;
  ScopedTimeZone zone_{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

// A citation with a value of its own in every field the stream holds.
void FillCitation(TTestCitation& citation) {
  citation.SetId(12);
  citation.SetGuid(kObjectGuid);
  citation.SetName("Steel, hot-rolled");
  citation.SetDataProvider(3);
  citation.SetBlackBox(true);
  citation.SetQAStatus(TQAStatus::NeedsRevision);
  citation.SetGroupGuid(kGroupGuid);
  citation.SetLastChangeDateTime(EncodeDateTime(2021, 3, 4, 6, 6, 7, 0));  // 05:06:07 UTC
  citation.SetOwnerId(3);
  citation.GetDocumentationLinks().Add("<DB-directory>\\docs\\a.pdf");
  citation.GetDocumentationLinks().Add("https://example.org/x");
  citation.source = "Line one\r\nLine, two";
  citation.publication_type = 4;
  citation.factor = 2.5;
}

TEST_F(StreamObjectTest, AnObjectWritesItsHeaderChangeLinePropertiesReferencesAndOwnLines) {
  TTestCitation referenced;
  referenced.SetId(5);
  TTestCitation citation;
  FillCitation(citation);
  citation.SetPropertyObject(1, 1000, &referenced);  // a gap, then the object

  EXPECT_EQ(LinesOf(WriteStream({&citation})),
            (std::vector<std::string>{
                "1300000,12,\"Steel, hot-rolled\"," + std::string(kObjectGuidText) + ",259,13,2," + kGroupGuidText,
                "04.03.2021 05:06:07,3,2",
                "<DB-directory>\\docs\\a.pdf",
                "https://example.org/x",
                "2",
                "Line one",
                "\"Line, two\"",
                "4,0",
                "0,13,05,0,13,5",
                "2.5",
            }));
}

TEST_F(StreamObjectTest, AStubWritesOnlyItsIdentityChangeLineAndLinks) {
  TTestCitation stub;
  FillCitation(stub);
  stub.SetStub(true);
  TTestCitation plain;
  plain.SetId(13);
  plain.SetGuid(kObjectGuid);
  plain.SetGroupGuid(kGroupGuid);
  plain.SetLastChangeDateTime(EncodeDateTime(2021, 3, 4, 6, 6, 7, 0));
  plain.GetDocumentationLinks().Clear();

  const std::string bytes = WriteStream({&stub, &plain});
  const std::vector<std::string> lines = LinesOf(bytes);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "1300000,12,\"Steel, hot-rolled\"," + std::string(kObjectGuidText) + ",1795,13,2," +
                          kGroupGuidText);  // 3 + black box, hidden and stub bits
  EXPECT_EQ(lines[1], "04.03.2021 05:06:07,3,2");
  EXPECT_EQ(lines[4].substr(0, 11), "1300000,13,");  // the next object follows the links
  // An object without links ends its change line in ",0".
  EXPECT_EQ(lines[5], "04.03.2021 05:06:07,0,0");

  std::vector<std::unique_ptr<TStreamKuvoObject>> read = Read(bytes);
  ASSERT_EQ(read.size(), 2u);
  TTestCitation& read_stub = As<TTestCitation>(read[0]);
  EXPECT_TRUE(read_stub.IsStub());
  EXPECT_FALSE(read_stub.GetVisible());
  EXPECT_EQ(read_stub.source, "");  // no content read
  EXPECT_EQ(read_stub.GetDocumentationLinks().GetCount(), 2);
  EXPECT_EQ(read[1]->GetId(), 13);
}

TEST_F(StreamObjectTest, FilesWeWriteReadBackLineForLine) {
  TStreamCache cache;
  TTestObject owner(TObjectType::User, "admin", 3);
  cache.AddUser(&owner);
  TTestCitation a;
  a.SetId(5);
  TTestCitation b;
  b.SetId(6);
  cache.AddObject(&a);
  cache.AddObject(&b);

  TTestCitation citation;
  FillCitation(citation);
  citation.comment = "first\nsecond\rthird\r\n";
  citation.SetPropertyObject(0, 0, &a);
  TTestQuantity quantity;
  quantity.SetId(21);
  quantity.SetName(" padded \"name\" ");
  quantity.texts = {"general", ""};
  quantity.numbers = {0, 3};
  quantity.SetOwnerId(3);
  quantity.SetPropertyObject(0, 0, &a);  // A, nil, nil keeps only A
  quantity.SetPropertyObject(2, 1000, nullptr);
  quantity.SetPropertyObject(1, 1001, &a);  // nil, A, nil, B
  quantity.SetPropertyObject(3, 1001, &b);
  TTestGlobalParameter parameter;
  parameter.SetId(2);
  parameter.SetVersion(42);
  parameter.short_name = "p";
  parameter.SetOwnerId(3);
  TTestCitation stub;
  stub.SetId(30);
  stub.SetStub(true);
  stub.SetOwnerId(3);

  const std::string bytes = WriteStream({&citation, &quantity, &parameter, &stub});
  const std::vector<std::string> lines = LinesOf(bytes);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0,13,5,1,13,05,1,13,5,1,13,06,1,13,6"), lines.end());
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[lines.size() - 6].substr(0, 10), "1100000,2,");

  std::vector<std::unique_ptr<TStreamKuvoObject>> read = Read(bytes);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(WriteStream({read[0].get(), read[1].get(), read[2].get(), read[3].get()}), bytes);

  const TTestCitation& read_citation = As<TTestCitation>(read[0]);
  EXPECT_EQ(read_citation.GetGuid(), kObjectGuid);
  EXPECT_EQ(read_citation.GetName(), "Steel, hot-rolled");
  EXPECT_EQ(read_citation.GetFlags(), 259);
  EXPECT_EQ(read_citation.GetObjectClass(), TObjectType::Citation);
  EXPECT_EQ(read_citation.GetQAStatus(), TQAStatus::NeedsRevision);
  EXPECT_EQ(read_citation.GetLoadedQAStatus(), TQAStatus::Draft);  // not set from a stream
  EXPECT_EQ(read_citation.GetGroupGuid(), kGroupGuid);
  EXPECT_NEAR(read_citation.GetLastChangeDateTime(), citation.GetLastChangeDateTime(), 1.0 / 86400000.0);
  EXPECT_EQ(read_citation.GetOwnerId(), 3);
  EXPECT_EQ(read_citation.GetVersion(), 0);  // no service pack in the header
  EXPECT_EQ(read_citation.GetDocumentationLinks().Links(), citation.GetDocumentationLinks().Links());
  EXPECT_EQ(read_citation.source, "Line one\r\nLine, two");
  EXPECT_EQ(read_citation.comment, "first\r\nsecond\r\nthird");
  EXPECT_EQ(read_citation.publication_type, 4);
  EXPECT_DOUBLE_EQ(read_citation.factor, 2.5);
  EXPECT_EQ(read_citation.GetPropertyObject(0, 0), &a);

  const TTestQuantity& read_quantity = As<TTestQuantity>(read[1]);
  EXPECT_EQ(read_quantity.GetName(), " padded \"name\" ");
  EXPECT_EQ(read_quantity.texts[0], "general");
  EXPECT_EQ(read_quantity.numbers[1], 3);
  EXPECT_EQ(read_quantity.PropertyReferences().at(0), (TPropertyObjectList{&a}));
  EXPECT_EQ(read_quantity.PropertyReferences().at(1), (TPropertyObjectList{nullptr, &a, nullptr, &b}));
  EXPECT_EQ(read_quantity.StreamStubCount(), 0u);

  EXPECT_EQ(read[2]->GetVersion(), 42);  // parametrised objects keep it in the header
  EXPECT_EQ(As<TTestGlobalParameter>(read[2]).short_name, "");  // not a property streamed here
  EXPECT_TRUE(read[3]->IsStub());
}

TEST_F(StreamObjectTest, ReferencesTheCacheLacksBecomeStubsOwnedByTheReader) {
  TTestCitation a;
  a.SetId(5);
  TTestCitation citation;
  citation.SetId(12);
  citation.SetPropertyObject(0, 0, &a);
  const std::string bytes = WriteStream({&citation});

  std::vector<std::unique_ptr<TStreamKuvoObject>> read = Read(bytes);  // no cache at all
  ASSERT_EQ(read.size(), 1u);
  TKuvoObject* stub = read[0]->GetPropertyObject(0, 0);
  ASSERT_NE(stub, nullptr);
  EXPECT_NE(stub, &a);
  EXPECT_TRUE(stub->IsStub());
  EXPECT_EQ(stub->GetId(), 5);
  EXPECT_EQ(stub->GetTypeId(), 1300000);
  EXPECT_NE(dynamic_cast<TTestCitation*>(stub), nullptr);
  std::vector<std::unique_ptr<TKuvoObject>> stubs = read[0]->TakeStreamStubs();
  ASSERT_EQ(stubs.size(), 1u);
  EXPECT_EQ(stubs[0].get(), stub);
  EXPECT_EQ(read[0]->StreamStubCount(), 0u);

  // A kind nobody registered cannot be represented.
  const std::string unknown_kind = StreamOf({"500000,21,q," + std::string(kObjectGuidText) + ",0,5,0," + kGroupGuidText,
                                             "04.03.2021 05:06:07,0,0", "1", "x", "0", "0", "0,9,4"},
                                            6115);
  EXPECT_THROW(Read(unknown_kind), EModelClassNotFound);
}

TEST_F(StreamObjectTest, OwnersAreTheCachesUsersAndUsersKeepTheStoredId) {
  TStreamCache cache;
  TTestObject first(TObjectType::User, "first", 2);
  TTestObject owner(TObjectType::User, "owner", 3);
  cache.AddUser(&first);
  cache.AddUser(&owner);
  const std::string header = "," + std::string(kObjectGuidText) + ",1024,";
  const std::string bytes = StreamOf(
      {
          "500000,1,known" + header + "5,0," + kGroupGuidText,
          "04.03.2021 05:06:07,3,0",
          "500000,2,unknown" + header + "5,0," + kGroupGuidText,
          "04.03.2021 05:06:07,99,0",
          "700000,3,user" + header + "7,0," + kGroupGuidText,
          "04.03.2021 05:06:07,99,0",
      },
      6115);
  TModelFactory::RegisterModelClass(Ord(TObjectType::User), ModelClassOf<TTestQuantity>());
  std::vector<std::unique_ptr<TStreamKuvoObject>> read = Read(bytes);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0]->GetOwnerId(), 3);
  EXPECT_EQ(read[1]->GetOwnerId(), 2);  // the first user the cache finds
  EXPECT_EQ(read[2]->GetOwnerId(), 99);
}

TEST_F(StreamObjectTest, AFolderTheCacheDoesNotKnowGivesTheRootFolderOfTheKind) {
  TStreamCache cache;
  cache.AddFolder(500004, "Masses", TObjectType::Quantity);
  const std::string tail = "," + std::string(kObjectGuidText) + ",1024,5,0," + kGroupGuidText;
  const std::string bytes = StreamOf({"500003,1,a" + tail, "04.03.2021 05:06:07,0,0", "500004,2,b" + tail,
                                      "04.03.2021 05:06:07,0,0", "5004,3,c" + tail, "04.03.2021 05:06:07,0,0"},
                                     6115);
  std::vector<std::unique_ptr<TStreamKuvoObject>> read = Read(bytes);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0]->GetTypeId(), 500000);
  EXPECT_EQ(read[1]->GetTypeId(), 500004);
  EXPECT_EQ(read[2]->GetTypeId(), 500004);  // the old long form, extended
}

// ---------------------------------------------------------------- older layouts

TEST_F(StreamObjectTest, StreamsBefore4114HoldTypeIdIdAndNameOnly) {
  std::vector<std::unique_ptr<TStreamKuvoObject>> read =
      Read(StreamOf({"5000,12,Old name", "04.03.2021 05:06:07,3", "5000,13,Second", "04.03.2021 05:06:07,3"}, 4100));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->GetTypeId(), 500000);
  EXPECT_EQ(read[0]->GetId(), 12);
  EXPECT_EQ(read[0]->GetName(), "Old name");
  EXPECT_EQ(read[0]->GetGuid(), TGUID{});
  EXPECT_EQ(read[0]->GetFlags(), 0);
  EXPECT_EQ(read[0]->GetOwnerId(), 3);
  EXPECT_EQ(read[0]->GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(read[1]->GetName(), "Second");

  // Writing at that version writes that layout again.
  const std::string bytes = WriteStream({read[0].get()}, 4100);
  EXPECT_EQ(LinesOf(bytes), (std::vector<std::string>{"500000,12,Old name", "04.03.2021 05:06:07,3,0"}));
}

TEST_F(StreamObjectTest, StreamsBetween4003And4099CarryLinkLines) {
  std::vector<std::unique_ptr<TStreamKuvoObject>> read =
      Read(StreamOf({"500000,12,Linked", "04.03.2021 05:06:07,3,2", "<Vx docs>\\a.pdf", "b.pdf", "500000,13,Next",
                     "04.03.2021 05:06:07,3,0"},
                    4050));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->GetDocumentationLinks().Links(),
            (std::vector<std::string>{std::string(kDocumentationMacro) + "\\a.pdf", "b.pdf"}));
  EXPECT_EQ(read[1]->GetName(), "Next");
}

TEST_F(StreamObjectTest, StreamsBefore6106DeriveTheQAStatusFromTheDataProvider) {
  const int32_t saved = ServicePackNumber;
  ServicePackNumber = 2;
  const std::string bytes = StreamOf(
      {"500000,1,provided," + std::string(kObjectGuidText) + ",1,5," + kGroupGuidText, "04.03.2021 05:06:07,0,0", "1",
       "comment", "0", "3", "", "500000,2,own," + std::string(kObjectGuidText) + ",0,5," + kGroupGuidText,
       "04.03.2021 05:06:07,0,0", "0", "0", "", ""},
      6105);
  ServicePackNumber = saved;
  std::vector<std::unique_ptr<TStreamKuvoObject>> read = Read(bytes);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->GetQAStatus(), TQAStatus::QualityAssured);
  EXPECT_EQ(read[0]->GetVersion(), 2000000);  // the service pack of the file
  EXPECT_EQ(read[0]->GetGroupGuid(), kGroupGuid);
  EXPECT_EQ(As<TTestQuantity>(read[0]).texts[0], "comment");
  EXPECT_EQ(As<TTestQuantity>(read[0]).numbers[1], 3);
  EXPECT_EQ(read[1]->GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(read[1]->GetVersion(), 0);
  EXPECT_EQ(As<TTestQuantity>(read[1]).numbers[1], 0);  // no field left
}

TEST_F(StreamObjectTest, Streams4127AreConvertedWithTheRemovedProperties) {
  TStreamCache cache;
  TTestObject user(TObjectType::User, "user", 9);
  TTestCitation c5;
  c5.SetId(5);
  TTestCitation c6;
  c6.SetId(6);
  cache.AddUser(&user);
  cache.AddObject(&c5);
  cache.AddObject(&c6);
  std::vector<std::unique_ptr<TStreamKuvoObject>> read = Read(
      StreamOf({"500000,21,Mass," + std::string(kObjectGuidText) + ",0,5," + kGroupGuidText, "04.03.2021 05:06:07,9,0",
                "1", "\"old text 2\"", "1", "old text 3", "1", "kept comment", "0", "4", "0,13,5,1,13,6,2,7,9"},
               4127));
  ASSERT_EQ(read.size(), 1u);
  const TTestQuantity& quantity = As<TTestQuantity>(read[0]);
  EXPECT_EQ(quantity.texts[0], "kept comment");
  EXPECT_EQ(quantity.texts[1], "");
  EXPECT_EQ(quantity.numbers[1], 4);
  EXPECT_EQ(quantity.GetPropertyObject(0, 0), &c5);
  EXPECT_EQ(quantity.GetPropertyObject(0, 1), &user);  // stored key 2 is the owner now
  EXPECT_EQ(quantity.GetPropertyObject(0, 999), &c6);  // stored key 1 was removed
  EXPECT_EQ(quantity.GetQAStatus(), TQAStatus::Draft);
}

// What the objects write, byte for byte, against the bytes recorded in
// tests/data/model/core/written_objects.zrm: line breaks inside names, texts
// and links (also a CR at the end of one field before the next), quotes,
// blanks, non-ASCII text and a surrogate pair, the extremes of the integer
// fields, reference gaps, and the layouts of the older versions.
// KUVO_RECORD_WRITTEN=1 writes the file anew (only for a deliberate change of
// the format).
TEST_F(StreamObjectTest, WrittenBytesStayAsRecorded) {
  TTestCitation a;
  a.SetId(5);
  TTestCitation b;
  b.SetId(2147483647);
  TTestCitation citation;
  FillCitation(citation);
  citation.SetName("Stahl \xC3\xA4\xE2\x82\xAC \xF0\x9D\x84\x9E\r\nline\r");
  citation.source = "\r\n\nLine \"one\"\r\r\n, two\r";
  citation.comment = "\n\r";
  citation.publication_type = -2147483647 - 1;
  citation.GetDocumentationLinks().Add("link\r\nwith break\r");
  citation.SetPropertyObject(2, 0, &a);
  citation.SetPropertyObject(4, 0, &b);
  TTestQuantity quantity;
  quantity.SetId(-7);
  quantity.SetName(" \r");
  quantity.texts = {"\r", "\"quoted\",\r\nnext"};
  quantity.numbers = {2147483647, -1};
  quantity.SetPropertyObject(1, 1001, &a);
  TTestGlobalParameter parameter;
  parameter.SetId(2);
  parameter.SetVersion(-42);
  parameter.SetName("");
  TTestCitation stub;
  stub.SetId(30);
  stub.SetName("x\r");
  stub.SetStub(true);

  for (TStreamKuvoObject* object : std::initializer_list<TStreamKuvoObject*>{&quantity, &parameter, &stub}) {
    object->SetGuid(kObjectGuid);
    object->SetLastChangeDateTime(EncodeDateTime(2021, 1, 1, 1, 0, 0, 0));  // midnight UTC
  }

  std::string bytes;
  for (const int32_t version : {-1, 6105, 4127, 4100, 4050})
    bytes += WriteStream({&citation, &quantity, &parameter, &stub}, version);
  const std::string path = test::DataPath("model/core/written_objects.zrm");
  if (std::getenv("KUVO_RECORD_WRITTEN") != nullptr) test::WriteFileBytes(path, bytes);
  EXPECT_EQ(bytes, test::ReadFileBytes(path));
}

TEST_F(StreamObjectTest, MalformedFieldsReadAsDefaultsWithoutRaising) {
  const std::string bytes =
      StreamOf({"500000,x,name,no guid,flags,5,9,no group", "not a date,y", "", "", "500000,3,next"}, 6115);
  std::vector<std::unique_ptr<TStreamKuvoObject>> read = Read(bytes);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->GetId(), -1);
  EXPECT_EQ(read[0]->GetGuid(), TGUID{});
  EXPECT_EQ(read[0]->GetFlags(), 0);
  EXPECT_EQ(read[0]->GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(read[0]->GetGroupGuid(), kPublicGroupGuid);
  EXPECT_EQ(read[0]->GetLastChangeDateTime(), 0.0);
  EXPECT_EQ(read[0]->GetOwnerId(), -1);
  EXPECT_EQ(read[1]->GetId(), 3);
}

}  // namespace
}  // namespace stream_object_test
}  // namespace kuvo
