// The balance-value text export definitions kept by the window
// administrator: loaded from the settings when it starts, a corrupt file
// reported and skipped, the administrator started in any case.
#include <gtest/gtest.h>

#include <string>

#include "exchange/bil_val_admin.h"
#include "exchange/bil_val_text_export.h"
#include "foundation/options_store.h"
#include "support/config_home.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "ui/plan/win_admin.h"

namespace kuvo {
namespace bil_val_admin_test {
namespace {

// The process-wide settings of this binary live in a temporary folder.
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new test::TTempConfigEnvironment);

TEST(BilValAdminTest, TheAdministratorLoadsTheDefinitionsAndSkipsACorruptFile) {
  test::TempDir dir;
  const std::string broken = dir.File("broken.xml");
  test::WriteFileBytes(broken, "<KuvoExportDefs><Column");
  TOptionsStore& store = TOptionsStore::Instance();
  store.SetValue(TOptionsKey::FromString("Program Settings\\BVEexport1"), test::DataPath("exchange/bve_full.xml"));
  store.SetValue(TOptionsKey::FromString("Program Settings\\BVEexport2"), broken);
  store.SetValue(TOptionsKey::FromString("Program Settings\\BVEexport3"), test::DataPath("exchange/bve_full.xml"));
  EXPECT_EQ(GetWinAdminBilValDefinitions(), nullptr);
  RegisterBilValDefinitionsWithWinAdmin();
  test::TMessageRecorder messages;

  TWinAdmin& admin = TWinAdmin::GetInstance();

  TKuvoBilValTextExportList* definitions = GetWinAdminBilValDefinitions();
  ASSERT_NE(definitions, nullptr);
  EXPECT_EQ(definitions->Count(), 2);
  EXPECT_EQ(definitions->GetItem(1)->Name, "Climate report");
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0].rfind("The balance-value export definition \"" + broken + "\" cannot be read: ", 0), 0u);
  EXPECT_EQ(&TWinAdmin::GetInstance(), &admin);

  TWinAdmin::ReleaseInstance();
  RegisterWinAdminPart(nullptr);
  for (const char* key : {"Program Settings\\BVEexport1", "Program Settings\\BVEexport2", "Program Settings\\BVEexport3"})
    store.SetValue(TOptionsKey::FromString(key), std::string("-"));
}

}  // namespace
}  // namespace bil_val_admin_test
}  // namespace kuvo
