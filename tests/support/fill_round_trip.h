// A database written through the object cache and filled back: a model file
// is loaded into a process-wide cache, every folder and object saved into a
// real encrypted store, and a new process-wide cache filled from that store
// must write the same model stream as the saved cache (saving moves change
// times, so the file itself is not the reference). The test registers the
// model classes it needs before Save.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/cache/obj_cache.h"
#include "storage/sqlite_store.h"
#include "support/model_file.h"

namespace kuvo::test {

class FillRoundTripTest : public ModelFileTest {
 protected:
  void TearDown() override;

  // Loads tests/data/<relative> into the source cache, saves it into a new
  // temporary store and keeps the saved cache's stream lines.
  void Save(const std::string& relative);
  // What a test changes in the loaded model before it is saved (what the
  // stored form cannot hold); nothing by default.
  virtual void BeforeSave(TObjCache& source) {}
  // Expects the filled cache's stream to be the saved one, line by line.
  void ExpectSavedModel(TObjCache& filled);

  std::unique_ptr<TSqLiteDatabaseInfo> store_;
  std::unique_ptr<TObjCache> source_;
  std::vector<std::string> saved_;
  TModelFileReader source_reader_;
};

}  // namespace kuvo::test
