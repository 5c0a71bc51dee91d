// Plans of the bundled example model and of the test models painted as a
// person sees them, at 100 % and at 50 %: each picture is written under the
// build folder (pictures/plan-<name>.png) and compared with the reference
// kept in tests/data/ui/plan/<name>.png.
//
// Two pictures match when they have the same size and at most 1 % of their
// pixels differ by more than 48 in a colour channel: glyph edges may shift
// between font builds, a wrong band, head, box or label does not stay under
// that. To take new references after a deliberate change of the look, run
// the test with KUVO_UPDATE_PICTURES=1 and look at every written picture.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/cache/scenario_section.h"
#include "model/cache/cache_factory.h"
#include "model/core/object_type.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "model/scenarios/scenario_cache.h"
#include "support/message_capture.h"
#include "support/model_file.h"
#include "support/temp_dir.h"
#include "ui/plan/plan_control.h"
#include "ui/qt/painter_canvas.h"
#include "ui/qt/qt_images.h"
#include "ui/qt/qt_test_support.h"

namespace kuvo {
namespace {

constexpr int kChannelTolerance = 48;
constexpr double kDifferingShare = 0.01;

// Pixels whose red, green or blue differ by more than the tolerance; -1
// when the sizes differ.
int64_t DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  int64_t differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      if (std::abs(qRed(p[col]) - qRed(q[col])) > kChannelTolerance ||
          std::abs(qGreen(p[col]) - qGreen(q[col])) > kChannelTolerance ||
          std::abs(qBlue(p[col]) - qBlue(q[col])) > kChannelTolerance)
        ++differing;
  }
  return differing;
}

class PlanPicturesTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    test::ModelFileTest::SetUp();
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterPlanClasses();
    RegisterCacheClasses();
    InstallImageResources();
  }

  TPlan2* FindPlan(const std::string& name) {
    return dynamic_cast<TPlan2*>(cache_.FindObjectByName(name, Ord(TObjectType::Plan)));
  }

  // The plan painted at the zoom with names, amounts and connection marks,
  // as large as the plan.
  QImage Paint(TPlan2& plan, int32_t scale) {
    QImage measure(1, 1, QImage::Format_RGB32);
    TPainterCanvas metrics(measure);
    TPlan control;
    control.SetCanvas(&metrics);
    control.ShowFlowNames = true;
    control.ShowFlowAmounts = true;
    control.ShowConnectionMarks = true;
    control.LoadPlan(&plan, true);
    control.SetViewScale(scale);
    int32_t width = 0;
    int32_t height = 0;
    control.GetExtent(width, height);
    QImage image(ToView(width + 10, scale), ToView(height + 10, scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      TPainterCanvas canvas(image);
      control.PaintPlan(canvas, kNoRect, true, true);
    }
    control.SetCanvas(nullptr);
    return image;
  }

  // Paints, writes the picture and compares it with its reference.
  void ExpectPicture(TPlan2& plan, int32_t scale, const std::string& name) {
    const QImage picture = Paint(plan, scale);
    const std::string written = test::PicturePath("plan-" + name);
    std::filesystem::create_directories(std::filesystem::path(written).parent_path());
    ASSERT_TRUE(picture.save(QString::fromStdString(written), "PNG")) << written;
    const std::string reference = test::DataPath("ui/plan/" + name + ".png");
    if (const char* update = std::getenv("KUVO_UPDATE_PICTURES"); update != nullptr && *update == '1') {
      std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
      ASSERT_TRUE(picture.save(QString::fromStdString(reference), "PNG")) << reference;
      return;
    }
    QImage expected;
    ASSERT_TRUE(expected.load(QString::fromStdString(reference))) << "no reference " << reference;
    const int64_t differing = DifferingPixels(picture, expected);
    ASSERT_GE(differing, 0) << name << ": " << picture.width() << "x" << picture.height() << " instead of "
                            << expected.width() << "x" << expected.height() << "; see " << written;
    EXPECT_LE(static_cast<double>(differing), kDifferingShare * picture.width() * picture.height())
        << name << ": " << differing << " pixels differ; see " << written;
  }

  // Registering the scenario classes fills this slot for the process; the
  // next test's model files have no scenario section.
  TScopedService<IScenarioCacheSectionFactory> scenario_sections_{ScenarioCacheSectionSlot(),
                                                                  ScenarioCacheSectionSlot().Get()};
  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  test::TScopedMessageLog log_;
};

TEST_F(PlanPicturesTest, TheExampleModelsManufacturingPlan) {
  // The example model holds a scenario environment.
  RegisterScenarioClasses();
  reader_.Load(cache_, "../../examples/garden-bench.zrm");
  TPlan2* plan = FindPlan("Stoneframe Add-In (grouped mfg)");
  ASSERT_NE(plan, nullptr);
  ExpectPicture(*plan, 100, "garden-bench-manufacturing-100");
  ExpectPicture(*plan, 50, "garden-bench-manufacturing-50");
}

TEST_F(PlanPicturesTest, TheTestModelsChainAndAllocationPlans) {
  reader_.Load(cache_, "model/plans/plan_model.zrm");
  TPlan2* chain = FindPlan("Chain");
  TPlan2* allocation = FindPlan("Allocation");
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(allocation, nullptr);
  ExpectPicture(*chain, 100, "plan-model-chain-100");
  ExpectPicture(*allocation, 100, "plan-model-allocation-100");
  ExpectPicture(*allocation, 50, "plan-model-allocation-50");
}

// The overlay on a real image: the rubber band's fill laid over the plan at
// 130 of 255, the rest of the picture untouched, and the saved picture back
// after the gesture.
TEST(PlanOverlayPixels, TheBandIsBlendedOverThePictureAndTheRestoreBringsItBack) {
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(QColor(255, 255, 255));
  TPainterCanvas screen(image);
  TPlan control;
  control.SetCanvas(&screen);
  control.StartDragOverlay();
  ASSERT_NE(control.DragCanvas(), nullptr);
  control.DrawRubberBand({10, 10, 30, 30});
  control.EndDragOverlay(false);
  screen.End();
  // Inside the band: 130/255 of (R 3, G 83, B 171) over white.
  const QColor inside = image.pixelColor(20, 20);
  auto mix = [](int band, int under) { return (band * 130 + under * (255 - 130)) / 255; };
  EXPECT_NEAR(inside.red(), mix(0x03, 255), 3);
  EXPECT_NEAR(inside.green(), mix(0x53, 255), 3);
  EXPECT_NEAR(inside.blue(), mix(0xAB, 255), 3);
  EXPECT_EQ(image.pixelColor(50, 5), QColor(255, 255, 255));

  // A second gesture ends with the saved picture put back.
  image.fill(QColor(255, 255, 255));
  control.StartDragOverlay();
  control.DrawConnectLine({0, 20}, {59, 20});
  EXPECT_NE(image.pixelColor(30, 20), QColor(255, 255, 255));
  control.EndDragOverlay(true);
  screen.End();
  EXPECT_EQ(image.pixelColor(30, 20), QColor(255, 255, 255));
  control.SetCanvas(nullptr);
}

}  // namespace
}  // namespace kuvo
