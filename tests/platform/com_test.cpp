#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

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
  // A damaged record counts as missing.
  std::filesystem::create_directories(user_.Path() + "/classes");
  test::WriteFileBytes(user_.Path() + "/classes/" + id_ + ".json", "{broken");
  EXPECT_FALSE(registry_.FindClass(id_));
}

}  // namespace
}  // namespace com_test
}  // namespace kuvo::com
