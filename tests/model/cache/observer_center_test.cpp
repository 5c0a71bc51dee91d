// The observer centre: who is told, in which order, and on which thread.
#include "model/cache/observer_center.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/cache/cache_base.h"
#include "model/core/application_controller.h"
#include "model/core/folder.h"
#include "support/error_text.h"
#include "support/fake_object_cache.h"

namespace kuvo {
namespace observer_center_test {
namespace {

using test::ErrorText;

// One notice as an observer saw it.
struct TSeen {
  std::string Observer;
  std::string Notice;
  TObservedObject Object;
  std::thread::id Thread;
};

class TRecordingObserver : public I_KuvoObserver {
 public:
  TRecordingObserver(std::string name, std::vector<TSeen>& log) : name_(std::move(name)), log_(log) {}
  ~TRecordingObserver() override = default;
  void ObjectAdded(const TObservedObject& object) override { Record("added", object); }
  void ObjectChanged(const TObservedObject& object) override { Record("changed", object); }
  void ObjectDeleted(const TObservedObject& object) override { Record("deleted", object); }

  std::function<void()> on_notice;

 private:
  void Record(const char* notice, const TObservedObject& object) {
    log_.push_back({name_, notice, object, std::this_thread::get_id()});
    if (on_notice) on_notice();
  }
  std::string name_;
  std::vector<TSeen>& log_;
};

// A main observer that is a component, as the desktop main form is.
class TObserverComponent : public TComponent, public TRecordingObserver {
 public:
  using TRecordingObserver::TRecordingObserver;
};

std::vector<std::string> Observers(const std::vector<TSeen>& log) {
  std::vector<std::string> names;
  for (const TSeen& seen : log) names.push_back(seen.Observer);
  return names;
}

class ObserverCenter : public ::testing::Test {
 protected:
  std::vector<TSeen> log_;
  TRecordingObserver first_{"first", log_};
  TRecordingObserver second_{"second", log_};
  TRecordingObserver main_{"main", log_};
  TKuvoObserverCenter center_;
};

TEST_F(ObserverCenter, AnObserverIsRegisteredOnce) {
  center_.AddObserver(&first_);
  center_.AddObserver(&first_);
  center_.AddObserver(nullptr);
  EXPECT_EQ(center_.GetObserverCount(), 1u);
  center_.RemoveObserver(&second_);  // not registered: nothing
  center_.RemoveObserver(&first_);
  EXPECT_EQ(center_.GetObserverCount(), 0u);
}

TEST_F(ObserverCenter, TheMainObserverComesFirst) {
  center_.AddObserver(&first_);
  center_.AddObserver(&second_);
  EXPECT_EQ(center_.GetObserver(0), &first_);
  EXPECT_EQ(center_.GetObserver(1), &second_);

  center_.SetMainObserver(&main_);
  ASSERT_EQ(center_.GetObserverCount(), 3u);
  EXPECT_EQ(center_.GetObserver(0), &main_);
  EXPECT_EQ(center_.GetObserver(1), &first_);
  EXPECT_EQ(center_.GetObserver(2), &second_);
  EXPECT_EQ(ErrorText([&] { center_.GetObserver(3); }), "Argument out of range");

  test::TFakeFolder folder(200001, "Plans");
  center_.NotifyObjectAdded(&folder);
  center_.NotifyObjectChanged(&folder);
  center_.NotifyTypeDeleted(&folder);
  ASSERT_EQ(log_.size(), 9u);
  EXPECT_EQ(Observers(log_), (std::vector<std::string>{"main", "first", "second", "main", "first", "second", "main",
                                                       "first", "second"}));
  EXPECT_EQ(log_[0].Notice, "added");
  EXPECT_EQ(log_[3].Notice, "changed");
  EXPECT_EQ(log_[6].Notice, "deleted");
  EXPECT_EQ(std::get<IFolder*>(log_[8].Object), &folder);
}

TEST_F(ObserverCenter, AnObserverMayUnregisterWhileItIsTold) {
  center_.AddObserver(&first_);
  center_.AddObserver(&second_);
  first_.on_notice = [this] { center_.RemoveObserver(&first_); };
  center_.NotifyObjectChanged(static_cast<IObjectCache*>(nullptr));
  // The list moved up under the running notice: the observer after the
  // leaving one is skipped this once, and nothing is told twice or read
  // beyond the list.
  EXPECT_EQ(Observers(log_), (std::vector<std::string>{"first"}));
  log_.clear();
  center_.NotifyObjectChanged(static_cast<IObjectCache*>(nullptr));
  EXPECT_EQ(Observers(log_), (std::vector<std::string>{"second"}));
}

TEST_F(ObserverCenter, AnObserversExceptionStopsTheNotice) {
  center_.AddObserver(&first_);
  center_.AddObserver(&second_);
  first_.on_notice = [] { throw std::runtime_error("view failed"); };
  EXPECT_EQ(ErrorText([&] { center_.NotifyObjectAdded(static_cast<TKuvoObject*>(nullptr)); }), "view failed");
  EXPECT_EQ(Observers(log_), (std::vector<std::string>{"first"}));
}

TEST_F(ObserverCenter, DestroyingTheMainObserversComponentForgetsIt) {
  center_.AddObserver(&first_);
  auto component = std::make_unique<TObserverComponent>("form", log_);
  center_.SetMainObserver(component.get());
  EXPECT_EQ(center_.GetObserverCount(), 2u);
  component.reset();
  EXPECT_EQ(center_.GetMainObserver(), nullptr);
  EXPECT_EQ(center_.GetObserverCount(), 1u);
  EXPECT_EQ(center_.GetObserver(0), &first_);
}

TEST_F(ObserverCenter, AReplacedMainObserverComponentIsNoLongerWatched) {
  auto old_form = std::make_unique<TObserverComponent>("old", log_);
  TObserverComponent new_form("new", log_);
  center_.SetMainObserver(old_form.get());
  center_.SetMainObserver(&new_form);
  old_form.reset();  // must not clear the new main observer
  EXPECT_EQ(center_.GetMainObserver(), &new_form);
}

TEST_F(ObserverCenter, AttachingNeedsTheApplicationController) {
  TComponent not_a_controller;
  EXPECT_EQ(ErrorText([&] { center_.Attach(&not_a_controller, &main_); }),
            "Tried to create TKuvoObserver without valid TKuvoController!");
  EXPECT_EQ(center_.GetMainObserver(), &main_);  // set before the check
  EXPECT_EQ(center_.GetController(), nullptr);
  EXPECT_THROW(center_.Attach(nullptr, nullptr), EArgumentException);

  TKuvoController controller;
  center_.Attach(&controller, nullptr);
  EXPECT_EQ(center_.GetController(), &controller);
  EXPECT_EQ(center_.GetMainObserver(), nullptr);
}

TEST_F(ObserverCenter, CreatedForAControllerWithItsObservers) {
  TKuvoController controller;
  I_KuvoObserver* const observers[] = {&first_, &second_};
  std::unique_ptr<TKuvoObserverCenter> center = CreateKuvoObserverCenter(controller, &main_, observers);
  EXPECT_EQ(center->GetController(), &controller);
  ASSERT_EQ(center->GetObserverCount(), 3u);
  EXPECT_EQ(center->GetObserver(0), &main_);
  EXPECT_EQ(center->GetObserver(2), &second_);
}

// ---------------------------------------------------------------- notices

class TCountingProposals : public IFlowProposals {
 public:
  explicit TCountingProposals(std::vector<TSeen>& log) : log_(log) {}
  void Rebuild() override { log_.push_back({"proposals", "rebuilt", {}, std::this_thread::get_id()}); }
  I_KuvoObserver* GetObserver() override { return nullptr; }

