// The documentation links of a model object: the list with its duplicate
// rule and load states, its text, the documentation path rule, and how the
// base object loads, copies and compares the list. Saving the rows is tested
// against the store in persistence_test.cpp.
#include "model/core/documentation_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/errors.h"
#include "model/core/kuvo_object.h"
#include "model_test_objects.h"
#include "support/fake_object_cache.h"

namespace kuvo {
namespace documentation_links_test {
namespace {

using test::TFakeObjectCache;
using test::TTestObject;

TEST(DocumentationLinksTest, AddIgnoresLinksHeldInAnotherCaseAndAddLoadedDoesNot) {
  TDocumentationLinks links;
  links.Add("<DB-directory>\\docs\\a.pdf");
  links.Add("<db-directory>\\DOCS\\A.PDF");
  EXPECT_EQ(links.GetCount(), 1);
  EXPECT_TRUE(links.Contains("<DB-DIRECTORY>\\docs\\a.pdf"));
  EXPECT_FALSE(links.Contains("a.pdf"));

  links.AddLoaded("<db-directory>\\DOCS\\A.PDF");
  ASSERT_EQ(links.GetCount(), 2);
  EXPECT_EQ(links.GetLink(0), "<DB-directory>\\docs\\a.pdf");
  EXPECT_EQ(links.GetLink(1), "<db-directory>\\DOCS\\A.PDF");
}

TEST(DocumentationLinksTest, LoadStatesMoveAsTheListIsLoadedAndChanged) {
  using Step = void (*)(TDocumentationLinks&);
  struct Case {
    const char* name;
    std::vector<Step> steps;
    uint8_t state;
    int32_t count;
  };
  const Step add = [](TDocumentationLinks& l) { l.Add("x.pdf"); };
  const Step add_again = [](TDocumentationLinks& l) { l.Add("X.PDF"); };
  const Step add_loaded = [](TDocumentationLinks& l) { l.AddLoaded("y.pdf"); };
  const Step add_loaded_x = [](TDocumentationLinks& l) { l.AddLoaded("x.pdf"); };
  const Step clear = [](TDocumentationLinks& l) { l.Clear(); };
  const Step reset = [](TDocumentationLinks& l) { l.Reset(); };
  const Step modified = [](TDocumentationLinks& l) { l.SetModified(); };
  const Case cases[] = {
      {"new", {}, TDocumentationLinks::kNotLoaded, 0},
      {"loaded", {add_loaded}, TDocumentationLinks::kLoaded, 1},
      {"loaded, then added", {add_loaded, add}, TDocumentationLinks::kModified, 2},
      {"added before loading", {add}, TDocumentationLinks::kModified, 1},
      {"changed stays changed while loading", {add, add_loaded}, TDocumentationLinks::kModified, 2},
      {"a link held already changes nothing", {add_loaded, add, reset, add_loaded_x, add_again},
       TDocumentationLinks::kLoaded, 1},
      {"cleared before loading", {clear}, TDocumentationLinks::kModified, 0},
      {"marked", {add_loaded, modified}, TDocumentationLinks::kModified, 1},
      {"reset", {add_loaded, add, reset}, TDocumentationLinks::kNotLoaded, 0},
  };
  for (const Case& c : cases) {
    TDocumentationLinks links;
    for (Step step : c.steps) step(links);
    EXPECT_EQ(links.GetLoadState(), c.state) << c.name;
    EXPECT_EQ(links.GetCount(), c.count) << c.name;
    EXPECT_EQ(links.IsLoaded(), c.state != TDocumentationLinks::kNotLoaded) << c.name;
    EXPECT_EQ(links.IsModified(), c.state == TDocumentationLinks::kModified) << c.name;
    EXPECT_EQ(links.IsEmpty(), c.count == 0) << c.name;
  }
}

TEST(DocumentationLinksTest, GetLinkOutsideTheListRaisesTheRangeError) {
  TDocumentationLinks links;
  links.Add("a.pdf");
  links.Add("b.pdf");
  for (int32_t index : {-1, 2}) {
    try {
      links.GetLink(index);
      ADD_FAILURE() << index;
    } catch (const EArgumentOutOfRangeException& e) {
      EXPECT_EQ(std::string(e.what()),
                "Argument aIndex (" + std::to_string(index) + ") must be in the range of 0 up to 1");
    }
  }
}

TEST(DocumentationLinksTest, TextJoinsTheLinksWithLineBreaksAndTrimsTheWhole) {
  TDocumentationLinks links;
  EXPECT_EQ(links.GetText(), "");
  links.Add("a.pdf");
  EXPECT_EQ(links.GetText(), "a.pdf");
  links.Add("b.pdf");
  EXPECT_EQ(links.GetText(), "a.pdf\r\nb.pdf");
  TDocumentationLinks padded;
  padded.Add("  a.pdf");
  padded.Add("b.pdf ");
  EXPECT_EQ(padded.GetText(), "a.pdf\r\nb.pdf");
}

TEST(DocumentationLinksTest, AssignCopiesLinksAndLoadState) {
  TDocumentationLinks source;
  source.AddLoaded("a.pdf");
  source.AddLoaded("b.pdf");
  TDocumentationLinks target;
  target.Add("old.pdf");
  target.Assign(source);
  EXPECT_EQ(target.Links(), source.Links());
  EXPECT_EQ(target.GetLoadState(), TDocumentationLinks::kLoaded);
}

TEST(DocumentationLinksTest, NormalizeDocuPathMacroGivesOtherMacrosTheDocumentationMacro) {
  const struct {
    const char* link;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"  manual.pdf ", "manual.pdf"},
      {"<Vx documentation>\\guide.pdf", std::string(kDocumentationMacro) + "\\guide.pdf"},
      {" <Kuvo3 docs>\\en\\a.pdf", std::string(kDocumentationMacro) + "\\en\\a.pdf"},
      {"<DB-directory>\\a.pdf", "<DB-directory>\\a.pdf"},
      {"<db-directory>\\a.pdf", "<db-directory>\\a.pdf"},
      {"<KUVO-DIRECTORY>\\a.pdf", "<KUVO-DIRECTORY>\\a.pdf"},
      {"<no closing bracket.pdf", "<no closing bracket.pdf"},
      {"https://example.org/<x>", "https://example.org/<x>"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeDocuPathMacro(c.link), c.expected) << c.link;
}

// ---- The object's list ----

// A cache that loads one stored link whenever the object asks.
class LoadingCache : public TFakeObjectCache {
 public:
  void LoadDocumentationLinksOfObject(TKuvoObject* object) override {
    TFakeObjectCache::LoadDocumentationLinksOfObject(object);
    object->GetDocumentationLinks().Reset();
    object->GetDocumentationLinks().AddLoaded("stored.pdf");
  }
};

TEST(DocumentationLinksTest, AnObjectAsksTheCacheOnlyWhileItsLinksAreNotLoaded) {
  LoadingCache cache;
  TTestObject object(TObjectType::Flow, "flow", 4);
  object.LoadDocumentationLinks();
  object.LoadDocumentationLinks();
  EXPECT_EQ(cache.documentation_loads.size(), 1u);
  EXPECT_EQ(object.GetDocumentationLinks().Links(), std::vector<std::string>{"stored.pdf"});

  // Changed before it was ever loaded: the list is taken as it stands.
  TTestObject edited(TObjectType::Flow, "edited", 5);
  edited.GetDocumentationLinks().Clear();
  edited.LoadDocumentationLinks();
  EXPECT_EQ(cache.documentation_loads.size(), 1u);
  EXPECT_TRUE(edited.GetDocumentationLinks().IsEmpty());
}

TEST(DocumentationLinksTest, AssignCopiesTheObjectsLinksWithTheirState) {
  TTestObject source(TObjectType::Flow, "source", 4);
  source.GetDocumentationLinks().AddLoaded("a.pdf");
  TTestObject target(TObjectType::Flow, "target", 5);
  target.Assign(&source);
  EXPECT_EQ(target.GetDocumentationLinks().Links(), std::vector<std::string>{"a.pdf"});
  EXPECT_EQ(target.GetDocumentationLinks().GetLoadState(), TDocumentationLinks::kLoaded);

  // A clone carries them too, and a stub target as well.
  EXPECT_EQ(source.Clone()->GetDocumentationLinks().Links(), std::vector<std::string>{"a.pdf"});
  TTestObject stub(TObjectType::Flow, "stub", 6);
  stub.SetStub(true);
  stub.Assign(&source);
  EXPECT_EQ(stub.GetDocumentationLinks().GetCount(), 1);
}

TEST(DocumentationLinksTest, ComparisonShowsChangedLinksByTheirTextAlone) {
  TTestObject old_version(TObjectType::Flow, "flow", 4);
  old_version.GetDocumentationLinks().AddLoaded("a.pdf");
  TTestObject new_version(TObjectType::Flow, "flow", 4);
  new_version.Assign(&old_version);
  EXPECT_TRUE(CompareFields(TKuvoObject::CommonFields(), static_cast<const TKuvoObject&>(old_version),
                            static_cast<const TKuvoObject&>(new_version))
                  .empty());

  new_version.GetDocumentationLinks().Add("b.pdf");
  const std::vector<TFieldDifference> differences = CompareFields(
      TKuvoObject::CommonFields(), static_cast<const TKuvoObject&>(old_version),
      static_cast<const TKuvoObject&>(new_version));
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0].Mode, TFieldCompareMode::fcmMarker);
  EXPECT_EQ(differences[0].Caption, "Documents:");
  EXPECT_EQ(differences[0].OldText, "");
}

}  // namespace
}  // namespace documentation_links_test
}  // namespace kuvo
