#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/com/client.h"
#include "platform/com/framing.h"
#include "platform/com/json_rpc.h"
#include "platform/com/registry.h"
#include "support/temp_dir.h"

namespace kuvo::com {
namespace com_test {
namespace {

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  int ReadEnd() const { return fds_[0]; }
  int WriteEnd() const { return fds_[1]; }
  void Write(const std::string& s) { EXPECT_EQ(write(fds_[1], s.data(), s.size()), ssize_t(s.size())); }
  void CloseRead() {
    if (fds_[0] >= 0) close(fds_[0]);
    fds_[0] = -1;
  }
  void CloseWrite() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(Framing, ReadsWholeFramesAndEndsCleanlyBetweenThem) {
  Pipe p;
  p.Write("Content-Length: 2\r\n\r\n{}content-length:3\r\nContent-Type: x\r\n\r\n[1]");
  p.CloseWrite();
  TFramedChannel channel(p.ReadEnd(), -1, false);
  std::string body;
  ASSERT_TRUE(channel.Read(body));
  EXPECT_EQ(body, "{}");
  ASSERT_TRUE(channel.Read(body));
  EXPECT_EQ(body, "[1]");
  EXPECT_FALSE(channel.Read(body));
}

TEST(Framing, FaultsOfAFrame) {
  struct Case {
    std::string bytes;
    TTransportFault fault;
  };
  const std::vector<Case> cases{
      {"Content-Length: -1\r\n\r\n", TTransportFault::BadFrame},
      {"Content-Length: 1x\r\n\r\n", TTransportFault::BadFrame},
      {"Content-Length: 1\r\nContent-Length: 1\r\n\r\n{", TTransportFault::BadFrame},
      {"Content-Length: 1025\r\n\r\n", TTransportFault::TooLarge},
      {"Content-Length: 5\r\n\r\n{}", TTransportFault::Closed},
      {"Content-Len", TTransportFault::Closed},
      {std::string(300, 'a'), TTransportFault::BadFrame},
  };
  for (const auto& c : cases) {
    Pipe p;
    p.Write(c.bytes);
    p.CloseWrite();
    TFrameLimits limits;
    limits.max_body = 1024;
    limits.max_header = 256;
    TFramedChannel channel(p.ReadEnd(), -1, false, limits);
    std::string body;
    try {
      channel.Read(body);
      ADD_FAILURE() << "read " << c.bytes;
    } catch (const EComTransport& e) {
      EXPECT_EQ(e.Fault(), c.fault) << c.bytes << ": " << e.what();
    }
  }
}

TEST(Framing, ABegunFrameThatStopsArrivingTimesOut) {
  Pipe p;
  p.Write("Content-Length: 10\r\n\r\n{");
  TFrameLimits limits;
  limits.frame_timeout_ms = 100;
  TFramedChannel channel(p.ReadEnd(), -1, false, limits);
  std::string body;
  try {
    channel.Read(body);
    ADD_FAILURE() << "no timeout";
  } catch (const EComTransport& e) {
    EXPECT_EQ(e.Fault(), TTransportFault::Timeout);
  }
}

// A reader may limit its wait for the next frame; the stream stays whole.
TEST(Framing, AWaitForAFrameEndsAtTheReadersLimit) {
  Pipe p;
  TFramedChannel channel(p.ReadEnd(), -1, false);
  std::string body;
  try {
    channel.Read(body, 50);
    ADD_FAILURE() << "read " << body;
  } catch (const EComTransport& e) {
    EXPECT_EQ(e.Fault(), TTransportFault::NoAnswer);
  }
  p.Write("Content-Length: 2\r\n\r\n{}");
  ASSERT_TRUE(channel.Read(body, 50));
  EXPECT_EQ(body, "{}");
}

TEST(Framing, WritingToAVanishedPeerRaisesClosed) {
  Pipe p;
  p.CloseRead();
  TFramedChannel channel(-1, p.WriteEnd(), false);
  try {
    channel.Write("{}");
    ADD_FAILURE() << "wrote to a closed pipe";
  } catch (const EComTransport& e) {
    EXPECT_EQ(e.Fault(), TTransportFault::Closed);
  }
}

// Two peers over two pipes: a call whose handler calls back into the caller.
TEST(JsonRpc, NestedCallsAreAnsweredWhileACallWaits) {
  Pipe a_to_b, b_to_a;
  TFramedChannel a_channel(b_to_a.ReadEnd(), a_to_b.WriteEnd(), false);
  TFramedChannel b_channel(a_to_b.ReadEnd(), b_to_a.WriteEnd(), false);
  TRpcPeer a(a_channel), b(b_channel);
  std::thread server([&] {
    TRpcHandler handler = [&](const std::string& method, const TJsonValue& params) -> TJsonValue {
      if (method != "double") throw ERpcError(kMethodNotFound, "no " + method);
      TJsonValue ask = TJsonValue::NewObject();
      ask.Put("x", TJsonValue::NewInteger(ParamInt32(params, "x")));
      TJsonValue got = b.Call("inc", ask);
      TJsonValue r = TJsonValue::NewObject();
      r.Put("y", TJsonValue::NewInteger(2 * ParamInt32(got, "x")));
      return r;
    };
    while (b.Serve(handler)) {
    }
  });
  TRpcHandler nested = [](const std::string&, const TJsonValue& params) -> TJsonValue {
    TJsonValue r = TJsonValue::NewObject();
    r.Put("x", TJsonValue::NewInteger(ParamInt32(params, "x") + 1));
    return r;
  };
  TJsonValue params = TJsonValue::NewObject();
  params.Put("x", TJsonValue::NewInteger(20));
  EXPECT_EQ(a.Call("double", params, &nested).Get("y").AsInteger(), 42);
  try {
    a.Call("triple", params, &nested);
    ADD_FAILURE() << "unknown method answered";
  } catch (const ERpcError& e) {
    EXPECT_EQ(e.Code(), kMethodNotFound);
    EXPECT_STREQ(e.what(), "no triple");
  }
  a_to_b.CloseWrite();
  server.join();
}

class RegistryTest : public ::testing::Test {
 protected:
  test::TempDir user_, machine_;
  TComRegistry registry_{user_.Path(), machine_.Path()};
  const std::string id_ = "{697582CF-21B2-4FBC-85BD-203EE2A6C939}";

