// Copy all and Insert total of a whole flow through the flow form: the text
// written, a paste into another flow giving an equal object, table cells
// that keep line breaks and tabs, texts that do not fit, and a paste that
// fails half-way, which must leave the flow, the form's paste flag and the
// cache's paste mode as they were. Every form's copy pastes back, with
// empty and with filled grids.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "foundation/strings.h"
#include "model/core/application_controller.h"
#include "ui/common/details_panel.h"
#include "ui/common/flow_editor_form.h"
#include "ui/common/flow_form_fixture.h"
#include "ui/common/form_text.h"

namespace kuvo {
namespace copy_paste_description_test {
namespace {

using test::FlowFormTest;
using test::TFlowForm;

// The texts a flow form shows, in one comparable value.
std::vector<std::string> Content(const TKuvoObject& flow) {
  std::vector<std::string> content{flow.GetName(), std::to_string(flow.GetIntProperty(0))};
  for (int32_t i = 0; i < TFlowBase::kTextCount; ++i) content.push_back(flow.GetStringProperty(i));
  return content;
}

constexpr int32_t kLinesText = 9;

// Values whose own text ends without a line break before the constant that
// follows them: a comment written with a tab after it (under a details
// panel's caption) and a grid of the lines of the flow's text 9, which has
// no data rows while that text is empty; its entry row appends a line.
class TLinesForm : public TKuvoForm {
 public:
  TLinesForm() {
    TFormControl& root = Root();
    lblName = root.Add(TControlKind::Label, "lblName");
    lblName->Caption = "&Name:";
    edName = root.Add(TControlKind::Edit, "edName");
    dpComment = root.Add<TDetailsPanel>("dpComment");
    dpComment->Caption = "&Comment";
    mComment = dpComment->Add(TControlKind::Memo, "mComment");
    lblLines = root.Add(TControlKind::Label, "lblLines");
    lblLines->Caption = "Lines";
    ggLines = root.Add<TGridControl>("ggLines");
    ggLines->SetColCount(2);
    ggLines->OnChangeCell = [this](int32_t col, int32_t row, std::string& value, bool& can_change) {
      std::vector<std::string> lines = Lines();
      const size_t index = static_cast<size_t>(row - ggLines->FixedRows);
      can_change = Object() != nullptr && col == 1 && index <= lines.size() && !value.empty();
      if (!can_change) return;
      if (index == lines.size())
        lines.push_back(value);
      else
        lines[index] = value;
      std::string text;
      for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
      Object()->SetStringProperty(kLinesText, text);
      ggLines->RowCount = ggLines->FixedRows + GetGridDataRowCount(*ggLines, false);
      SetModified(true);
    };
    lblCas = root.Add(TControlKind::Label, "lblCas");
    lblCas->Caption = "CAS";
    edCas = root.Add(TControlKind::Edit, "edCas");
  }

  void FormCreate() override {
    TKuvoForm::FormCreate();
    auto grid = std::make_unique<TGridDescription>(
        ggLines, std::vector<uint8_t>{static_cast<uint8_t>(TCopyPasteFieldType::cpftString)});
    grid->ColumnCaptions = {"Line"};
    grid->RequiredColumns = {0};
    grid->PasteRange = {0, -1, 0, -1};
    AddGridDescription(std::move(grid));
  }
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    using T = TCopyPasteFieldType;
    using S = TCopyPasteSeparatorType;
    description.SetNameLabel(lblName);
    description.AddKeyControl(edName);
    description.AddField(dpComment, T::cpftConst, S::cpstCRLF);
    description.AddField(mComment, T::cpftMultiline, S::cpstTab, TFlowBase::kCommentText, kValueKindText);
    description.AddField(lblLines, T::cpftConst, S::cpstCRLF);
    description.AddField(ggLines, T::cpftTable, S::cpstCRLF);
    description.AddField(lblCas, T::cpftConst, S::cpstTab);
    description.AddField(edCas, T::cpftString, S::cpstCRLF, 0, kValueKindText);
  }
  int32_t GetGridDataRowCount(TGridControl& grid, bool data_rows_only) override {
    if (&grid != ggLines) return TKuvoForm::GetGridDataRowCount(grid, data_rows_only);
    const auto count = static_cast<int32_t>(Lines().size());
    return data_rows_only ? count : count + 1;
  }
  std::string GetCellText(TGridControl& grid, int32_t col, int32_t row, bool for_editing) override {
    const std::vector<std::string> lines = Lines();
    const int32_t index = row - grid.FixedRows;
    if (&grid != ggLines || col != 1 || index < 0 || index >= static_cast<int32_t>(lines.size()))
      return TKuvoForm::GetCellText(grid, col, row, for_editing);
    return lines[index];
  }

