// Citations rebuilt from the history of the real encrypted store: a citation
// created, changed twice and deleted through the object cache (each save and
// the deletion a transaction of its own) is rebuilt as it was after each
// transaction and compared with the live citation of that moment; an
// unchanged citation is the live one; deleted citations; transactions
// counted without stub rows; the factory hands the historian out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "groupware/historian.h"
#include "groupware/history_columns.h"
#include "groupware/type_historian.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/model_factory.h"
#include "model/core/user.h"
#include "support/cache_builders.h"
#include "support/controller_cache.h"
#include "support/temp_store.h"

namespace kuvo::test {
namespace historian_test {
namespace {

constexpr int32_t kCitationFolder = Ord(TObjectType::Citation) * kTypeIdFactor;

class HistorianTest : public TempStoreSuite<> {
 protected:
  static void SetUpTestSuite() {
    TempStoreSuite<>::SetUpTestSuite();
    store_->CreateHistoryTriggers();
  }

  void SetUp() override {
    Exec("DELETE FROM xLiteratur; DELETE FROM xLiteratur_history; DELETE FROM xBenutzer; DELETE FROM xObjRefs;");
    RegisterCitationClasses();
    RegisterUserClasses();
    cache_ = controller_.Start(nullptr);
    ASSERT_NE(cache_, nullptr);
    cache_->AttachDatabase(store_);
    folder_ = AddFolder(*cache_, kCitationFolder, "Citations");
    AddFolder(*cache_, Ord(TObjectType::User) * kTypeIdFactor, "Users");
    auto user = std::make_unique<TUser>();
    user->SetId(1);
    user->SetName("Admin");
    user->SetTypeId(Ord(TObjectType::User) * kTypeIdFactor);
    user->SetUserRights(TKuvoUserRights::gurAdmin);
    TUser* admin = InsertObject(*cache_, std::move(user));
    cache_->RegisterIdSequences();
    LogInAsAdministrator(admin->GetGuid());
  }
  void TearDown() override { controller_.Stop(); }

  static int32_t LastTransaction() { return Scalar("SELECT MAX(transaction_id) FROM xTransaction"); }

  // Saves an edited clone of the cached citation; the transaction's number.
  int32_t Change(TCitation& cached, const std::string& name, const std::string& source, int32_t type) {
    std::unique_ptr<TKuvoObject> copy = cached.Clone();
    copy->SetName(name);
    copy->SetStringProperty(0, source);
    copy->SetIntProperty(0, type);
    cache_->SaveObject(copy.get(), kSaveCompare, 0);
    return LastTransaction();
  }

  static void ExpectSameCitation(const TKuvoObject& copy, const TCitation& live) {
    const auto& citation = dynamic_cast<const TCitation&>(copy);
    EXPECT_EQ(citation.GetId(), live.GetId());
    EXPECT_EQ(citation.GetGuid(), live.GetGuid());
    EXPECT_EQ(citation.GetTypeId(), live.GetTypeId());
    EXPECT_EQ(citation.GetName(), live.GetName());
    EXPECT_EQ(citation.GetSource(), live.GetSource());
    EXPECT_EQ(citation.GetComment(), live.GetComment());
    EXPECT_EQ(citation.GetPublicationType(), live.GetPublicationType());
    EXPECT_EQ(citation.GetFlags(), live.GetFlags());
  }

