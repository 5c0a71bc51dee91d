// The free-parameter package: which parameters are offered, the request
// grid, the package JSON with its key order and nulls, the exchange file,
// the upload, and what reaches the debug log.
#include <gtest/gtest.h>

#include <string>

#include "exchange/free_parameter_export.h"
#include "foundation/byte_stream.h"
#include "foundation/command_line.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/guid.h"
#include "foundation/program_settings.h"
#include "foundation/zip_container.h"
#include "model/params/formula_token.h"
#include "platform/zip/zip.h"
#include "support/param_owner.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace free_parameter_export_test {
namespace {

constexpr TGUID kPlanGuid{0xC2000000, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07}};
constexpr TGUID kPackageGuid{0x12345678, 0x9ABC, 0x4DEF, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

class TRecordingUpload : public IParameterUploadTarget {
 public:
  void Upload(int32_t kind, TStream& stream) override {
    kinds.push_back(kind);
    TMemoryStream copy;
    stream.SetPosition(0);
    copy.CopyFrom(stream);
    bytes = copy.Bytes();
  }
  std::vector<int32_t> kinds;
  std::string bytes;
};

class FreeParameterExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plan_.SetName("Frame, \"light\"");
    plan_.SetGuid(kPlanGuid);
    TObjectParameter& load = plan_.Add("load", 1.5);
    load.SetMin(0.5);
    load.SetMax(2);
    load.SetStandardDeviation(10);
    load.SetComment("per trip");
    TObjectParameter& fuel = plan_.Add("fuel", 0.3);
    fuel.SetFormula(TKuvoTokenPtr(new TKuvoTokenConst("6")));
    ASSERT_FALSE(fuel.IsFree());
    plan_.Add("share", 0.25);  // no bounds
  }

  std::string PackageJSON(const TFreeParameterDAOs& list, const std::string& comment) {
    TPackage package;
    package.Uuid = kPackageGuid;
    package.Plan = &plan_;
    package.Comment = comment;
    package.SetParameters(list);
    return package.ToJSONText();
  }

  test::TTestParamOwner plan_;
  test::TempDir dir_;
};

TEST_F(FreeParameterExportTest, OnlyFreeParametersAreOfferedAndTheGridShowsThem) {
  TExportParametersToTresol exporter;
  bool shown = false;
  exporter.RequestForm = [&](TParameterRequestGrid& grid, std::string&) {
    shown = true;
    EXPECT_EQ(grid.PlanName(), plan_.GetName());
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.GetCellText(1, 0), "Name");
    EXPECT_EQ(grid.GetCellText(5, 0), "StdDev");
    EXPECT_EQ(grid.GetCellText(1, 1), "load");
    EXPECT_EQ(grid.GetCellText(1, 2), "share");
    EXPECT_EQ(grid.GetCellText(0, 1), "X");
    EXPECT_EQ(grid.GetCellText(2, 1), "1.5");
    EXPECT_EQ(grid.GetCellText(3, 1), "0.5");
    EXPECT_EQ(grid.GetCellText(3, 2), "");  // no minimum
    EXPECT_EQ(grid.GetCellText(4, 2), "");
    EXPECT_EQ(grid.GetCellText(5, 1), "10 %");
    EXPECT_EQ(grid.GetCellText(6, 1), "per trip");
    EXPECT_EQ(grid.GetCellText(1, 3), "");  // beyond the list
    EXPECT_EQ(grid.GetCellType(0, 1), TParameterRequestGrid::ctpLogical);
    EXPECT_EQ(grid.GetCellType(6, 1), TParameterRequestGrid::ctpText);
    EXPECT_EQ(grid.GetCellType(1, 1), TParameterRequestGrid::ctpFixedText);
    EXPECT_EQ(grid.GetCellType(0, 0), TParameterRequestGrid::ctpFixedText);
    return false;
  };
  exporter.Execute(plan_);
  EXPECT_TRUE(shown);
}

TEST_F(FreeParameterExportTest, SelectingCellsEnablesSendingAndCommentsAreTrimmed) {
  TExportParametersToTresol exporter;
  exporter.Execute(plan_);  // no form registered: nothing happens
  TFreeParameterDAOs list;
  for (const char* name : {"load", "share"}) {
    auto item = std::make_unique<TFreeParameterDAO>();
    item->Assign(*plan_.GetParameters()[plan_.GetParameters().IndexOfName(name)]);
    list.Add(std::move(item));
  }
  TParameterRequestGrid grid;
  grid.Init("plan", &list);
  EXPECT_TRUE(grid.SendEnabled());
  EXPECT_TRUE(grid.ChangeCell(0, 1, ""));
  EXPECT_TRUE(grid.ChangeCell(0, 2, ""));
  EXPECT_FALSE(grid.SendEnabled());
  EXPECT_EQ(grid.GetCellText(0, 1), "");
  EXPECT_TRUE(grid.ChangeCell(0, 2, ""));
  EXPECT_TRUE(grid.SendEnabled());
  EXPECT_TRUE(grid.ChangeCell(6, 2, "  measured \t"));
  EXPECT_EQ(grid.GetCellText(6, 2), "measured");
  EXPECT_FALSE(grid.ChangeCell(1, 2, "renamed"));
  EXPECT_FALSE(grid.ChangeCell(0, 3, ""));
  // The plan's own parameter is untouched.
  EXPECT_EQ(plan_.GetParameters()[plan_.GetParameters().IndexOfName("share")]->GetComment(), "");

  // Only the selected parameter is in the JSON, in the key order.
  EXPECT_EQ(PackageJSON(list, "Please measure"),
            "{\"objectClass\":26,\"@objectType\":\"FreeParametersPackage\",\"uuid\":"
            "\"{12345678-9ABC-4DEF-8000-000000000001}\",\"planName\":\"Frame, \\\"light\\\"\",\"planUUID\":"
            "\"{C2000000-0000-4000-8000-000000000007}\",\"comment\":\"Please measure\",\"freeParameters\":[{"
            "\"name\":\"share\",\"value\":0.25,\"minAllowed\":null,\"maxAllowed\":null,\"standardDeviation\":0,"
            "\"comment\":\"measured\"}]}");
  // The package keeps the unselected ones in its own list.
  TPackage package;
  package.SetParameters(list);
  EXPECT_EQ(package.Parameters.Count(), 2);
  EXPECT_EQ(package.Parameters.CountSelected(), 1);
}

