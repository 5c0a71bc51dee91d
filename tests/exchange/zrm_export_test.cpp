// The model-file export on loaded fixture models (tests/data/engine): the
// black-box part of the option tree, the ZRMX container's entries and
// manifest, the target's name and its replacement, the product model's
// plans during and after a write, and reading a container back.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/model_cache_access.h"
#include "engine/model_session.h"
#include "exchange/export_test_support.h"
#include "exchange/zrm_export.h"
#include "exchange/zrmx_file_loader.h"
#include "foundation/errors.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/model_file_password.h"
#include "foundation/zip_container.h"
#include "model/core/application_controller.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/processes/process.h"
#include "model/product/pm_part.h"
#include "model/product/pm_tree.h"
#include "model/product/product_model.h"
#include "platform/zip/zip.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace zrm_export_test {
namespace {

constexpr int32_t kPlanCode = Ord(TObjectType::Plan) * kTypeIdFactor;
constexpr int32_t kFlowCode = Ord(TObjectType::Flow) * kTypeIdFactor;
constexpr int32_t kProcessCode = Ord(TObjectType::Process) * kTypeIdFactor;
constexpr int32_t kQuantityCode = Ord(TObjectType::Quantity) * kTypeIdFactor;
constexpr int32_t kProductModelCode = Ord(TObjectType::ProductModel) * kTypeIdFactor;

using test::LoadIntoCache;

// The lines of a written model file after the objects: the options block.
std::vector<std::string> ReadAllLines(const std::string& file) {
  TKuvoFileStreamOptions options;
  options.Password = SkipPasswordCheckMarker;
  auto stream = TKuvoFileStream::Create(file, fmOpenRead, options);
  std::vector<std::string> lines;
  while (!stream->Eof()) lines.push_back(stream->ReadLine());
  return lines;
}

class ZRMExportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  // product_disassembly.zrm whose product model also names plan 1 as its
  // use-phase plan.
  std::string ProductModelWithUsePhase() {
    std::string text = test::ReadFileBytes(test::DataPath("engine/product_disassembly.zrm"));
    const size_t at = text.find("\r\n-1,3,,1,7.5\r\n");
    EXPECT_NE(at, std::string::npos);
    text.replace(at, 15, "\r\n1,3,,1,7.5\r\n");
    const std::string path = dir_.File("use_phase.zrm");
    test::WriteFileBytes(path, text);
    return path;
  }

  test::ScopedTimeZone utc_{"UTC"};
  test::TempDir dir_;
  test::TMessageRecorder messages_;
};

TEST_F(ZRMExportTest, OnlyObjectsWithScenariosOpenTheDialog) {
  LoadIntoCache(test::DataPath("engine/bicycle.zrm"));
  IObjectCache& cache = *GetObjectCache();
  TKuvoObject* flow = cache.GetObjectById(2, kFlowCode);
  TKuvoObject* quantity = cache.GetObjectById(1, kQuantityCode);
  TKuvoObject* plan = cache.GetObjectById(2, kPlanCode);
  ASSERT_NE(flow, nullptr);
  ASSERT_NE(quantity, nullptr);
  EXPECT_FALSE(TZRMExport::CanExport(nullptr));
  EXPECT_FALSE(TZRMExport::CanExport(flow));
  EXPECT_FALSE(TZRMExport::CanExport(quantity));
  EXPECT_TRUE(TZRMExport::CanExport(plan));

  int shown = 0;
  const TModelExportForm previous = RegisterModelExportForm([&](TZRMExport& exporter) {
    ++shown;
    EXPECT_EQ(exporter.Model(), plan);
    return false;  // closed with Cancel: nothing is written
  });
  ShowModelExportDialog(nullptr);
  ShowModelExportDialog(flow);
  ShowModelExportDialog(quantity);
  EXPECT_EQ(shown, 0);
  ShowModelExportDialog(plan);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(messages_.texts.empty());
  RegisterModelExportForm(previous);
}

