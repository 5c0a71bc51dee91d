// One QApplication for the whole test program, on the offscreen platform
// unless the environment names another, and the folder for pictures.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "ui/qt/qt_test_support.h"

namespace kuvo::test {
namespace {

class TQtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "ui_qt_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);

}  // namespace

std::string PicturePath(const std::string& name) { return std::string(KUVO_PICTURE_DIR) + "/" + name + ".png"; }

}  // namespace kuvo::test