  TModelFactoryRegistryGuard registry_;
  TTestController<TObjectCache> controller_;
  TObjectCache* cache_ = nullptr;
  TKuvoType* folder_ = nullptr;
};

const THistoricObject& Historic(const TKuvoObject& object) { return dynamic_cast<const THistoricObject&>(object); }

TEST_F(HistorianTest, ACitationIsRebuiltAsItWasAfterEachTransaction) {
  TCitation created_citation;
  created_citation.SetName("Handbook");
  created_citation.SetStringProperty(0, "first edition");
  created_citation.SetStringProperty(1, "kept");
  created_citation.SetTypeId(kCitationFolder);
  cache_->SaveObject(&created_citation, kSaveCompare, 0);
  const int32_t created = LastTransaction();
  auto* live = dynamic_cast<TCitation*>(cache_->GetObjectById(created_citation.GetId(), 13));
  ASSERT_NE(live, nullptr);
  std::vector<std::unique_ptr<TKuvoObject>> snapshots;
  snapshots.push_back(live->Clone());
  const int32_t changed = Change(*live, "Handbook, 2nd", "second edition", 3);
  snapshots.push_back(live->Clone());
  const int32_t changed_again = Change(*live, "Handbook, 3rd", "third edition", 5);
  snapshots.push_back(live->Clone());
  const TGUID guid = live->GetGuid();
  cache_->DeleteDataObjectByGuid(guid);
  ASSERT_EQ(cache_->GetObjectById(created_citation.GetId(), 13), nullptr);
  const int32_t deleted = LastTransaction();
  ASSERT_LT(created, changed);
  ASSERT_LT(changed, changed_again);
  ASSERT_LT(changed_again, deleted);
  const auto& as_created = dynamic_cast<const TCitation&>(*snapshots[0]);
  const auto& as_changed = dynamic_cast<const TCitation&>(*snapshots[1]);
  const auto& as_changed_again = dynamic_cast<const TCitation&>(*snapshots[2]);

  struct TExpected {
    int32_t transaction;
    const TCitation* equal_to;
    TObjectState state;
    int32_t data_transaction;
  };
  const std::vector<TExpected> cases = {
      {-1, &as_created, TObjectState::os_NotYetExistant, -1},
      {created - 1, &as_created, TObjectState::os_NotYetExistant, -1},
      {created, &as_created, TObjectState::os_Added, created},
      {changed, &as_changed, TObjectState::os_Added, changed},
      {changed_again, &as_changed_again, TObjectState::os_Added, changed_again},
      {deleted, &as_changed_again, TObjectState::os_Deleted, deleted},
  };
  TCitationHistorian historian(nullptr, cache_, nullptr, store_);
  for (const TExpected& want : cases) {
    SCOPED_TRACE("after transaction " + std::to_string(want.transaction));
    std::unique_ptr<TKuvoObject> copy = historian.CreateInStateAfterTransactionNr(*snapshots[2], want.transaction, false);
    ASSERT_NE(copy, nullptr);
    ExpectSameCitation(*copy, *want.equal_to);
    EXPECT_EQ(copy->GetState(), want.state);
    EXPECT_FALSE(copy->IsStub());
    const THistoricObject& historic = Historic(*copy);
    EXPECT_EQ(historic.GetDesiredTransactionNr(), want.transaction);
    EXPECT_EQ(historic.GetTransactionData()->GetTransactionNr(), want.data_transaction);
    EXPECT_EQ(historic.GetHistoricTypeGUID(), folder_->GetGuid());
    EXPECT_FALSE(historic.GetHistoricIsStub());
  }
  std::unique_ptr<TKuvoObject> last_revision = historian.CreateInStateOfLastRevisionNr(*snapshots[0]);
  ExpectSameCitation(*last_revision, as_created);
  EXPECT_EQ(last_revision->GetState(), TObjectState::os_NotYetExistant);

  // A stub copy says so, and a clone of a copy stays a historic copy.
  std::unique_ptr<TKuvoObject> stub = historian.CreateInStateAfterTransactionNr(*snapshots[2], changed, true);
  EXPECT_TRUE(stub->IsStub());
  EXPECT_TRUE(Historic(*stub).GetHistoricIsStub());
  std::unique_ptr<TKuvoObject> clone = stub->Clone();
  EXPECT_EQ(Historic(*clone).GetDesiredTransactionNr(), changed);
  EXPECT_EQ(Historic(*clone).GetTransactionData()->GetTransactionNr(), changed);
  EXPECT_NE(Historic(*clone).GetTransactionData(), Historic(*stub).GetTransactionData());

  EXPECT_EQ(historian.GetNumberOfTransactions(*snapshots[2]), 4);
  std::unique_ptr<TKuvoObjectList> all = historian.CreateListOfAllHistoricObjects(*snapshots[2]);
  ASSERT_EQ(all->Count(), 5);
  EXPECT_EQ(all->GetItem(0)->GetState(), TObjectState::os_NotYetExistant);
  EXPECT_EQ(all->GetItem(2)->GetName(), "Handbook, 2nd");
  EXPECT_EQ(all->GetItem(4)->GetState(), TObjectState::os_Deleted);

  // Created and deleted within the history: deleted, but not "deleted since".
  std::unique_ptr<TKuvoObjectList> every = historian.CreateNonAggregatedListOfDeleted();
  ASSERT_EQ(every->Count(), 1);
  const TKuvoObject& gone = *every->GetItem(0);
  EXPECT_EQ(gone.GetGuid(), guid);
  EXPECT_EQ(gone.GetName(), "Handbook, 3rd");
  EXPECT_EQ(gone.GetTypeId(), kCitationFolder);
  EXPECT_EQ(gone.GetState(), TObjectState::os_Deleted);
  EXPECT_EQ(Historic(gone).GetTransactionData()->GetTransactionNr(), deleted);
  EXPECT_EQ(historian.CreateListOfDeleted()->Count(), 0);

  // The history cache rebuilds the deleted citation through the registered
  // historian, by id and by GUID.
  RegisterGroupwareHistorians();
  THistoryCache history(*cache_);
  history.SetDatabaseInfo(store_);
  std::unique_ptr<TKuvoObject> by_id = history.CreateHistoricObject(created_citation.GetId(), 13, changed);
  ASSERT_NE(by_id, nullptr);
  ExpectSameCitation(*by_id, as_changed);
  EXPECT_EQ(Historic(*by_id).GetDesiredTransactionNr(), changed);
  TKuvoObject* by_guid = history.GetHistoricObjectByGUID(guid, TObjectType::Citation, created);
  ASSERT_NE(by_guid, nullptr);
  ExpectSameCitation(*by_guid, as_created);
  HistorianFactorySlot().Register(nullptr);
}

TEST_F(HistorianTest, ACitationWithoutHistoryIsTheLiveOne) {
  auto citation = std::make_unique<TCitation>();
  citation->SetId(7);
  citation->SetName("Unchanged");
  citation->SetStringProperty(0, "as loaded");
  citation->SetTypeId(kCitationFolder);
  citation->SetState(TObjectState::os_Modified);
  TCitation* live = InsertObject(*cache_, std::move(citation));
  TCitationHistorian historian(nullptr, cache_, nullptr, store_);
  std::unique_ptr<TKuvoObject> copy = historian.CreateInStateAfterTransactionNr(*live, 5, false);
  ASSERT_NE(copy, nullptr);
  ExpectSameCitation(*copy, *live);
  EXPECT_EQ(copy->GetState(), TObjectState::os_Modified);
  EXPECT_EQ(Historic(*copy).GetTransactionData()->GetTransactionNr(), 0);
  // Before every transaction: the live values too (there is no row to read
  // them from), not yet existing.
  std::unique_ptr<TKuvoObject> before = historian.CreateInStateOfLastRevisionNr(*live);
  ASSERT_NE(before, nullptr);
  ExpectSameCitation(*before, *live);
  EXPECT_EQ(before->GetState(), TObjectState::os_NotYetExistant);
  EXPECT_EQ(Historic(*before).GetTransactionData()->GetTransactionNr(), -1);
  EXPECT_EQ(historian.GetNumberOfTransactions(*live), 0);
  EXPECT_EQ(historian.CreateNonAggregatedListOfDeleted()->Count(), 0);
  // Another kind is not this historian's.
  EXPECT_EQ(historian.CreateInStateAfterTransactionNr(*cache_->GetObjectById(1, 7), 5, false), nullptr);
}

TEST_F(HistorianTest, StubRowsAddNoTransactionAndDeletedCitationsSinceTheHistoryBegan) {
  const auto history_row = [](int32_t id, uint8_t n, const char* action, int32_t transaction, int32_t flags) {
    const TGUID guid{0xE0000000u + n, 0x1, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, n}};
    Exec("INSERT INTO xLiteratur_history (xID, xGUID, xName, xTyp, xFlags, xObjectClass, history_transaction, "
         "history_action) VALUES (" +
         std::to_string(id) + ", '" + GuidToStr(guid) + "', 'citation " + std::to_string(n) + "', " +
         std::to_string(kCitationFolder) + ", " + std::to_string(flags) + ", 13, " + std::to_string(transaction) +
         ", '" + action + "')");
    return guid;
  };
  const TGUID only_deleted = history_row(11, 1, "D", 6, 0);
  history_row(12, 2, "D", 6, 0);  // deleted and restored
  history_row(12, 2, "I", 9, 0);
  const TGUID stubbed = history_row(13, 3, "U", 4, 0);
  history_row(13, 3, "U", 5, kFlagStub);
  history_row(13, 3, "U", 7, 0);
  TCitationHistorian historian(nullptr, cache_, nullptr, store_);

