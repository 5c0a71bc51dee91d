// The ILCD review and validation record: its text forms (versions 1000,
// 1010 and 1100), the JSON form with its names, the reviewers as positions
// of the owner object's list and their renumbering, and the scope and
// indicator lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exchange/ilcd_validation.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/json_adapter.h"
#include "model/core/citation.h"
#include "model/core/user.h"
#include "support/param_owner.h"

namespace kuvo {
namespace ilcd_validation_test {
namespace {

constexpr TILCDMethods Bits(std::initializer_list<int> methods) {
  TILCDMethods set = 0;
  for (int m : methods) set = static_cast<TILCDMethods>(set | (1u << m));
  return set;
}

class ILCDValidationTest : public ::testing::Test {
 protected:
  TUser* AddUser(const std::string& name, uint32_t guid_tail) {
    auto user = std::make_unique<TUser>();
    user->SetName(name);
    user->SetGuid(TGUID{0xC7000000, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(guid_tail)}});
    users_.push_back(std::move(user));
    process_.AddPropertyObject(kILCDReviewerKey, users_.back().get());
    return users_.back().get();
  }

  test::TTestParamOwner process_;
  std::vector<std::unique_ptr<TUser>> users_;
};

TEST_F(ILCDValidationTest, TheTextFormRoundTrips) {
  const std::string text = "1,\"1,\"\"0,\"\"\"\"0,4\"\"\"\"\"\",1,\"\"4,1\"\",3,abc,,1,0\"";
  TILCDValidation validation(&process_, text, kILCDTextVersion);
  ASSERT_EQ(validation.Count(), 1);
  const TILCDReview& review = *validation.GetReview(0);
  EXPECT_EQ(review.ToText(), "1,\"0,\"\"0,4\"\"\",1,\"4,1\",3,abc,,1,0");
  ASSERT_EQ(review.ScopeCount(), 1);
  EXPECT_EQ(review.GetScopeMethods(0), Bits({0, 4}));
  EXPECT_EQ(review.GetQualityValue(4), 1);
  EXPECT_EQ(review.GetQualityValue(0), kILCDQualityUnknown);
  EXPECT_EQ(review.ReviewType, 3);
  EXPECT_EQ(review.Texts[0], "abc");
  EXPECT_EQ(review.Reviewers, std::vector<int32_t>{0});
  EXPECT_EQ(validation.ToText(), text);

  // Texts with commas, quotes, blanks and line breaks survive.
  TILCDValidation other(&process_);
  auto added = other.CreateReview();
  added->Texts[0] = " a, \"quoted\"\r\nsecond line";
  added->Texts[1] = "x";
  added->SetScopeMethods(3, Bits({7}));
  other.Add(std::move(added));
  TILCDValidation back(&process_, other.ToText(), kILCDTextVersion);
  EXPECT_EQ(back.ToText(), other.ToText());
  EXPECT_EQ(back.GetReview(0)->Texts[0], " a, \"quoted\"\r\nsecond line");
  EXPECT_EQ(back.GetReview(0)->GetScope(0)->ToText(), "3,7");
}

TEST_F(ILCDValidationTest, EntryTextsOfScopesAndIndicators) {
  struct Case {
    TILCDMethods methods;
    const char* text;
  };
  for (const Case& c : {Case{0, "0,"}, Case{Bits({7}), "0,7"}, Case{Bits({0, 4}), "0,\"0,4\""},
                        Case{Bits({11, 1}), "0,\"1,11\""}}) {
    TILCDScope scope(nullptr);
    scope.Methods = c.methods;
    EXPECT_EQ(scope.ToText(), c.text);
    EXPECT_EQ(TILCDScope(nullptr, c.text, kILCDTextVersion).Methods, c.methods) << c.text;
  }
  // Out-of-range numbers are ignored; an empty text reads nothing.
  TILCDScope scope(nullptr, "9,\"1,2\"", kILCDTextVersion);
  EXPECT_EQ(scope.Scope, 0);
  EXPECT_EQ(scope.Methods, 0);
  EXPECT_EQ(TILCDScope(nullptr, "2,\"1,12,-1,x\"", kILCDTextVersion).Methods, Bits({1}));
  TILCDQualityIndicator indicator(nullptr, "4,9", kILCDTextVersion);
  EXPECT_EQ(indicator.Indicator, 4);
  EXPECT_EQ(indicator.Value, kILCDQualityUnknown);
  EXPECT_EQ(TILCDQualityIndicator(nullptr, "7,1", kILCDTextVersion).ToText(), "0,5");
  EXPECT_EQ(TILCDQualityIndicator(nullptr, "", kILCDTextVersion).ToText(), "0,5");
}

TEST_F(ILCDValidationTest, OlderVersionsReadTheirOwnForms) {
  // 1000: no indicator group; written again it has one, empty.
  TILCDReview old(nullptr, "1,\"1,3\",2,details,later,0", 1000);
  EXPECT_EQ(old.GetScopeMethods(1), Bits({3}));
  EXPECT_EQ(old.ReviewType, 2);
  EXPECT_EQ(old.Texts[0], "details");
  EXPECT_EQ(old.Texts[1], "later");
  EXPECT_EQ(old.ToText(), "1,\"1,3\",0,2,details,later,0");

  // 1010: scope 4 is 7, method 10 is 5, type 3 is 5; three detail fields.
  TILCDReview review(nullptr, "1,\"4,\"\"10,2\"\"\",3,a,,c,d", 1010);
  EXPECT_EQ(review.FindScope(4), nullptr);
  EXPECT_EQ(review.GetScopeMethods(7), Bits({2, 5}));
  EXPECT_EQ(review.ReviewType, 5);
  EXPECT_EQ(review.Texts[0], "a\r\nc");
  EXPECT_EQ(review.Texts[1], "d");
  EXPECT_EQ(TILCDReview(nullptr, "0,1,,,,", 1010).ReviewType, 2);
  EXPECT_EQ(TILCDReview(nullptr, "0,2,,,,", 1010).ReviewType, 4);
  EXPECT_EQ(TILCDReview(nullptr, "0,0,9,,", kILCDTextVersion).ReviewType, 5);
}

TEST_F(ILCDValidationTest, ReviewerListsAndTheirOlderDefault) {
  // The list 3,2,5,2 holds the positions 2 and 5.
  EXPECT_EQ(TILCDReview(nullptr, "0,0,1,,,3,2,5,2", kILCDTextVersion).Reviewers, (std::vector<int32_t>{2, 5}));

  // Without a reviewer list the n-th review takes the object's n-th reviewer.
  AddUser("First", 1);
  const std::string without_list = "2,\"0,0,1,a,b\",\"0,0,1,c,d\"";
  TILCDValidation one(&process_, without_list, kILCDTextVersion);
  EXPECT_EQ(one.GetReview(0)->Reviewers, std::vector<int32_t>{0});
  EXPECT_TRUE(one.GetReview(1)->Reviewers.empty());
  AddUser("Second", 2);
  TILCDValidation two(&process_, without_list, kILCDTextVersion);
  EXPECT_EQ(two.GetReview(1)->Reviewers, std::vector<int32_t>{1});
  EXPECT_EQ(two.GetReview(1)->GetReviewer(0), users_[1].get());
  EXPECT_EQ(two.GetReview(0)->GetOwnerObject(), &process_);
}

TEST_F(ILCDValidationTest, DeletingAReviewerRenumbersTheOtherReviews) {
  for (int i = 0; i < 4; ++i) AddUser("User " + std::to_string(i), static_cast<uint32_t>(i + 1));
  TILCDValidation validation(&process_, "2,\"0,0,1,,,2,1,0\",\"0,0,1,,,1,3\"", kILCDTextVersion);
  TILCDReview& first = *validation.GetReview(0);
  TILCDReview& second = *validation.GetReview(1);
  first.DeleteReviewer(0);  // position 1
  EXPECT_EQ(first.Reviewers, std::vector<int32_t>{0});
  EXPECT_EQ(second.Reviewers, std::vector<int32_t>{2});
  EXPECT_EQ(process_.GetPropertyObjectCount(kILCDReviewerKey), 3);
  EXPECT_EQ(second.GetReviewer(0), users_[3].get());
  first.DeleteReviewer(5);  // outside: nothing
  EXPECT_EQ(first.ReviewerCount(), 1);

  // A new reviewer takes the first empty position, else one after the end
  // (1010 addresses list 10 with positions kept).
  process_.SetPropertyObject(1, 1000 + kILCDReviewerKey, nullptr);
  ASSERT_EQ(process_.GetPropertyObjectCount(kILCDReviewerKey), 3);
  TUser extra;
  first.AddReviewer(&extra);
  EXPECT_EQ(first.Reviewers, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(first.GetReviewer(1), &extra);
  first.AddReviewer(nullptr);
  EXPECT_EQ(first.ReviewerCount(), 2);
  second.AddReviewer(&extra);
  EXPECT_EQ(second.Reviewers, (std::vector<int32_t>{2, 3}));
  first.MoveReviewer(0, true);
  EXPECT_EQ(first.Reviewers, (std::vector<int32_t>{1, 0}));
  first.MoveReviewer(1, true);
  EXPECT_EQ(first.Reviewers, (std::vector<int32_t>{1, 0}));
}

TEST_F(ILCDValidationTest, ScopesAndIndicatorsStaySortedAndEmptySetsDelete) {
  TILCDReview review(nullptr);
  review.SetScopeMethods(5, 0);
  EXPECT_EQ(review.ScopeCount(), 0);
  review.SetScopeMethods(5, Bits({1}));
  review.SetScopeMethods(2, Bits({0, 6}));
  EXPECT_EQ(review.GetScope(0)->Scope, 2);
  EXPECT_EQ(review.GetScopeMethodsCaption(2), "Validation of data sources, Expert judgement");
  EXPECT_EQ(review.GetScopeMethodsCaption(4), "");
  review.SetScopeMethods(5, Bits({2}));
  EXPECT_EQ(review.GetScopeMethods(5), Bits({2}));
  review.SetScopeMethods(2, 0);
  EXPECT_EQ(review.ScopeCount(), 1);
  review.SetQualityValue(6, 0);
  review.SetQualityValue(1, 4);
  review.SetQualityValue(6, 2);
  ASSERT_EQ(review.QualityIndicatorCount(), 2);
  EXPECT_EQ(review.GetQualityIndicator(0)->Indicator, 1);
  EXPECT_EQ(review.GetQualityValue(6), 2);
  EXPECT_EQ(review.IndexOfQualityIndicator(6), 1);
}

// A count above what the rest of the text holds reads the entries that are
// there: 2^31 - 1 entries neither allocate nor loop over an exhausted text.
TEST_F(ILCDValidationTest, CountsAboveWhatTheTextHoldsReadWhatIsThere) {
  struct Case {
    const char* review;
    int32_t scopes;
    int32_t indicators;
    std::vector<int32_t> reviewers;
  };
  const Case cases[] = {
      {R"(2147483647,"1,2")", 1, 0, {}},
      {R"(0,2147483647,"4,1")", 0, 1, {}},
      {"0,0,5,,,2147483647,3", 0, 0, {3}},
      {"0,0,5,,,2147483647,3,", 0, 0, {3, 0}},  // the empty last field is there
      {R"(2147483648,"1,2")", 0, 0, {}},        // no 32-bit count: none
  };
  for (const Case& c : cases) {
    const TILCDReview review(nullptr, c.review, kILCDTextVersion);
    EXPECT_EQ(review.ScopeCount(), c.scopes) << c.review;
    EXPECT_EQ(review.QualityIndicatorCount(), c.indicators) << c.review;
    EXPECT_EQ(review.Reviewers, c.reviewers) << c.review;
  }
  EXPECT_EQ(TILCDReview(nullptr, R"(2147483647,"1,2")", kILCDTextVersion).GetScopeMethods(1), Bits({2}));
  EXPECT_EQ(TILCDReview(nullptr, R"(0,2147483647,"4,1")", kILCDTextVersion).GetQualityValue(4), 1);

  const TILCDValidation validation(&process_, R"(2147483647,"0,0,2,a,b,0")", kILCDTextVersion);
  ASSERT_EQ(validation.Count(), 1);
  EXPECT_EQ(validation.GetReview(0)->ToText(), "0,0,2,a,b,0");
  EXPECT_EQ(TILCDValidation(&process_, "2147483647", kILCDTextVersion).Count(), 0);

  // Many entries cost one step each, not a sort of the list per entry.
  std::string many = "2147483647";
  for (int i = 0; i < 20000; ++i) many += i % 2 == 0 ? ",3" : R"(,"7,""1,11""")";
  const TILCDReview large(nullptr, many, kILCDTextVersion);
  EXPECT_EQ(large.ToText(), R"(2,"3,","7,""1,11""",0,0,,,0)");
}

// A scope listed twice keeps the methods of both; an indicator rated twice
// keeps the lower value number. Text, JSON and the lists then hold the same.
TEST_F(ILCDValidationTest, RepeatedScopesAndIndicatorsMergeIntoOneEntry) {
  const TILCDValidation validation(
      &process_, R"(1,"3,""3,1"",""5,0"",""3,""""2,5"""""",2,""4,3"",""4,1"",2,d,o,1,0")", kILCDTextVersion);
  TILCDReview& review = *validation.GetReview(0);
  ASSERT_EQ(review.ScopeCount(), 2);
  EXPECT_EQ(review.GetScopeMethods(3), Bits({1, 2, 5}));
  EXPECT_EQ(review.IndexOfScope(3), 0);
  ASSERT_EQ(review.QualityIndicatorCount(), 1);
  EXPECT_EQ(review.GetQualityValue(4), 1);
  const std::string text = R"(2,"3,""1,2,5""","5,0",1,"4,1",2,d,o,1,0)";
  EXPECT_EQ(review.ToText(), text);

  TJSONObjectSOAdapter json;
  validation.WriteToJSON(json);
  EXPECT_NE(json.AsJSON().find(R"("scopes":{"lifeCycleInventoryResults":[{"method":"SampleTests"},)"
                               R"({"method":"EnergyBalance"},{"method":"DatasetCrossCheck"}],)"
                               R"("documentation":[{"method":"SourceValidation"}]},)"
                               R"("qualityIndicators":{"precision":"Good"})"),
            std::string::npos)
      << json.AsJSON();
  TILCDValidation back(&process_);
  back.ReadFromJSON(json);
  back.GetReview(0)->Reviewers = review.Reviewers;  // not read back from JSON
  EXPECT_EQ(back.GetReview(0)->ToText(), text);

  // Added in code the same way: one entry per number.
  auto again = std::make_unique<TILCDScope>(&review);
  again->Scope = 5;
  again->Methods = Bits({7});
  review.AddScope(std::move(again));
  EXPECT_EQ(review.ScopeCount(), 2);
  EXPECT_EQ(review.GetScopeMethods(5), Bits({0, 7}));
  auto rated = std::make_unique<TILCDQualityIndicator>(&review);
  rated->Indicator = 4;
  rated->Value = 0;
  review.AddQualityIndicator(std::move(rated));
  EXPECT_EQ(review.QualityIndicatorCount(), 1);
  EXPECT_EQ(review.GetQualityValue(4), 0);
}

TEST_F(ILCDValidationTest, TheJSONFormUsesTheILCDNames) {
  AddUser("Reviewer", 9);
  TCitation report;
  report.SetGuid(TGUID{0xCD000000, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}});
  process_.SetPropertyObject(0, kILCDReportKey, &report);
  TILCDValidation validation(&process_);
  auto review = validation.CreateReview();
  review->ReviewType = 1;
  review->Texts = {"details", "other"};
  review->SetScopeMethods(8, Bits({3, 0}));
  review->SetScopeMethods(0, Bits({11}));
  review->SetQualityValue(5, 6);
  review->Reviewers = {0, 3};
  validation.Add(std::move(review));
  validation.Add(validation.CreateReview());

