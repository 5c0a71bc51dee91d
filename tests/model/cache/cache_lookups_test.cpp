// Name resolution of the real object cache: splitting qualified names, the
// qualified-name lookup with occurrence, folder and the fallbacks, global
// parameters by short name, names within a folder kind (ambiguity gives nil
// and a log line), the evaluation state of the global parameters, and
// formulas that name other objects, parsed and evaluated against this cache.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_parser.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/params/parametrized_object.h"
#include "support/cache_builders.h"
#include "support/message_capture.h"

namespace kuvo {
namespace cache_lookups_test {
namespace {

class TNamedObject : public TParametrizedKuvoObject {
 public:
  TNamedObject() = default;
  TNamedObject(int32_t type_id, int32_t id, const std::string& name) {
    SetTypeId(type_id);
    SetId(id);
    SetName(name);
  }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TNamedObject>(); }
};

class CacheLookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    processes_ = test::AddFolder(cache_, 300000, "Processes");
    metals_ = test::AddFolder(cache_, 300001, "Metals and alloys", processes_);
    test::AddFolder(cache_, 200000, "Plans");
    test::AddFolder(cache_, 1100000, "Global parameters");
  }
  TNamedObject* Add(int32_t type_id, int32_t id, const std::string& name) {
    return test::InsertObject(cache_, std::make_unique<TNamedObject>(type_id, id, name));
  }
  TGlobalParam* AddGlobal(int32_t id, const std::string& name, const std::string& short_name) {
    auto global = std::make_unique<TGlobalParam>();
    global->SetTypeId(1100000);
    global->SetId(id);
    global->SetName(name);
    global->SetShortName(short_name);
    return test::InsertObject(cache_, std::move(global));
  }

  TObjectCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TKuvoType* processes_ = nullptr;
  TKuvoType* metals_ = nullptr;
};

TEST(SplitQualifiedNameTest, NameFolderAndOccurrence) {
  struct Case {
    const char* text;
    const char* name;
    const char* folder;
    int32_t occurrence;
  };
  const Case cases[] = {
      {"'Steel [Metals]'.2", "Steel", "Metals", 2},
      {"Steel.x", "Steel.x", "", 0},         // no digit: no occurrence part
      {"Steel.3", "Steel", "", 3},
      {"'St.eel'", "St.eel", "", 0},         // the last full stop lies inside the quotes
      {"\"Steel [A]\".1", "Steel", "A", 1},
      {"Steel [Metals]", "Steel", "Metals", 0},
      {"x'Steel'", "", "", 0},               // a quoted part must start the text
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    const TObjectCache::TQualifiedName split = TObjectCache::SplitQualifiedName(c.text);
    EXPECT_EQ(split.Name, c.name) << c.text;
    EXPECT_EQ(split.Folder, c.folder) << c.text;
    EXPECT_EQ(split.Occurrence, c.occurrence) << c.text;
  }
}

TEST_F(CacheLookupsTest, QualifiedNamesFindTheOccurrenceInTheFolder) {
  Add(300000, 1, "Steel");
  TNamedObject* first = Add(300001, 2, "Steel");
  TNamedObject* second = Add(300001, 3, "steel");
  const std::array<TObjectType, 1> processes{TObjectType::Process};
  EXPECT_EQ(cache_.FindObjectByQualifiedName("'Steel [Metals]'.2", processes), second);
  EXPECT_EQ(cache_.FindObjectByQualifiedName("'Steel [Metals]'", processes), first);
  EXPECT_EQ(cache_.FindObjectByQualifiedName("'Steel [Metals]'.1", processes), first);
  // A third occurrence does not exist: nothing, although Steel objects do.
  EXPECT_EQ(cache_.FindObjectByQualifiedName("'Steel [Metals]'.3", processes), nullptr);
}

TEST_F(CacheLookupsTest, QualifiedNamesFallBackToPrefixAndWholeText) {
  TNamedObject* steelwork = Add(300000, 1, "Steelwork");
  Add(200000, 2, "Steel");
  TNamedObject* dotted = Add(300000, 3, "Coil.x");
  const std::array<TObjectType, 1> processes{TObjectType::Process};
  const std::array<TObjectType, 2> both{TObjectType::Process, TObjectType::Plan};
  EXPECT_EQ(cache_.FindObjectByQualifiedName("Steel", processes), steelwork);
  EXPECT_EQ(cache_.FindObjectByQualifiedName("Steel", both), steelwork);
  EXPECT_EQ(cache_.FindObjectByQualifiedName("Coil.x", processes), dotted);
  // A bracket group that names no folder is part of the name.
  TNamedObject* bracketed = Add(300000, 4, "Tube [thin]");
  EXPECT_EQ(cache_.FindObjectByQualifiedName("'Tube [thin]'", processes), bracketed);
  EXPECT_EQ(cache_.FindObjectByQualifiedName("Nothing", both), nullptr);
}

TEST_F(CacheLookupsTest, GlobalParametersAreFoundByShortName) {
  TGlobalParam* global = AddGlobal(5, "Global values of the site", "Site");
  AddGlobal(6, "Site", "Other");
  const std::array<TObjectType, 1> globals{TObjectType::GlobalParameter};
  EXPECT_EQ(cache_.FindObjectByQualifiedName("site", globals), global);
  EXPECT_EQ(cache_.FindGlobalParameterByShortName("SITE"), global);
  EXPECT_EQ(cache_.FindGlobalParameterByShortName("Nothing"), nullptr);
}

