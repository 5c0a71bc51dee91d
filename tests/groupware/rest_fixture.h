// A REST connection against the scripted loopback server, with settings that
// make every value of an address need encoding.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/base64.h"
#include "foundation/program_settings.h"
#include "groupware/rest_connection.h"
#include "support/loopback_http_server.h"

namespace kuvo::test {

// {11111111-2222-3333-4444-555555555555}
inline constexpr TGUID kTestGroup{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
// The group key and the repository key "main/x?&=" as they travel.
inline const std::string kWireGroup = "%7B11111111-2222-3333-4444-555555555555%7D";
inline const std::string kWireRepository = "main%2Fx%3F%26%3D";

class RestTest : public ::testing::Test {
 protected:
  RestTest() {
    settings_.SetServerURL(server_.Url("/api"));
    settings_.SetUsername("anna");
    settings_.SetPassword("s3cret");
    settings_.SetRepositoryKey("main/x?&=");
    settings_.SetGroup(kTestGroup);
  }

  std::unique_ptr<TRESTConnection> Connect() { return std::make_unique<TRESTConnection>(&settings_); }

  TRecordedRequest OnlyRequest() const {
    const auto requests = server_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? TRecordedRequest{} : requests.front();
  }

  TLoopbackHttpServer server_;
  TGWServerSettings settings_;
};

}  // namespace kuvo::test
