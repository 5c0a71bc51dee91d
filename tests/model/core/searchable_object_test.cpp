// Searchable model objects and the search criteria: word matching, found
// references, each partial test (change dates by calendar week, month and
// year, types, QA states, data providers, property texts, references), the
// whole test with its order and hooks, the searchable-property descriptions
// built from the property tables, and the tree of searchable properties.
#include "model/core/searchable_object.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "model/core/property_types.h"
#include "model/core/search_criteria.h"
#include "support/fake_object_cache.h"
#include "support/error_text.h"

namespace kuvo {
namespace searchable_object_test {
namespace {

using test::TFakeObjectCache;

using test::ErrorText;

constexpr int32_t kCitation = Ord(TObjectType::Citation);
constexpr int32_t kCitationRoot = kCitation * kTypeIdFactor;

// A searchable class described by a property table of choice (citations by
// default: texts 0 "Source" and 1 "General comment", reference 0 "Belongs to").
class TSearchObject : public TSearchableKuvoObject {
 public:
  explicit TSearchObject(int32_t i_type = kCitation, int32_t id = 1) : i_type_(i_type) {
    SetTypeId(kCitationRoot + 1);
    SetId(id);
    SetName("Stainless steel handbook");
    SetQAStatus(TQAStatus::ReadyForQA);
    SetDataProvider(1);
  }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TKuvoObject> Clone() const override { return nullptr; }
  int32_t Get_I_TYPE() const override { return i_type_; }
  int32_t GetStringPropertyCount() const override { return 2; }
  std::string GetStringProperty(int32_t index) const override {
    return index >= 0 && index < 2 ? texts[static_cast<size_t>(index)] : TKuvoObject::GetStringProperty(index);
  }
  int32_t GetObjectPropertyCount() const override { return 1; }

  bool MatchesPropertyText(const TSearchCriteria& criteria) const override {
    ++property_text_calls;
    return TSearchableKuvoObject::MatchesPropertyText(criteria);
  }
  bool MatchesPropertyTextEx(const TSearchCriteria&) const override { return text_second_chance; }
  bool MatchesReferencesEx(TSearchCriteria&) const override { return reference_second_chance; }
  bool MatchesClassFilter(const TSearchCriteria&) const override { return class_filter; }

  std::array<std::string, 2> texts{"ISO handbook of steels", "see the annex"};
  mutable int property_text_calls = 0;
  bool text_second_chance = false;
  bool reference_second_chance = false;
  bool class_filter = true;

