// The folder-tree walker over a small flow tree in the cache: the visiting
// order, hidden objects, stopping from either visitor, and the walks that do
// nothing or little (nil folder, no cache, a tree that loops).
#include "model/core/folder_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "folder_test_cache.h"
#include "model_test_objects.h"

namespace kuvo {
namespace folder_walker_test {
namespace {

using test::TFolderTestCache;
using test::TTestObject;

// Flows (400000): Water; Metals (400001): Iron, hidden Slag; Steel (400003)
// below Metals; Plastics (400002).
class FolderWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    flows_ = cache_.AddFolder(400000, "Flows");
    metals_ = cache_.AddFolder(400001, "Metals", flows_);
    cache_.AddFolder(400002, "Plastics", flows_);
    cache_.AddFolder(400003, "Steel", metals_);
    Place(water_, 400000);
    Place(iron_, 400001);
    Place(slag_, 400001);
    slag_.SetVisible(false);
  }
  void Place(TTestObject& object, int32_t folder_id) {
    object.SetTypeId(folder_id);
    cache_.AddCachedObject(&object);
  }
  // Records every visit as "F:name@level" or "O:name@level".
  void Record(TKuvoTypeTreeIterator& walker) {
    walker.SetOnFolder([this](IFolder* folder, int32_t level) {
      visits_.push_back("F:" + folder->GetName() + "@" + IntToText(level));
    });
    walker.SetOnObject([this](TKuvoObject* object, int32_t level) {
      visits_.push_back("O:" + object->GetName() + "@" + IntToText(level));
    });
  }

  TFolderTestCache cache_;
  TKuvoType* flows_ = nullptr;
  TKuvoType* metals_ = nullptr;
  TTestObject water_{TObjectType::Flow, "Water", 1};
  TTestObject iron_{TObjectType::Flow, "Iron", 2};
  TTestObject slag_{TObjectType::Flow, "Slag", 3};
  std::vector<std::string> visits_;
};

TEST_F(FolderWalkerTest, FoldersBeforeTheirObjectsObjectsBeforeSubFoldersDepthFirst) {
  TKuvoTypeTreeIterator walker(false);
  Record(walker);
  walker.Iterate(flows_, 0);
  EXPECT_EQ(visits_, (std::vector<std::string>{"F:Flows@0", "O:Water@0", "F:Metals@1", "O:Iron@1", "F:Steel@2",
                                               "F:Plastics@1"}));
}

TEST_F(FolderWalkerTest, HiddenObjectsFollowTheVisibleOnesWhenAskedFor) {
  TKuvoTypeTreeIterator walker(true);
  EXPECT_TRUE(walker.IncludeHidden());
  Record(walker);
  walker.Iterate(metals_, 5);
  EXPECT_EQ(visits_, (std::vector<std::string>{"F:Metals@5", "O:Iron@5", "O:Slag@5", "F:Steel@6"}));
}

TEST_F(FolderWalkerTest, StoppingAtTheFirstObjectEndsTheWalk) {
  TKuvoTypeTreeIterator walker(true);
  Record(walker);
  walker.SetOnObject([&](TKuvoObject* object, int32_t level) {
    visits_.push_back("O:" + object->GetName());
    walker.Stop();
  });
  walker.Iterate(metals_, 0);
  EXPECT_EQ(visits_, (std::vector<std::string>{"F:Metals@0", "O:Iron"})) << "no hidden object, no sub-folder";
  EXPECT_FALSE(walker.GetContinue());

  visits_.clear();
  walker.SetOnObject(nullptr);
  walker.Iterate(metals_, 0);  // a new walk goes on again
  EXPECT_EQ(visits_, (std::vector<std::string>{"F:Metals@0", "F:Steel@1"}));
}

TEST_F(FolderWalkerTest, StoppingAtAFolderSkipsItsObjectsAndEverythingAfter) {
  TKuvoTypeTreeIterator walker(false);
  Record(walker);
  walker.SetOnFolder([&](IFolder* folder, int32_t level) {
    visits_.push_back("F:" + folder->GetName());
    if (folder == metals_) walker.Stop();
  });
  walker.Iterate(flows_, 0);
  EXPECT_EQ(visits_, (std::vector<std::string>{"F:Flows", "O:Water@0", "F:Metals"}));
}

TEST_F(FolderWalkerTest, ANilFolderVisitsNothing) {
  TKuvoTypeTreeIterator walker(true);
  Record(walker);
  walker.Iterate(nullptr, 0);
  EXPECT_TRUE(visits_.empty());
}

TEST_F(FolderWalkerTest, ATreeThatLoopsIsWalkedOnce) {
  TKuvoType* a = cache_.AddFolder(300001, "A");
  TKuvoType* b = cache_.AddFolder(300002, "B", a);
  a->SetParent(b);
  TKuvoTypeTreeIterator walker(false);
  Record(walker);
  walker.Iterate(a, 0);
  EXPECT_EQ(visits_, (std::vector<std::string>{"F:A@0", "F:B@1"}));
  a->SetParent(nullptr);
}

TEST(FolderWalkerNoCacheTest, OnlyTheStartFolderIsVisited) {
  TKuvoType root;
  TKuvoType child;
  child.SetParent(&root);
  int folders = 0;
  TKuvoTypeTreeIterator walker(true);
  walker.SetOnFolder([&](IFolder*, int32_t) { ++folders; });
  walker.Iterate(&root, 0);
  EXPECT_EQ(folders, 1);
}

}  // namespace
}  // namespace folder_walker_test
}  // namespace kuvo