  TJSONObjectSOAdapter json;
  validation.WriteToJSON(json);
  EXPECT_EQ(json.AsJSON(),
            "{\"reviews\":[{\"reviewType\":\"InternalIndependantReview\",\"reviewDetails\":\"details\","
            "\"otherReviewDetails\":\"other\",\"scopes\":{\"rawData\":[{\"method\":\"EvidenceCollection\"}],"
            "\"goalAndScopeDefinition\":[{\"method\":\"SourceValidation\"},{\"method\":\"ElementBalance\"}]},"
            "\"qualityIndicators\":{\"methodologicalAppropriateness\":\"NotApplicable\"},\"reviewer-refs\":["
            "\"{C7000000-0000-4000-8000-000000000009}\"],\"report-ref\":\"{CD000000-0000-4000-8000-000000000001}\"},"
            "{\"reviewType\":\"NotReviewed\",\"reviewDetails\":\"\",\"otherReviewDetails\":\"\",\"scopes\":{},"
            "\"qualityIndicators\":{},\"reviewer-refs\":[],\"report-ref\":"
            "\"{00000000-0000-0000-0000-000000000000}\"}]}");

  TILCDValidation back(&process_);
  back.ReadFromJSON(json);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetReview(0)->ToText(), "2,\"0,11\",\"8,\"\"0,3\"\"\",1,\"5,6\",1,details,other,0");
  EXPECT_EQ(back.GetReview(1)->ReviewType, kILCDNotReviewed);