TEST_F(ZRMExportTest, TheBlackBoxPartShowsTheModelAndTheFoldersOfWhatItReferences) {
  TKuvoObject* root = LoadIntoCache(test::DataPath("engine/bicycle.zrm"));
  TZRMExport exporter;
  exporter.Prepare(*root);
  TExportOptionTree& tree = exporter.Options();
  TExportOptionNode* model = tree.ModelNode();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Text, "Bicycle");
  EXPECT_EQ(model->State, nsNone);
  EXPECT_EQ(model->Parent(), tree.BlackBoxRoot());
  // The sub-instances, sorted, each shown with what it references.
  std::vector<std::string> children;
  for (int32_t i = 0; i < model->Count(); ++i) {
    children.push_back(model->Child(i)->Object->GetName());
    EXPECT_EQ(model->Child(i)->State, nsChecked);
  }
  EXPECT_EQ(children, (std::vector<std::string>{"Assembly", "Power plant", "Stoneframe Add-In (grouped mfg)", "Truck"}));
  EXPECT_EQ(model->Child(2)->Count(), 2);

  // Folders for the referenced kinds; no process or plan lies in them.
  std::set<int32_t> folder_kinds;
  for (int32_t i = 0; i < tree.BlackBoxRoot()->Count(); ++i)
    if (IFolder* folder = tree.BlackBoxRoot()->Child(i)->Folder) folder_kinds.insert(GetSTypeID(folder->GetId()));
  EXPECT_EQ(folder_kinds.count(Ord(TObjectType::Flow)), 1u);
  EXPECT_EQ(folder_kinds.count(Ord(TObjectType::Quantity)), 1u);
  EXPECT_EQ(folder_kinds.count(Ord(TObjectType::Interpretation)), 1u);
  EXPECT_EQ(folder_kinds.count(Ord(TObjectType::Process)), 0u);
  EXPECT_EQ(folder_kinds.count(Ord(TObjectType::Plan)), 0u);

  // Unchecking a process that is shown twice changes both nodes; the
  // black-box list holds it once.
  std::vector<TExportOptionNode*> plants;
  for (TExportOptionNode* node : tree.AllNodes())
    if (node->Object != nullptr && node->Object->GetName() == "Power plant") plants.push_back(node);
  ASSERT_EQ(plants.size(), 2u);
  const size_t before = tree.BlackBoxObjects().size();
  tree.ToggleNode(plants[0]);
  EXPECT_EQ(plants[1]->State, nsUnchecked);
  const std::vector<TKuvoObject*> boxes = tree.BlackBoxObjects();
  EXPECT_EQ(boxes.size(), before + 1);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), plants[0]->Object), 1);
  EXPECT_EQ(tree.OptionLine(false), "2,7,0,0," + std::to_string(before + 1));

  // Deactivating everything below the model unchecks every process and plan.
  tree.SetSubObjectsChecked(model, false);
  for (int32_t i = 0; i < model->Count(); ++i) EXPECT_EQ(model->Child(i)->State, nsUnchecked);
  EXPECT_EQ(model->State, nsNone);
}

TEST_F(ZRMExportTest, UnusedQuantitiesCanBeLeftOutButUsedOnesNot) {
  TKuvoObject* root = LoadIntoCache(test::DataPath("engine/bicycle.zrm"));
  TZRMExport exporter;
  exporter.Prepare(*root);
  TExportOptionTree& tree = exporter.Options();
  TExportOptionNode* folder = nullptr;
  for (int32_t i = 0; i < tree.BlackBoxRoot()->Count(); ++i)
    if (tree.IsQuantityFolderNode(tree.BlackBoxRoot()->Child(i))) folder = tree.BlackBoxRoot()->Child(i);
  ASSERT_NE(folder, nullptr);
  std::vector<TExportOptionNode*> quantities;
  for (TExportOptionNode* node : tree.AllNodes())
    if (tree.IsQuantityNode(node)) quantities.push_back(node);
  ASSERT_FALSE(quantities.empty());

  EXPECT_EQ(tree.PopupItems(folder).ExcludeCaption, "Do not export non-referenced quantities");
  EXPECT_FALSE(tree.PopupItems(folder).ExportAllVisible);
  tree.ToggleExcludeQuantity(folder);
  // Used quantities stay exported, so the folder shows them (3 and 6 give 3).
  EXPECT_EQ(folder->State, nsUnchecked);
  EXPECT_TRUE(tree.PopupItems(folder).ExportAllVisible);
  EXPECT_EQ(tree.BlackBoxRoot()->State, nsNone);
  int excluded = 0;
  for (TExportOptionNode* node : quantities) {
    const bool used = tree.IsUsedQuantity(node->Object);
    EXPECT_EQ(node->State == nsDisabled, !used) << node->Text;
    if (used) {
      EXPECT_EQ(tree.PopupItems(node).ExcludeCaption, "Do not export quantity");
      EXPECT_FALSE(tree.PopupItems(node).ExcludeEnabled);
    } else {
      ++excluded;
      EXPECT_EQ(tree.PopupItems(node).ExcludeCaption, "Export quantity");
    }
    EXPECT_TRUE(tree.CanExpand(node));
  }
  EXPECT_EQ(static_cast<int>(tree.ExcludedQuantities().size()), excluded);
  // The mass of the plan's visible unit is used.
  EXPECT_TRUE(tree.IsUsedQuantity(GetObjectCache()->GetObjectById(1, kQuantityCode)));

  tree.IncludeAllQuantities(folder);
  EXPECT_TRUE(tree.ExcludedQuantities().empty());
  EXPECT_NE(folder->State, nsDisabled);
}

