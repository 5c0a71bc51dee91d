// The application controller: repeated Initialize against a fake cache
// factory that counts the live objects it made (ASan shows anything leaked),
// the switches it resets, observers and host, the edit and QA-status rights
// as tables of cases, and the service-pack scan on files made here.
#include "model/core/application_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/busy_cursor.h"
#include "model/core/kuvo_object_list.h"
#include "model_test_objects.h"
#include "storage/database_info.h"
#include "storage/file_manager.h"
#include "support/fake_object_cache.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace application_controller_test {
namespace {

using test::TFakeObjectCache;
using test::TTestObject;

// ---- A fake cache layer ----

struct LiveCount {
  int centers = 0;
  int caches = 0;
  int temp_caches = 0;
};

class TTestCenter : public TComponent {
 public:
  TTestCenter(LiveCount& live, TKuvoController& controller, I_KuvoObserver* host,
              std::span<I_KuvoObserver* const> observers)
      : live_(live), controller(&controller), host(host), observers(observers.begin(), observers.end()) {
    ++live_.centers;
  }
  ~TTestCenter() override { --live_.centers; }

  LiveCount& live_;
  TKuvoController* controller;
  I_KuvoObserver* host;
  std::vector<I_KuvoObserver*> observers;
};

class TTestCache : public TComponent, public TFakeObjectCache {
 public:
  explicit TTestCache(LiveCount& live) : live_(live) { ++live_.caches; }
  ~TTestCache() override { --live_.caches; }

 private:
  LiveCount& live_;
};

class TTestTempCache : public TComponent {
 public:
  TTestTempCache(LiveCount& live, IObjectCache& over) : live_(live), over(&over) { ++live_.temp_caches; }
  ~TTestTempCache() override { --live_.temp_caches; }

  LiveCount& live_;
  IObjectCache* over;
};

class TTestFactory : public ICacheFactory {
 public:
  std::unique_ptr<TComponent> CreateObserverCenter(TKuvoController& controller, I_KuvoObserver* host,
                                                   std::span<I_KuvoObserver* const> observers) override {
    return std::make_unique<TTestCenter>(live, controller, host, observers);
  }
  std::unique_ptr<TComponent> CreateObjectCache() override {
    if (fail_on_cache) throw Exception("no cache today");
    // The fake registers itself while it lives; the controller does that
    // here, so the fake is made with nothing to put back.
    TScopedService<IObjectCache> none(ObjectCacheSlot(), nullptr);
    return std::make_unique<TTestCache>(live);
  }
  std::unique_ptr<TComponent> CreateTempObjectCache(IObjectCache& cache) override {
    return std::make_unique<TTestTempCache>(live, cache);
  }

  LiveCount live;
  bool fail_on_cache = false;
};

class ControllerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(GetObjectCache(), nullptr);
    EXPECT_EQ(GetInstalledTempObjCache(), nullptr);
  }

  TTestFactory factory;
  TScopedService<ICacheFactory> registration{CacheFactorySlot(), &factory};
};

