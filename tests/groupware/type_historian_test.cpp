// Folders rebuilt from the history of the real encrypted store: a folder
// created, changed twice and deleted, each in a transaction of its own, is
// rebuilt as it was after each one; a folder without history is the live
// one; the parent a folder had then; deleted folders; transactions counted.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "groupware/history_columns.h"
#include "groupware/type_historian.h"
#include "support/temp_store.h"

namespace kuvo::test {
namespace type_historian_test {
namespace {

TGUID Guid(uint8_t n) { return TGUID{0xF0000000u + n, 0x1, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, n}}; }

// The live folders, by id and GUID.
class TFolderTypes : public ITypeManagement {
 public:
  void Add(TKuvoType& folder) { folders_.push_back(&folder); }
  IFolder* GetRootType(TObjectType) override { return nullptr; }
  IFolder* GetTypeById(int32_t type_id) override {
    for (TKuvoType* folder : folders_)
      if (folder->GetId() == type_id) return folder;
    return nullptr;
  }
  IFolder* GetTypeByGuid(const TGUID& guid) override {
    for (TKuvoType* folder : folders_)
      if (folder->GetGuid() == guid) return folder;
    return nullptr;
  }
  void SaveType(IFolder*) override {}
  void DeleteTypeByGuid(const TGUID&) override {}
  void InsertType(std::unique_ptr<IFolder>) override {}
  void DeleteTypeTree(IFolder*) override {}
  int32_t NextTypeId(TObjectType) override { return 0; }
  void BuildTypeTree() override {}
  std::unique_ptr<ITypeIterator> GetTypeIterator() override { return nullptr; }

 private:
  std::vector<TKuvoType*> folders_;
};

class TypeHistorianTest : public TempStoreSuite<> {
 protected:
  static void SetUpTestSuite() {
    TempStoreSuite<>::SetUpTestSuite();
    store_->CreateHistoryTriggers();
  }

  void SetUp() override {
    Exec("DELETE FROM xKuvoRpst");
    Exec("DELETE FROM xKuvoRpst_history");
  }

  // Runs `change` in a store transaction of its own; its number.
  template <class F>
  static int32_t InTransaction(const char* name, F&& change) {
    RunInStoreTransaction(*store_, name, change);
    return Scalar("SELECT MAX(transaction_id) FROM xTransaction");
  }
  static void Write(TKuvoType& folder) {
    folder.SetObjectState(TObjectState::os_Normal);
    folder.WriteToDataSet(*store_->OpenTable(TKuvoDBTables::zdbtRepository, nullptr));
  }
  static void Delete(TKuvoType& folder) {
    folder.DeleteFromDataSet(*store_->OpenTable(TKuvoDBTables::zdbtRepository, nullptr));
  }
  static TKuvoType& NewFolder(std::vector<std::unique_ptr<TKuvoType>>& keep, int32_t id, uint8_t guid,
                              const std::string& name) {
    auto folder = std::make_unique<TKuvoType>();
    folder->SetId(id);
    folder->SetGuid(Guid(guid));
    folder->SetName(name);
    keep.push_back(std::move(folder));
    return *keep.back();
  }