TEST_F(ZRMExportTest, TheContainerHoldsTheStreamTheDashboardsAndAnUnencryptedManifest) {
  TKuvoObject* root = LoadIntoCache(test::DataPath("engine/bicycle.zrm"));
  TZRMExport exporter;
  exporter.Prepare(*root);
  const std::string first = dir_.File("x.dsb"), second = dir_.File("second.dsb");
  test::WriteFileBytes(first, "first dashboard");
  test::WriteFileBytes(second, std::string("second\0dashboard", 16));
  ASSERT_TRUE(exporter.Options().AddDashboard(first));
  ASSERT_TRUE(exporter.Options().AddDashboard(second));
  exporter.SetTargetFileName(dir_.File("Car_2026_01_31.zrmx"));
  ASSERT_TRUE(exporter.Export());

  const std::string target = dir_.File("Car_2026_01_31.zrmx");
  EXPECT_TRUE(HasReadOnlyAttr(target));
  {
    auto archive = zip::Archive::Open(target, false);
    std::vector<std::string> names;
    for (const zip::EntryInfo& entry : archive->Entries()) {
      names.push_back(entry.name);
      EXPECT_EQ(entry.encrypted, entry.name != "contents.xml") << entry.name;
    }
    // The folder parts are stored with the zip format's separator.
    EXPECT_EQ(names, (std::vector<std::string>{"ZRM/Car_2026_01_31.zrm", "DSB/second.dsb", "DSB/x.dsb",
                                               "contents.xml"}));
    const std::string manifest = archive->ReadEntry(*archive->Find("contents.xml"), "", 1 << 20);
    EXPECT_NE(manifest.find("ZRMX file"), std::string::npos) << manifest;
  }
  TZipFileContainer container(target);
  container.EnsureOpen();
  const TFileContents& contents = container.Contents();
  EXPECT_EQ(contents.Caption, "ZRMX file");
  EXPECT_EQ(contents.DataType, "ZRMX");
  EXPECT_EQ(contents.Version, 6115);
  EXPECT_EQ(contents.SpVersion, ServicePackNumber);
  // The entry is found under the name with its backslash.
  TMemoryStream dashboard;
  container.ExtractToStream("DSB\\second.dsb", dashboard);
  EXPECT_EQ(dashboard.Size(), 16);
  TMemoryStream model;
  container.ExtractToStream("ZRM\\Car_2026_01_31.zrm", model);
  EXPECT_GT(model.Size(), 100);
  container.Close();

  // Read back: the model entry and both dashboards.
  TZRMXFileLoader loader;
  const std::string model_file = loader.PrepareLoadZRM_or_ZRMX(target);
  EXPECT_EQ(loader.OriginalFileType(), TZRMXFileFormat::tffZRMX);
  EXPECT_EQ(GetFileName(model_file), "Car_2026_01_31.zrm");
  EXPECT_EQ(ReadAllLines(model_file).back(), "2916,1");
  ASSERT_EQ(loader.DashboardsCount(), 2);
  EXPECT_EQ(test::ReadFileBytes(loader.GetDashboard(1)), "first dashboard");
  EXPECT_EQ(loader.GetDashboard(2), "");
  // A model file is loaded as it is.
  EXPECT_EQ(loader.PrepareLoadZRM_or_ZRMX(model_file), model_file);
  EXPECT_EQ(loader.OriginalFileType(), TZRMXFileFormat::tffZRM);
  EXPECT_EQ(loader.DashboardsCount(), 0);
}