  // A validation without reviews writes and reads the empty text.
  TILCDValidation empty(&process_, "", kILCDTextVersion);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.ToText(), "");
}

TEST_F(ILCDValidationTest, UnknownNamesRaiseWithTheirTexts) {
  auto parse = [](const std::string& text) {
    std::unique_ptr<TJSONValueSOAdapter> value = ParseJSONValue(text);
    return std::unique_ptr<TJSONObjectSOAdapter>(dynamic_cast<TJSONObjectSOAdapter*>(value.release()));
  };
  auto read = [&](const std::string& text) {
    auto json = parse(text);
    TILCDValidation validation(&process_);
    validation.ReadFromJSON(*json);
  };
  struct Case {
    const char* json;
    const char* message;
  };
  for (const Case& c :
       {Case{R"({"reviews":[{"reviewType":"Reviewed"}]})", "\"Reviewed\""},
        Case{R"({"reviews":[{}]})", "\"\""},
        Case{R"({"reviews":[{"reviewType":"NotReviewed","scopes":{"rawData":[{"method":"Guess"}]}}]})",
             "\"Guess\" unknown"},
        Case{R"({"reviews":[{"reviewType":"NotReviewed","qualityIndicators":{"precision":"Great"}}]})",
             "unknown name: <Great>"},
        Case{R"({"reviews":[{"reviewType":"notReviewed"}]})", "\"notReviewed\""}}) {
    try {
      read(c.json);
      ADD_FAILURE() << c.json;
    } catch (const EInvalidArgumentException& error) {
      EXPECT_STREQ(error.what(), c.message) << c.json;
    }
  }
  // Without "reviews" nothing happens.
  auto json = parse("{}");
  TILCDValidation validation(&process_);
  validation.ReadFromJSON(*json);
  EXPECT_EQ(validation.Count(), 0);
}

}  // namespace
}  // namespace ilcd_validation_test
}  // namespace kuvo
