// The order of the export's object list on every loadable fixture model
// (tests/data/engine): the walks the model-file export and the cache's stream
// writers make (the model, the built-in references, every quality indicator
// and interpretation; every object of every kind with one running count)
// give, under the marks guard with its index of the list, exactly the list of
// the plain scan of the sorted part.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model_cache_access.h"
#include "engine/model_session.h"
#include "exchange/zrm_export.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/model_file_password.h"
#include "model/cache/obj_cache.h"
#include "model/core/application_controller.h"
#include "model/core/dependency_marks.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace export_dependency_order_test {
namespace {

using TWalks = std::function<void(std::vector<TKuvoObject*>&)>;

// The list `walks` builds, with or without the guard; the marks are reset
// either way.
std::vector<TKuvoObject*> Collect(const TWalks& walks, bool guarded) {
  std::vector<TKuvoObject*> list;
  if (guarded) {
    const TDependencyMarks marks(list);
    walks(list);
  } else {
    walks(list);
    for (TKuvoObject* object : list) object->SetInDependencyList(false);
  }
  return list;
}

std::vector<std::string> FixtureModels() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(test::DataPath("engine"))) {
    const std::string name = entry.path().filename().string();
    // The files that are meant not to load.
    if (entry.path().extension() != ".zrm" || name.starts_with("load_") || name.starts_with("broken")) continue;
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class ExportDependencyOrderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  test::ScopedTimeZone utc_{"UTC"};
  test::TMessageRecorder messages_;
};

TEST_F(ExportDependencyOrderTest, TheIndexedWalkKeepsTheOrderOnEveryFixtureModel) {
  const std::vector<std::string> files = FixtureModels();
  ASSERT_GE(files.size(), 20u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TKuvoController::Instance().Initialize(nullptr);
    TKuvoFileStreamOptions options;
    options.Password = GetModelFilePassword();
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(file, fmOpenRead, options);
    TKuvoObject* root = LoadModelIntoObjCache(*stream);
    ASSERT_NE(root, nullptr);
    auto& cache = dynamic_cast<TObjCache&>(*GetObjectCache());

    const TWalks export_walks = [&](std::vector<TKuvoObject*>& list) { AddExportObjects(cache, *root, list); };
    // Every object of every kind in one pass, the processes' links skipped.
    const TWalks whole_cache = [&](std::vector<TKuvoObject*>& list) {
      int32_t count = 0;
      for (int32_t kind = Ord(TObjectType::Balance); kind <= Ord(TObjectType::FileObject); ++kind)
        for (TKuvoObject* object = cache.FindObjectByName("", kind * kTypeIdFactor); object != nullptr;
             object = cache.FindNextObjectByName("", object))
          object->AddToDependencyList(list, count, true, true);
    };
    for (const TWalks* walks : {&export_walks, &whole_cache}) {
      const std::vector<TKuvoObject*> plain = Collect(*walks, false);
      const std::vector<TKuvoObject*> indexed = Collect(*walks, true);
      EXPECT_GT(plain.size(), 1u);
      EXPECT_EQ(indexed, plain);
    }
  }
}

}  // namespace
}  // namespace export_dependency_order_test
}  // namespace kuvo