TEST_F(ZRMExportTest, ATargetWithAnotherEndingGetsTheExtensionAppended) {
  struct Case {
    const char* chosen;
    const char* target;
    const char* entry;
  };
  for (const Case& c : {Case{"C:/models/Car_2026_01_31.zrmx", "C:/models/Car_2026_01_31.zrmx",
                             "ZRM\\Car_2026_01_31.zrm"},
                        Case{"/m/model.abc", "/m/model.abc.zrmx", "ZRM\\model.abc.zrm"},
                        Case{"/m/Model.ZRMX", "/m/Model.ZRMX", "ZRM\\Model.zrm"},
                        Case{"/m/zrmx", "/m/zrmx.zrmx", "ZRM\\zrmx.zrm"}}) {
    TZRMExport exporter;
    exporter.SetTargetFileName(c.chosen);
    EXPECT_EQ(exporter.TargetFileName(), c.target);
    EXPECT_EQ(TZRMExport::ModelEntryName(exporter.TargetFileName()), c.entry);
  }
  TZRMExport exporter;
  exporter.SetTargetFileName("/m/a.zrmx");
  EXPECT_EQ(exporter.OverwriteQuestion(), "The file \"/m/a.zrmx\" already exists. Do you really want to overwrite?");
}

// Answers the file chooser with a name; no other dialog is asked.
class TTargetChooser : public IModelExportDialogs {
 public:
  bool ChooseReportFile(std::string&) override { return false; }
  bool ChooseDashboardFile(std::string&) override { return false; }
  bool ChooseTargetFile(std::string& file_name) override {
    suggested = file_name;
    if (answer.empty()) return false;
    file_name = answer;
    return true;
  }
  bool QueryPassword(std::string&) override { return false; }
  void ShowWarning(const std::string&, const std::string&) override {}
  void WarningBeep() override {}
  std::string answer, suggested;
};

TEST_F(ZRMExportTest, StartingChoosesATargetAndAsksBeforeReplacingOne) {
  TKuvoObject* root = LoadIntoCache(test::DataPath("engine/bicycle.zrm"));
  TTargetChooser chooser;
  TZRMExport exporter(&chooser);
  exporter.Prepare(*root);
  EXPECT_FALSE(exporter.Start());  // the chooser was cancelled
  EXPECT_TRUE(GetFileName(chooser.suggested).starts_with("Bicycle 20")) << chooser.suggested;
  chooser.answer = dir_.File("new");
  EXPECT_TRUE(exporter.Start());
  EXPECT_EQ(exporter.TargetFileName(), dir_.File("new.zrmx"));
  EXPECT_TRUE(messages_.texts.empty());
  // An existing target: the question is asked (the recorder answers it).
  test::WriteFileBytes(dir_.File("new.zrmx"), "old");
  exporter.Start();
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], exporter.OverwriteQuestion());
}

TEST_F(ZRMExportTest, TheSuggestedNameKeepsLettersDigitsBlanksAndUnderscores) {
  TKuvoObject* root = LoadIntoCache(test::DataPath("engine/bicycle.zrm"));
  dynamic_cast<TKuvoObject*>(root)->SetName("Räder/Öl: 2.0 😀_x");
  TZRMExport exporter;
  exporter.Prepare(*root);
  const std::string name = GetFileName(exporter.SuggestedFileName());
  EXPECT_TRUE(name.starts_with("Räder_Öl_ 2_0 😀_x 20")) << name;
  EXPECT_TRUE(name.ends_with(".zrmx")) << name;
}

TEST_F(ZRMExportTest, AFailedExportLeavesTheOldTargetAsItWas) {
  TKuvoObject* root = LoadIntoCache(test::DataPath("engine/bicycle.zrm"));
  const std::string target = dir_.File("old.zrmx");
  test::WriteFileBytes(target, "the earlier export");
  SetFileAttrLong(target, faReadOnly);

  TZRMExport exporter;
  exporter.Prepare(*root);
  exporter.SetTargetFileName(target);
  // A dashboard that went away makes the packing fail.
  const std::string dashboard = dir_.File("gone.dsb");
  test::WriteFileBytes(dashboard, "x");
  exporter.Options().AddDashboard(dashboard);
  DeleteFileIfExists(dashboard);
  EXPECT_FALSE(exporter.Export());
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_NE(messages_.texts[0].find("gone.dsb"), std::string::npos) << messages_.texts[0];
  EXPECT_EQ(test::ReadFileBytes(target), "the earlier export");

  // Without the dashboard the read-only target is replaced.
  exporter.Options().ToggleNode(exporter.Options().FindOptionNode(kOptDashboards));
  ASSERT_TRUE(exporter.Export());
  EXPECT_TRUE(HasReadOnlyAttr(target));
  TZRMXFileLoader loader;
  EXPECT_FALSE(ReadAllLines(loader.PrepareLoadZRM_or_ZRMX(target)).empty());
}

