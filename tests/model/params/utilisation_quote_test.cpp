// Utilisation quotes and dynamic flow specifications: copies that move formula
// owners, re-linking after loading (records whose objects are gone leave the
// list), required references, and the three persistent forms (stream lines
// through a real model text stream, JSON, rows of a real encrypted SQLite
// database), each round trip including records without formula.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "formula_test_objects.h"
#include "model/params/dynamic_flow_spec.h"
#include "model/params/evaluation_context.h"
#include "model/params/utilisation_quote.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/temp_store.h"

namespace kuvo {
namespace utilisation_quote_test {
namespace {

using test::Infix;
using test::TFormulaWorld;
using test::TTestFlow;
using test::TTestModelObject;
using test::TTestProcess;

// The stored form (objects by id) of a formula, written in the context.
std::string StreamTextIn(TKuvoRootObject* context, const TKuvoToken* token) {
  if (token == nullptr) return {};
  TEvaluationContextGuard guard(context);
  return token->GetStreamText();
}

// The formula world with a second flow "Water" (18) and a second process
// "Proc2" (2; a=5), all known to the cache.
class FlowRecordTest : public ::testing::Test {
 protected:
  FlowRecordTest() {
    world.cache.Add(&water);
    world.cache.Add(&proc2);
    proc2.params.Set("a", 5);
  }

  TFormulaWorld world;
  TTestFlow water{"Water", 18};
  TTestProcess proc2{"Proc2", 2};
  TTestProcess& proc = world.proc;
};

// ---- Copies ----

TEST_F(FlowRecordTest, CloneOfQuoteWithoutFormulaKeepsFlowAndValue) {
  TUtilquote quote(&world.steel, 2.5);
  std::unique_ptr<TUtilquote> copy = quote.Clone(&proc, &proc2, true);
  EXPECT_EQ(copy->GetFlow(), &world.steel);
  EXPECT_EQ(copy->GetValue(), 2.5);
  EXPECT_FALSE(copy->HasFormula());
}

TEST_F(FlowRecordTest, CloneWithoutFormulaFlagDropsTheFormula) {
  TUtilquote quote(&world.steel, 4, Infix(&proc, "a*2"));
  std::unique_ptr<TUtilquote> copy = quote.Clone(&proc, &proc2, false);
  EXPECT_FALSE(copy->HasFormula());
  EXPECT_EQ(copy->GetValue(), 4);
  EXPECT_TRUE(quote.HasFormula());
}

TEST_F(FlowRecordTest, CloneWithFormulaMovesReferencesToTheNewOwner) {
  TUtilquote quote(&world.steel, 0, Infix(&proc, "a*2"));
  std::unique_ptr<TUtilquote> copy = quote.Clone(&proc, &proc2, true);
  ASSERT_TRUE(copy->HasFormula());
  EXPECT_NE(copy->GetFormula(), quote.GetFormula());
  // Evaluated in the same context, the copy reads a of Proc2 (5), the
  // original a of Proc (2).
  EXPECT_DOUBLE_EQ(copy->EvaluateFormula(&proc), 10.0);
  EXPECT_DOUBLE_EQ(quote.EvaluateFormula(&proc), 4.0);
  EXPECT_DOUBLE_EQ(copy->GetValue(), 10.0);
}

TEST_F(FlowRecordTest, AssignReplacesFlowValueAndFormula) {
  TUtilquote target(&water, 7, Infix(&proc, "b+1"));
  TUtilquote source(&world.steel, 1.5);
  target.Assign(source, &proc, &proc2, true);
  EXPECT_EQ(target.GetFlow(), &world.steel);
  EXPECT_EQ(target.GetValue(), 1.5);
  EXPECT_FALSE(target.HasFormula());
}

TEST_F(FlowRecordTest, CloneOfSpecificationKeepsFlowQuantityValueAndFormula) {
  TDFSpec dfs(&world.steel, &world.mass, 3.25, Infix(&proc, "c/2"));
  std::unique_ptr<TDFSpec> copy = dfs.Clone(&proc, &proc2, true);
  EXPECT_EQ(copy->GetFlow(), &world.steel);
  EXPECT_EQ(copy->GetQuantity(), &world.mass);
  EXPECT_EQ(copy->GetValue(), 3.25);
  EXPECT_EQ(StreamTextIn(&proc2, copy->GetFormula()), StreamTextIn(&proc, dfs.GetFormula()));

  std::unique_ptr<TDFSpec> bare = dfs.Clone(&proc, &proc2, false);
  EXPECT_EQ(bare->GetQuantity(), &world.mass);
  EXPECT_FALSE(bare->HasFormula());
}

TEST_F(FlowRecordTest, EvaluateFormulaSetsTheValueAndKeepsAFixedOne) {
  TDFSpec computed(&world.steel, &world.mass, 0, Infix(&proc, "a*b"));
  EXPECT_DOUBLE_EQ(computed.EvaluateFormula(&proc), 6.0);
  EXPECT_DOUBLE_EQ(computed.GetValue(), 6.0);
  TDFSpec fixed(&world.steel, &world.mass, 2.5);
  EXPECT_EQ(fixed.EvaluateFormula(&proc), 2.5);
  EXPECT_EQ(EvaluationContextDepth(), 0u);
}

// ---- Re-linking ----

// A resolver over a GUID -> object table that records who asked.
struct TTableResolver {
  std::map<std::string, IChangeTrackedObj*> objects;
  std::vector<IChangeTrackedObj*> requesters;