TEST_F(ControllerTest, EachInitializeInstallsFreshCachesAndFreesTheOldOnes) {
  {
    TKuvoController controller;
    EXPECT_EQ(controller.GetObjCache(), nullptr);
    std::vector<TComponent*> seen;
    for (int i = 0; i < 3; ++i) {
      controller.Initialize();
      EXPECT_EQ(factory.live.centers, 1);
      EXPECT_EQ(factory.live.caches, 1);
      EXPECT_EQ(factory.live.temp_caches, 1);
      auto* cache = dynamic_cast<TTestCache*>(controller.GetObjCache());
      ASSERT_NE(cache, nullptr);
      EXPECT_EQ(GetObjectCache(), static_cast<IObjectCache*>(cache));
      auto* temp = dynamic_cast<TTestTempCache*>(controller.GetTempObjCache());
      ASSERT_NE(temp, nullptr);
      EXPECT_EQ(GetInstalledTempObjCache(), temp);
      EXPECT_EQ(temp->over, static_cast<IObjectCache*>(cache));
      auto* center = dynamic_cast<TTestCenter*>(controller.GetObserverCenter());
      ASSERT_NE(center, nullptr);
      EXPECT_EQ(center->controller, &controller);
      seen.push_back(cache);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
  }
  EXPECT_EQ(factory.live.centers, 0);
  EXPECT_EQ(factory.live.caches, 0);
  EXPECT_EQ(factory.live.temp_caches, 0);
}

TEST_F(ControllerTest, InitializeResetsTheSwitchesWhateverTheyWere) {
  for (bool with_factory : {true, false}) {
    TScopedService<ICacheFactory> maybe_none(CacheFactorySlot(), with_factory ? &factory : nullptr);
    SetPlanCopyInProgress(true);
    SetWarnUnderdeterminedEquations(true);
    SetWarnBrokenFlows(false);
    SetCurrentServicePackNumber(7);
    TKuvoController controller;
    controller.Initialize();
    EXPECT_FALSE(PlanCopyInProgress()) << with_factory;
    EXPECT_FALSE(WarnUnderdeterminedEquations()) << with_factory;
    EXPECT_TRUE(WarnBrokenFlows()) << with_factory;
    EXPECT_EQ(GetCurrentServicePackNumber(), 0) << with_factory;
  }
}

TEST_F(ControllerTest, WithoutFactoryTheOldCachesGoAndNoneAreInstalled) {
  TKuvoController controller;
  controller.Initialize();
  ASSERT_NE(GetObjectCache(), nullptr);
  {
    TScopedService<ICacheFactory> none(CacheFactorySlot(), nullptr);
    controller.Initialize();
    controller.Initialize();
  }
  EXPECT_EQ(GetObjectCache(), nullptr);
  EXPECT_EQ(controller.GetObjCache(), nullptr);
  EXPECT_EQ(controller.GetObserverCenter(), nullptr);
  EXPECT_EQ(factory.live.caches + factory.live.temp_caches + factory.live.centers, 0);
}

TEST_F(ControllerTest, AFailingFactoryLeavesThePreviousCachesInPlace) {
  TKuvoController controller;
  controller.Initialize();
  TComponent* cache = controller.GetObjCache();
  TComponent* center = controller.GetObserverCenter();
  factory.fail_on_cache = true;
  EXPECT_THROW(controller.Initialize(), Exception);
  EXPECT_EQ(controller.GetObjCache(), cache);
  EXPECT_EQ(controller.GetObserverCenter(), center);
  EXPECT_EQ(GetObjectCache(), dynamic_cast<IObjectCache*>(cache));
  EXPECT_EQ(factory.live.centers, 1);  // the new centre was freed again
}

// ---- Observers and host ----

class TTestObserver : public I_KuvoObserver {
 public:
  void ObjectAdded(const TObservedObject&) override {}
  void ObjectChanged(const TObservedObject&) override {}
  void ObjectDeleted(const TObservedObject&) override {}
};

class TTestWinAdmin : public IWindowAdmin {
 public:
  void NotifyProjectClosed() override {}
  void AddToCurrentProject(TKuvoObject*) override {}
  I_KuvoObserver* GetObserver() override { return &observer; }
  TTestObserver observer;
};

class TTestProposals : public IFlowProposals {
 public:
  void Rebuild() override { ++rebuilds; }
  I_KuvoObserver* GetObserver() override { return &observer; }
  TTestObserver observer;
  int rebuilds = 0;
};

class TTestHost : public TComponent, public TTestObserver, public IControllerHost {
 public:
  void RegisterController(TKuvoController* controller) override { registered.push_back(controller); }
  std::vector<TKuvoController*> registered;
};

TEST_F(ControllerTest, CentreGetsHostAndStandingObserversAndHostKnowsTheController) {
  TTestWinAdmin admin;
  TTestProposals proposals;
  TScopedService<IWindowAdmin> admin_registration(WindowAdminSlot(), &admin);
  TScopedService<IFlowProposals> proposals_registration(FlowProposalsSlot(), &proposals);
  TTestHost host;
  {
    TKuvoController controller;
    controller.Initialize(&host);
    auto* center = dynamic_cast<TTestCenter*>(controller.GetObserverCenter());
    ASSERT_NE(center, nullptr);
    EXPECT_EQ(center->host, &host);
    EXPECT_EQ(center->observers, (std::vector<I_KuvoObserver*>{&admin.observer, &proposals.observer}));
    EXPECT_EQ(controller.GetHost(), &host);
    EXPECT_EQ(host.registered, (std::vector<TKuvoController*>{&controller}));
  }
  // On its way out the controller handed the host nil.
  EXPECT_EQ(host.registered.size(), 2u);
  EXPECT_EQ(host.registered.back(), nullptr);
}

TEST_F(ControllerTest, AHostComponentThatGoesIsForgotten) {
  TKuvoController controller;
  auto host = std::make_unique<TTestHost>();
  controller.Initialize(host.get());
  host.reset();
  EXPECT_EQ(controller.GetHost(), nullptr);
}

class TTestScreen : public IScreenCursor {
 public:
  TCursor GetCursor() const override { return cursor; }
  void SetCursor(TCursor value) override { cursor = value; }
  TCursor cursor = crHourGlass;
};

TEST_F(ControllerTest, RebuildFlowProposalsRebuildsAndResetsTheCursor) {
  TTestProposals proposals;
  TTestScreen screen;
  TScopedService<IFlowProposals> proposals_registration(FlowProposalsSlot(), &proposals);
  TScopedService<IScreenCursor> screen_registration(ScreenCursorSlot(), &screen);
  TKuvoController controller;
  controller.RebuildFlowProposals();
  EXPECT_EQ(proposals.rebuilds, 1);
  EXPECT_EQ(screen.cursor, crDefault);
}

// ---- Rights ----

constexpr int32_t kUserId = 5;
constexpr int32_t kOtherUserId = 6;
const TGUID kUserGuid{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

class TTestUser : public TTestObject, public IUser {
 public:
  TTestUser() : TTestObject(TObjectType::User, "clerk", kUserId) { SetGuid(kUserGuid); }
  std::string GetPassword() const override { return {}; }
  bool IsActionAllowed(int32_t action) const override { return action == 3; }
  bool IsActionAllowedOn(int32_t action, TKuvoObject* object) const override {
    return action == 3 && object != nullptr && object->GetOwnerId() == kUserId;
  }
};

class TStandIn : public TKuvoRootObject, public IRightsStandIn {
 public:
  explicit TStandIn(TKuvoObject* object) : object_(object) {}
  TKuvoRootObject* FindObjectByName(std::string_view, std::span<const TObjectType>) override { return nullptr; }
  TKuvoObject* GetRightsObject() const override { return object_; }

 private:
  TKuvoObject* object_;
};

class RightsTest : public ::testing::Test {
 protected:
  RightsTest() {
    cache.AddObject(&user);
    controller.GetAuthentication().SetGuid(kUserGuid);
  }

  std::unique_ptr<TTestObject> Object(TQAStatus status, int32_t owner,
                                      TObjectType kind = TObjectType::Process) {
    auto object = std::make_unique<TTestObject>(kind, "object", 40);
    object->SetQAStatus(status);
    object->SetOwnerId(owner);
    return object;
  }

  TFakeObjectCache cache;
  TTestUser user;
  TKuvoController controller;
};

using R = TKuvoUserRights;
using Q = TQAStatus;

TEST_F(RightsTest, CanEditByRightsStatusAndOwner) {
  struct Case {
    R rights;
    Q status;
    int32_t owner;
    bool expected;
  };
  const Case cases[] = {
      {R::gurAdmin, Q::QualityAssured, kOtherUserId, true},
      {R::gurMainUser, Q::QualityAssured, kOtherUserId, true},
      {R::gurClerk, Q::Draft, kUserId, true},
      {R::gurClerk, Q::ReadyForQA, kUserId, true},
      {R::gurClerk, Q::NeedsRevision, kUserId, true},
      {R::gurClerk, Q::QualityAssured, kUserId, false},
      {R::gurClerk, Q::Draft, kOtherUserId, false},
      {R::gurGuest, Q::Draft, kUserId, false},
      {R::gurReference, Q::Draft, kUserId, false},
  };
  for (const Case& c : cases) {
    controller.GetAuthentication().SetUserRights(c.rights);
    auto object = Object(c.status, c.owner);
    EXPECT_EQ(controller.CanEdit(object.get()), c.expected)
        << "rights " << int(c.rights) << " status " << int(c.status) << " owner " << c.owner;
  }
}

TEST_F(RightsTest, CanEditOfItemsThatAreNoPlainModelObjects) {
  controller.GetAuthentication().SetUserRights(R::gurClerk);
  auto own = Object(Q::Draft, kUserId);
  auto foreign = Object(Q::Draft, kOtherUserId);
  test::TTestComment comment;
  TStandIn stands_for_own(own.get());
  TStandIn stands_for_foreign(foreign.get());
  TStandIn stands_for_nothing(nullptr);
  EXPECT_FALSE(controller.CanEdit(nullptr));
  EXPECT_TRUE(controller.CanEdit(&comment));
  EXPECT_TRUE(controller.CanEdit(&stands_for_own));
  EXPECT_FALSE(controller.CanEdit(&stands_for_foreign));
  EXPECT_FALSE(controller.CanEdit(&stands_for_nothing));
}

TEST_F(RightsTest, ClerkWithoutCurrentUserObjectMayEditNothing) {
  controller.GetAuthentication().SetUserRights(R::gurClerk);
  controller.GetAuthentication().SetGuid(TGUID{});
  auto object = Object(Q::Draft, kUserId);
  EXPECT_EQ(controller.GetCurrentUser(), nullptr);
  EXPECT_FALSE(controller.CanEdit(object.get()));
  EXPECT_FALSE(controller.HasRight(object.get(), Q::ReadyForQA));
}

TEST_F(RightsTest, HasRightByRightsStatusesAndOwner) {
  struct Case {
    R rights;
    Q present;
    int32_t owner;
    Q wanted;
    bool expected;
  };
  const Case cases[] = {
      {R::gurAdmin, Q::QualityAssured, kOtherUserId, Q::Draft, true},
      {R::gurMainUser, Q::Draft, kOtherUserId, Q::Draft, true},
      {R::gurMainUser, Q::Draft, kOtherUserId, Q::ReadyForQA, true},
      {R::gurMainUser, Q::Draft, kOtherUserId, Q::NeedsRevision, true},
      {R::gurMainUser, Q::Draft, kOtherUserId, Q::QualityAssured, true},
      {R::gurClerk, Q::Draft, kUserId, Q::ReadyForQA, true},
      {R::gurClerk, Q::ReadyForQA, kUserId, Q::Draft, true},
      {R::gurClerk, Q::Draft, kUserId, Q::QualityAssured, false},
      {R::gurClerk, Q::Draft, kUserId, Q::NeedsRevision, false},
      {R::gurClerk, Q::NeedsRevision, kUserId, Q::ReadyForQA, false},
      {R::gurClerk, Q::NeedsRevision, kUserId, Q::Draft, false},
      {R::gurClerk, Q::Draft, kOtherUserId, Q::ReadyForQA, false},
      {R::gurGuest, Q::Draft, kUserId, Q::ReadyForQA, false},
      {R::gurReference, Q::Draft, kUserId, Q::Draft, false},
  };
  for (const Case& c : cases) {
    controller.GetAuthentication().SetUserRights(c.rights);
    auto object = Object(c.present, c.owner);
    EXPECT_EQ(controller.HasRight(object.get(), c.wanted), c.expected)
        << "rights " << int(c.rights) << " present " << int(c.present) << " owner " << c.owner << " wanted "
        << int(c.wanted);
  }
  EXPECT_FALSE(controller.HasRight(nullptr, Q::Draft));
}

TEST_F(RightsTest, QualityIndicatorsNeverChangeStatus) {
  for (R rights : {R::gurAdmin, R::gurMainUser, R::gurClerk}) {
    controller.GetAuthentication().SetUserRights(rights);
    auto indicator = Object(Q::Draft, kUserId, TObjectType::QualityIndicator);
    EXPECT_TRUE(controller.CanEdit(indicator.get())) << int(rights);
    EXPECT_FALSE(controller.HasRight(indicator.get(), Q::ReadyForQA)) << int(rights);
  }
}

TEST_F(RightsTest, CurrentUserAndActions) {
  EXPECT_EQ(controller.GetCurrentUser(), &user);
  auto own = Object(Q::Draft, kUserId);
  auto foreign = Object(Q::Draft, kOtherUserId);
  EXPECT_TRUE(controller.IsActionAllowedOn(own.get(), 3));
  EXPECT_FALSE(controller.IsActionAllowedOn(foreign.get(), 3));
  EXPECT_FALSE(controller.IsActionAllowedOn(own.get(), 1));
  controller.GetAuthentication().SetGuid(TGUID{});
  EXPECT_FALSE(controller.IsActionAllowedOn(own.get(), 3));
}

TEST(ControllerRights, WithoutObjectCacheThereIsNoCurrentUser) {
  TScopedService<IObjectCache> none(ObjectCacheSlot(), nullptr);
  TKuvoController controller;
  controller.GetAuthentication().SetGuid(kUserGuid);
  EXPECT_EQ(controller.GetCurrentUser(), nullptr);
  EXPECT_FALSE(controller.IsActionAllowedOn(nullptr, 0));
}

TEST(ControllerRights, EditableTypeIds) {
  struct Case {
    int32_t type_id;
    bool force;
    bool expected;
  };
  const Case cases[] = {
      {900003, false, false}, {900003, true, true},   {900006, false, true}, {900000, false, false},
      {900005, false, false}, {899999, false, true},  {300000, false, true}, {0, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TKuvoController::IsEditableTypeId(c.type_id, c.force), c.expected) << c.type_id << " " << c.force;
}

TEST(ControllerBasics, LoginRecordAndGroupAtCreation) {
  TKuvoController controller;
  const TKuvoAuthentication& login = controller.GetAuthentication();
  EXPECT_EQ(login.GetUserName(), "System");
  EXPECT_EQ(login.GetUserId(), -1);
  EXPECT_EQ(login.GetUserRights(), TKuvoUserRights::gurGuest);
  EXPECT_TRUE(IsNullGuid(login.GetGuid()));
  EXPECT_EQ(controller.GetGroupGuid(kUserGuid), kPublicGroupGuid);
  EXPECT_EQ(controller.GetObjectList().Count(), 0);
}

// TKuvoController::Instance() is not called here: it opens the program
// settings, whose store writes the user's settings file at program end.

// ---- Installed service pack ----

TEST(ServicePackScan, HighestNumberByLanguageAndKind) {
  test::TempDir dir;
  for (const char* name : {"zrsp12eng.zsp", "zrsp9eng.zsp", "zrsp99999eng.zsp" /* 16 characters */,
                           "zrspxeng.zsp" /* no digits */, "zrsp70abeng.zsp" /* 15 characters */,
                           "zrsp13abeng.zs", "zrsp8eeng.zsp" /* one character after the number */,
                           "zrsp11deu.zsp", "zxr5eng.zsp", "zrsp30   .zsp"})
    test::WriteFileBytes(dir.File(name), "");
  struct Case {
    const char* language;
    const char* service_pack_text;
    int32_t expected;
  };
  const Case cases[] = {
      {"English", "", 12}, {"Deutsch", "", 11}, {"", "", 30}, {"English", "Release", 5}, {"Danish", "", 0},
      {"EN", "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindHighestServicePackIn(dir.Path(), c.language, c.service_pack_text), c.expected)
        << c.language << "/" << c.service_pack_text;
  EXPECT_EQ(FindHighestServicePackIn(dir.File("missing"), "English", ""), 0);
}

}  // namespace
}  // namespace application_controller_test
}  // namespace kuvo
