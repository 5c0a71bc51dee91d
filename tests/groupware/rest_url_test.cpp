// Addresses of the REST connection: values are URL components, session ids
// stay out of log lines, and only this computer counts as loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "groupware/rest_url.h"

namespace kuvo {
namespace rest_url_test {
namespace {

TEST(RestUrlTest, ValuesAreEncodedAsUrlComponents) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"master", "master"},
      {"a-b.c_d~e", "a-b.c_d~e"},
      {"a/b", "a%2Fb"},
      {"k?x=1&y=2", "k%3Fx%3D1%26y%3D2"},
      {"{8499D37A-2414-4AEC-9979-37EEA7C2D7AC}", "%7B8499D37A-2414-4AEC-9979-37EEA7C2D7AC%7D"},
      {"a b+c%d#e", "a%20b%2Bc%25d%23e"},
      {"Ä€", "%C3%84%E2%82%AC"},
      {"../..", "..%2F.."},
      {"", ""},
  };
  for (const auto& [value, wire] : cases) EXPECT_EQ(EncodeUrlComponent(value), wire) << value;
}

TEST(RestUrlTest, TheBaseAddressKeepsItsSeparatorsAndLosesUnsafeCharacters) {
  EXPECT_EQ(EncodeBaseUrl("https://lca.example.org:8443/kuvo/api"), "https://lca.example.org:8443/kuvo/api");
  EXPECT_EQ(EncodeBaseUrl("https://host/my api/{x}"), "https://host/my%20api/%7Bx%7D");
  EXPECT_EQ(EncodeBaseUrl("https://host/a%20b"), "https://host/a%20b");
  EXPECT_EQ(FormatUrl("%s/repository/%s?groupKey=%s&page=%d", "https://h/api", {"a/b", "{G}", int64_t{-2}}),
            "https://h/api/repository/a%2Fb?groupKey=%7BG%7D&page=-2");
}

TEST(RestUrlTest, SessionIdsAreMaskedInLogLines) {
  EXPECT_EQ(MaskSessionId("https://h/api/changelog?JSESSIONID=abc&repositoryKey=m"),
            "https://h/api/changelog?JSESSIONID=***&repositoryKey=m");
  EXPECT_EQ(MaskSessionId("https://h/c?repositoryKey=m&jsessionid=abc"), "https://h/c?repositoryKey=m&jsessionid=***");
  EXPECT_EQ(MaskSessionId("https://h/c?repositoryKey=m"), "https://h/c?repositoryKey=m");
  EXPECT_EQ(MaskSessionId("https://h/c"), "https://h/c");
  EXPECT_EQ(ShownUrl("https://anna:pw@h/c?JSESSIONID=abc"), "https://anna:***@h/c?JSESSIONID=***");
}

TEST(RestUrlTest, LoopbackAddresses) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://127.0.0.1:8080/api", true},
      {"http://127.1.2.3/api", true},
      {"http://localhost/api", true},
      {"http://LOCALHOST:1/api", true},
      {"http://[::1]:8080/api", true},
      {"http://user@127.0.0.1/api", true},
      {"http://127.0.0.1.example.org/api", false},
      {"http://localhost.example.org/api", false},
      {"http://evil.org/127.0.0.1", false},
      {"http://127.0.0.1@evil.org/api", false},
      {"http://10.0.0.1/api", false},
      {"http://127.0.0.300/api", false},
      {"127.0.0.1/api", false},
  };
  for (const auto& [url, loopback] : cases) EXPECT_EQ(IsLoopbackUrl(url), loopback) << url;
  EXPECT_TRUE(IsPlainHttpUrl("HTTP://h"));
  EXPECT_FALSE(IsPlainHttpUrl("https://h"));
}

}  // namespace
}  // namespace rest_url_test
}  // namespace kuvo