  void Map(const TKuvoObject& from, IChangeTrackedObj* to) { objects[GuidToStr(from.GetGuid())] = to; }
  TReferenceResolver Function() {
    return [this](IChangeTrackedObj* requester, const TGUID& guid) -> IChangeTrackedObj* {
      requesters.push_back(requester);
      auto it = objects.find(GuidToStr(guid));
      return it == objects.end() ? nullptr : it->second;
    };
  }
};

TEST_F(FlowRecordTest, ResolvingQuotesDropsThoseWhoseFlowIsGoneAndKeepsTheOrder) {
  TTestFlow cached_steel{"Steel", 17};
  cached_steel.SetGuid(world.steel.GetGuid());
  TTestFlow deleted_water{"Water", 18};
  deleted_water.SetState(TObjectState::os_Deleted);
  TTestFlow unknown{"Gone", 99};

  TUtilsQuoteList list;
  list.Add(std::make_unique<TUtilquote>(&world.steel, 1));
  list.Add(std::make_unique<TUtilquote>(&water, 2));
  list.Add(std::make_unique<TUtilquote>(&unknown, 3));
  list.Add(std::make_unique<TUtilquote>(&world.steel, 4, Infix(&proc, "a+1")));

  TTableResolver resolver;
  resolver.Map(world.steel, &cached_steel);
  resolver.Map(water, &deleted_water);
  list.ResolveReferences(&proc, resolver.Function());

  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->GetValue(), 1);
  EXPECT_EQ(list[1]->GetValue(), 4);
  EXPECT_EQ(list[0]->GetFlow(), &cached_steel);
  EXPECT_EQ(list[1]->GetFlow(), &cached_steel);
  EXPECT_TRUE(list[1]->HasFormula());
  ASSERT_FALSE(resolver.requesters.empty());
  for (IChangeTrackedObj* requester : resolver.requesters) EXPECT_EQ(requester, &proc);
}

TEST_F(FlowRecordTest, ResolvingSpecificationsDropsThoseLackingFlowOrQuantity) {
  TTestModelObject deleted_volume{TObjectType::Quantity, "Volume", 52};
  deleted_volume.SetState(TObjectState::os_Deleted);

  TDFSpecList list;
  list.Add(std::make_unique<TDFSpec>(&world.steel, &world.mass, 1));    // kept
  list.Add(std::make_unique<TDFSpec>(&world.steel, &world.volume, 2));  // quantity deleted
  list.Add(std::make_unique<TDFSpec>(&water, &world.mass, 3));          // flow unknown
  list.Add(std::make_unique<TDFSpec>(&world.steel, nullptr, 4));        // no quantity at all

  TTableResolver resolver;
  resolver.Map(world.steel, &world.steel);
  resolver.Map(world.mass, &world.mass);
  resolver.Map(world.volume, &deleted_volume);
  list.ResolveReferences(&proc, resolver.Function());

  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->GetValue(), 1);
  EXPECT_EQ(list[0]->GetQuantity(), &world.mass);
}

// ---- Required references ----

TEST_F(FlowRecordTest, SpecificationWithFormulaOnParametersAddsFlowAndQuantityOnly) {
  // 2*x with a variable of no particular owner: the formula names no object.
  TKuvoTokenPtr parsed = Infix(&proc, "2*x");
  auto* product = dynamic_cast<TKuvoTokenComplex*>(parsed.get());
  ASSERT_NE(product, nullptr);
  TKuvoOperands operands;
  operands.push_back(std::make_unique<TKuvoTokenConst>("2"));
  operands.push_back(std::make_unique<TKuvoTokenVar>("x", nullptr));
  TDFSpec dfs(&world.steel, &world.mass, 0,
               std::make_unique<TKuvoTokenComplex>(product->GetCode(), std::move(operands)));

  TRequiredReferenceList list;
  dfs.CollectReferences(list);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list[0].Guid, world.steel.GetGuid());
  EXPECT_EQ(list[0].ObjectType, TObjectType::Flow);
  EXPECT_EQ(list[0].RequiredState, 2);
  EXPECT_EQ(list[1].Guid, world.mass.GetGuid());
  EXPECT_EQ(list[1].ObjectType, TObjectType::Quantity);
  EXPECT_EQ(list[1].RequiredState, 2);
}

