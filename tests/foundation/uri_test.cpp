// TUri: parsing into parts, building back, the query list, encoding, file
// paths as URIs, comparison, and keeping passwords out of messages.
#include "foundation/uri.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kuvo {
namespace uri_test {
namespace {

struct ParseCase {
  const char* text;
  const char* scheme;
  const char* user;
  const char* password;
  const char* host;
  int32_t port;
  const char* path;
  const char* query;
  const char* fragment;
  const char* rebuilt;
};

TEST(Uri, ParsesIntoPartsAndBuildsBack) {
  const ParseCase cases[] = {
      {"tcp://user:secret@host:8080/a?b=1#frag", "tcp", "user", "secret", "host", 8080, "/a", "b=1", "frag",
       "tcp://user:secret@host:8080/a?b=1#frag"},
      {"tcp://host:/x", "tcp", "", "", "host", 0, "/x", "", "", "tcp://host/x"},
      {"mailto:someone", "mailto", "", "", "", 0, "someone", "", "", "mailto:someone"},
      {"file://localhost/C:/x", "file", "", "", "localhost", 0, "/C:/x", "", "", "file:///C:/x"},
      {"file:///C|/x", "file", "", "", "", 0, "/C|/x", "", "", "file:///C:/x"},
      {"http://[::1]:80/p", "http", "", "", "[::1]", 80, "/p", "", "", "http://[::1]:80/p"},
      {"tcp://bob@h", "tcp", "bob", "", "h", 0, "", "", "", "tcp://bob@h"},
      // The user information ends at the first ":"; the rest is the password.
      {"tcp://u:p:q@h/", "tcp", "u", "p:q", "h", 0, "/", "", "", "tcp://u:p:q@h/"},
      // An "@" after the path start belongs to the path.
      {"http://h/a@b", "http", "", "", "h", 0, "/a@b", "", "", "http://h/a@b"},
      {"x:?q#f", "x", "", "", "", 0, "", "q", "f", "x:?q#f"},
      {"store-sql:/C:\\Temp\\a.db?Provider=kuvodb_v1", "store-sql", "", "", "", 0, "/C:\\Temp\\a.db",
       "Provider=kuvodb_v1", "", "store-sql:/C:\\Temp\\a.db?Provider=kuvodb_v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TUri uri(c.text);
    EXPECT_EQ(uri.Scheme(), c.scheme);
    EXPECT_EQ(uri.UserName(), c.user);
    EXPECT_EQ(uri.Password(), c.password);
    EXPECT_EQ(uri.Host(), c.host);
    EXPECT_EQ(uri.Port(), c.port);
    EXPECT_EQ(uri.Path(), c.path);
    EXPECT_EQ(uri.QueryText(), c.query);
    EXPECT_EQ(uri.Fragment(), c.fragment);
    EXPECT_EQ(uri.ToString(), c.rebuilt);
    EXPECT_EQ(uri.GetText(), c.text);  // the text as given, until a setter runs
  }
}

TEST(Uri, MalformedTextsRaiseParserErrorsWithTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"tcp://host:abc/x", "URI Port (abc) is not valid (:abc/x)"},
      {"tcp://host:99999999999/x", "URI Port (99999999999) is not valid (:99999999999/x)"},
      {"1abc:x", "URI Schema may be missing or invalid (1abc:x)"},
      {"no colon here", "URI Schema may be missing or invalid (no colon here)"},
      {":x", "URI Schema may be missing or invalid (:x)"},
      {"a b:x", "URI Schema may be missing or invalid (a b:x)"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      TUri uri(text);
      ADD_FAILURE() << "no error";
    } catch (const EUriParserError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

TEST(Uri, EmptyUriPrintsNothingButAMissingSchemeRaises) {
  TUri empty;
  EXPECT_EQ(empty.ToString(), "");
  EXPECT_EQ(TUri("").ToString(), "");

  TUri no_scheme;
  no_scheme.SetHost("h");
  EXPECT_THROW(no_scheme.ToString(), EUriSchemaInvalid);
  try {
    no_scheme.SetScheme("");
    FAIL();
  } catch (const EUriSchemaInvalid& e) {
    EXPECT_EQ(e.Message(), "URI Schema may not be empty");
  }
  EXPECT_THROW(TUri::BuildUri("", "h", "/p", ""), EUriSchemaInvalid);
}

TEST(Uri, BuildUriLeavesThePathAsItIsAndParsesBack) {
  std::string text = TUri::BuildUri("store-sql", "", "C:\\Temp\\a.db", "Provider=kuvodb_v1");
  EXPECT_EQ(text, "store-sql:/C:\\Temp\\a.db?Provider=kuvodb_v1");
  TUri uri(text);
  EXPECT_EQ(uri.Host(), "");
  EXPECT_EQ(uri.Path(), "/C:\\Temp\\a.db");
  EXPECT_EQ(uri.GetLocalPath(), "C:\\Temp\\a.db");
  std::string value;
  EXPECT_TRUE(uri.GetQueryList().TryGetValue("PROVIDER", value));
  EXPECT_EQ(value, "kuvodb_v1");
  EXPECT_EQ(TUri::BuildUri("tcp", "h", "/x", ""), "tcp://h/x");
}

TEST(Uri, LocalFilePathsUseTheOldDriveForm) {
  TUri uri("file:///C|/x");
  EXPECT_EQ(uri.Path(), "/C|/x");
  EXPECT_EQ(uri.GetPath(), "/C:/x");
  EXPECT_EQ(uri.GetPathWithoutLeadingSlash(), "C:/x");
  EXPECT_EQ(uri.GetLocalPath(), "C:\\x");
  EXPECT_TRUE(uri.IsLocalFile());
  // Only local file URIs translate "|".
  EXPECT_EQ(TUri("http://h/C|/x").GetPath(), "/C|/x");
  EXPECT_FALSE(TUri("file://srv/share").IsLocalFile());
  EXPECT_TRUE(TUri("FILE://LocalHost/x").IsLocalFile());
}

TEST(Uri, SettersClearTheGivenTextOnlyOnChange) {
  TUri uri("TCP://Host/a");
  uri.SetHost("Host");
  EXPECT_EQ(uri.Text(), "TCP://Host/a");
  uri.SetPath("/a");
  EXPECT_EQ(uri.GetText(), "TCP://Host/a");
  uri.SetHost("other");
  EXPECT_EQ(uri.Text(), "");
  EXPECT_EQ(uri.GetText(), "TCP://other/a");
  uri.SetRootedPath("b");
  EXPECT_EQ(uri.Path(), "/b");
  uri.SetPort(81);
  uri.SetUserName("u");
  uri.SetPassword("pw");
  uri.SetFragment("f");
  EXPECT_EQ(uri.ToString(), "TCP://u:pw@other:81/b#f");
}

TEST(Uri, NormalizeLowersSchemeAndHostAndTurnsBackslashes) {
  TUri uri("TCP://HOST/A\\B");
  uri.Normalize();
  EXPECT_EQ(uri.ToString(), "tcp://host/A/B");
  EXPECT_EQ(uri.Text(), "TCP://HOST/A\\B");
  EXPECT_EQ(TUri::NormalizeUriText("File:///C:\\x"), "file:///C:/x");
  EXPECT_THROW(TUri::NormalizeUriText("1x:y"), EUriParserError);
}

TEST(Uri, ClearEmptiesEverythingButKeepsTheQueryListObject) {
  TUri uri("tcp://u:p@h:1/x?a=1#f");
  TUriQueryList& list = uri.GetQueryList();
  uri.Clear();
  EXPECT_EQ(uri.ToString(), "");
  EXPECT_EQ(uri.Port(), 0);
  EXPECT_TRUE(uri.HasQueryList());
  EXPECT_EQ(&uri.GetQueryList(), &list);
  EXPECT_EQ(list.Count(), 0u);
}

TEST(Uri, SchemeTests) {
  TUri uri("Store-SQL:/x");
  EXPECT_TRUE(uri.HasScheme("store-sql"));
  EXPECT_TRUE(uri.HasScheme("STORE-SQL::"));
  EXPECT_FALSE(uri.HasScheme("store"));
  EXPECT_FALSE(uri.IsFileScheme());
  EXPECT_TRUE(uri.HasRootedPath());

  EXPECT_EQ(TUri::ExtractUriScheme("C:\\data"), "C");
  EXPECT_EQ(TUri::ExtractUriScheme("a+b-c.d:x"), "a+b-c.d");
  EXPECT_EQ(TUri::ExtractUriScheme("1a:x"), "");
  EXPECT_EQ(TUri::ExtractUriScheme("abc"), "");
  EXPECT_TRUE(TUri::IsUriText("http://x"));
  EXPECT_FALSE(TUri::IsUriText("data\\a.db"));
  EXPECT_TRUE(TUri::UriHasScheme("FILE:///x", "file:"));
  EXPECT_TRUE(TUri::IsFileUriOrPath("file:///x"));
  EXPECT_TRUE(TUri::IsFileUriOrPath("C:\\x"));
  EXPECT_TRUE(TUri::IsFileUriOrPath("/home/anna/a.db"));
  EXPECT_FALSE(TUri::IsFileUriOrPath("http://x"));
  EXPECT_FALSE(TUri::IsFileUriOrPath("data\\a.db"));
}

TEST(Uri, IndexOfDelimiterIsOneBased) {
  EXPECT_EQ(TUri::IndexOfDelimiter("ab/c", "#/?"), 3u);
  EXPECT_EQ(TUri::IndexOfDelimiter("abc", "#/?"), 4u);
  EXPECT_EQ(TUri::IndexOfDelimiter("", "#/?"), 1u);
}

TEST(Uri, FilePathsBecomeFileUris) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\data\\a.db", "file:///C:/data/a.db"},
      {"data\\a.db", "file:///data/a.db"},
      {"\\\\srv\\share\\f.txt", "file://srv/share/f.txt"},
      {"/home/anna/a.db", "file:///home/anna/a.db"},
      {"tcp://x/y", "tcp://x/y"},
  };
  for (const auto& [path, uri] : cases) EXPECT_EQ(TUri::FilePathToUri(path), uri) << path;

  EXPECT_EQ(TUri::UncPathToFileUri("\\\\srv\\share"), "file://srv/share");
  try {
    TUri::UncPathToFileUri("C:\\x");
    FAIL();
  } catch (const EUriException& e) {
    EXPECT_EQ(e.Message(), "Invalid UNC Path argument: C:\\x");
  }
}

TEST(Uri, EncodesEachUtf16CodeUnitOutsideTheUnreservedSet) {
  EXPECT_EQ(TUri::EncodePathSegment("a/b~c"), "a%2Fb~c");
  EXPECT_EQ(TUri::EncodePathSegment("a b"), "a%20b");
  EXPECT_EQ(TUri::EncodePathSegment("\xC3\xA4"), "%E4");        // ä
  EXPECT_EQ(TUri::EncodePathSegment("\xE2\x82\xAC"), "%20AC");  // € is one unit above 255
  EXPECT_EQ(TUri::EncodePathSegment("\x01"), "%01");
  EXPECT_EQ(TUri::EncodePathSegment("AZaz09-._~"), "AZaz09-._~");
  // The path keeps its slashes; query and fragment stay as they are.
  EXPECT_EQ(TUri::EncodeUri("http://h/a b/c d?x=1 2#f g"), "http://h/a%20b/c%20d?x=1 2#f g");
}

TEST(Uri, SameUriComparesTheChosenParts) {
  EXPECT_TRUE(TUri::SameUri("TCP://Host/a", "tcp://host/A", {upScheme, upHost}));
  EXPECT_TRUE(TUri::SameUri("TCP://Host/a", "tcp://host/A", {upScheme, upHost, upPath}));
  EXPECT_FALSE(TUri::SameUri("tcp://h:1/a", "tcp://h:2/a", {upPort}));
  EXPECT_TRUE(TUri::SameUri("tcp://h:1/a", "tcp://h:2/a", {upScheme, upHost, upPath}));
  EXPECT_FALSE(TUri::SameUri("tcp://h/a?x=1", "tcp://h/a", {upQuery}));
  EXPECT_FALSE(TUri::SameUri("tcp://h/a#f", "tcp://h/a", {upFragment}));
  EXPECT_TRUE(TUri::SameUri("tcp://a", "http://b", {}));
  // All parts: whole normalised texts; user information counts only here.
  EXPECT_TRUE(TUri::SameUri("TCP://Host/a\\b", "tcp://host/A/B"));
  EXPECT_FALSE(TUri::SameUri("tcp://u@h/a", "tcp://h/a"));
  EXPECT_TRUE(TUri::SameUri("tcp://u@h/a", "tcp://h/a", {upScheme, upHost, upPath}));
  EXPECT_TRUE(TUri::SameUri("", ""));
  EXPECT_FALSE(TUri::SameUri("", "tcp://h"));
  EXPECT_THROW(TUri::SameUri("1x:a", "tcp://h"), EUriParserError);
}

TEST(UriQueryList, SplitsAndKeysWithoutRegardToCase) {
  TUriQueryList list("a=1&a=2&flag&x=&B=b=c");
  std::string v;
  EXPECT_TRUE(list.TryGetValue("A", v));
  EXPECT_EQ(v, "2");
  EXPECT_TRUE(list.TryGetValue("", v));  // "flag" has no "="
  EXPECT_EQ(v, "");
  EXPECT_TRUE(list.TryGetValue("b", v));
  EXPECT_EQ(v, "b=c");
  EXPECT_FALSE(list.TryGetValue("missing", v));
  EXPECT_EQ(v, "");
  EXPECT_EQ(list.ToString(), "a=2&=&x=&B=b=c");
  list.KeepEmptyValues = false;
  EXPECT_EQ(list.ToString(), "a=2&B=b=c");

  EXPECT_EQ(TUriQueryList("").Count(), 0u);
  EXPECT_EQ(TUriQueryList("a=1&").ToString(), "a=1&=");  // a trailing "&" adds an empty item
}

TEST(UriQueryList, AddKeepsSetValueReplaces) {
  TUriQueryList list;
  list.Add("Key", "1");
  list.Add("KEY", "2");
  std::string v;
  list.TryGetValue("key", v);
  EXPECT_EQ(v, "1");
  list.SetValue("kEy", "3");
  list.TryGetValue("key", v);
  EXPECT_EQ(v, "3");
  EXPECT_EQ(list.Count(), 1u);
  std::vector<std::string> seen;
  list.ForEach([&](const std::string& n, const std::string& val) { seen.push_back(n + "=" + val); });
  EXPECT_EQ(seen, std::vector<std::string>{"Key=3"});
  list.ForEach(nullptr);
  list.Clear();
  EXPECT_EQ(list.ToString(), "");
}

TEST(UriQueryList, GetBoolReadsTrueFalseAndNumbers) {
  TUriQueryList list("t=TRUE&f=false&one=1&zero=0&half=0.5&bad=maybe&empty=");
  EXPECT_TRUE(list.GetBool("t", false));
  EXPECT_FALSE(list.GetBool("f", true));
  EXPECT_TRUE(list.GetBool("one", false));
  EXPECT_FALSE(list.GetBool("zero", true));
  EXPECT_TRUE(list.GetBool("half", false));
  EXPECT_TRUE(list.GetBool("bad", true));
  EXPECT_FALSE(list.GetBool("bad", false));
  EXPECT_TRUE(list.GetBool("empty", true));
  EXPECT_FALSE(list.GetBool("missing", false));
}

TEST(Uri, TheQueryListOnceCreatedIsTheQuery) {
  TUri uri("tcp://h/x?a=1");
  uri.GetQueryList().SetValue("b", "2");
  EXPECT_EQ(uri.GetQuery(), "a=1&b=2");
  EXPECT_EQ(uri.ToString(), "tcp://h/x?a=1&b=2");
  EXPECT_EQ(uri.GetText(), "tcp://h/x?a=1");  // list changes keep the given text

  uri.SetUri("tcp://h/x?c=3");
  EXPECT_EQ(uri.GetQuery(), "a=1&b=2");  // parsing leaves the list alone
  uri.SetQuery("d=4");
  EXPECT_EQ(uri.GetQuery(), "d=4");
  EXPECT_EQ(uri.ToString(), "tcp://h/x?d=4");
}

TEST(UriSecrets, DisplayFormMasksThePassword) {
  TUri uri("tcp://user:s3cret@host:8080/a?b=1");
  EXPECT_EQ(uri.ToDisplayString(), "tcp://user:***@host:8080/a?b=1");
  uri.SetHost("other");  // built from the parts now
  EXPECT_EQ(uri.ToDisplayString(), "tcp://user:***@other:8080/a?b=1");

  TUri options("store-sql:/a.db?Provider=x&Password=s3cret&PWD=s3cret&DbPassword=s3cret");
  EXPECT_EQ(options.ToDisplayString(), "store-sql:/a.db?Provider=x&Password=***&PWD=***&DbPassword=***");

  // Without a scheme the display form still works and still masks.
  TUri partial;
  partial.SetHost("h");
  partial.SetUserName("u");
  partial.SetPassword("s3cret");
  EXPECT_EQ(partial.ToDisplayString(), "//u:***@h");

  EXPECT_EQ(TUri("mailto:me@example.org").ToDisplayString(), "mailto:me@example.org");
  EXPECT_EQ(TUri("tcp://u@h/x").ToDisplayString(), "tcp://u@h/x");
  EXPECT_EQ(TUri("").ToDisplayString(), "");
}

TEST(UriSecrets, ParserMessagesNeverShowThePassword) {
  const char* texts[] = {
      "bad scheme://admin:s3cret@host/db",  // invalid scheme: the whole text is shown
      "tcp://admin:pa/s3cret@host/db",      // "/" in the password ends the authority early
      "tcp://admin:s3cret?x@host/db",
      "tcp://admin:s3cret/x@host:bad/db",
      "//admin:s3cret@host/db",
      "bad scheme:x?password=s3cret",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    try {
      TUri uri(text);
      // Parsed: the display form must still hide it.
      EXPECT_EQ(uri.ToDisplayString().find("s3cret"), std::string::npos) << uri.ToDisplayString();
    } catch (const EUriException& e) {
      EXPECT_EQ(e.Message().find("s3cret"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("***"), std::string::npos) << e.Message();
    }
  }
  EXPECT_EQ(TUri::MaskPassword("tcp://u:p@h/x?pass=1&a=2#f"), "tcp://u:***@h/x?pass=***&a=2#f");
  EXPECT_EQ(TUri::MaskPassword("store-sql:/d/a.KuvoDB?Provider=sqlite&EncryptionKey=k3y"),
            "store-sql:/d/a.KuvoDB?Provider=sqlite&EncryptionKey=***");
}

// Regression: a bad port with a query used to quote the rest without its "?",
// so the option masking missed the key, and an "@" in a key showed what
// followed it.
TEST(UriSecrets, BadPortMessagesHideKeysOfEveryShape) {
  const char* texts[] = {
      "DB://a:1x?q@b&EncryptionKey=k3yS3cret",
      "DB://h:bad/x?EncryptionKey=ab@k3yS3cret",
      "DB://h:bad/x?EncryptionKey=k3yS3cret#frag@x",
      "DB://u:k3yS3cret@h:bad/x?Password=k3yS3cret",
      "DB://u:pa@k3yS3cret@h:1/x?a=b",
      "DB://u:k3yS3cret#x@h:bad",
      "x y://u:k3yS3cret@h?password=k3yS3cret",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string message;
    try {
      TUri uri(text);
      message = uri.ToDisplayString();
    } catch (const EUriException& e) {
      message = e.Message();
    }
    EXPECT_EQ(message.find("S3cret"), std::string::npos) << message;
    EXPECT_EQ(TUri::MaskPassword(text).find("S3cret"), std::string::npos);
  }
  try {
    TUri uri("DB://a:1x?q@b&EncryptionKey=k3y");
    FAIL();
  } catch (const EUriParserError& e) {
    EXPECT_EQ(e.Message(), "URI Port (***) is not valid (:***@b&EncryptionKey=***)");
  }
  // Without secrets the texts stand as they are.
  try {
    TUri uri("tcp://host:abc/x");
    FAIL();
  } catch (const EUriParserError& e) {
    EXPECT_EQ(e.Message(), "URI Port (abc) is not valid (:abc/x)");
  }
}

}  // namespace
}  // namespace uri_test
}  // namespace kuvo