// Fails in the middle of writing, after the objects went out.
class TFailingExport : public TZRMExport {
 public:
  void WriteObjects(TKuvoFileStream& stream) override {
    auto* model = dynamic_cast<TProductModel*>(Model());
    use_phase_during_write = model->GetUsePhasePlan();
    disassembly_during_write = model->GetDisassemblyPlan();
    exporting_during_write = ExportingProductModel();
    TZRMExport::WriteObjects(stream);
    if (fail) throw EWriteError("disk full");
  }
  bool fail = true;
  TBasicPlan* use_phase_during_write = nullptr;
  TBasicPlan* disassembly_during_write = nullptr;
  bool exporting_during_write = false;
};

TEST_F(ZRMExportTest, TheUsePhaseIsLeftOutWhenUncheckedAndBackAfterwardsAlsoAfterAFailure) {
  LoadIntoCache(ProductModelWithUsePhase());
  auto* model = dynamic_cast<TProductModel*>(GetObjectCache()->GetObjectById(1, kProductModelCode));
  ASSERT_NE(model, nullptr);
  TBasicPlan* use_phase = model->GetUsePhasePlan();
  TBasicPlan* disassembly = model->GetDisassemblyPlan();
  ASSERT_NE(use_phase, nullptr);
  ASSERT_NE(disassembly, nullptr);

  TFailingExport exporter;
  exporter.Prepare(*model);
  TExportOptionTree& tree = exporter.Options();
  // Both plans start disabled below the model; "Recycling" brings its plan back.
  std::map<TKuvoObject*, TExportOptionNode*> plan_nodes;
  for (int32_t i = 0; i < tree.ModelNode()->Count(); ++i)
    plan_nodes[tree.ModelNode()->Child(i)->Object] = tree.ModelNode()->Child(i);
  ASSERT_EQ(plan_nodes.count(use_phase), 1u);
  EXPECT_EQ(plan_nodes[use_phase]->State, nsDisabled);
  EXPECT_FALSE(tree.CanExpand(plan_nodes[use_phase]));
  tree.ToggleNode(tree.FindOptionNode(kOptRecycling, kOptProductModel));
  EXPECT_EQ(plan_nodes[disassembly]->State, nsChecked);
  EXPECT_EQ(plan_nodes[use_phase]->State, nsDisabled);

  EXPECT_THROW(exporter.WriteModelFile(dir_.File("failed.zrm")), EWriteError);
  EXPECT_EQ(exporter.use_phase_during_write, nullptr);
  EXPECT_EQ(exporter.disassembly_during_write, disassembly);
  EXPECT_TRUE(exporter.exporting_during_write);
  EXPECT_EQ(model->GetUsePhasePlan(), use_phase);
  EXPECT_EQ(model->GetDisassemblyPlan(), disassembly);
  EXPECT_FALSE(ExportingProductModel());

  // Written: the stream holds the disassembly plan but not the use phase.
  exporter.fail = false;
  const std::string file = dir_.File("product.zrm");
  exporter.WriteModelFile(file);
  EXPECT_EQ(model->GetUsePhasePlan(), use_phase);
  TKuvoObject* loaded = LoadIntoCache(file);
  ASSERT_NE(loaded, nullptr);
  auto* read = dynamic_cast<TProductModel*>(loaded);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetUsePhasePlan(), nullptr);
  ASSERT_NE(read->GetDisassemblyPlan(), nullptr);
  EXPECT_EQ(GetObjectCache()->GetObjectById(use_phase == nullptr ? 0 : 1, kPlanCode), nullptr);
}