TEST_F(FlowRecordTest, ListsAddTheObjectsTheirFormulasNameAfterTheirFlows) {
  TUtilsQuoteList quotes;
  quotes.Add(std::make_unique<TUtilquote>(&water, 1, Infix(&proc, "GlobalSet.g*2")));
  quotes.Add(std::make_unique<TUtilquote>(&world.steel, 1));
  TRequiredReferenceList list;
  quotes.CollectReferences(list);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list[0].Guid, water.GetGuid());
  EXPECT_EQ(list[1].Guid, world.global.GetGuid());
  EXPECT_EQ(list[2].Guid, world.steel.GetGuid());
}

// ---- Model text stream ----

TEST_F(FlowRecordTest, StreamLinesHoldIdsQuotedFormulaAndValue) {
  // A constant's stored form begins with a blank, so the field is quoted.
  TDFSpec dfs(&world.steel, &world.mass, 2.5, Infix(&proc, "5"));
  EXPECT_EQ(dfs.ToStreamLine(&proc), "17,51,\" 5|\",2.5");
  TUtilquote quote(&world.steel, 0.125);
  EXPECT_EQ(quote.ToStreamLine(&proc), "17,,0.125");
  EXPECT_EQ(EvaluationContextDepth(), 0u);
}

TEST_F(FlowRecordTest, StreamLinesReadBackWithAndWithoutFormula) {
  const std::vector<std::string> formulas{"", "5", "a*2+b", "GlobalSet.g/4", "(a+b)*1.5e-3"};
  for (const std::string& text : formulas) {
    SCOPED_TRACE(text);
    TKuvoTokenPtr formula = text.empty() ? nullptr : Infix(&proc, text);
    const std::string stored = StreamTextIn(&proc, formula.get());
    TDFSpec dfs(&world.steel, &world.volume, 1234.5678, std::move(formula));
    std::unique_ptr<TDFSpec> back = TDFSpec::FromStreamLine(dfs.ToStreamLine(&proc), &proc);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFlow(), &world.steel);
    EXPECT_EQ(back->GetQuantity(), &world.volume);
    EXPECT_EQ(back->GetValue(), 1234.5678);
    EXPECT_EQ(back->HasFormula(), !text.empty());
    EXPECT_EQ(StreamTextIn(&proc, back->GetFormula()), stored);

    TUtilquote quote(&water, -0.5, text.empty() ? nullptr : Infix(&proc, text));
    std::unique_ptr<TUtilquote> quote_back = TUtilquote::FromStreamLine(quote.ToStreamLine(&proc), &proc);
    ASSERT_NE(quote_back, nullptr);
    EXPECT_EQ(quote_back->GetFlow(), &water);
    EXPECT_EQ(quote_back->GetValue(), -0.5);
    EXPECT_EQ(StreamTextIn(&proc, quote_back->GetFormula()), stored);
  }
}