  TFolderTypes types_;
};

TEST_F(TypeHistorianTest, AFolderIsRebuiltAsItWasAfterEachTransaction) {
  std::vector<std::unique_ptr<TKuvoType>> keep;
  TKuvoType& first_parent = NewFolder(keep, 300001, 1, "Metals");
  TKuvoType& second_parent = NewFolder(keep, 300002, 2, "Plastics");
  TKuvoType& folder = NewFolder(keep, 300003, 3, "Created");
  folder.SetParent(&first_parent);
  folder.SetColor(0x0000FF);
  types_.Add(first_parent);
  types_.Add(second_parent);

  const int32_t created = InTransaction("create", [&] {
    Write(first_parent);
    Write(second_parent);
    Write(folder);
  });
  const int32_t renamed = InTransaction("rename", [&] {
    folder.SetName("Renamed");
    folder.SetParent(&second_parent);
    Write(folder);
  });
  const int32_t recoloured = InTransaction("recolour", [&] {
    folder.SetName("Renamed again");
    folder.SetColor(0x00FF00);
    Write(folder);
  });
  std::unique_ptr<TKuvoType> last_live = std::make_unique<TKuvoType>();
  last_live->CopyFrom(folder);
  const int32_t deleted = InTransaction("delete", [&] { Delete(folder); });
  ASSERT_LT(created, renamed);

  struct TExpected {
    int32_t transaction;
    std::string name;
    int32_t color;
    int32_t parent_id;
    TGUID parent_guid;
    TObjectState state;
    int32_t data_transaction;
  };
  const std::vector<TExpected> cases = {
      {-1, "Created", 0x0000FF, 300001, Guid(1), TObjectState::os_NotYetExistant, -1},
      {created - 1, "Created", 0x0000FF, 300001, Guid(1), TObjectState::os_NotYetExistant, -1},
      {created, "Created", 0x0000FF, 300001, Guid(1), TObjectState::os_Added, created},
      {renamed, "Renamed", 0x0000FF, 300002, Guid(2), TObjectState::os_Added, renamed},
      {recoloured, "Renamed again", 0x00FF00, 300002, Guid(2), TObjectState::os_Added, recoloured},
      {deleted, "Renamed again", 0x00FF00, 300002, Guid(2), TObjectState::os_Deleted, deleted},
  };
  TKuvoTypeHistorian historian(&types_, store_);
  for (const TExpected& want : cases) {
    SCOPED_TRACE("after transaction " + std::to_string(want.transaction));
    std::unique_ptr<THistoricType> copy = historian.CreateInStateAfterTransactionNr(folder, want.transaction);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetId(), 300003);
    EXPECT_EQ(copy->GetGuid(), Guid(3));
    EXPECT_EQ(copy->GetName(), want.name);
    EXPECT_EQ(copy->GetColor(), want.color);
    EXPECT_EQ(copy->GetParentId(), want.parent_id);
    EXPECT_EQ(copy->GetObjectState(), want.state);
    const THistoricObject& historic = copy->HistoricObject();
    EXPECT_EQ(historic.GetDesiredTransactionNr(), want.transaction);
    EXPECT_EQ(historic.GetHistoricTypeGUID(), want.parent_guid);
    EXPECT_EQ(historic.GetTransactionData()->GetTransactionNr(), want.data_transaction);
  }
  // The copy after the last change equals the folder as it was live.
  std::unique_ptr<THistoricType> before_delete = historian.CreateInStateAfterTransactionNr(Guid(3), recoloured);
  ASSERT_NE(before_delete, nullptr);
  EXPECT_EQ(before_delete->GetName(), last_live->GetName());
  EXPECT_EQ(before_delete->GetColor(), last_live->GetColor());
  EXPECT_EQ(before_delete->GetParentId(), last_live->GetParentId());
  EXPECT_EQ(before_delete->GetSortInfo(), last_live->GetSortInfo());
  EXPECT_EQ(before_delete->GetSmallIcon(), last_live->GetSmallIcon());

  EXPECT_EQ(historian.GetNumberOfTransactions(folder), 4);
  THistoricTypeList all = historian.CreateListOfAllHistoricObjects(folder);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0]->GetObjectState(), TObjectState::os_NotYetExistant);
  EXPECT_EQ(all[2]->GetName(), "Renamed");
  EXPECT_EQ(all[4]->GetObjectState(), TObjectState::os_Deleted);

  TReferenceList references;
  all[2]->AddMinimalRequiredReferences(references);
  all[3]->AddMinimalRequiredReferences(references);
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(references[0], MakeReference(Guid(2), TObjectType::Folder, TMinimalRequiredState::AsCompleteObject));

  // Created and deleted within the history: deleted, but not "deleted since".
  EXPECT_EQ(historian.CreateNonAggregatedListOfDeletedTypes().size(), 1u);
  EXPECT_TRUE(historian.CreateListOfDeleted().empty());
}