 private:
  int32_t i_type_;
};

// A class that forgot its Get_I_TYPE.
class TNoTypeObject : public TSearchableKuvoObject {
 public:
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TKuvoObject> Clone() const override { return nullptr; }
};

// The citation table's rows, looked up by caption.
const TPropertyDescriptor* CitationRow(std::string_view caption) {
  for (const TPropertyDescriptor& row : GetPropertyTable(kCitation))
    if (row.Caption == caption) return &row;
  return nullptr;
}

// ---------------------------------------------------------------- words

TEST(SearchCriteriaTest, SearchWordsMustAllOccur) {
  struct Case {
    std::vector<std::string> words;
    bool whole_words;
    bool case_sensitive;
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {{"steel"}, false, false, "Stainless Steel sheet", true},
      {{"steel"}, false, true, "Stainless Steel sheet", false},
      {{"Steel"}, false, true, "Stainless Steel sheet", true},
      {{"steel", "sheet"}, false, false, "Stainless Steel sheet", true},
      {{"steel", "plate"}, false, false, "Stainless Steel sheet", false},
      {{}, false, false, "anything", true},
      {{"steel"}, false, false, "Steelwork", true},
      {{"steel"}, true, false, "Steelwork", false},
      {{"steel"}, true, false, "steelwork and steel", true},  // a later whole occurrence
      {{"steel"}, true, false, "cold-steel-sheet", false},  // the hyphen joins words
      {{"steel"}, true, false, "cold/steel (sheet)", true},
      {{"steel"}, true, false, "steel\tsheet", false},  // nor does a tab separate them
      {{"steel"}, true, false, "steel\u00A7", true},
      {{"steel"}, true, false, "\u00B0steel\u00E4", false},
      {{"pump"}, true, false, "PUMPS PUMP", true},  // not only the first occurrence is judged
      {{"PUMP"}, true, true, "RED PUMP", true},
      {{"pump"}, true, true, "RED PUMP", false},
      {{"!_0", "xyz"}, false, false, "Steel", true},  // the match-all word
      {{"!_0"}, false, false, "", false},
      {{"!_0"}, false, true, "", false},
      {{"steel"}, true, false, "steel_sheet", false},
      {{"steel"}, true, false, "Müllersteel", false},
      {{"ärger"}, true, false, "Viel ÄRGER heute", true},
      {{"strasse"}, false, false, "Hauptstraße", true},  // full case folding
      {{"x"}, false, false, "", false},
  };
  for (const Case& c : cases) {
    TSearchCriteria criteria;
    criteria.NameWords = c.words;
    criteria.WholeWordsOnly = c.whole_words;
    criteria.CaseSensitive = c.case_sensitive;
    EXPECT_EQ(criteria.MatchesSearchWords(kSearchNameWords, c.text), c.expected)
        << ::testing::PrintToString(c.words) << " in '" << c.text << "'";
  }
}

TEST(SearchCriteriaTest, ModesSelectTheirWordLists) {
  TSearchCriteria criteria;
  criteria.NameWords = {"alpha"};
  criteria.PropertyWords = {"beta"};
  EXPECT_TRUE(criteria.MatchesSearchWords(kSearchNameWords, "alpha"));
  EXPECT_FALSE(criteria.MatchesSearchWords(kSearchNameWords, "beta"));
  EXPECT_TRUE(criteria.MatchesSearchWords(kSearchPropertyTextWords, "beta"));
  EXPECT_FALSE(criteria.MatchesSearchWords(kSearchPropertyTextWords, "alpha"));
  EXPECT_TRUE(criteria.MatchesSearchWords(2, "gamma"));  // tests no words
  EXPECT_EQ(SplitSearchWords("  steel\tsheet \r\n 2mm "), (std::vector<std::string>{"steel", "sheet", "2mm"}));
  EXPECT_TRUE(SplitSearchWords(" \t ").empty());
}

TEST(SearchCriteriaTest, AVisitedPartIsMarkedOncePerSet) {
  TSearchCriteria criteria;
  int part = 0;
  EXPECT_FALSE(criteria.MarkVisited(&part, 0));
  EXPECT_TRUE(criteria.MarkVisited(&part, 0));
  EXPECT_FALSE(criteria.MarkVisited(&part, 1));  // set 1 is its own
  EXPECT_TRUE(criteria.MarkVisited(&part, 1));
}

TEST(SearchCriteriaTest, FoundReferencesAnswerAtOnceUnlessAllAreRequired) {
  const TGUID a = NewGuid(), b = NewGuid();
  TSearchCriteria criteria;
  criteria.ReferencedObjects = {a, b};
  EXPECT_TRUE(criteria.AddFoundReference(a));

  criteria.RequireAllReferences = true;
  EXPECT_FALSE(criteria.AddFoundReference(a));
  EXPECT_FALSE(criteria.AddFoundReference(a));
  EXPECT_TRUE(criteria.AddFoundReference(b));
  criteria.ResetFoundReferences();
  EXPECT_FALSE(criteria.AddFoundReference(b));
}

// All references are there when every required GUID was found, not when as
// many GUIDs were found as are required: one that is not required never
// stands in for one that is, and a GUID listed twice is found once.
TEST(SearchCriteriaTest, AllReferencesAreFoundOnlyWhenEveryRequiredGuidWas) {
  const TGUID a = NewGuid(), b = NewGuid(), other = NewGuid();
  TSearchCriteria criteria;
  criteria.RequireAllReferences = true;
  criteria.ReferencedObjects = {a, b};
  EXPECT_FALSE(criteria.AddFoundReference(a));
  EXPECT_FALSE(criteria.AddFoundReference(other));
  EXPECT_TRUE(criteria.AddFoundReference(b));

  criteria.ResetFoundReferences();
  criteria.ReferencedObjects = {a, a};
  EXPECT_TRUE(criteria.AddFoundReference(a));
}

// ---------------------------------------------------------------- change dates

TEST(SearchableObjectTest, ChangeDateModesUseWholeCalendarDays) {
  const TDateTime wednesday = EncodeDateTime(2024, 5, 15, 15, 30, 0, 0);  // Monday of its week: 13 May
  const TDateTime sunday = EncodeDateTime(2024, 5, 19, 8, 0, 0, 0);       // the same week's end
  const TDateTime january = EncodeDateTime(2024, 1, 10, 9, 0, 0, 0);
  struct Case {
    int32_t mode;
    TDateTime now;
    TDateTime changed;
    bool expected;
  };
  const Case cases[] = {
      {0, wednesday, EncodeDate(1990, 1, 1), true},
      // Previous calendar week: 6 May 00:00 up to 13 May 00:00.
      {1, wednesday, EncodeDateTime(2024, 5, 13, 0, 0, 0, 0), false},  // Monday two days before
      {1, wednesday, EncodeDateTime(2024, 5, 12, 23, 0, 0, 0), true},  // the Sunday before it
      {1, wednesday, EncodeDateTime(2024, 5, 6, 0, 0, 0, 0), true},
      {1, wednesday, EncodeDateTime(2024, 5, 5, 12, 0, 0, 0), false},  // eight days before that Monday
      {1, sunday, EncodeDateTime(2024, 5, 13, 9, 0, 0, 0), false},     // weeks start on Monday
      {1, sunday, EncodeDateTime(2024, 5, 10, 9, 0, 0, 0), true},
      // Previous calendar month.
      {2, wednesday, EncodeDateTime(2024, 4, 1, 0, 0, 0, 0), true},
      {2, wednesday, EncodeDateTime(2024, 4, 30, 23, 59, 59, 0), true},
      {2, wednesday, EncodeDateTime(2024, 5, 1, 0, 0, 0, 0), false},
      {2, wednesday, EncodeDateTime(2024, 3, 31, 23, 0, 0, 0), false},
      {2, january, EncodeDateTime(2023, 12, 24, 0, 0, 0, 0), true},
      {2, january, EncodeDateTime(2024, 1, 2, 0, 0, 0, 0), false},
      // Previous calendar year.
      {3, wednesday, EncodeDateTime(2023, 1, 1, 0, 0, 0, 0), true},
      {3, wednesday, EncodeDateTime(2023, 12, 31, 23, 59, 0, 0), true},
      {3, wednesday, EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), false},
      {3, wednesday, EncodeDateTime(2022, 12, 31, 23, 0, 0, 0), false},
      // Unknown modes.
      {5, wednesday, wednesday, false},
      {-1, wednesday, wednesday, false},
  };
  TSearchObject object;
  for (const Case& c : cases) {
    TSearchCriteria criteria;
    criteria.ChangeDateMode = c.mode;
    criteria.ReferenceTime = c.now;
    object.SetLastChangeDateTime(c.changed);
    const TDateTimeParts p = DecodeDateTime(c.changed);
    EXPECT_EQ(object.MatchesChangeDate(criteria), c.expected)
        << "mode " << c.mode << " changed " << p.Year << "-" << p.Month << "-" << p.Day << " " << p.Hour;
  }
}

TEST(SearchableObjectTest, ChangeDateBetweenTwoDaysTakesWholeDays) {
  TSearchObject object;
  TSearchCriteria criteria;
  criteria.ChangeDateMode = kChangeDateBetween;
  criteria.ChangeDateFrom = EncodeDateTime(2024, 2, 29, 10, 0, 0, 0);
  criteria.ChangeDateTo = EncodeDateTime(2024, 2, 29, 10, 0, 0, 0);
  const std::pair<TDateTime, bool> cases[] = {
      {EncodeDateTime(2024, 2, 29, 0, 0, 0, 0), true},
      {EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), true},
      {EncodeDateTime(2024, 3, 1, 0, 0, 0, 0), false},
      {EncodeDateTime(2024, 2, 28, 23, 59, 59, 0), false},
  };
  for (const auto& [changed, expected] : cases) {
    object.SetLastChangeDateTime(changed);
    EXPECT_EQ(object.MatchesChangeDate(criteria), expected) << changed;
  }
}

// ---------------------------------------------------------------- the whole test

// A cache with the citation root folder and one sub-folder, and criteria
// that the default TSearchObject (in the sub-folder) matches in every part.
class SearchMatchTest : public ::testing::Test {
 protected:
  SearchMatchTest() {
    TFakeFolder* root = cache_.AddFolder(kCitationRoot, "Citations", TObjectType::Citation);
    cache_.AddFolder(kCitationRoot + 1, "Norms", TObjectType::Citation)->SetParent(root);
    cache_.AddFolder(kCitationRoot + 2, "Books", TObjectType::Citation)->SetParent(root);
    criteria_.QAStates = 0x0F;
    criteria_.TypeIds = TTypeIdList(TTypeId(kCitationRoot));
    criteria_.DataProviders = {1};
  }
  using TFakeFolder = test::TFakeFolder;
  TFakeObjectCache cache_;
  TSearchCriteria criteria_;
};

TEST_F(SearchMatchTest, EachPartCanRefuseTheObject) {
  struct Case {
    const char* name;
    std::function<void(TSearchCriteria&, TSearchObject&)> change;
    bool expected;
  };
  const Case cases[] = {
      {"baseline", [](TSearchCriteria&, TSearchObject&) {}, true},
      {"name words match", [](TSearchCriteria& c, TSearchObject&) { c.NameWords = {"steel", "HANDBOOK"}; }, true},
      {"name words miss", [](TSearchCriteria& c, TSearchObject&) { c.NameWords = {"copper"}; }, false},
      {"QA state not in the set", [](TSearchCriteria& c, TSearchObject&) { c.QAStates = 0b1101; }, false},
      {"QA state in the set", [](TSearchCriteria& c, TSearchObject&) { c.QAStates = 0b0010; }, true},
      {"changed outside the period",
       [](TSearchCriteria& c, TSearchObject& o) {
         c.ChangeDateMode = kChangeDateBetween;
         c.ChangeDateFrom = c.ChangeDateTo = EncodeDate(2020, 1, 1);
         o.SetLastChangeDateTime(EncodeDate(2021, 1, 1));
       },
       false},
      {"the folder itself", [](TSearchCriteria& c, TSearchObject&) { c.TypeIds = TTypeIdList(kCitationRoot + 1); }, true},
      {"a sibling folder", [](TSearchCriteria& c, TSearchObject&) { c.TypeIds = TTypeIdList(kCitationRoot + 2); }, false},
      {"one of several kinds",
       [](TSearchCriteria& c, TSearchObject&) {
         c.TypeIds = TTypeIdList(Ord(TObjectType::Flow) * kTypeIdFactor, kCitationRoot);
       },
       true},
      {"no types", [](TSearchCriteria& c, TSearchObject&) { c.TypeIds = TTypeIdList(); }, false},
      {"other provider", [](TSearchCriteria& c, TSearchObject&) { c.DataProviders = {2, 3}; }, false},
      {"class filter refuses", [](TSearchCriteria&, TSearchObject& o) { o.class_filter = false; }, false},
      {"excluded", [](TSearchCriteria& c, TSearchObject& o) { c.ExclusionList.Add(&o); }, false},
      {"a different object excluded",
       [](TSearchCriteria& c, TSearchObject&) {
         static TSearchObject other(kCitation, 1);  // same id, other object
         c.ExclusionList.Add(&other);
       },
       true},
  };
  for (const Case& c : cases) {
    TSearchCriteria criteria;
    criteria.QAStates = criteria_.QAStates;
    criteria.TypeIds = criteria_.TypeIds;
    criteria.DataProviders = criteria_.DataProviders;
    TSearchObject object;
    c.change(criteria, object);
    EXPECT_EQ(object.MatchesSearchCriteria(criteria), c.expected) << c.name;
  }
}

TEST_F(SearchMatchTest, PropertyTextsAreConsultedOnlyWhenSearched) {
  TSearchObject object;
  criteria_.PropertyWords = {"annex"};
  object.AddSearchableProperties(criteria_.TextProperties, TKuvoPropertyType::zptString);
  ASSERT_EQ(criteria_.TextProperties.Count(), 2u);

  EXPECT_TRUE(object.MatchesSearchCriteria(criteria_));
  EXPECT_EQ(object.property_text_calls, 0) << "switched off, the texts are not looked at";

  criteria_.SearchPropertyTexts = true;
  EXPECT_TRUE(object.MatchesSearchCriteria(criteria_));
  EXPECT_EQ(object.property_text_calls, 1);

  criteria_.PropertyWords = {"copper"};
  EXPECT_FALSE(object.MatchesSearchCriteria(criteria_));
  object.text_second_chance = true;
  EXPECT_TRUE(object.MatchesSearchCriteria(criteria_)) << "the class's second chance";

  // A failing earlier part stops the test before the texts.
  object.property_text_calls = 0;
  criteria_.DataProviders = {9};
  EXPECT_FALSE(object.MatchesSearchCriteria(criteria_));
  EXPECT_EQ(object.property_text_calls, 0);
}

TEST_F(SearchMatchTest, PropertyTextTakesOnlyPlainStringRowsOfItsOwnClass) {
  TSearchObject object;
  criteria_.PropertyWords = {"ISO"};  // occurs in text 0 only
  const TPropertyDescriptor* source = CitationRow("Source");
  ASSERT_NE(source, nullptr);

  criteria_.TextProperties.Add(TSearchablePropertyDescription(kCitation, source));
  EXPECT_TRUE(object.MatchesPropertyText(criteria_));

  struct Case {
    const char* name;
    TSearchablePropertyDescription description;
  };
  TSearchablePropertyDescription own_id(kCitation, source);
  own_id.PropertyId = 0;
  const TPropertyDescriptor& short_row = GetPropertyTable(Ord(TObjectType::GlobalParameter))[0];
  const TPropertyDescriptor& list_row = GetPropertyTable(Ord(TObjectType::GlobalParameter))[1];
  const Case refused[] = {
      {"another class's row with the same id", TSearchablePropertyDescription(Ord(TObjectType::GlobalParameter), &short_row)},
      {"an own property id", own_id},
      {"a list column", TSearchablePropertyDescription(kCitation, source, &list_row)},
      {"a row that is no string", TSearchablePropertyDescription(kCitation, CitationRow("Belongs to"))},
  };
  for (const Case& c : refused) {
    TSearchCriteria criteria;
    criteria.PropertyWords = {"ISO"};
    criteria.TextProperties.Add(c.description);
    EXPECT_FALSE(object.MatchesPropertyText(criteria)) << c.name;
  }
}

TEST_F(SearchMatchTest, ReferencesAreFoundThroughTheDescribedProperty) {
  TSearchObject book(kCitation, 5), norm(kCitation, 6), other(kCitation, 7);
  TSearchObject object;
  object.AddPropertyObject(0, &book);
  object.AddPropertyObject(0, nullptr);
  object.AddPropertyObject(0, &norm);

  const TPropertyDescriptor* belongs_to = CitationRow("Belongs to");
  ASSERT_NE(belongs_to, nullptr);
  const TSearchablePropertyDescription description(kCitation, belongs_to);
  auto referenced = object.GetReferencedObjects(description);
  EXPECT_EQ(referenced->Count(), 2) << "nil entries are left out";
  EXPECT_TRUE(referenced->Contains(&book));

  TSearchablePropertyDescription own_id = description;
  own_id.PropertyId = 0;
  EXPECT_EQ(object.GetReferencedObjects(own_id)->Count(), 0);

  criteria_.SearchReferences = true;
  criteria_.ReferenceProperties.Add(description);
  criteria_.ReferencedObjects = {norm.GetGuid()};
  EXPECT_TRUE(object.MatchesSearchCriteria(criteria_));
  criteria_.ReferencedObjects = {other.GetGuid()};
  EXPECT_FALSE(object.MatchesSearchCriteria(criteria_));
  object.reference_second_chance = true;
  EXPECT_TRUE(object.MatchesSearchCriteria(criteria_));
  object.reference_second_chance = false;

  // All required: every GUID must be found within one object's test.
  criteria_.RequireAllReferences = true;
  criteria_.ReferencedObjects = {book.GetGuid(), norm.GetGuid()};
  EXPECT_TRUE(object.MatchesSearchCriteria(criteria_));
  EXPECT_TRUE(object.MatchesSearchCriteria(criteria_)) << "found references are reset for each test";
  criteria_.ReferencedObjects = {book.GetGuid(), other.GetGuid()};
  EXPECT_FALSE(object.MatchesSearchCriteria(criteria_));
}

TEST_F(SearchMatchTest, ReferenceDescriptionsOfAnotherClassAreNotReadAgainstThisOne) {
  TSearchObject target(kCitation, 5);
  TSearchObject object;
  object.AddPropertyObject(0, &target);
  // Row "Belongs to" of the citations, but described for another class.
  TSearchCriteria criteria;
  criteria.ReferenceProperties.Add(TSearchablePropertyDescription(Ord(TObjectType::Project), CitationRow("Belongs to")));
  criteria.ReferencedObjects = {target.GetGuid()};
  EXPECT_FALSE(object.MatchesReferences(criteria));
}

// ---------------------------------------------------------------- descriptions and tree

TEST(SearchablePropertiesTest, DescriptionsComeFromTheClassTable) {
  TSearchObject global(Ord(TObjectType::GlobalParameter));
  TSearchablePropertyDescriptions texts;
  global.AddSearchableProperties(texts, TKuvoPropertyType::zptString);
  // "Short", then the text columns of the parameter list (search number 1361).
  ASSERT_EQ(texts.Count(), 4u);
  EXPECT_EQ(texts[0].Row->Caption, "Short");
  EXPECT_EQ(texts[0].ParentRow, nullptr);
  EXPECT_EQ(texts[0].SearchNumber(), 1327);
  const std::array<std::pair<std::string_view, int32_t>, 3> columns = {
      {{"Parameter", 2003 * 1361}, {"Formula", 2011 * 1361}, {"General comment", 2053 * 1361}}};
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(texts[i + 1].Row->Caption, columns[i].first);
    ASSERT_NE(texts[i + 1].ParentRow, nullptr);
    EXPECT_EQ(texts[i + 1].ParentRow->Caption, "Parameter");
    EXPECT_EQ(texts[i + 1].SearchNumber(), columns[i].second);
  }
  for (const auto& d : texts) {
    EXPECT_EQ(d->ObjectType, Ord(TObjectType::GlobalParameter));
    EXPECT_EQ(d->PropertyId, kNoOwnPropertyId);
  }
  EXPECT_TRUE(texts.ContainsProperty(Ord(TObjectType::GlobalParameter), texts[0].Row));
  EXPECT_FALSE(texts.ContainsProperty(kCitation, texts[0].Row));