  std::unique_ptr<TKuvoObjectList> every = historian.CreateNonAggregatedListOfDeleted();
  EXPECT_EQ(every->Count(), 2);
  std::unique_ptr<TKuvoObjectList> deleted = historian.CreateListOfDeleted();
  ASSERT_EQ(deleted->Count(), 1);
  EXPECT_EQ(deleted->GetItem(0)->GetGuid(), only_deleted);
  EXPECT_EQ(deleted->GetItem(0)->GetName(), "citation 1");
  EXPECT_EQ(deleted->GetItem(0)->GetObjectClass(), TObjectType::Citation);

  TCitation live;
  live.SetId(13);
  live.SetGuid(stubbed);
  EXPECT_EQ(historian.GetNumberOfTransactions(live), 2);
  EXPECT_EQ(historian.CreateListOfAllHistoricObjects(live)->Count(), 3);
}

// One damaged history row of a citation (its delete row, after a sound
// insert) is refused by every question that reads it: the copies after any
// transaction and before every one, the list of its states, its count of
// transactions and both lists of deleted citations. A NaN date cannot be
// stored (SQLite keeps NaN as NULL, which the column refuses).
TEST_F(HistorianTest, ADamagedHistoryRowIsRefusedByEveryQuestion) {
  struct TDamage {
    const char* Transaction;
    const char* Date;
  };
  const std::vector<TDamage> damages = {
      {"6", "1e308"},       // a huge date
      {"6", "-1e308"},      // a negative huge one
      {"6", "9e999"},       // an infinite one
      {"'six'", "'2024-03-01 10:00:00'"},  // a transaction number that is no integer
      {"6.5", "'2024-03-01 10:00:00'"},    // nor is this one
      {"NULL", "'2024-03-01 10:00:00'"},   // none at all
  };
  const TGUID guid{0xE1000000u, 0x1, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
  TCitation live;
  live.SetId(11);
  live.SetGuid(guid);
  TCitationHistorian historian(nullptr, cache_, nullptr, store_);
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(std::string(damage.Transaction) + " at " + damage.Date);
    Exec("DELETE FROM xLiteratur_history");
    const std::string row = "INSERT INTO xLiteratur_history (xID, xGUID, xName, xTyp, xFlags, xObjectClass, "
                            "history_transaction, history_date, history_action) VALUES (11, '" +
                            GuidToStr(guid) + "', 'Handbook', " + std::to_string(kCitationFolder) + ", 0, 13, ";
    Exec(row + "3, '2024-03-01 09:00:00', 'I')");
    Exec(row + damage.Transaction + ", " + damage.Date + ", 'D')");
    EXPECT_THROW(historian.CreateInStateAfterTransactionNr(live, 3, false), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateInStateAfterTransactionNr(live, 9, false), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateInStateOfLastRevisionNr(live), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateListOfAllHistoricObjects(live), EDamagedHistoryRow);
    EXPECT_THROW(historian.GetNumberOfTransactions(live), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateNonAggregatedListOfDeleted(), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateListOfDeleted(), EDamagedHistoryRow);
  }
  // The same rows sound answer.
  Exec("UPDATE xLiteratur_history SET history_transaction = 6 WHERE history_action = 'D'");
  EXPECT_EQ(historian.GetNumberOfTransactions(live), 2);
  EXPECT_EQ(historian.CreateInStateAfterTransactionNr(live, 9, false)->GetState(), TObjectState::os_Deleted);
  EXPECT_EQ(historian.CreateNonAggregatedListOfDeleted()->Count(), 1);
}

TEST_F(HistorianTest, TheFactoryHandsOutTheCitationHistorian) {
  RegisterGroupwareHistorians();
  EXPECT_TRUE(THistorianFactory::IsRegisteredHistorian(Ord(TObjectType::Citation)));
  EXPECT_FALSE(THistorianFactory::IsRegisteredHistorian(Ord(TObjectType::Balance)));
  IHistorianFactory* factory = HistorianFactorySlot().Get();
  ASSERT_NE(factory, nullptr);
  THistoryCache history(*cache_);
  std::unique_ptr<IHistorian> historian =
      factory->CreateHistorian(Ord(TObjectType::Citation), history, *cache_, *cache_, store_);
  EXPECT_NE(dynamic_cast<TCitationHistorian*>(historian.get()), nullptr);
  EXPECT_EQ(factory->CreateHistorian(Ord(TObjectType::Balance), history, *cache_, *cache_, store_), nullptr);
  EXPECT_EQ(factory->CreateHistorian(Ord(TObjectType::Citation), history, *cache_, *cache_, nullptr), nullptr);
  EXPECT_THROW(TCitationHistorian(nullptr, cache_, nullptr, nullptr), EArgumentException);
  HistorianFactorySlot().Register(nullptr);
}

}  // namespace
}  // namespace historian_test
}  // namespace kuvo::test