TEST_F(FlowRecordTest, StreamLinesOfMissingObjectsGiveNoRecord) {
  EXPECT_EQ(TDFSpec::FromStreamLine("99,51,,1", &proc), nullptr);   // flow unknown
  EXPECT_EQ(TDFSpec::FromStreamLine("17,99,,1", &proc), nullptr);   // quantity unknown
  EXPECT_EQ(TDFSpec::FromStreamLine("17,,,1", &proc), nullptr);     // no quantity
  EXPECT_EQ(TDFSpec::FromStreamLine("51,17,,1", &proc), nullptr);   // kinds swapped
  EXPECT_EQ(TUtilquote::FromStreamLine("x,,1", &proc), nullptr);
  EXPECT_EQ(TUtilquote::FromStreamLine("", &proc), nullptr);
  EXPECT_EQ(EvaluationContextDepth(), 0u);
}

TEST_F(FlowRecordTest, StreamLineWithUnreadableFormulaKeepsTheValue) {
  std::unique_ptr<TUtilquote> quote = TUtilquote::FromStreamLine("17,%%,0.75", &proc);
  ASSERT_NE(quote, nullptr);
  EXPECT_FALSE(quote->HasFormula());
  EXPECT_EQ(quote->GetValue(), 0.75);
  // A decimal comma in the value field is read as well.
  std::unique_ptr<TUtilquote> comma = TUtilquote::FromStreamLine("17,,\"0,75\"", &proc);
  ASSERT_NE(comma, nullptr);
  EXPECT_EQ(comma->GetValue(), 0.75);
}

// Writes the lists into a model text stream in memory and reads them back.
class FlowRecordStreamTest : public FlowRecordTest {
 protected:
  TMemoryStream Write(const std::function<void(TKuvoFileStream&)>& write) {
    TMemoryStream bytes;
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "records.zrm");
    write(*stream);
    stream->Close();
    return TMemoryStream(bytes.Bytes());
  }
  std::unique_ptr<TKuvoFileStream> OpenForReading(TMemoryStream& bytes) {
    bytes.Seek(0, TSeekOrigin::Beginning);
    return TKuvoFileStream::CreateOnStream(bytes, fmOpenRead, "records.zrm");
  }
};

TEST_F(FlowRecordStreamTest, ListsRoundTripThroughTheModelTextStream) {
  TDFSpecList specs;
  specs.Add(std::make_unique<TDFSpec>(&world.steel, &world.mass, 0.5));
  specs.Add(std::make_unique<TDFSpec>(&water, &world.volume, 2, Infix(&proc, "a*c")));
  TUtilsQuoteList quotes;
  quotes.Add(std::make_unique<TUtilquote>(&water, 0.25));
  quotes.Add(std::make_unique<TUtilquote>(&world.steel, 1, Infix(&proc, "GlobalSet.g-b")));

  TMemoryStream bytes = Write([&](TKuvoFileStream& stream) {
    specs.WriteToStream(stream, &proc);
    quotes.WriteToStream(stream, &proc);
    stream.WriteLine("next");
  });
  std::unique_ptr<TKuvoFileStream> stream = OpenForReading(bytes);
  TDFSpecList specs_back;
  TUtilsQuoteList quotes_back;
  specs_back.ReadFromStream(*stream, &proc);
  quotes_back.ReadFromStream(*stream, &proc);
  EXPECT_EQ(stream->ReadLine(), "next");

  ASSERT_EQ(specs_back.Count(), 2);
  EXPECT_EQ(specs_back[0]->GetFlow(), &world.steel);
  EXPECT_EQ(specs_back[0]->GetQuantity(), &world.mass);
  EXPECT_EQ(specs_back[0]->GetValue(), 0.5);
  EXPECT_FALSE(specs_back[0]->HasFormula());
  EXPECT_EQ(specs_back[1]->GetFlow(), &water);
  EXPECT_DOUBLE_EQ(specs_back[1]->EvaluateFormula(&proc), 8.0);
  ASSERT_EQ(quotes_back.Count(), 2);
  EXPECT_EQ(quotes_back[0]->GetValue(), 0.25);
  EXPECT_FALSE(quotes_back[0]->HasFormula());
  EXPECT_DOUBLE_EQ(quotes_back[1]->EvaluateFormula(&proc), 7.0);
}

