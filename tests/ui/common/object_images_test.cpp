// The image index of whatever a tree or list shows: model objects, process
// instances by their reference or end-of-life kind, folders by their stored
// image, and nothing for other kinds.
#include <gtest/gtest.h>

#include "model/core/folder.h"
#include "model/core/model_services.h"
#include "model/plans/process_instance.h"
#include "model/processes/process.h"
#include "support/fake_object_cache.h"
#include "ui/common/object_images.h"

namespace kuvo {
namespace object_images_test {
namespace {

constexpr int32_t kProcessFolderId = static_cast<int32_t>(TObjectType::Process) * 100000;

class ObjectImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_base_ = GetBaseImageCount();
    SetBaseImageCount(50);
    cache_.AddFolder(kProcessFolderId, "Processes", TObjectType::Process)->SetImageIndex(20);
    process_.SetTypeId(kProcessFolderId);
  }
  void TearDown() override { SetBaseImageCount(saved_base_); }

  int32_t saved_base_ = 0;
  test::TFakeObjectCache cache_;
  TProcess process_;
};

// Neither a model object nor a plan instance.
class TOtherKind : public TKuvoTracedObj {};

TEST_F(ObjectImagesTest, ModelObjectsAndNothing) {
  TOtherKind other;
  EXPECT_EQ(GetObjectImageIndex(static_cast<const TKuvoTracedObj*>(nullptr)), -1);
  EXPECT_EQ(GetObjectImageIndex(static_cast<const TKuvoType*>(nullptr)), -1);
  EXPECT_EQ(GetObjectImageIndex(&other), -1);
  EXPECT_EQ(GetObjectImageIndex(&process_), process_.GetImageIndex());
  EXPECT_EQ(GetObjectImageIndex(&process_), 21);
  process_.SetState(TObjectState::os_Modified);
  EXPECT_EQ(GetObjectImageIndex(&process_), 21 + 50 * 6);  // the state overlay is the object's own
}

TEST_F(ObjectImagesTest, ProcessInstancesShowTheirReferenceElseTheirEndOfLifeKind) {
  struct Case {
    uint8_t end_of_life;
    bool referenced;
    int32_t image;
  };
  const Case cases[] = {
      {kEndOfLifeNone, false, 11},          {kEndOfLifeProduct, false, 115}, {kEndOfLifeRest, false, 116},
      {kEndOfLifeDisassembling, false, 117}, {kEndOfLifeNone, true, 21},
  };
  for (const Case& c : cases) {
    TProcessInstance instance(nullptr);
    instance.SetEndOfLifeType(c.end_of_life);
    if (c.referenced) instance.SetReferencedObject(&process_);
    EXPECT_EQ(GetObjectImageIndex(&instance), c.image) << int(c.end_of_life) << " " << c.referenced;
    EXPECT_EQ(instance.GetImageIndex(), c.image);
    if (c.referenced) instance.SetReferencedObject(nullptr);
  }
}

TEST_F(ObjectImagesTest, FolderGivesItsStoredImageWithoutOverlayOrOffset) {
  TKuvoType folder;
  folder.SetSmallIcon(7);
  folder.SetObjectState(TObjectState::os_Modified);
  EXPECT_EQ(GetObjectImageIndex(&folder), 7);
  EXPECT_NE(folder.GetImageIndex(), 7);
}

}  // namespace
}  // namespace object_images_test
}  // namespace kuvo