TEST_F(FreeParameterExportTest, TheExchangeFileHoldsThePackageAndIsReplacedWhole) {
  TExportParametersToTresol exporter;
  const std::string file = dir_.File("request.qvx");
  exporter.RequestForm = [](TParameterRequestGrid&, std::string& description) {
    description = "first";
    return true;
  };
  int asked = 0;
  exporter.SaveDialog = [&](std::string& name) {
    ++asked;
    name = file;
    return true;
  };
  exporter.Execute(plan_);
  exporter.RequestForm = [](TParameterRequestGrid& grid, std::string& description) {
    grid.ChangeCell(0, 1, "");
    description = "second";
    return true;
  };
  exporter.Execute(plan_);
  EXPECT_EQ(asked, 2);

  auto archive = zip::Archive::Open(file, false);
  std::vector<zip::EntryInfo> entries = archive->Entries();
  ASSERT_EQ(entries.size(), 2u);  // nothing of the first package is left
  EXPECT_TRUE(entries[0].name.starts_with("data/{")) << entries[0].name;
  EXPECT_TRUE(entries[0].name.ends_with("}.json")) << entries[0].name;
  EXPECT_EQ(entries[0].name.size(), 5u + 38u + 5u);
  EXPECT_EQ(entries[1].name, "contents.xml");
  archive.reset();

  TZipFileContainer container(file);
  container.EnsureOpen();
  EXPECT_EQ(container.Contents().Version, 1);
  EXPECT_EQ(container.Contents().Filename, "request.qvx");
  EXPECT_EQ(container.Contents().DataType, "QVX");
  TMemoryStream json;
  container.ExtractToStream("data\\" + entries[0].name.substr(5), json);
  EXPECT_NE(json.Bytes().find("\"comment\":\"second\""), std::string::npos) << json.Bytes();
  EXPECT_EQ(json.Bytes().find("\"name\":\"load\""), std::string::npos) << json.Bytes();

  // Cancelling the save dialog writes nothing.
  exporter.SaveDialog = [](std::string&) { return false; };
  const std::string before = test::ReadFileBytes(file);
  exporter.Execute(plan_);
  EXPECT_EQ(test::ReadFileBytes(file), before);
}

TEST_F(FreeParameterExportTest, AnUploadGetsTheExchangeFileAndTheLogOnlySizeAndGuid) {
  test::TempDir log_dir;
  const std::string log = log_dir.File("debug.log");
  const std::vector<std::string> saved = CommandLineParams();
  SetCommandLine({"-debuglog", "-debugfileout", log});
  ReloadDebugLogSettings();
  testing::internal::CaptureStderr();
  TRecordingUpload upload;
  TExportParametersToTresol exporter;
  exporter.SetUploadTarget(&upload);
  exporter.SaveDialog = [](std::string&) -> bool { ADD_FAILURE() << "no save dialog for an upload"; return false; };
  TPackage package;
  package.Uuid = kPackageGuid;
  package.Plan = &plan_;
  package.Comment = "secret plan data";
  exporter.ExportPackage(package);
  testing::internal::GetCapturedStderr();
  SetCommandLine(saved);
  ReloadDebugLogSettings();

  ASSERT_EQ(upload.kinds, std::vector<int32_t>{0});
  EXPECT_EQ(upload.bytes.substr(0, 2), "PK");
  const std::string logged = test::ReadFileBytes(log);
  EXPECT_NE(logged.find("{12345678-9ABC-4DEF-8000-000000000001}"), std::string::npos) << logged;
  EXPECT_NE(logged.find(std::to_string(package.ToJSONText().size()) + " bytes"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("secret plan data"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Frame"), std::string::npos) << logged;
}

TEST_F(FreeParameterExportTest, TheFactoryHandsOutTheRegisteredClass) {
  std::unique_ptr<IExportParametersToTresol> made = CreateExportParametersToTresol();
  EXPECT_NE(dynamic_cast<TExportParametersToTresol*>(made.get()), nullptr);
  int created = 0;
  RegisterExportParametersToTresolClass([&] {
    ++created;
    return std::make_unique<TExportParametersToTresol>();
  });
  CreateExportParametersToTresol();
  EXPECT_EQ(created, 1);
  RegisterExportParametersToTresolClass([] { return std::make_unique<TExportParametersToTresol>(); });
}

}  // namespace
}  // namespace free_parameter_export_test
}  // namespace kuvo
