// The real server process, started through the client library from its
// registration record, with fake model sessions; and the server's protocol
// robustness against a client that sends raw bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "engine/calculation_server.h"
#include "engine/client/calculation_proxy.h"
#include "engine/engine_fixture.h"
#include "platform/com/json_rpc.h"

namespace kuvo {
namespace engine_server_test {
namespace {

const std::string kServer = KUVO_ENGINE_TEST_SERVER;

// Runs the server program with switches; its exit code.
int RunServer(const std::string& switches, const std::string& env = "") {
  std::string command = env + " '" + kServer + "' " + switches + " </dev/null >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class EngineServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User, kServer);
  }
  std::unique_ptr<TKuvoSFCalculationProxy> Create() { return CreateKuvoSFCalculation2017(); }

  test::ScopedConfigDirs dirs_;
  test::TEngineModels models_;
};

TEST_F(EngineServerTest, RegistrationSwitchesWriteAndRemoveTheRecords) {
  const auto registry = KuvoComRegistry();
  UnregisterKuvoSFengineServer(registry, com::TComScope::User);
  EXPECT_EQ(RunServer("-RegServerPerUser"), 0);
  auto record = registry.FindClass(CLASS_KuvoSFCalculation2017, com::TComScope::User);
  ASSERT_TRUE(record);
  EXPECT_TRUE(std::filesystem::equivalent(record->Server, kServer));
  EXPECT_EQ(record->Instancing, "SingleInstance");
  TJsonValue lib = registry.FindTypeLibrary(LIBID_KuvoSFengine2017);
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib.Get("interfaces").Item(0).Get("methods").Item(8).Get("name").AsString(), "initKuvoSFEngine");
  EXPECT_EQ(lib.Get("interfaces").Item(0).Get("methods").Item(8).Get("memberId").AsInteger(), 0x6D);

  EXPECT_EQ(RunServer("/unregserverperuser"), 0);
  EXPECT_FALSE(registry.FindClass(CLASS_KuvoSFCalculation2017, com::TComScope::User));

