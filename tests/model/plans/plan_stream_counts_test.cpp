// Counts in a plan's lines of a model file that the rest of the file cannot
// hold: the plan model file with one count of its plan "Allocation" raised
// to 2^31 - 1 is refused with the count error before the reader loops or
// allocates for it (each used to spin through empty lines or fill lists).
#include <gtest/gtest.h>

#include <string>

#include "plan_fixture.h"
#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/object_cache_interface.h"
#include "support/model_file.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace plan_stream_counts_test {
namespace {

class PlanStreamCountsTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    test::ModelFileTest::SetUp();
    test::RegisterPlanModelClasses();
  }
  void TearDown() override {
    SetTempObjCache(nullptr);
    test::ModelFileTest::TearDown();
  }

  // Loads the plan model file with `from` (which must occur) replaced by
  // `to`; answers the read error's text, empty when it loads.
  std::string LoadWith(const std::string& from, const std::string& to) {
    std::string bytes = test::ReadFileBytes(test::DataPath("model/plans/plan_model.zrm"));
    const size_t at = bytes.find(from);
    if (at == std::string::npos) return "no such text in the file: " + from;
    bytes.replace(at, from.size(), to);
    return Load(bytes);
  }
  std::string Load(const std::string& bytes) { return bytes_reader_.Load(cache_, bytes, "plan_model.zrm"); }

  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
};

TEST_F(PlanStreamCountsTest, AHugeCountOfAPlanOrInstanceIsRefusedNamingItsLine) {
  // Plan "Allocation": three instances; the second, Road works, has the
  // instance parameter yield and no flow replacement; two flow instances.
  const std::string road_works = ",4,13354176,3,300,300,150,42,1,0,0,0,0,0,0,,,,,,";
  struct Case {
    std::string from;
    std::string to;
    const char* count;
  } cases[] = {
      {road_works + "0\r\n", road_works + "2147483647\r\n", "disassembling group line"},
      {"\r\n1\r\nyield,,3,0,", "\r\n2147483647\r\nyield,,3,0,", "instance parameter"},
      {"yield,,3,0,\r\n0\r\n", "yield,,3,0,\r\n2147483647\r\n", "flow replacement"},
      {"-1,0,,\r\n3\r\n1\r\n,3,", "-1,0,,\r\n2147483647\r\n1\r\n,3,", "process instance"},
      {"16711680,0,3\r\n2\r\n", "16711680,0,3\r\n2147483647\r\n", "flow instance point"},
      {"16711680,0,3\r\n2\r\n", "16711680,0,3\r\n-2\r\n", "flow instance point"},
  };
  for (const Case& c : cases) {
    const std::string error = LoadWith(c.from, c.to);
    EXPECT_EQ(error.rfind("Invalid " + std::string(c.count) + " count in line ", 0), 0u) << c.count << ": " << error;
    EXPECT_NE(error.find("of \"plan_model.zrm\""), std::string::npos) << error;
  }
}

TEST_F(PlanStreamCountsTest, AnInstanceWhoseParametersRunPastTheEndOfTheFileIsRefused) {
  // Three parameters announced, the file ending after the first.
  std::string bytes = test::ReadFileBytes(test::DataPath("model/plans/plan_model.zrm"));
  const std::string from = "\r\n1\r\nyield,,3,0,\r\n";
  const size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(Load(bytes.substr(0, at) + "\r\n3\r\nyield,,3,0,\r\n"),
            "Model stream ends after 1 of 3 instance parameters");
}

}  // namespace
}  // namespace plan_stream_counts_test
}  // namespace kuvo
