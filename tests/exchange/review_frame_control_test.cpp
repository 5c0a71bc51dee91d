// The review frame as a control of an editor form: Copy all writes its
// caption and reviews, Insert total checks the reviews before it applies
// them, and the control description names the frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "exchange/ilcd_review_frame.h"
#include "exchange/review_frame_fixture.h"
#include "ui/common/control_description.h"
#include "ui/common/kuvo_form.h"

namespace kuvo {
namespace review_frame_control_test {
namespace {

class TReviewForm : public TKuvoForm {
 public:
  explicit TReviewForm(IReviewFrameHost* host) {
    frReview = Root().Add<TILCDReviewFrameControl>("frReview", host);
  }
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    description.AddField(frReview, TCopyPasteFieldType::cpftConst, TCopyPasteSeparatorType::cpstCRLF);
    description.AddField(frReview, TCopyPasteFieldType::cpftMultiline, TCopyPasteSeparatorType::cpstCRLF);
  }
  TILCDReviewFrameControl* frReview;
};

class ReviewFrameControlTest : public test::ReviewFrameTest {
 protected:
  void SetUp() override {
    ReviewFrameTest::SetUp();
    form_.Create();
    Show("2,\"0,0,1,a,,0\",\"1,\"\"3,7\"\",0,2,b,,0\"");
  }
  void Show(const std::string& record) {
    object_.texts[kILCDTextProperty] = record;
    form_.frReview->Frame.SetValidation(std::make_unique<TILCDValidation>(&object_, record, kILCDTextVersion));
    form_.frReview->BuildReviewControls();
  }

  TReviewForm form_{&host_};
};

TEST_F(ReviewFrameControlTest, CopyAllWritesTheCaptionAndTheReviewsWithoutASeparatorAfterThem) {
  const std::string text = form_.CopyAll();
  const std::string reviews = form_.frReview->Frame.ReviewsToText();
  const std::string tail = "Review\r\n" + reviews;
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(DescribeControl(*form_.frReview), "frILCDValidation \"frReview\"");
}

TEST_F(ReviewFrameControlTest, InsertTotalPastesCheckedReviewsAndLeavesTheRecordAloneOtherwise) {
  const std::string copied = form_.CopyAll();
  Show("1,\"0,0,1,other,,0\"");
  ASSERT_EQ(form_.frReview->Frame.Validation()->Count(), 1);

  std::string bad = copied;
  bad.replace(bad.find("LCI results"), 11, "Wrong scope");
  const std::string before = Stored();
  EXPECT_FALSE(form_.PasteAll(bad));
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(form_.frReview->Frame.Validation()->Count(), 1);

  EXPECT_TRUE(form_.PasteAll(copied));
  ASSERT_EQ(form_.frReview->Frame.Validation()->Count(), 2);
  EXPECT_EQ(form_.frReview->Frame.Validation()->GetReview(0)->Texts[0], "a");
  EXPECT_EQ(Stored(), form_.frReview->Frame.Validation()->ToText());
}

}  // namespace
}  // namespace review_frame_control_test
}  // namespace kuvo
