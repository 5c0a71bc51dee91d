// The ILCD review frame's behaviour without widgets: panels from the record,
// grid texts and editors, edits written into property 36, reviewers with
// the double-entry rule, reports, and the clipboard text with its paste.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/ilcd_review_frame.h"
#include "exchange/review_frame_fixture.h"
#include "foundation/messages.h"
#include "support/message_capture.h"

namespace kuvo {
namespace ilcd_review_frame_test {
namespace {

using ILCDReviewFrameTest = test::ReviewFrameTest;

TEST_F(ILCDReviewFrameTest, WithoutReviewsTheFrameIsTheButtonPanel) {
  Open("");
  EXPECT_TRUE(frame_.Panels().empty());
  EXPECT_EQ(frame_.FrameHeight(), TILCDReviewFrame::ButtonPanelHeight);
  EXPECT_EQ(frame_.ReviewsToText(), "\r\n");
  EXPECT_EQ(frame_.GetCaption(), "Review");
  frame_.AddReview();
  ASSERT_EQ(frame_.Panels().size(), 1u);
  EXPECT_EQ(Stored(), "1,\"0,0,5,,,0\"");
  EXPECT_EQ(frame_.Panels()[0].TypeIndex, kILCDNotReviewed);
  EXPECT_EQ(frame_.Panels()[0].Reviewers.back().Text, "Add");
  EXPECT_GT(frame_.FrameHeight(), TILCDReviewFrame::ButtonPanelHeight);
}

TEST_F(ILCDReviewFrameTest, GridTextsAndTheEditorsOfTheRightReview) {
  Open("2,\"1,\"\"0,\"\"\"\"0,4\"\"\"\"\"\",0,1,a,b,0\",\"1,\"\"3,7\"\",1,\"\"4,1\"\",2,c,d,0\"");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkScopes, 0, 1, 0), "Scope of review");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkScopes, 0, 2, 0), "Method(s) of review");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkQuality, 0, 2, 0), "Value");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkScopes, 0, 0, 1), "");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkScopes, 0, 1, 1), "Raw data");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkScopes, 0, 2, 1),
            "Validation of data sources, Cross-check with other source");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkScopes, 0, 2, 10), "");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkQuality, 1, 2, 5), "Good");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkQuality, 0, 2, 5), "Not evaluated / unknown");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkScopes, 7, 1, 1), "");

  // The methods editor of the second review's scope grid checks its methods.
  const auto editor = frame_.GetCellEditor(TILCDReviewFrame::gkScopes, 1, 2, 4);
  ASSERT_EQ(editor.Items.size(), 12u);
  for (size_t m = 0; m < 12; ++m) EXPECT_EQ(editor.Checked[m], m == 7) << m;
  EXPECT_EQ(frame_.GetCellEditor(TILCDReviewFrame::gkQuality, 1, 2, 5).ItemIndex, 1);
  EXPECT_TRUE(frame_.GetCellEditor(TILCDReviewFrame::gkScopes, 1, 1, 4).Items.empty());
  frame_.SetScopeMethods(1, 3, 0);
  frame_.SetQualityValue(0, 6, 0);
  EXPECT_EQ(Stored(), "2,\"1,\"\"0,\"\"\"\"0,4\"\"\"\"\"\",1,\"\"6,0\"\",1,a,b,0\",\"0,1,\"\"4,1\"\",2,c,d,0\"");
  EXPECT_EQ(host_.modified, 2);

  // Read-only: no editors, the reviewer menu only offers details.
  host_.read_only = true;
  EXPECT_TRUE(frame_.GetCellEditor(TILCDReviewFrame::gkScopes, 1, 2, 4).Items.empty());
  EXPECT_EQ(frame_.ReviewerMenuEnabled(), (std::vector<bool>{false, false, false, false, true}));
}

TEST_F(ILCDReviewFrameTest, TextEditsAreStoredAlsoWhenOnlyTheCaseChanges) {
  Open("1,\"0,0,5,Measured data,,0\"");
  frame_.MemoExit(0, 0, "Measured data");
  EXPECT_EQ(host_.modified, 0);
  frame_.MemoExit(0, 0, "measured DATA");
  EXPECT_EQ(frame_.Validation()->GetReview(0)->Texts[0], "measured DATA");
  EXPECT_EQ(Stored(), "1,\"0,0,5,measured DATA,,0\"");
  frame_.MemoExit(0, 1, "later");
  frame_.ReviewTypeChange(0, 3);
  EXPECT_EQ(Stored(), "1,\"0,0,3,measured DATA,later,0\"");
  EXPECT_EQ(host_.modified, 3);
  // Controls of no panel are ignored.
  frame_.MemoExit(4, 0, "x");
  EXPECT_EQ(host_.modified, 3);
}