  EXPECT_EQ(RunServer("/RegServer"), 0);
  EXPECT_TRUE(registry.FindClass(CLASS_KuvoSFCalculation2017, com::TComScope::Machine));
  EXPECT_EQ(RunServer("-UNREGSERVER"), 0);
  EXPECT_FALSE(registry.FindClass(CLASS_KuvoSFCalculation2017));
}

TEST_F(EngineServerTest, RefusedRegistrationEndsWithExitCode1UnderS) {
  // A machine folder below a plain file cannot be made, not even by root.
  test::TempDir dir;
  test::WriteFileBytes(dir.File("file"), "x");
  const std::string env = "XDG_CONFIG_DIRS='" + dir.File("file") + "'";
  EXPECT_EQ(RunServer("-RegServer -s", env), 1);
  EXPECT_EQ(RunServer("/regserver", env), 2);
}

// Started by hand, the server says how it is used instead of waiting for
// protocol input; a client's -Embedding is served as before.
TEST_F(EngineServerTest, HelpAndUnknownSwitchesSayHowTheProgramIsUsed) {
  test::TempDir dir;
  const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
  struct Case {
    std::string switches;
    int code;
    const char* out_has;
    const char* err_has;
  };
  const std::vector<Case> cases{
      {"--help", 0, "-RegServerPerUser", ""},
      {"-h", 0, "-Embedding", ""},
      {"--frobnicate", 64, "", "unknown switch \"--frobnicate\""},
      {"-Embeding", 64, "", "usage: kuvo-engine"},
  };
  for (const auto& c : cases) {
    std::string command = "'" + kServer + "' " + c.switches + " </dev/null >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.switches;
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.switches;
    EXPECT_NE(test::ReadFileBytes(out).find(c.out_has), std::string::npos) << c.switches;
    EXPECT_NE(test::ReadFileBytes(err).find(c.err_has), std::string::npos) << c.switches;
  }
  // A client's own start still serves (and ends when its input closes).
  EXPECT_EQ(RunServer("-Embedding"), 0);
}

TEST_F(EngineServerTest, OneSessionThroughTheServer) {
  auto calc = Create();
  std::string error;
  ASSERT_EQ(InitKuvoSFEngineChecked(*calc, models_.Write("model.json"), error), 0) << error;
  std::string a, b;
  EXPECT_EQ(calc->getZRMVersion(a, b), 0);
  EXPECT_EQ(a + "|" + b, "2.1|2020-05-01");
  EXPECT_EQ(calc->getAssessmentMethods(a), 0);
  EXPECT_EQ(a, "CML 2001\r\nReCiPe");
  EXPECT_EQ(calc->getIndicators("CML 2001", a), 0);
  EXPECT_EQ(a, "GWP 100a\r\nAP\r\nGWP 100a");
  EXPECT_EQ(calc->getParameterSection(a), 0);
  EXPECT_NE(a.find("<Parameter Alias=\"Scale\">"), std::string::npos) << a;

  auto sink = std::make_shared<test::TRecordingSink>();
  sink->next_event = 500;
  ASSERT_EQ(calc->setEventHandler(sink), 0);
  EXPECT_EQ(calc->setParameterValues(test::FixtureText("engine/scale2.xml")), 0);
  EXPECT_EQ(sink->heard, (std::vector<int32_t>{0, 500, 750, 1000}));
  EXPECT_EQ(calc->getResults("CML 2001", "GWP 100a", KuvoSFPhaseAll, 3, a), 0);
  EXPECT_NE(a.find("<result value=\"25\" />"), std::string::npos) << a;
  EXPECT_NE(a.find("<mat name=\"Steel\" value=\"2.5\" />"), std::string::npos) << a;
  EXPECT_EQ(calc->Close(), 0);
}

// Whatever code of the server writes to standard output never reaches the
// client's channel.
TEST_F(EngineServerTest, StrayOutputOfTheServerStaysOffTheChannel) {
  auto calc = Create();
  std::string error;
  EXPECT_EQ(InitKuvoSFEngineChecked(*calc, models_.Write("noisy.json", [](TJsonValue& m) {
    m.Put("printToStdout", TJsonValue::NewBoolean(true));
  }), error), 0) << error;
  std::string methods;
  EXPECT_EQ(calc->getAssessmentMethods(methods), 0);
  EXPECT_EQ(methods, "CML 2001\r\nReCiPe");
  EXPECT_EQ(calc->Close(), 0);
}

TEST_F(EngineServerTest, AbortAndFailingSinkThroughTheServer) {
  auto calc = Create();
  ASSERT_EQ(calc->initKuvoSFEngine(models_.Write("model.json")), 0);
  auto sink = std::make_shared<test::TRecordingSink>();
  sink->abort_at = 250;
  ASSERT_EQ(calc->setEventHandler(sink), 0);
  EXPECT_EQ(calc->setParameterValues(test::FixtureText("engine/scale2.xml")), 0);
  EXPECT_EQ(sink->heard, (std::vector<int32_t>{0, 250}));
  std::string xml;
  EXPECT_EQ(calc->getResults("CML 2001", "GWP 100a", KuvoSFPhaseTotal, 0, xml), 0);
  EXPECT_NE(xml.find("<result value=\"12.5\" />"), std::string::npos) << xml;

  sink->abort_at = -1;
  sink->answer = E_FAIL;
  EXPECT_EQ(calc->setParameterValues(test::FixtureText("engine/scale2.xml")), -99);
  std::string text;
  EXPECT_EQ(calc->getLastError(text), -99);
  EXPECT_EQ(text, "Exception occurred: The event handler failed with 0x80004005");
}

TEST_F(EngineServerTest, ErrorPathsThroughTheServer) {
  auto calc = Create();
  std::string text, xml;
  auto last = [&] {
    std::string t;
    int32_t code = calc->getLastError(t);
    return std::make_pair(code, t);
  };
  EXPECT_EQ(calc->getParameterSection(xml), -8);
  EXPECT_EQ(last(), std::make_pair(-8, std::string("KuvoSFengine not initialized!")));
  EXPECT_EQ(calc->initKuvoSFEngine(models_.Folder() + "/none.zrm"), -7);
  EXPECT_EQ(last(), std::make_pair(-7, std::string("ZRM File not found.")));

  std::string broken = models_.Write("broken.json", [](TJsonValue& m) {
    m.Put("loadError", TJsonValue::NewString("Invalid stream header"));
  });
  EXPECT_EQ(calc->initKuvoSFEngine(broken), 0);
  EXPECT_EQ(InitKuvoSFEngineChecked(*calc, broken, text), -1);
  EXPECT_EQ(text, "Exception occurred: Invalid stream header");
  EXPECT_EQ(calc->getAssessmentMethods(text), -1);

  ASSERT_EQ(calc->initKuvoSFEngine(models_.Write("noenv.json", [](TJsonValue& m) {
    m.Put("environment", TJsonValue::NewBoolean(false));
  })), 0);
  EXPECT_EQ(calc->getParameterSection(xml), -2);
  EXPECT_EQ(last().second, "ZRM ERROR: No scenario environment found.");

  ASSERT_EQ(calc->initKuvoSFEngine(models_.Write("model.json")), 0);
  EXPECT_EQ(calc->setParameterValues("<KuvoInputSection><Parameter Alias=\"Width\"/></KuvoInputSection>"), -3);
  EXPECT_EQ(last(), std::make_pair(-3, std::string("KUVO_PARAMETER_UNKNOWN\t\tWidth")));
  EXPECT_EQ(calc->getIndicators("Nope", text), -4);
  EXPECT_EQ(last().second, "Assessment method \"Nope\" does not exist.");

  ASSERT_EQ(calc->initKuvoSFEngine(models_.Write("apply.json", [](TJsonValue& m) {
    m.Put("applyFails", TJsonValue::NewBoolean(true));
  })), 0);
  EXPECT_EQ(calc->setParameterValues(test::FixtureText("engine/scale2.xml")), -5);
  EXPECT_EQ(last().second, "Invalid model structure");

  ASSERT_EQ(calc->initKuvoSFEngine(models_.Write("total.json", [](TJsonValue& m) {
    m.Put("throwInTotal", TJsonValue::NewString("no solution"));
  })), 0);
  EXPECT_EQ(calc->getResults("CML 2001", "AP", KuvoSFPhaseUse, 0, xml), -99);
  EXPECT_EQ(last().second, "Exception occurred: no solution");
}

TEST_F(EngineServerTest, AServerThatDiesInACallRaisesInTheClient) {
  auto calc = Create();
  ASSERT_EQ(calc->initKuvoSFEngine(models_.Write("dies.json", [](TJsonValue& m) {
    m.Put("dieInApply", TJsonValue::NewBoolean(true));
  })), 0);
  EXPECT_THROW(calc->setParameterValues(test::FixtureText("engine/scale2.xml")), com::EComTransport);
  std::string text;
  EXPECT_THROW(calc->getLastError(text), com::EComTransport);
}

TEST_F(EngineServerTest, UnregisteredClassCannotBeCreated) {
  UnregisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User);
  try {
    Create();
    FAIL() << "created without a registration";
  } catch (const com::ERpcError& e) {
    EXPECT_EQ(e.Code(), com::kClassNotRegistered);
  }
}