  TSearchablePropertyDescriptions objects;
  global.AddSearchableProperties(objects, TKuvoPropertyType::zptObject);
  EXPECT_EQ(objects.Count(), 0u);
  TSearchObject citation;
  citation.AddSearchableProperties(objects, TKuvoPropertyType::zptObject);
  ASSERT_EQ(objects.Count(), 1u);
  EXPECT_EQ(objects[0].Row->Caption, "Belongs to");
}

TEST(SearchablePropertiesTest, AClassWithoutItsTypeSaysSo) {
  TNoTypeObject object;
  const std::string expected = "Missing implementation of Get_I_TYPE in KuvoObjectClass <<TNoTypeObject>>";
  TSearchablePropertyDescriptions descriptions;
  EXPECT_EQ(ErrorText([&] { object.AddSearchableProperties(descriptions, TKuvoPropertyType::zptString); }),
            expected);
  TUVSPTree tree;
  EXPECT_EQ(ErrorText([&] { object.FillSearchPropertyNodes(tree); }), expected);
  TSearchCriteria criteria;
  EXPECT_EQ(ErrorText([&] { object.MatchesPropertyText(criteria); }), expected);
}

TEST(SearchablePropertiesTest, TreeNodesFollowThePlacementTable) {
  TSearchObject global(Ord(TObjectType::GlobalParameter));
  TUVSPTree tree;
  tree.Placements[2003 * 1361] = {500, 2, 0, 30, 31};  // "Parameter": in group 500
  tree.Placements[2011 * 1361] = {0, 3, 500, 40, 41};  // "Formula": in the group of 500
  tree.Placements[2053 * 1361] = {0, 9, 0, 0, 0};      // "General comment": nowhere
  global.FillSearchPropertyNodes(tree);

  ASSERT_EQ(tree.Roots().size(), 2u);
  const TUVSPNode& top = *tree.Roots()[0];
  EXPECT_EQ(top.Key, 1327);  // "Short": default placement at the top
  EXPECT_EQ(top.Kind, static_cast<int32_t>(TKuvoPropertyType::zptString));
  ASSERT_NE(top.Description, nullptr);
  EXPECT_EQ(top.Description->Row->Caption, "Short");

  const TUVSPNode& group = *tree.Roots()[1];
  EXPECT_EQ(group.Key, 500);
  EXPECT_EQ(group.Kind, kSearchGroupNodeKind);
  EXPECT_EQ(group.Order, 30);
  EXPECT_EQ(group.Description, nullptr);
  ASSERT_EQ(group.Children().size(), 2u);
  EXPECT_EQ(group.Children()[0]->Description->Row->Caption, "Parameter");
  EXPECT_EQ(group.Children()[0]->Order, 30);
  EXPECT_EQ(group.Children()[1]->Description->Row->Caption, "Formula");
  EXPECT_EQ(group.Children()[1]->Value, 41);
  EXPECT_EQ(group.Children()[1]->Parent(), &group);
}