TEST_F(TypeHistorianTest, AFolderWithoutHistoryIsTheLiveFolder) {
  std::vector<std::unique_ptr<TKuvoType>> keep;
  TKuvoType& parent = NewFolder(keep, 300001, 1, "Metals");
  TKuvoType& folder = NewFolder(keep, 300002, 2, "Steel");
  folder.SetParent(&parent);
  folder.SetObjectState(TObjectState::os_Modified);
  types_.Add(parent);
  types_.Add(folder);
  TKuvoTypeHistorian historian(&types_, store_);
  std::unique_ptr<THistoricType> copy = historian.CreateInStateAfterTransactionNr(folder, 5);
  EXPECT_EQ(copy->GetName(), "Steel");
  EXPECT_EQ(copy->GetObjectState(), TObjectState::os_Modified);
  EXPECT_EQ(copy->HistoricObject().GetHistoricTypeGUID(), Guid(1));
  EXPECT_EQ(copy->HistoricObject().GetTransactionData()->GetTransactionNr(), 0);
  EXPECT_EQ(historian.CreateInStateAfterTransactionNr(Guid(2), 5)->GetName(), "Steel");
  EXPECT_EQ(historian.CreateInStateAfterTransactionNr(Guid(9), 5), nullptr);
  EXPECT_EQ(historian.GetNumberOfTransactions(folder), 0);

  std::unique_ptr<THistoricType> second = std::make_unique<THistoricType>(TTypeHistoryEnvironment{});
  second->CopyFrom(*copy);
  EXPECT_EQ(second->HistoricObject().GetHistoricTypeGUID(), Guid(1));
  EXPECT_EQ(second->HistoricObject().GetDesiredTransactionNr(), 5);
  EXPECT_NE(second->HistoricObject().GetTransactionData(), copy->HistoricObject().GetTransactionData());
}

TEST_F(TypeHistorianTest, FoldersDeletedSinceTheHistoryBegan) {
  const auto history_row = [](int32_t id, uint8_t guid, const char* action, int32_t transaction) {
    Exec("INSERT INTO xKuvoRpst_history (xID, xGUID, xName, history_transaction, history_action) VALUES (" +
         std::to_string(id) + ", '" + GuidToStr(Guid(guid)) + "', 'folder " + std::to_string(guid) + "', " +
         std::to_string(transaction) + ", '" + action + "')");
  };
  history_row(300001, 1, "D", 6);  // deleted only
  history_row(300002, 2, "D", 6);  // deleted and restored
  history_row(300002, 2, "I", 9);
  history_row(300003, 3, "I", 3);  // created and deleted
  history_row(300003, 3, "D", 6);
  TKuvoTypeHistorian historian(&types_, store_);
  const THistoricTypeList every = historian.CreateNonAggregatedListOfDeletedTypes();
  ASSERT_EQ(every.size(), 3u);
  for (const auto& folder : every) EXPECT_EQ(folder->GetObjectState(), TObjectState::os_Deleted);
  const THistoricTypeList deleted = historian.CreateListOfDeleted();
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0]->GetGuid(), Guid(1));
  EXPECT_EQ(deleted[0]->GetName(), "folder 1");
  EXPECT_EQ(historian.CreateNonAggregatedListOfDeleted().size(), 3u);
}