// ---- protocol robustness: a client that writes raw bytes ----

// The test server in raw frames.
class RawServer : public test::TRawServer {
 public:
  RawServer() : TRawServer(kServer) {}
};

const std::string kCreate =
    R"({"jsonrpc":"2.0","id":1,"method":"$/createInstance","params":{"classId":"{697582CF-21B2-4FBC-85BD-203EE2A6C939}"}})";

TEST(EngineProtocolTest, BadFramesGetAnErrorAndEndTheServer) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Content-Length: abc\r\n\r\n{}", "invalid Content-Length"},
      {"Content-Length: 99999999999999\r\n\r\n", "exceeds the limit"},
      {"Content-Type: application/json\r\n\r\n{}", "no Content-Length"},
      {"Content-Length: 2\r\nno colon here\r\n\r\n{}", "no ':'"},
      {std::string(10000, 'x'), "header is longer"},
  };
  for (const auto& [bytes, text] : cases) {
    RawServer server;
    server.SendMessage(kCreate);
    server.Send(bytes);
    std::string out = server.ReadUntil(text);
    EXPECT_NE(out.find("\"code\":-32000"), std::string::npos) << out;
    EXPECT_NE(out.find(text), std::string::npos) << out;
    EXPECT_EQ(server.Wait(), 3) << text;
  }
}

