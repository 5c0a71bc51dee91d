// File objects: normalised names, the fixed answers of a file as a tracked
// object, the JSON form (content replaced when read, not appended; invalid
// Base64 leaves the content alone), the group rule, and the file manager
// handing out file objects once the cache layer registered them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/base64.h"
#include "foundation/json_adapter.h"
#include "foundation/service_slot.h"
#include "model/cache/file_object.h"

namespace kuvo {
namespace file_object_test {
namespace {

std::string ContentOf(TFileObject& file) {
  TStream& content = *static_cast<IFileObject&>(file).GetContent();
  std::string bytes(static_cast<size_t>(content.Size()), '\0');
  content.SetPosition(0);
  if (!bytes.empty()) content.Read(bytes.data(), bytes.size());
  content.SetPosition(0);
  return bytes;
}

TEST(FileObjectTest, NamesAndFixedAnswers) {
  TFileObject file("Reports\\Summary.TXT");
  EXPECT_EQ(file.GetNormalizedFileName(), "summary.txt");
  EXPECT_EQ(file.GetName(), "Reports\\Summary.TXT");
  EXPECT_EQ(file.GetObjectClass(), TObjectType::FileObject);
  EXPECT_EQ(file.GetId(), -1);
  EXPECT_EQ(file.GetStorageRank(), -1);
  EXPECT_EQ(file.GetImageIndex(), 16);
  EXPECT_EQ(file.GetKindCaption(), "File");
  EXPECT_TRUE(IsNullGuid(file.GetGuid()));
  EXPECT_EQ(file.GetGroupGuid(), kPublicGroupGuid);
  EXPECT_TRUE(file.IsContentEmpty());
}

TEST(FileObjectTest, JsonRoundTripReplacesTheContent) {
  TFileObject source("a.txt");
  const std::string text = "hello";
  static_cast<IFileObject&>(source).GetContent()->Write(text.data(), text.size());
  source.SetGuid(NewGuid());
  TJSONObjectSOAdapter json;
  source.WriteToJSON(json);
  EXPECT_EQ(json.GetString("@objectType", ""), "File");
  EXPECT_EQ(json.GetString("name", ""), "a.txt");
  EXPECT_EQ(json.GetInteger("objectClass", 0), 24);
  EXPECT_EQ(json.GetString("content", ""), Base64EncodeStr("hello"));

  TFileObject target("old.txt");
  const std::string old = "previous content";
  TStream& content = *static_cast<IFileObject&>(target).GetContent();
  content.Write(old.data(), old.size());  // positioned at its end
  target.ReadFromJSON(json);
  EXPECT_EQ(ContentOf(target), "hello");
  EXPECT_EQ(target.GetGuid(), source.GetGuid());
  EXPECT_EQ(target.GetName(), "a.txt");

  TJSONObjectSOAdapter broken;
  broken.SetString("content", "not base64!");
  EXPECT_THROW(target.ReadFromJSON(broken), EBase64EncodingError);
  EXPECT_EQ(ContentOf(target), "hello");

  TJSONObjectSOAdapter empty;
  target.ReadFromJSON(empty);
  EXPECT_EQ(target.GetName(), "unretrievable");
  EXPECT_TRUE(target.IsContentEmpty());
}

TEST(FileObjectTest, ProjectsAcceptTheirOwnAndThePublicGroup) {
  const TGUID project_group = NewGuid();
  EXPECT_TRUE(IsSameOrPublicGroup(project_group, kPublicGroupGuid));
  EXPECT_TRUE(IsSameOrPublicGroup(project_group, project_group));
  EXPECT_FALSE(IsSameOrPublicGroup(project_group, NewGuid()));
}

TEST(FileObjectTest, TheFileManagerHandsOutFileObjects) {
  TScopedService<IStoredFileFactory> keep(GetStoredFileFactorySlot(), GetStoredFileFactorySlot().Get());
  RegisterFileObjectFactory();
  IStoredFilePtr file = NewStoredFile("x.txt");
  EXPECT_NE(dynamic_cast<TFileObject*>(file.get()), nullptr);
}

}  // namespace
}  // namespace file_object_test
}  // namespace kuvo
