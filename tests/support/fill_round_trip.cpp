#include "support/fill_round_trip.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/service_slot.h"
#include "model/core/folder.h"

namespace kuvo::test {

void FillRoundTripTest::TearDown() {
  source_.reset();
  if (store_ != nullptr) {
    store_->Disconnect();
    store_->DeleteDatabase();
  }
  ModelFileTest::TearDown();
}

void FillRoundTripTest::Save(const std::string& relative) {
  store_ = std::make_unique<TSqLiteDatabaseInfo>(kTempStoreUrl);
  store_->CreateDatabase();
  store_->Connect();
  source_ = std::make_unique<TObjCache>();
  TObjCache& source = *source_;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &source);
  source_reader_.Load(source, relative);
  BeforeSave(source);
  source.AttachDatabase(store_.get());
  TTypeList& folders = *source.GetFolderList();
  for (int32_t i = 0; i < folders.Count(); ++i) source.SaveType(folders[i]);
  const TIteratorInit init = source.IteratorInit();
  for (const TKuvoObjectList* list : init.FLists)
    if (list != nullptr)
      for (int i = 0; i < list->Count(); ++i) source.SaveObject(list->GetItem(i), kSaveWhole, 0);
  saved_ = WriteCacheLines(source, nullptr);
}

void FillRoundTripTest::ExpectSavedModel(TObjCache& filled) {
  const std::vector<std::string> lines = WriteCacheLines(filled, nullptr);
  for (size_t i = 0; i < std::min(lines.size(), saved_.size()); ++i)
    EXPECT_EQ(lines[i], saved_[i]) << "line " << i + 1;
  EXPECT_EQ(lines.size(), saved_.size());
}

}  // namespace kuvo::test