TEST(EngineProtocolTest, MalformedRequestsGetErrorsAndServingGoesOn) {
  RawServer server;
  server.SendMessage(R"({"jsonrpc":"2.0","id":7,"method":"getLastError"})");
  server.SendMessage(kCreate);
  server.SendMessage(kCreate);
  server.SendMessage("{not json");
  server.SendMessage("[1,2]");
  server.SendMessage(R"({"jsonrpc":"2.0","id":2,"method":"noSuchMethod","params":{}})");
  server.SendMessage(R"({"jsonrpc":"2.0","id":3,"method":"getResults","params":{"assessmentMethod":"x","indicators":"y","phases":"all","levelOfDetail":0}})");
  server.SendMessage(R"({"jsonrpc":"2.0","id":4,"method":"getIndicators","params":["x"]})");
  server.SendMessage(R"({"id":5,"method":"getLastError"})");
  server.SendMessage(R"({"jsonrpc":"2.0","id":6,"method":"getLastError"})");
  std::string out = server.ReadUntil(R"("id":6,"result")");
  for (const char* expected : {R"("id":7,"error":{"code":-32001)", R"("id":1,"result")",
                               R"("id":1,"error":{"code":-32004)", R"("id":null,"error":{"code":-32700)",
                               R"("id":null,"error":{"code":-32600,"message":"Batch)",
                               R"("id":2,"error":{"code":-32601)", R"("id":3,"error":{"code":-32602)",
                               R"("id":4,"error":{"code":-32602)", R"("id":5,"error":{"code":-32600)",
                               R"("id":6,"result":{"status":0,"errorText":"")"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  server.CloseInput();
  EXPECT_EQ(server.Wait(), 0);
}

// Creates the object, loads the fixture model, sets a sink and starts
// setParameterValues (id 4); returns the output once the server has called
// into the client.
std::string StartCallIntoTheClient(RawServer& server, test::TEngineModels& models) {
  server.SendMessage(kCreate);
  server.SendMessage(R"({"jsonrpc":"2.0","id":2,"method":"initKuvoSFEngine","params":{"ZRMFile":")" +
                     models.Write("model.json") + R"("}})");
  server.SendMessage(R"({"jsonrpc":"2.0","id":3,"method":"setEventHandler","params":{"eventHandler":{}}})");
  server.SendMessage(R"({"jsonrpc":"2.0","id":4,"method":"setParameterValues","params":{"parameterXML":"<KuvoInputSection/>"}})");
  return server.ReadUntil("OnProgressStep");
}

TEST(EngineProtocolTest, ClientDyingInsideAFrameOrACallEndsTheServerCleanly) {
  {
    RawServer server;
    server.SendMessage(kCreate);
    server.Send("Content-Length: 100\r\n\r\n{\"jsonrpc\"");
    server.CloseInput();
    EXPECT_EQ(server.Wait(), 0);
  }
  test::ScopedConfigDirs dirs;
  test::TEngineModels models;
  RawServer server;
  std::string out = StartCallIntoTheClient(server, models);
  ASSERT_NE(out.find("\"method\":\"OnProgressStep\""), std::string::npos) << out;
  // The client goes away while the server waits for its sink's answer.
  server.CloseInput();
  server.CloseOutput();
  EXPECT_EQ(server.Wait(), 0);
}

TEST(EngineProtocolTest, RequestsOfTheClientDuringACallIntoItAreRefused) {
  test::ScopedConfigDirs dirs;
  test::TEngineModels models;
  RawServer server;
  std::string out = StartCallIntoTheClient(server, models);
  server.SendMessage(R"({"jsonrpc":"2.0","id":9,"method":"getLastError"})");
  out = server.ReadUntil(R"("id":9)");
  EXPECT_NE(out.find(R"("id":9,"error":{"code":-32002)"), std::string::npos) << out;
  // Answering every progress request lets the call finish.
  for (int id = 1; id <= 5; ++id)
    server.SendMessage(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{"doAbort":0,"nextEventPermil":0}})");
  out = server.ReadUntil(R"("id":4,"result")");
  EXPECT_NE(out.find(R"("id":4,"result":{"status":0})"), std::string::npos) << out;
  server.CloseInput();
  EXPECT_EQ(server.Wait(), 0);
}

// The example session of docs/engine-protocol.md, replayed against the server
// on the stand-in model: the client's lines are sent as they stand, and every
// answer and call of the server is the documented line, byte for byte.
TEST(EngineProtocolTest, TheDocumentedSessionIsWhatTheServerSays) {
  test::ScopedConfigDirs dirs;
  test::TEngineModels models;
  RawServer server;
  EXPECT_EQ(test::ReplayDocumentedSession("## One full session", server,
                                          {{"/data/bracket.zrm", models.Write("model.json")}}),
            32);
  EXPECT_EQ(server.Wait(), 0);
}

}  // namespace
}  // namespace engine_server_test
}  // namespace kuvo