  TFormControl* lblName;
  TFormControl* edName;
  TDetailsPanel* dpComment;
  TFormControl* mComment;
  TFormControl* lblLines;
  TGridControl* ggLines;
  TFormControl* lblCas;
  TFormControl* edCas;

 private:
  std::vector<std::string> Lines() const {
    const std::string text = Object() != nullptr ? Object()->GetStringProperty(kLinesText) : std::string();
    return text.empty() ? std::vector<std::string>{} : SplitTextLines(text);
  }
};

// The Copy-all text without the last change on the name line, which a paste
// sets anew.
std::string WithoutChangeTime(const std::string& text) {
  const size_t name_line = text.find("\r\n", text.find("\r\n") + 2) + 2;
  const size_t line_end = text.find("\r\n", name_line);
  const size_t time = text.rfind('\t', line_end);
  return text.substr(0, time + 1) + text.substr(line_end);
}

class CopyPasteTest : public FlowFormTest {
 protected:
  void SetUp() override {
    FlowFormTest::SetUp();
    LogInAs(TKuvoUserRights::gurAdmin);
  }
};

TEST_F(CopyPasteTest, CopyAllWritesTheHeaderLinesAndEveryFieldWithItsSeparator) {
  Flow(2)->SetStringProperty(TFlowBase::kCommentText, "");
  Flow(2)->SetStringProperty(0, "74-82-8");
  auto form = OpenFlow(2);
  const std::string text = form->CopyAll();
  const std::string expected_start = "Kuvo\r\nFlows\t\tDatabase\t";
  ASSERT_EQ(text.substr(0, expected_start.size()), expected_start);
  const size_t name_line = text.find("\r\nName:\tMethane\t");
  ASSERT_NE(name_line, std::string::npos);
  const size_t body = text.find("\r\n", name_line + 2) + 2;
  EXPECT_EQ(text.substr(body),
            "Comment:\r\n"
            "\r\n"  // the empty comment is an empty line
            "CAS\t74-82-8\r\n"
            "Formula\tCH4\r\n"
            "Flow type\t" + std::to_string(Flow(2)->GetIntProperty(0)) + "\r\n"
            "Further texts\r\n"
            "Text\tValue\r\n"
            "Text 3\t\r\nText 4\t\r\nText 5\t\r\nText 6\t\r\nText 7\t\r\nText 8\t\r\nText 9\t\r\n");
}

TEST_F(CopyPasteTest, PastingACopiedFlowIntoAnotherFlowGivesAnEqualFlow) {
  TFlow* steel = Flow(1);
  steel->SetStringProperty(0, "7439-89-6");
  steel->SetStringProperty(3, "Iron\r\nsteel\tsheet");  // a cell with a line break and a tab
  steel->SetStringProperty(9, "Construction");
  auto source = OpenFlow(1);
  const std::string text = source->CopyAll();
  EXPECT_NE(text.find("Iron#KuvoNewline#steel#KuvoTab#sheet"), std::string::npos);

  auto target = OpenFlow(3);
  ASSERT_TRUE(target->PasteAll(text));
  EXPECT_EQ(Content(*Flow(3)), Content(*steel));
  EXPECT_EQ(Flow(3)->GetStringProperty(3), "Iron\r\nsteel\tsheet");
  EXPECT_EQ(Flow(3)->GetId(), 3);
  EXPECT_TRUE(target->IsModified());
  EXPECT_TRUE(target->Action(TKuvoAction::acSave).Enabled);
  EXPECT_EQ(target->edName->Text, "Steel");
  EXPECT_FALSE(target->HasFlag(TKuvoFormFlag::kfPasting));
  EXPECT_FALSE(cache_.GetPasteMode());
}

TEST_F(CopyPasteTest, AConstantThatDiffersOnlyInCaseStillMatches) {
  auto source = OpenFlow(1);
  std::string text = source->CopyAll();
  text.replace(text.find("Formula\t"), 7, "FORMULA");
  auto target = OpenFlow(2);
  EXPECT_TRUE(target->PasteAll(text));
  EXPECT_EQ(Flow(2)->GetStringProperty(1), "Fe");
}

TEST_F(CopyPasteTest, ATextThatDoesNotFitChangesNothingAndSaysSo) {
  auto source = OpenFlow(1);
  const std::string good = source->CopyAll();
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string cases[] = {
      replaced("Kuvo\r\n", "Other program\r\n"),  // another title
      replaced("Name:\t", "Label:\t"),            // another name caption
      replaced("Formula\t", "Formel\t"),          // a constant that is not there
      "",                                         // nothing at all
  };
  for (const std::string& text : cases) {
    auto target = OpenFlow(2);
    const auto before = Content(*Flow(2));
    messages_.texts.clear();
    EXPECT_FALSE(target->PasteAll(text));
    EXPECT_EQ(Content(*Flow(2)), before);
    ASSERT_EQ(messages_.texts.size(), 1u);
    EXPECT_EQ(messages_.texts[0], "It is not possible to insert the content of the clipboard.");
    EXPECT_FALSE(target->IsModified());
    EXPECT_FALSE(target->HasFlag(TKuvoFormFlag::kfPasting));
    EXPECT_FALSE(cache_.GetPasteMode());
  }
}

// A paste used to clear the cached object before refilling it, and left the
// paste flag and the cache's paste mode set when it threw.
TEST_F(CopyPasteTest, RegressionAPasteThatFailsHalfWayLeavesTheCachedFlowAndTheFlagsAsTheyWere) {
  Flow(1)->SetStringProperty(5, "#fail#");
  auto source = OpenFlow(1);
  const std::string text = source->CopyAll();

  auto target = OpenFlow(2);
  const auto before = Content(*Flow(2));
  const int32_t conversions = Flow(2)->GetConversionCount();
  EXPECT_THROW(target->PasteAll(text), Exception);
  EXPECT_EQ(Content(*Flow(2)), before);
  EXPECT_EQ(Flow(2)->GetConversionCount(), conversions);
  EXPECT_EQ(target->Object(), Flow(2));
  EXPECT_EQ(target->edName->Text, "Methane");
  EXPECT_FALSE(target->IsModified());
  EXPECT_FALSE(target->HasFlag(TKuvoFormFlag::kfPasting));
  EXPECT_FALSE(cache_.GetPasteMode());

  // The form pastes again afterwards.
  Flow(1)->SetStringProperty(5, "mix");
  EXPECT_TRUE(target->PasteAll(OpenFlow(1)->CopyAll()));
  EXPECT_EQ(Flow(2)->GetName(), "Steel");
}

TEST_F(CopyPasteTest, ADescriptionWithoutFieldsCopiesTheHeaderLinesAndPastesThemBack) {
  TKuvoForm form;
  form.Create();
  int32_t id = 1;
  form.LoadObject(400000, id, false);
  const std::string text = form.CopyAll();
  EXPECT_EQ(text.substr(0, 6), "Kuvo\r\n");
  EXPECT_NE(text.find("\r\nName\t\t"), std::string::npos);
  EXPECT_TRUE(form.PasteAll(text));
}

// Every form's Copy all pastes into another flow, which then copies as the
// source did: with grids that have data rows and with grids that have none.
// A grid without data rows used to write its header row without a line
// break, so the constant after the table was not found at a line start and
// Insert total refused the program's own copy; a comment written with a tab
// after it did the same.
enum class TFormKind { FlowEditor, FlowForm, BaseForm, Lines };
struct TRoundTrip {
  const char* name;
  TFormKind kind;
  bool empty_grid;
};
void PrintTo(const TRoundTrip& round_trip, std::ostream* os) { *os << round_trip.name; }

class CopyAllRoundTripTest : public CopyPasteTest, public ::testing::WithParamInterface<TRoundTrip> {
 protected:
  std::unique_ptr<TKuvoForm> Open(int32_t id) {
    switch (GetParam().kind) {
      case TFormKind::FlowEditor:
        return OpenFlowIn<TFlowEditorForm>(id);
      case TFormKind::FlowForm:
        return OpenFlowIn<TFlowForm>(id);
      case TFormKind::BaseForm:
        return OpenFlowIn<TKuvoForm>(id);
      case TFormKind::Lines:
        return OpenFlowIn<TLinesForm>(id);
    }
    return nullptr;
  }
};

TEST_P(CopyAllRoundTripTest, RegressionTheCopyPastesIntoAnotherFlowAndCopiesAlike) {
  TFlow* source = Flow(1);
  source->SetStringProperty(0, "7439-89-6");
  const bool empty = GetParam().empty_grid;
  if (empty) {
    // The target (Electricity) has conversions, which the paste clears.
    while (source->GetConversionCount() > 0) source->DeleteConversion(0, true);
  } else {
    source->SetStringProperty(kLinesText, "first line\r\nsecond line");
  }
  TFlow* target_flow = Flow(empty ? 3 : 2);
  const std::string text = Open(1)->CopyAll();
  std::unique_ptr<TKuvoForm> target = Open(target_flow->GetId());
  ASSERT_TRUE(target->PasteAll(text)) << text;
  EXPECT_TRUE(messages_.texts.empty());
  EXPECT_EQ(WithoutChangeTime(target->CopyAll()), WithoutChangeTime(text));
  if (GetParam().kind == TFormKind::FlowEditor) {
    EXPECT_EQ(target_flow->GetConversionCount(), source->GetConversionCount());
  }
  if (GetParam().kind == TFormKind::Lines) {
    EXPECT_EQ(target_flow->GetStringProperty(kLinesText), source->GetStringProperty(kLinesText));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, CopyAllRoundTripTest,
                         ::testing::Values(TRoundTrip{"FlowEditorWithConversions", TFormKind::FlowEditor, false},
                                           TRoundTrip{"FlowEditorWithoutConversions", TFormKind::FlowEditor, true},
                                           TRoundTrip{"FlowFormWithFurtherTexts", TFormKind::FlowForm, false},
                                           TRoundTrip{"BaseFormWithoutFields", TFormKind::BaseForm, false},
                                           TRoundTrip{"DetailsPanelAndLines", TFormKind::Lines, false},
                                           TRoundTrip{"DetailsPanelWithoutLines", TFormKind::Lines, true}),
                         [](const ::testing::TestParamInfo<TRoundTrip>& param) { return param.param.name; });

TEST_F(CopyPasteTest, AValueThatEndsWithoutALineBreakEndsItsLineBeforeTheNextConstant) {
  Flow(3)->SetStringProperty(TFlowBase::kCommentText, "Grid power");
  Flow(3)->SetStringProperty(0, "");
  auto form = OpenFlowIn<TLinesForm>(3);
  const std::string text = form->CopyAll();
  const size_t name_line = text.find("\r\nName:\tElectricity\t");
  ASSERT_NE(name_line, std::string::npos);
  EXPECT_EQ(text.substr(text.find("\r\n", name_line + 2) + 2),
            "Comment\r\n"
            "Grid power\t\r\n"  // the tab after the comment, then the line's end
            "Lines\r\n"
            "Line\r\n"  // the header row alone
            "CAS\t\r\n");
}

TEST_F(CopyPasteTest, AccessorsOutsideTheRangeGiveNeutralValues) {
  TCopyPasteDescription description(nullptr);
  EXPECT_EQ(description.GetControl(0), nullptr);
  EXPECT_EQ(description.GetFieldType(-1), TCopyPasteFieldType::cpftConst);
  EXPECT_EQ(description.GetSeparator(5), TCopyPasteSeparatorType::cpstTab);
  EXPECT_EQ(description.GetPropertyId(5), -1);
  EXPECT_EQ(description.GetValueKind(5), kValueKindText);
  EXPECT_EQ(description.GetKeyPropertyId(0), -1);
  TFormControl label(TControlKind::Label, "l");
  for (int i = 0; i < TCopyPasteDescription::kCapacity; ++i)
    EXPECT_TRUE(description.AddField(&label, TCopyPasteFieldType::cpftConst, TCopyPasteSeparatorType::cpstTab));
  EXPECT_FALSE(description.AddField(&label, TCopyPasteFieldType::cpftConst, TCopyPasteSeparatorType::cpstTab));
  EXPECT_EQ(description.Count(), TCopyPasteDescription::kCapacity);
}

TEST_F(CopyPasteTest, AGridPasteWhoseRequiredCellIsRefusedReusesTheRow) {
  TGridControl grid("gg");
  grid.SetColCount(3);
  grid.RowCount = 4;
  std::vector<std::string> taken;
  grid.OnChangeCell = [&](int32_t col, int32_t row, std::string& value, bool& can_change) {
    can_change = value != "bad";
    if (can_change) taken.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + value);
  };
  TGridDescription description(&grid, {1, 1});
  description.RequiredColumns = {0};
  description.ApplyTableText("bad\tx\r\nok\ty#KuvoTab#z\r\n", TGridRect{0, 1, -1, -1}, false);
  EXPECT_EQ(taken, (std::vector<std::string>{"1,1=ok", "2,1=y\tz"}));
  EXPECT_EQ(grid.Selection, (TGridRect{1, 1, 2, 1}));
}

}  // namespace
}  // namespace copy_paste_description_test
}  // namespace kuvo