TEST_F(FlowRecordStreamTest, ReadingSkipsUnknownFlowsAndStopsAtTheEnd) {
  TMemoryStream bytes = Write([&](TKuvoFileStream& stream) {
    stream.WriteLine("5");
    stream.WriteLine("17,,1");
    stream.WriteLine("99,,2");  // unknown flow: skipped
    stream.WriteLine("18,,3");
  });
  std::unique_ptr<TKuvoFileStream> stream = OpenForReading(bytes);
  TUtilsQuoteList quotes;
  quotes.ReadFromStream(*stream, &proc);
  ASSERT_EQ(quotes.Count(), 2);
  EXPECT_EQ(quotes[0]->GetValue(), 1);
  EXPECT_EQ(quotes[1]->GetValue(), 3);
  EXPECT_TRUE(stream->Eof());
}

TEST_F(FlowRecordStreamTest, ACountThatIsNoNumberReadsNoRecords) {
  TMemoryStream bytes = Write([&](TKuvoFileStream& stream) {
    stream.WriteLine("many");
    stream.WriteLine("17,51,,1");
  });
  std::unique_ptr<TKuvoFileStream> stream = OpenForReading(bytes);
  TDFSpecList specs;
  specs.ReadFromStream(*stream, &proc);
  EXPECT_EQ(specs.Count(), 0);
  EXPECT_EQ(stream->ReadLine(), "17,51,,1");
}

// ---- JSON ----

TEST_F(FlowRecordTest, JsonHoldsGuidsValueAndStoredFormula) {
  TDFSpec dfs(&world.steel, &world.mass, 2.5);
  auto adapter = TJSONObjectSOAdapter::Create();
  dfs.WriteToJSON(*adapter, &proc);
  EXPECT_EQ(adapter->AsJSON(), "{\"flow\":\"" + GuidToStr(world.steel.GetGuid()) + "\",\"quantity\":\"" +
                                   GuidToStr(world.mass.GetGuid()) + "\",\"value\":2.5,\"token\":\"\"}");

  TUtilquote quote(&water, 0.5, Infix(&proc, "GlobalSet.g*2"));
  auto quote_json = TJSONObjectSOAdapter::Create();
  quote.WriteToJSON(*quote_json, &proc);
  // Objects by GUID in JSON, by id in streams and rows.
  const std::string global_guid = GuidToStr(world.global.GetGuid());
  EXPECT_NE(quote_json->GetString("token", "").find(global_guid), std::string::npos);
  EXPECT_EQ(quote.ToStreamLine(&proc).find(global_guid), std::string::npos);
}

TEST_F(FlowRecordTest, JsonRoundTripsWithAndWithoutFormula) {
  TDFSpecList specs;
  specs.Add(std::make_unique<TDFSpec>(&world.steel, &world.mass, 0.1));
  specs.Add(std::make_unique<TDFSpec>(&water, &world.volume, 3, Infix(&proc, "GlobalSet.g/a")));
  TUtilsQuoteList quotes;
  quotes.Add(std::make_unique<TUtilquote>(&water, 1e-7));
  quotes.Add(std::make_unique<TUtilquote>(&world.steel, 2, Infix(&proc, "b*b")));

  auto document = TJSONObjectSOAdapter::Create();
  specs.WriteToJSON(*document->AddArray("specs"), &proc);
  quotes.WriteToJSON(*document->AddArray("quotes"), &proc);
  auto parsed = ParseJSONValue(document->AsJSON());
  auto* root = dynamic_cast<TJSONObjectSOAdapter*>(parsed.get());
  ASSERT_NE(root, nullptr);

  TDFSpecList specs_back;
  specs_back.ReadFromJSON(*root->GetArray("specs"), &proc);
  TUtilsQuoteList quotes_back;
  quotes_back.ReadFromJSON(*root->GetArray("quotes"), &proc);
  ASSERT_EQ(specs_back.Count(), 2);
  EXPECT_EQ(specs_back[0]->GetValue(), 0.1);
  EXPECT_FALSE(specs_back[0]->HasFormula());
  EXPECT_EQ(specs_back[1]->GetQuantity(), &world.volume);
  EXPECT_DOUBLE_EQ(specs_back[1]->EvaluateFormula(&proc), 5.0);
  ASSERT_EQ(quotes_back.Count(), 2);
  EXPECT_EQ(quotes_back[0]->GetValue(), 1e-7);
  EXPECT_FALSE(quotes_back[0]->HasFormula());
  EXPECT_EQ(quotes_back[1]->GetFlow(), &world.steel);
  EXPECT_DOUBLE_EQ(quotes_back[1]->EvaluateFormula(&proc), 9.0);
}

