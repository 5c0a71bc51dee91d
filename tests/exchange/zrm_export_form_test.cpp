// The export form without a window: its texts, the target chosen through
// the save dialog (a read-only file refused, the extension appended), Start
// asking before an existing target is replaced, the report chooser of the
// tree, and the popup's chain marking offered for product models only.
#include "exchange/zrm_export_form.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/model_session.h"
#include "exchange/export_test_support.h"
#include "foundation/file_utils.h"
#include "foundation/program_settings.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace {

class ZRMExportFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  test::ScopedTimeZone utc_{"UTC"};
  test::TempDir dir_;
  test::TMessageRecorder messages_;
  test::TFakeFileDialogs dialogs_;
};

TEST_F(ZRMExportFormTest, TheTargetIsChosenThroughTheSaveDialogAndStartAsksBeforeReplacingIt) {
  TZRMExport exporter;
  exporter.Prepare(*test::LoadIntoCache(test::DataPath("engine/bicycle.zrm")));
  TfmZRMExport form(exporter);
  form.Create();
  EXPECT_EQ(form.Caption, "Export model file");
  EXPECT_EQ(form.plOptionsTop->Caption, "Options");
  EXPECT_EQ(form.mBlackBoxHint->Text,
            "Details are available for objects with check marks.\r\n"
            "Objects without check marks are treated as black box modules.");
  EXPECT_EQ(form.bnStart->Hint, "Start ZRMX export");
  EXPECT_EQ(exporter.Options().Dialogs(), &form);

  // Browse: the save dialog with the suggested name; a name without the
  // extension gets it.
  dialogs_.save_answer = dir_.File("bike");
  form.bnFileNameClick();
  ASSERT_EQ(dialogs_.save_requests.size(), 1u);
  const TFileDialogRequest& request = dialogs_.save_requests[0];
  EXPECT_EQ(request.Title, "Export");
  EXPECT_EQ(request.DefaultExt, "zrmx");
  EXPECT_EQ(request.Filter, "Kuvo model file (*.zrmx)|*.zrmx");
  EXPECT_EQ(request.InitialDir, TKuvoSettings::Instance().DirDefaultZRM());
  EXPECT_TRUE(GetFileName(request.FileName).starts_with("Bicycle 20")) << request.FileName;
  EXPECT_EQ(form.lblFileName->Caption, dir_.File("bike.zrmx"));

  // An earlier export is read-only: the save dialog refuses it.
  const std::string earlier = dir_.File("earlier.zrmx");
  test::WriteFileBytes(earlier, "earlier");
  SetFileAttrLong(earlier, faReadOnly);
  dialogs_.save_answer = earlier;
  form.bnFileNameClick();
  EXPECT_EQ(form.lblFileName->Caption, dir_.File("bike.zrmx"));
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "File " + earlier + " is read only");

  // Start: a new target closes the form with OK; an existing one needs a
  // Yes to the question (the recorder answers OK, which is no Yes).
  form.bnStartClick();
  EXPECT_EQ(form.ModalResult, mrOk);
  form.ModalResult = mrNone;
  test::WriteFileBytes(dir_.File("bike.zrmx"), "old");
  form.bnStartClick();
  EXPECT_EQ(form.ModalResult, mrNone);
  EXPECT_EQ(messages_.texts.back(), exporter.OverwriteQuestion());
  form.bnCloseClick();
  EXPECT_EQ(form.ModalResult, mrCancel);
}

TEST_F(ZRMExportFormTest, TheReportChooserAndThePopupOfTheTree) {
  TZRMExport exporter;
  exporter.Prepare(*test::LoadIntoCache(test::DataPath("engine/bicycle.zrm")));
  {
    TfmZRMExport form(exporter);
    form.Create();
    TExportOptionTree& tree = exporter.Options();
    const std::string report = dir_.File("report.zrp");
    test::WriteFileBytes(report, "report");
    dialogs_.open_answers = {report};
    TExportOptionNode* report_node = nullptr;
    for (TExportOptionNode* node : tree.AllNodes())
      if (node->Text.starts_with(kOptReportView) && node->State == nsAction) report_node = node;
    ASSERT_NE(report_node, nullptr);
    form.StateImageClick(report_node);
    ASSERT_EQ(dialogs_.open_requests.size(), 1u);
    EXPECT_EQ(dialogs_.open_requests[0].Title, "Report view");
    EXPECT_EQ(dialogs_.open_requests[0].Filter, "Kuvo report file (*.zrp)|*.zrp");
    EXPECT_EQ(report_node->Text, "Report view: <" + report + ">");
    EXPECT_EQ(tree.OptionLine(true).substr(0, 2), "4,");

    const TfmZRMExport::TPopupMenu on_action = form.PopupMenu(report_node);
    EXPECT_TRUE(on_action.ClearVisible);
    EXPECT_FALSE(on_action.ActivateVisible);
    EXPECT_FALSE(on_action.PMObjectsVisible);
    form.ppClearClick();
    EXPECT_EQ(report_node->Text, "Report view: <>");
  }
  // The form is gone: the tree asks nobody.
  EXPECT_EQ(exporter.Options().Dialogs(), nullptr);

  // A product model's export offers the chain marking.
  test::LoadIntoCache(test::DataPath("engine/product_disassembly.zrm"));
  TKuvoObject* model = GetObjectCache()->GetObjectById(1, Ord(TObjectType::ProductModel) * kTypeIdFactor);
  ASSERT_NE(model, nullptr);
  TZRMExport product_export;
  product_export.Prepare(*model);
  TfmZRMExport form(product_export);
  form.Create();
  EXPECT_TRUE(form.PopupMenu(product_export.Options().ModelNode()).PMObjectsVisible);
}

}  // namespace
}  // namespace kuvo