TEST(SearchablePropertiesTest, CommonSearchPropertiesBecomeRootsOrChildren) {
  EXPECT_EQ(CommonSearchProperties().size(), 12u);
  TUVSPTree tree;
  TSearchableKuvoObject::AddCommonSearchProperty(tree, 3313);
  ASSERT_EQ(tree.Roots().size(), 1u);
  const TUVSPNode& node = *tree.Roots()[0];
  EXPECT_EQ(node.Key, 3313);
  EXPECT_EQ(node.Kind, 1);
  EXPECT_EQ(node.Order, 4000);
  EXPECT_EQ(node.Value, 3313);
  ASSERT_NE(node.Description, nullptr);
  EXPECT_EQ(node.Description->PropertyId, 3313);

  TSearchableKuvoObject::AddCommonSearchProperty(tree, 42);  // not in the table
  EXPECT_EQ(tree.Roots().size(), 1u);
  TSearchableKuvoObject::AddCommonSearchProperty(tree, 3463);  // group 1109 has no root yet
  EXPECT_EQ(tree.Roots().size(), 1u);

  auto group = std::make_unique<TUVSPNode>();
  group->Key = 1109;
  TUVSPNode* group_node = tree.AddRoot(std::move(group));
  TSearchableKuvoObject::AddCommonSearchProperty(tree, 3463);
  ASSERT_EQ(group_node->Children().size(), 1u);
  EXPECT_EQ(group_node->Children()[0]->Value, -2);
  EXPECT_EQ(group_node->Children()[0]->Order, 1000);
}

}  // namespace
}  // namespace searchable_object_test
}  // namespace kuvo