TEST_F(FlowRecordTest, JsonOfMissingObjectsGivesNoRecordAndBadGuidsRaise) {
  auto parsed = ParseJSONValue(
      "[{\"flow\":\"{00000000-0000-0000-0000-000000000001}\",\"value\":1}, 7, {\"value\":2},"
      " {\"flow\":\"" + GuidToStr(world.steel.GetGuid()) + "\",\"value\":3}]");
  auto* array = dynamic_cast<TJSONArraySOAdapter*>(parsed.get());
  ASSERT_NE(array, nullptr);
  TUtilsQuoteList quotes;
  quotes.ReadFromJSON(*array, &proc);
  ASSERT_EQ(quotes.Count(), 1);
  EXPECT_EQ(quotes[0]->GetValue(), 3);

  auto bad = TJSONObjectSOAdapter::Create();
  bad->SetString("flow", "not a guid");
  EXPECT_THROW(TUtilquote::FromJSON(*bad, &proc), EConvertError);
  EXPECT_EQ(EvaluationContextDepth(), 0u);
}

// ---- Rows of a real database ----

// One encrypted database for the suite (a keyed open is slow); each test
// starts with empty xDFspec and xUtilQuote tables.
class FlowRecordStoreTest : public test::TempStoreSuite<FlowRecordTest> {
 protected:
  void SetUp() override { Exec("DELETE FROM xDFspec; DELETE FROM xUtilQuote;"); }

  // Appends one row per record, as a saver does.
  template <class TList>
  static void Store(TKuvoDBTables table, int32_t owner_field, const TList& list, TKuvoRootObject* owner,
                    int32_t owner_id) {
    IDataSetPtr rows = store_->OpenTable(table, CreateEqualsConstraint(owner_field, owner_id));
    rows->Open();
    rows->BeforeWrite();
    for (const auto& record : list.Items()) {
      rows->Append();
      record->WriteToRow(*rows, owner_id, owner);
      rows->Post();
    }
    rows->Close();
    store_->ReleaseDataSet(rows);
  }
  // Reads the owner's rows; rows whose objects are missing give no record.
  template <class TRecord, class TList>
  static void Load(TKuvoDBTables table, int32_t owner_field, TList& list, TKuvoRootObject* owner,
                   int32_t owner_id) {
    IDataSetPtr rows = store_->OpenTable(table, CreateEqualsConstraint(owner_field, owner_id));
    rows->Open();
    for (rows->First(); !rows->Eof(); rows->Next()) list.Add(TRecord::FromRow(*rows, owner));
    rows->Close();
    store_->ReleaseDataSet(rows);
  }
};

TEST_F(FlowRecordStoreTest, SpecificationsWithAndWithoutFormulaSurviveSaveAndReload) {
  TDFSpecList specs;
  specs.Add(std::make_unique<TDFSpec>(&world.steel, &world.mass, 0.1));
  specs.Add(std::make_unique<TDFSpec>(&world.steel, &world.volume, 12.5, Infix(&proc, "a*b+GlobalSet.g")));
  specs.Add(std::make_unique<TDFSpec>(&water, &world.mass, -3));
  Store(TKuvoDBTables::zdbtDFSpecs, fid::xDFspec_xP_ID, specs, &proc, 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDFspec WHERE xP_ID = 1"), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDFspec WHERE xP_ID = 1 AND xF_ID = 17 AND xQ_ID = 52"), 1);

  TDFSpecList back;
  Load<TDFSpec>(TKuvoDBTables::zdbtDFSpecs, fid::xDFspec_xP_ID, back, &proc, 1);
  ASSERT_EQ(back.Count(), 3);
  std::map<std::pair<int32_t, int32_t>, TDFSpec*> by_key;
  for (const auto& dfs : back.Items()) by_key[{dfs->GetFlowId(), dfs->GetQuantityId()}] = dfs.get();
  ASSERT_EQ(by_key.size(), 3u);
  TDFSpec* steel_mass = by_key[std::make_pair(17, 51)];
  TDFSpec* water_mass = by_key[std::make_pair(18, 51)];
  TDFSpec* computed = by_key[std::make_pair(17, 52)];
  ASSERT_TRUE(steel_mass != nullptr && water_mass != nullptr && computed != nullptr);
  EXPECT_EQ(steel_mass->GetValue(), 0.1);
  EXPECT_FALSE(steel_mass->HasFormula());
  EXPECT_EQ(water_mass->GetValue(), -3);
  EXPECT_FALSE(water_mass->HasFormula());
  EXPECT_EQ(computed->GetValue(), 12.5);
  EXPECT_EQ(StreamTextIn(&proc, computed->GetFormula()), StreamTextIn(&proc, specs[1]->GetFormula()));
  EXPECT_DOUBLE_EQ(computed->EvaluateFormula(&proc), 16.0);
}