  TComClassRecord Record(const std::string& server) {
    TComClassRecord r;
    r.ClassId = "{697582cf-21b2-4fbc-85bd-203ee2a6c939}";
    r.Name = "KuvoSFCalculation2017";
    r.Server = server;
    r.ThreadingModel = "Apartment";
    r.Instancing = "SingleInstance";
    return r;
  }
};

TEST_F(RegistryTest, TheUsersRecordOverridesTheMachinesAndRemovalIsQuiet) {
  registry_.RegisterClass(Record("/opt/machine/kuvo-engine"), TComScope::Machine);
  EXPECT_EQ(registry_.FindClass(id_)->Server, "/opt/machine/kuvo-engine");
  registry_.RegisterClass(Record("/home/u/kuvo-engine"), TComScope::User);
  auto found = registry_.FindClass(id_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Server, "/home/u/kuvo-engine");
  EXPECT_EQ(found->ClassId, id_);  // stored upper-case
  EXPECT_TRUE(std::filesystem::exists(user_.Path() + "/classes/" + id_ + ".json"));
  registry_.UnregisterClass(id_, TComScope::User);
  registry_.UnregisterClass(id_, TComScope::User);
  EXPECT_EQ(registry_.FindClass(id_)->Server, "/opt/machine/kuvo-engine");
  registry_.UnregisterClass(id_, TComScope::Machine);
  EXPECT_FALSE(registry_.FindClass(id_));
}

TEST_F(RegistryTest, UnwritableFoldersAndBadIdentifiersAreRefused) {
  test::WriteFileBytes(machine_.File("plain"), "x");
  TComRegistry blocked(user_.Path(), machine_.File("plain"));
  EXPECT_THROW(blocked.RegisterClass(Record("/x"), TComScope::Machine), EComRegistrationError);
  EXPECT_FALSE(blocked.FindClass(id_));
  auto bad = Record("/x");
  bad.ClassId = "../../etc/passwd";
  EXPECT_THROW(registry_.RegisterClass(bad, TComScope::User), EComRegistrationError);
}

// A record that exists but cannot be used is reported with its file, also
// where the machine has a good one; registering again replaces it.
TEST_F(RegistryTest, ADamagedRecordIsReportedWhereItIs) {
  registry_.RegisterClass(Record("/opt/machine/kuvo-engine"), TComScope::Machine);
  const std::string file = registry_.ClassFile(id_, TComScope::User);
  struct Case {
    std::string contents;  // "" makes a folder of that name
    const char* reason;
  };
  const Case cases[] = {
      {"{broken", "it holds no JSON object"},
      {"[1, 2]", "it holds no JSON object"},
      {"{\"classId\": \"" + id_ + "\"}", "it names no server"},
      {"", "it is a folder"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(file);
    std::filesystem::create_directories(c.contents.empty() ? file : user_.Path() + "/classes");
    if (!c.contents.empty()) test::WriteFileBytes(file, c.contents);
    try {
      registry_.FindClass(id_);
      ADD_FAILURE() << "found " << c.contents;
    } catch (const EComRecordDamaged& e) {
      EXPECT_EQ(e.File(), file);
      EXPECT_EQ(e.Scope(), TComScope::User);
      EXPECT_EQ(std::string(e.what()), "The registration record \"" + file + "\" is damaged: " + c.reason);
    }
  }
  std::filesystem::remove_all(file);
  registry_.RegisterClass(Record("/home/u/kuvo-engine"), TComScope::User);
  EXPECT_EQ(registry_.FindClass(id_)->Server, "/home/u/kuvo-engine");
}

// A server that never answers its client: the create call gives up after
// the start time limit and ends the server at once.
TEST_F(RegistryTest, AServerThatDoesNotAnswerItsStartIsGivenUpAndEnded) {
  const std::string server = user_.File("silent");
  test::WriteFileBytes(server, "#!/bin/sh\nexec sleep 60\n");
  std::filesystem::permissions(server, std::filesystem::perms::owner_all);
  registry_.RegisterClass(Record(server), TComScope::User);
  TComTimeouts timeouts;
  timeouts.StartMs = 200;
  const auto start = std::chrono::steady_clock::now();
  try {
    CreateComInstance(registry_, id_, {}, timeouts);
    ADD_FAILURE() << "created";
  } catch (const EComTransport& e) {
    EXPECT_EQ(e.Fault(), TTransportFault::NoAnswer);
    EXPECT_EQ(std::string(e.what()), "The server \"" + server + "\" did not answer within 200 ms of its start");
  }
  // Not the grace time a server that ends by itself gets.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

}  // namespace
}  // namespace com_test
}  // namespace kuvo::com