// One damaged history row of a folder (its delete row, after a sound insert)
// is refused by every question that reads it, also through a child's
// historic parent, which reads the parent's rows.
TEST_F(TypeHistorianTest, ADamagedHistoryRowIsRefusedByEveryQuestion) {
  struct TDamage {
    const char* Transaction;
    const char* Date;
  };
  const std::vector<TDamage> damages = {
      {"6", "1e308"}, {"6", "-1e308"}, {"6", "9e999"}, {"'six'", "'2024-03-01 10:00:00'"},
      {"6.5", "'2024-03-01 10:00:00'"}, {"NULL", "'2024-03-01 10:00:00'"},
  };
  std::vector<std::unique_ptr<TKuvoType>> keep;
  TKuvoType& folder = NewFolder(keep, 300001, 1, "Metals");
  TKuvoType& child = NewFolder(keep, 300002, 2, "Steel");
  child.SetParent(&folder);
  types_.Add(folder);
  types_.Add(child);
  TKuvoTypeHistorian historian(&types_, store_);
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(std::string(damage.Transaction) + " at " + damage.Date);
    Exec("DELETE FROM xKuvoRpst_history");
    const std::string row = "INSERT INTO xKuvoRpst_history (xID, xGUID, xName, history_transaction, history_date, "
                            "history_action) VALUES (300001, '" +
                            GuidToStr(Guid(1)) + "', 'Metals', ";
    Exec(row + "3, '2024-03-01 09:00:00', 'I')");
    Exec(row + damage.Transaction + ", " + damage.Date + ", 'D')");
    EXPECT_THROW(historian.CreateInStateAfterTransactionNr(folder, 3), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateInStateAfterTransactionNr(Guid(1), 9), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateInStateOfLastRevisionNr(folder), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateListOfAllHistoricObjects(folder), EDamagedHistoryRow);
    EXPECT_THROW(historian.GetNumberOfTransactions(folder), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateNonAggregatedListOfDeletedTypes(), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateListOfDeleted(), EDamagedHistoryRow);
    EXPECT_THROW(historian.CreateInStateAfterTransactionNr(child, 3), EDamagedHistoryRow);
  }
  Exec("UPDATE xKuvoRpst_history SET history_transaction = 6 WHERE history_action = 'D'");
  EXPECT_EQ(historian.GetNumberOfTransactions(folder), 2);
  EXPECT_EQ(historian.CreateNonAggregatedListOfDeletedTypes().size(), 1u);
  EXPECT_EQ(historian.CreateInStateAfterTransactionNr(child, 3)->HistoricObject().GetHistoricTypeGUID(), Guid(1));
}

TEST_F(TypeHistorianTest, TheFactoryHandsOutTheFolderHistorianOnly) {
  RegisterGroupwareHistorians();
  IHistorianFactory* factory = HistorianFactorySlot().Get();
  ASSERT_NE(factory, nullptr);
  std::unique_ptr<ITypeHistorian> historian = factory->CreateTypeHistorian(types_, store_);
  ASSERT_NE(historian, nullptr);
  std::vector<std::unique_ptr<TKuvoType>> keep;
  TKuvoType& folder = NewFolder(keep, 300001, 1, "Metals");
  types_.Add(folder);
  std::unique_ptr<IFolder> copy = historian->CreateInStateAfterTransactionNr(folder, 3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), "Metals");
  EXPECT_NE(dynamic_cast<IHistoricObject*>(copy.get()), nullptr) << "a historic copy says so";
  EXPECT_EQ(dynamic_cast<IHistoricObject*>(static_cast<IFolder*>(&folder)), nullptr);
  HistorianFactorySlot().Register(nullptr);
}

TEST(HistorianFactoryTest, OnlyKindsOneToThirteenAndOnlyRegisteredOnes) {
  // Balances (1) have no historian.
  EXPECT_FALSE(THistorianFactory::IsRegisteredHistorian(1));
  for (int32_t kind : {0, 14}) {
    try {
      THistorianFactory::CreateHistorian(kind, nullptr, nullptr, nullptr, nullptr);
      ADD_FAILURE() << kind;
    } catch (const EArgumentOutOfRangeException& error) {
      EXPECT_NE(error.Message().find("aSType"), std::string::npos) << error.Message();
    }
  }
  try {
    THistorianFactory::CreateHistorian(1, nullptr, nullptr, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EArgumentOutOfRangeException&) {
    ADD_FAILURE() << "in range";
  } catch (const EArgumentException& error) {
    EXPECT_NE(error.Message().find("aSType"), std::string::npos) << error.Message();
  }
}

TEST_F(TypeHistorianTest, TheHistorianNeedsTypesAndADatabase) {
  try {
    TKuvoTypeHistorian historian(&types_, nullptr);
    ADD_FAILURE();
  } catch (const EArgumentException& error) {
    EXPECT_NE(error.Message().find("aDBInfo"), std::string::npos) << error.Message();
  }
  EXPECT_THROW(TKuvoTypeHistorian(nullptr, store_), EArgumentException);
}

}  // namespace
}  // namespace type_historian_test
}  // namespace kuvo::test