TEST_F(FlowRecordStoreTest, QuotesWithAndWithoutFormulaSurviveSaveAndReload) {
  TUtilsQuoteList quotes;
  quotes.Add(std::make_unique<TUtilquote>(&world.steel, 0.75));
  quotes.Add(std::make_unique<TUtilquote>(&water, 1, Infix(&proc, "c/a")));
  Store(TKuvoDBTables::zdbtUtilquotes, fid::xUtilQuote_xP_ID, quotes, &proc, 1);
  // Rows of another owner are neither read nor disturbed.
  TUtilsQuoteList other;
  other.Add(std::make_unique<TUtilquote>(&world.steel, 9));
  Store(TKuvoDBTables::zdbtUtilquotes, fid::xUtilQuote_xP_ID, other, &proc2, 2);

  TUtilsQuoteList back;
  Load<TUtilquote>(TKuvoDBTables::zdbtUtilquotes, fid::xUtilQuote_xP_ID, back, &proc, 1);
  ASSERT_EQ(back.Count(), 2);
  TUtilquote* fixed = back[0]->GetFlow() == &world.steel ? back[0] : back[1];
  TUtilquote* computed = back[0]->GetFlow() == &water ? back[0] : back[1];
  ASSERT_NE(fixed, computed);
  EXPECT_EQ(fixed->GetValue(), 0.75);
  EXPECT_FALSE(fixed->HasFormula());
  EXPECT_EQ(computed->GetValue(), 1);
  EXPECT_DOUBLE_EQ(computed->EvaluateFormula(&proc), 2.0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xUtilQuote WHERE xP_ID = 2 AND xWert = 9"), 1);
}

TEST_F(FlowRecordStoreTest, RowsWhoseObjectsAreMissingGiveNoRecord) {
  store_->GetConnection().ExecScript(
      "INSERT INTO xDFspec (xP_ID, xF_ID, xQ_ID, xWert, xGleichung) VALUES (1, 99, 51, 1, '');"
      "INSERT INTO xDFspec (xP_ID, xF_ID, xQ_ID, xWert, xGleichung) VALUES (1, 17, 98, 2, '');"
      "INSERT INTO xDFspec (xP_ID, xF_ID, xQ_ID, xWert, xGleichung) VALUES (1, 17, 51, 3, NULL);");
  TDFSpecList back;
  Load<TDFSpec>(TKuvoDBTables::zdbtDFSpecs, fid::xDFspec_xP_ID, back, &proc, 1);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0]->GetValue(), 3);
  EXPECT_FALSE(back[0]->HasFormula());
}

// ---- The list ----

TEST(FlowRecordListTest, IndexedAccessOutsideTheListAnswersNil) {
  TUtilsQuoteList list;
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(list.Add(nullptr), nullptr);
  TUtilquote* quote = list.Add(std::make_unique<TUtilquote>(nullptr, 1));
  EXPECT_EQ(list[0], quote);
  EXPECT_EQ(list[-1], nullptr);
  EXPECT_EQ(list[1], nullptr);
  EXPECT_EQ(list.IndexOf(quote), 0);
  list.Delete(5);
  EXPECT_EQ(list.Extract(1), nullptr);
  EXPECT_EQ(list.Count(), 1);
  std::unique_ptr<TUtilquote> taken = list.Extract(0);
  EXPECT_EQ(taken.get(), quote);
  EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
}  // namespace utilisation_quote_test
}  // namespace kuvo