 private:
  std::vector<TSeen>& log_;
};

// A cache whose folder list the fill notices name.
class TCacheWithFolders : public TCacheBase, public test::TFakeObjectCache {
 public:
  TTypeList* GetFolderList() override { return &folders_; }

 private:
  TTypeList folders_;
};

class ObserverCenterNotices : public ObserverCenter {
 protected:
  void SetUp() override {
    center_.Attach(&controller_, nullptr);
    center_.AddObserver(&first_);
    center_.AddObserver(&second_);
  }
  TKuvoController controller_;
  TCountingProposals proposals_{log_};
  TScopedService<IFlowProposals> registered_{FlowProposalsSlot(), &proposals_};
};

TEST_F(ObserverCenterNotices, TheFillFinishedNoticeTellsEveryObserverOnceThenRebuildsTheProposals) {
  TCacheWithFolders cache;  // the process-wide cache while it lives
  center_.HandleNotice(kObserverNoticeMessage, kNoticeFillFinished, 0);
  ASSERT_EQ(Observers(log_), (std::vector<std::string>{"first", "second", "proposals"}));
  EXPECT_EQ(log_[0].Notice, "changed");
  EXPECT_EQ(std::get<IObjectCache*>(log_[0].Object), static_cast<IObjectCache*>(&cache));
}

TEST_F(ObserverCenterNotices, TheOtherNoticesAndMessages) {
  TCacheWithFolders cache;
  center_.HandleNotice(kObserverNoticeMessage, kNoticeCacheChanged, 0);
  EXPECT_EQ(Observers(log_), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(std::get<IObjectCache*>(log_[1].Object), static_cast<IObjectCache*>(&cache));

  log_.clear();
  center_.HandleNotice(kObserverNoticeMessage, kNoticeFoldersLoaded, 0);
  EXPECT_EQ(Observers(log_), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(std::get<TTypeList*>(log_[0].Object), cache.GetFolderList());

  log_.clear();
  center_.HandleNotice(kObserverNoticeMessage, 4, 0);
  center_.HandleNotice(kObserverNoticeMessage + 1, kNoticeFillFinished, 0);
  EXPECT_TRUE(log_.empty());
}

TEST_F(ObserverCenterNotices, ANoticePostedFromAnotherThreadArrivesWhenTheMainThreadPumps) {
  std::thread fill([this] {
    center_.PostMessage(kObserverNoticeMessage, kNoticeFoldersLoaded, 0);
    center_.PostMessage(kObserverNoticeMessage, kNoticeFillFinished, 0);
  });
  fill.join();
  EXPECT_TRUE(log_.empty());

  // A pump on any other thread delivers nothing.
  std::thread other([this] { EXPECT_EQ(center_.ProcessPendingMessages(), 0u); });
  other.join();
  EXPECT_TRUE(log_.empty());

  EXPECT_EQ(ProcessMainThreadMessages(), 2u);
  EXPECT_EQ(Observers(log_), (std::vector<std::string>{"first", "second", "first", "second", "proposals"}));
  for (const TSeen& seen : log_) EXPECT_EQ(seen.Thread, std::this_thread::get_id()) << seen.Observer;
}

}  // namespace
}  // namespace observer_center_test
}  // namespace kuvo