// The use-phase plan (the model node's first child) holds the power plant and
// the steel mill. A part whose chain is the end of life with the steel mill
// keeps the mill and the plan above it detailed; the power plant becomes a
// black box. Processes of dynamic-flow types 0 and 1 are no chain: then the
// whole use-phase subtree turns black box.
TEST_F(ZRMExportTest, MarkingPrecedingChainsBoxesWhatNoPartChainShows) {
  LoadIntoCache(ProductModelWithUsePhase());
  auto* model = dynamic_cast<TProductModel*>(GetObjectCache()->GetObjectById(1, kProductModelCode));
  ASSERT_NE(model, nullptr);
  auto* mill = dynamic_cast<TProcess*>(GetObjectCache()->GetObjectById(2, kProcessCode));
  auto* end_of_life = dynamic_cast<TBasicPlan*>(GetObjectCache()->GetObjectById(3, kPlanCode));
  ASSERT_NE(mill, nullptr);
  ASSERT_NE(end_of_life, nullptr);
  TPMPart* frame = model->GetPartTree().FindPartById(2);
  ASSERT_NE(frame, nullptr);
  frame->SetRelatedPlan(end_of_life);
  frame->SetRelatedProcess(mill);

  auto states = [](TZRMExport& exporter) {
    std::map<std::string, std::vector<int32_t>> by_name;
    for (TExportOptionNode* node : exporter.Options().AllNodes())
      if (node->Object != nullptr) by_name[node->Object->GetName()].push_back(node->State);
    return by_name;
  };
  const std::string use_phase = model->GetUsePhasePlan()->GetName();
  for (uint8_t kind : {3, 1}) {
    SCOPED_TRACE(static_cast<int>(kind));
    mill->SetDynamicFlowType(kind);
    TZRMExport exporter;
    exporter.Prepare(*model);
    ASSERT_TRUE(exporter.CanMarkPrecedingChains());
    ASSERT_EQ(exporter.Options().ModelNode()->Child(0)->Object, model->GetUsePhasePlan());
    exporter.MarkPrecedingChainsAsBlackBox();
    const auto got = states(exporter);
    EXPECT_EQ(got.at("Power plant"), std::vector<int32_t>{nsUnchecked});
    if (kind == 3) {
      EXPECT_EQ(exporter.PrecedingChains(), (std::vector<TKuvoObject*>{model, end_of_life, mill}));
      EXPECT_EQ(got.at("Steel mill"), std::vector<int32_t>{nsChecked});
      EXPECT_EQ(got.at(use_phase), std::vector<int32_t>{nsDisabled});
    } else {
      EXPECT_EQ(exporter.PrecedingChains(), std::vector<TKuvoObject*>{model});
      EXPECT_EQ(got.at("Steel mill"), std::vector<int32_t>{nsUnchecked});
      EXPECT_EQ(got.at(use_phase), std::vector<int32_t>{nsUnchecked});
    }
    // Outside the use-phase subtree nothing changes.
    EXPECT_EQ(got.at("Landfill"), std::vector<int32_t>{nsChecked});
  }
  frame->SetRelatedPlan(nullptr);
  frame->SetRelatedProcess(nullptr);

  // A plan offers nothing of the kind.
  TZRMExport plan_export;
  plan_export.Prepare(*GetObjectCache()->GetObjectById(3, kPlanCode));
  EXPECT_FALSE(plan_export.CanMarkPrecedingChains());
  EXPECT_TRUE(plan_export.PrecedingChains().empty());
}

TEST_F(ZRMExportTest, EntryNamesThatLeaveTheFolderAreRefused) {
  struct Case {
    const char* model;
    const char* dashboard;
  };
  int n = 0;
  for (const Case& c : {Case{"ZRM/../../evil.zrm", nullptr}, Case{"ZRM\\..\\..\\evil.zrm", nullptr},
                        Case{"ZRM/a/../../../evil.zrm", nullptr}, Case{"ZRM/good.zrm", "DSB/../../evil.zrm"},
                        Case{"ZRM/good.zrm", "DSB\\..\\..\\evil.zrm"}}) {
    const std::string file = dir_.File("hostile" + std::to_string(++n) + ".zrmx");
    {
      auto archive = zip::Archive::Open(file, true);
      archive->AddBytes(c.model, "y", {});
      if (c.dashboard != nullptr) archive->AddBytes(c.dashboard, "y", {});
      archive->Commit();
    }
    TZRMXFileLoader loader;
    EXPECT_THROW(loader.PrepareLoadZRM_or_ZRMX(file), EUnsafeEntryName) << c.model;
    EXPECT_FALSE(FileExistsLong(dir_.File("evil.zrm"))) << c.model;
    EXPECT_EQ(loader.FilenameZRM(), "");
  }
  // Absolute names and drives never count as entries of the two folders.
  const std::string file = dir_.File("absolute.zrmx");
  {
    auto archive = zip::Archive::Open(file, true);
    archive->AddBytes("/ZRM/abs.zrm", "y", {});
    archive->AddBytes("C:/ZRM/drive.zrm", "y", {});
    archive->Commit();
  }
  TZRMXFileLoader loader;
  EXPECT_THROW(loader.PrepareLoadZRM_or_ZRMX(file), EZipError);
}

}  // namespace
}  // namespace zrm_export_test
}  // namespace kuvo
