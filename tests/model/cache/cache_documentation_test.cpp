// XML documentation kept in the attached database: the stored form (UTF-16LE
// units in one zlib stream, checked with zlib itself), a round trip through
// a real encrypted store, the 2000-unit read pieces, an empty text that
// leaves the stored one alone, and a damaged blob.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "foundation/service_slot.h"
#include "model/cache/cache_documentation.h"
#include "model/cache/obj_cache.h"
#include "model/core/user.h"
#include "support/temp_store.h"

namespace kuvo {
namespace cache_documentation_test {
namespace {

TEST(DocumentationBlobTest, HoldsTheUtf16UnitsInOneZlibStream) {
  const std::string blob = CompressDocumentationText("A\xC3\xA4");  // "Aä"
  std::string bytes(16, '\0');
  uLongf size = bytes.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(bytes.data()), &size, reinterpret_cast<const Bytef*>(blob.data()),
                       blob.size()),
            Z_OK);
  bytes.resize(size);
  EXPECT_EQ(bytes, std::string("A\0\xE4\0", 4));
  EXPECT_EQ(DecompressDocumentationText(blob), "A\xC3\xA4");
}

TEST(DocumentationBlobTest, EachReadPieceEndsAtItsFirstNul) {
  // Piece one: "a" then padding; piece two: "b".
  std::string text(2000, '\0');
  text[0] = 'a';
  const std::string blob = CompressDocumentationText(text + "b");
  EXPECT_EQ(DecompressDocumentationText(blob), "ab");
  for (size_t length : {1999u, 2000u, 2001u})
    EXPECT_EQ(DecompressDocumentationText(CompressDocumentationText(std::string(length, 'x'))).size(), length);
}

TEST(DocumentationBlobTest, ADamagedBlobIsAnError) {
  std::string blob = CompressDocumentationText("<doc>text</doc>");
  EXPECT_THROW(DecompressDocumentationText(blob.substr(0, blob.size() / 2)), EDocumentationBlobError);
  EXPECT_THROW(DecompressDocumentationText("not zlib"), EDocumentationBlobError);
}

class XmlDocumentationTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xXMLDoku");
    cache_.AttachDatabase(store_);
    user_.SetId(5);
    user_.SetTypeId(700000);
  }

  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TUser user_;
};

TEST_F(XmlDocumentationTest, ATextReadsBackAsItWasSet) {
  EXPECT_EQ(cache_.GetXmlDocumentation(&user_), "");
  const std::string text = "<doc lang=\"de\">Gr\xC3\xBC\xC3\x9F" "e, \xE2\x82\xAC 5</doc>";
  cache_.SetXmlDocumentation(&user_, text);
  EXPECT_EQ(cache_.GetXmlDocumentation(&user_), text);
  cache_.SetXmlDocumentation(&user_, "<doc/>");
  EXPECT_EQ(cache_.GetXmlDocumentation(&user_), "<doc/>");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xXMLDoku"), 1);
}

TEST_F(XmlDocumentationTest, AnEmptyTextLeavesTheStoredOneAndDeleteRemovesIt) {
  cache_.SetXmlDocumentation(&user_, "<doc/>");
  cache_.SetXmlDocumentation(&user_, "");
  EXPECT_EQ(cache_.GetXmlDocumentation(&user_), "<doc/>");
  cache_.DeleteXmlDocumentation(&user_);
  EXPECT_EQ(cache_.GetXmlDocumentation(&user_), "");
  EXPECT_EQ(cache_.GetXmlDocumentation(nullptr), "");
}

}  // namespace
}  // namespace cache_documentation_test
}  // namespace kuvo