TEST_F(CacheLookupsTest, ResolvingANameThatIsAmbiguousGivesNilAndSaysSo) {
  test::TScopedMessageLog log;
  TNamedObject* steel = Add(300000, 1, "Steel");
  EXPECT_EQ(cache_.ResolveObjectByName("Steel", TObjectType::Process), steel);
  Add(300001, 2, "Steel");
  EXPECT_EQ(cache_.ResolveObjectByName("Steel", TObjectType::Process), nullptr);
  EXPECT_NE(log.Text().find("Name \"Steel\" matches several objects; none was taken."), std::string::npos)
      << log.Text();
  // The folder path decides between them.
  EXPECT_EQ(cache_.ResolveObjectByName("Steel [Processes]", 300000, false, false), steel);
  EXPECT_EQ(cache_.ResolveObjectByName("", 300000, false, false), nullptr);
}

TEST_F(CacheLookupsTest, GlobalParametersTakeTheEvaluationState) {
  TGlobalParam* global = AddGlobal(5, "G", "G");
  global->AddParameter(std::make_unique<TObjectParameter>("a"));
  cache_.SetGlobalParametersChangeState(kParamStateChanged);
  EXPECT_EQ(global->GetParameter(0)->GetEvaluationState(), kParamStateChanged);
  cache_.SetGlobalParametersChangeState(kParamStateUpToDate);
  EXPECT_EQ(global->GetParameter(0)->GetEvaluationState(), kParamStateUpToDate);
}

// Formulas that name other objects are resolved through this cache, not a fake.
TEST_F(CacheLookupsTest, FormulasReachOtherObjectsThroughTheCache) {
  TGlobalParam* global = AddGlobal(5, "Global values", "GlobalSet");
  auto g = std::make_unique<TObjectParameter>("g");
  g->SetValue(3);
  global->AddParameter(std::move(g));
  TNamedObject* process = Add(300000, 1, "Proc");
  auto a = std::make_unique<TObjectParameter>("a");
  a->SetValue(2);
  process->AddParameter(std::move(a));

  struct Case {
    const char* text;
    int32_t parse_code;
    double value;
  };
  const Case cases[] = {
      {"GlobalSet.g*2", 0, 6},
      {"globalset.g+a", 0, 5},
      {"Proc.a", 0, 2},
      {"Nobody.g", 5, 0},
      {"GlobalSet.g+", 1, 0},
  };
  for (const Case& c : cases) {
    TEvaluationContextGuard guard(process);
    TKuvoTokenPtr token;
    EXPECT_EQ(ParseInfixFormula(c.text, token), c.parse_code) << c.text;
    if (c.parse_code != 0) continue;
    ASSERT_NE(token, nullptr) << c.text;
    SetFormulaErrorCode(0);
    EXPECT_NEAR(token->Evaluate(), c.value, 1e-12) << c.text;
    EXPECT_EQ(FormulaErrorCode(), 0) << c.text;
  }
}

TEST_F(CacheLookupsTest, ForeignFoldersFindTheirCachedFolders) {
  auto foreign = test::NewFolder(300009, "Metals", nullptr, metals_->GetGuid());
  EXPECT_EQ(cache_.FindCachedFolder(foreign.get()), foreign.get());  // -1: the folder itself
  foreign->SetMatchId(0);
  EXPECT_EQ(cache_.FindCachedFolder(foreign.get()), metals_);
  EXPECT_EQ(foreign->GetMatchId(), 300001);
  EXPECT_EQ(cache_.FindCachedFolder(foreign.get()), metals_);  // now by the link
  foreign->SetMatchId(-5);
  EXPECT_EQ(cache_.FindCachedFolder(foreign.get()), nullptr);
  auto unknown = test::NewFolder(300010, "Other");
  unknown->SetMatchId(0);
  EXPECT_EQ(cache_.FindCachedFolder(unknown.get()), nullptr);
  EXPECT_EQ(unknown->GetMatchId(), 0);
  EXPECT_EQ(cache_.FindCachedFolder(nullptr), nullptr);
}

TEST_F(CacheLookupsTest, RatingTextsNameTheLargestByte) {
  test::AddFolder(cache_, 900001, "Reliability");
  Add(900001, 1, "Measured");
  Add(900001, 2, "Calculated");
  Add(900001, 3, "Estimated");
  struct TCase {
    uint32_t rating;
    std::string text;
  };
  const TCase cases[] = {
      {0x00000000, "(undefined)"},  {0x00050000, "Calculated"},  {0x01020304, "(undefined)"},
      {0x01020300, "(Estimated)"},  {0x03030100, "(Measured)"},  {0x01030302, "(Calculated)"},
      {0x00000007, "undefined"},    {0xFF000001, "(Measured)"},
  };
  for (const TCase& c : cases) EXPECT_EQ(cache_.GetRatingText(c.rating), c.text) << std::hex << c.rating;
  Add(900001, 4, "Guessed");
  EXPECT_EQ(cache_.GetRatingText(0x01020304), "(Guessed)");
}

}  // namespace
}  // namespace cache_lookups_test
}  // namespace kuvo