// A record whose text lists scope 3 twice: the grid shows the methods of
// both, and an edit of that scope replaces them all.
TEST_F(ILCDReviewFrameTest, AScopeListedTwiceIsShownAndEditedAsOne) {
  Open(R"(1,"2,""3,1"",""3,""""2,5"""""",0,2,d,o,0")");
  EXPECT_EQ(frame_.GetReviewCellText(TILCDReviewFrame::gkScopes, 0, 2, 4),
            "Sample tests on calculations, Energy balance, Cross-check with other data set");
  const auto editor = frame_.GetCellEditor(TILCDReviewFrame::gkScopes, 0, 2, 4);
  for (size_t m = 0; m < 12; ++m) EXPECT_EQ(editor.Checked[m], m == 1 || m == 2 || m == 5) << m;
  frame_.SetScopeMethods(0, 3, 1u << 7);
  EXPECT_EQ(Stored(), R"(1,"1,""3,7"",0,2,d,o,0")");
  frame_.SetScopeMethods(0, 3, 0);
  EXPECT_EQ(Stored(), R"(1,"0,0,2,d,o,0")");
}

TEST_F(ILCDReviewFrameTest, ReviewersAreAddedOnceMovedAndDeleted) {
  Open("1,\"0,0,5,,,0\"");
  frame_.ReviewerListClick(0, 0, false);  // "Add" with an empty name adds nobody
  EXPECT_EQ(frame_.Panels()[0].Reviewers.size(), 1u);
  frame_.AddReviewerByName(0, "Nobody");
  frame_.AddReviewerByName(0, users_[0]->GetDisplayNameWithType());
  frame_.AddReviewerByName(0, users_[1]->GetDisplayNameWithType());
  ASSERT_EQ(frame_.Panels()[0].Reviewers.size(), 3u);
  EXPECT_EQ(frame_.Panels()[0].Reviewers[2].Text, "Add");
  EXPECT_EQ(Stored(), "1,\"0,0,5,,,2,0,1\"");
  EXPECT_EQ(object_.GetPropertyObject(1, kILCDReviewerKey), users_[1].get());

  frame_.AddReviewerByName(0, users_[0]->GetDisplayNameWithType());
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "Double entry is not allowed!");
  EXPECT_EQ(frame_.Panels()[0].Reviewers.size(), 3u);

  frame_.MoveReviewer(0, 0, false);
  EXPECT_EQ(frame_.Panels()[0].Reviewers[0].Object, users_[1].get());
  EXPECT_EQ(Stored(), "1,\"0,0,5,,,2,1,0\"");
  frame_.MoveReviewer(0, 1, false);  // not onto "Add"
  EXPECT_EQ(frame_.Panels()[0].Reviewers[1].Object, users_[0].get());

  frame_.ReviewerListClick(0, 0, true);
  frame_.ReviewerDetails(0, 1);
  EXPECT_EQ(host_.opened, (std::vector<TKuvoObject*>{users_[1].get(), users_[0].get()}));

  frame_.DeleteReviewer(0, 0);
  EXPECT_EQ(frame_.Panels()[0].Reviewers.size(), 2u);
  EXPECT_EQ(Stored(), "1,\"0,0,5,,,1,0\"");
  EXPECT_EQ(object_.GetPropertyObjectCount(kILCDReviewerKey), 1);
  EXPECT_EQ(object_.GetPropertyObject(0, kILCDReviewerKey), users_[0].get());
}

TEST_F(ILCDReviewFrameTest, ReportsAreCitationsAtTheReviewsPosition) {
  Open("2,\"0,0,5,,,0\",\"0,0,5,,,0\"");
  EXPECT_FALSE(frame_.ReportExit(1, "No such report"));
  EXPECT_EQ(host_.modified, 0);
  EXPECT_TRUE(frame_.ReportExit(1, " Audit 2024 "));
  EXPECT_EQ(frame_.Panels()[1].ReportText, "Audit 2024");
  EXPECT_EQ(object_.GetPropertyObject(1, kILCDReportKey), &report_);
  EXPECT_EQ(object_.GetPropertyObject(0, kILCDReportKey), nullptr);
  EXPECT_EQ(host_.modified, 1);
  EXPECT_TRUE(frame_.ReportExit(1, "Audit 2024"));  // unchanged: nothing marked
  EXPECT_EQ(host_.modified, 1);

  TCitation fresh;
  fresh.SetName("Fresh");
  host_.new_citation = &fresh;
  frame_.NewReport(0);
  EXPECT_EQ(object_.GetPropertyObject(0, kILCDReportKey), &fresh);

  // Deleting the first review moves the second one's report down.
  frame_.DeleteReview(0);
  ASSERT_EQ(frame_.Panels().size(), 1u);
  EXPECT_EQ(object_.GetPropertyObject(0, kILCDReportKey), &report_);
  EXPECT_EQ(frame_.Panels()[0].ReportText, "Audit 2024");
  EXPECT_EQ(Stored(), "1,\"0,0,5,,,0\"");
}

TEST_F(ILCDReviewFrameTest, ClipboardTextReadsBackAndAPasteStoresTheRecord) {
  Open("2,\"1,\"\"0,\"\"\"\"0,4\"\"\"\"\"\",1,\"\"4,1\"\",3,\"\"line 1\r\nline 2\"\",later,0\",\"0,0,1,,,0\"");
  frame_.AddReviewerByName(0, users_[0]->GetDisplayNameWithType());
  frame_.ReportExit(1, "Audit 2024");
  const std::string text = frame_.ReviewsToText();
  EXPECT_EQ(text.rfind("Type of review\tAccredited third party review\r\nScope of review\tMethod(s) of review\r\n"
                       "Raw data\tValidation of data sources, Cross-check with other source\r\n",
                       0),
            0u)
      << text;
  size_t count = 0;
  for (size_t at = text.find("Type of review"); at != std::string::npos; at = text.find("Type of review", at + 1))
    ++count;
  EXPECT_EQ(count, 2u);
  EXPECT_NE(text.find("Reviewer name and institution\r\n" + users_[0]->GetDisplayNameWithType() + "\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("Review\tAudit 2024\r\n"), std::string::npos);

  // Checking changes nothing.
  const std::string stored = Stored();
  const int modified = host_.modified;
  EXPECT_TRUE(frame_.ParseReviewText(text, false));
  EXPECT_EQ(Stored(), stored);
  EXPECT_EQ(host_.modified, modified);
  EXPECT_EQ(frame_.Validation()->Count(), 2);

  // Pasting: the reviewer and report lists are cleared, the pasted reviews
  // have no reviewers, and the object's text is the record's at once.
  EXPECT_TRUE(frame_.PasteReviewText(text));
  EXPECT_EQ(object_.GetPropertyObjectCount(kILCDReviewerKey), 0);
  EXPECT_EQ(object_.GetPropertyObjectCount(kILCDReportKey), 0);
  ASSERT_EQ(frame_.Validation()->Count(), 2);
  const TILCDReview& first = *frame_.Validation()->GetReview(0);
  EXPECT_EQ(first.ReviewType, 3);
  EXPECT_EQ(first.Texts[0], "line 1\r\nline 2");
  EXPECT_EQ(first.Texts[1], "later");
  EXPECT_EQ(first.GetScopeMethods(0), 0x11);
  EXPECT_EQ(first.GetQualityValue(4), 1);
  EXPECT_TRUE(first.Reviewers.empty());
  // Every rating row of the grid is taken over, "not evaluated" ones too.
  EXPECT_EQ(first.QualityIndicatorCount(), 7);
  EXPECT_EQ(Stored(), frame_.Validation()->ToText());
  EXPECT_GT(host_.modified, modified);
  EXPECT_EQ(frame_.Panels().size(), 2u);
}

TEST_F(ILCDReviewFrameTest, AFaultyPasteKeepsTheReviewsBeforeIt) {
  Open("2,\"0,0,1,a,,0\",\"1,\"\"3,7\"\",0,2,b,,0\"");
  const std::string good = frame_.ReviewsToText();
  std::string bad = good;
  const size_t second = bad.find("Type of review", 1);
  const size_t scope = bad.find("LCI results", second);
  ASSERT_NE(scope, std::string::npos);
  bad.replace(scope, 11, "Wrong scope");
  EXPECT_FALSE(frame_.ParseReviewText(bad, false));
  EXPECT_EQ(frame_.Validation()->Count(), 2);
  EXPECT_FALSE(frame_.PasteReviewText(bad));
  ASSERT_EQ(frame_.Validation()->Count(), 1);
  EXPECT_EQ(frame_.Validation()->GetReview(0)->Texts[0], "a");
  EXPECT_EQ(frame_.Validation()->GetReview(0)->ReviewType, 1);
  EXPECT_EQ(Stored(), frame_.Validation()->ToText());

  // A missing heading and an unknown type caption fail too.
  EXPECT_FALSE(frame_.ParseReviewText("Type of review\tGreat review\r\n", false));
  EXPECT_FALSE(frame_.ParseReviewText(good.substr(0, good.find("Review details")), false));
}

}  // namespace
}  // namespace ilcd_review_frame_test
}  // namespace kuvo
