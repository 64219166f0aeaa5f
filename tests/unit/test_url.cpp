// URL parts, RFC 3986 joins and the same-origin test.
#include <gtest/gtest.h>

#include <utility>

#include "shell/core/url.h"

namespace wshell {
namespace {

TEST(Url, ParsesTheParts) {
  const auto url = Url::parse("HTTPS://User@ERP.Example.com:8443/a/b?c=d#e");
  ASSERT_TRUE(url.ok()) << url.error().message;
  EXPECT_EQ(url->str(), "HTTPS://User@ERP.Example.com:8443/a/b?c=d#e");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), "erp.example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/a/b");
  EXPECT_EQ(url->query(), "c=d");
  EXPECT_EQ(url->fragment(), "e");
  EXPECT_TRUE(url->hierarchical());

  const auto bare = Url::parse("https://erp.example.com");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->path(), "");
  EXPECT_EQ(bare->port(), std::nullopt);
  EXPECT_EQ(bare->effectivePort(), 443);
  EXPECT_FALSE(bare->query().has_value());

  const auto ipv6 = Url::parse("http://[::1]:47443/x");
  ASSERT_TRUE(ipv6.ok());
  EXPECT_EQ(ipv6->host(), "::1");
  EXPECT_EQ(ipv6->path(), "/x");

  // An empty host: its range lies outside the text, the path must not.
  for (const auto& [text, path] : {std::pair{"file:///etc/passwd", "/etc/passwd"}, std::pair{"file://", ""},
                                   std::pair{"hthptps:///a/b?q#f", "/a/b"}}) {
    const auto empty = Url::parse(text);
    ASSERT_TRUE(empty.ok()) << text;
    EXPECT_EQ(empty->host(), "") << text;
    EXPECT_EQ(empty->path(), path) << text;
    EXPECT_EQ(UrlView::parse(text)->path, path) << text;
  }
  const auto joined = Url::parse("hthptps:///")->join("../a/./b?q#f");
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->str(), "hthptps:///a/b?q#f");
  EXPECT_EQ(joined->path(), "/a/b");

  const auto mail = Url::parse("mailto:someone@example.com");
  ASSERT_TRUE(mail.ok());
  EXPECT_FALSE(mail->hierarchical());
  EXPECT_EQ(mail->path(), "someone@example.com");
}

TEST(Url, RefusesWhatIsNotAnAbsoluteUrl) {
  for (const char* text : {"", "index.html", "/login", "//host/x", "https://host:99999/", "https://host:8x/",
                           "https://ho st/", "null", "https://[::1/"}) {
    EXPECT_FALSE(Url::parse(text).ok()) << text;
  }
}

TEST(Url, JoinsByRfc3986) {
  // The normal examples of RFC 3986, section 5.4.1, and some abnormal ones of 5.4.2.
  const auto base = Url::parse("http://a/b/c/d;p?q").value();
  const struct {
    const char* reference;
    const char* expected;
  } cases[] = {
      {"g:h", "g:h"},         {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},          {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
      {"", "http://a/b/c/d;p?q"}, {"..", "http://a/b/"},         {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"}, {"/./g", "http://a/g"},      {"g;x=1/../y", "http://a/b/c/y"},
  };
  for (const auto& c : cases) {
    const auto joined = base.join(c.reference);
    ASSERT_TRUE(joined.ok()) << c.reference << ": " << joined.error().message;
    EXPECT_EQ(joined->str(), c.expected) << c.reference;
  }
  EXPECT_FALSE(base.join("a b").ok());
}

TEST(Url, SameOriginComparesSchemeHostAndEffectivePort) {
  const auto start = Url::parse("https://erp.example.com/login").value();
  const struct {
    const char* other;
    bool same;
  } cases[] = {
      {"https://erp.example.com", true},       {"https://erp.example.com:443/x?y", true},
      {"HTTPS://ERP.EXAMPLE.COM/", true},      {"http://erp.example.com", false},
      {"https://erp.example.com:444", false},  {"https://www.erp.example.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start.sameOrigin(Url::parse(c.other).value()), c.same) << c.other;
    EXPECT_EQ(start.sameOrigin(UrlView::parse(c.other).value()), c.same) << c.other;
  }
}

TEST(Url, SerialisesItsOriginAsEnginesReportIt) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://erp.example.com/login", "https://erp.example.com"},
      {"HTTPS://ERP.Example.com:443/login?x", "https://erp.example.com"},
      {"https://localhost:47443/login", "https://localhost:47443"},
      {"http://localhost:443/", "http://localhost:443"},
      {"http://[::1]:8080/x", "http://[::1]:8080"},
  };
  for (const auto& c : cases) EXPECT_EQ(Url::parse(c.url)->origin(), c.origin) << c.url;
}

}  // namespace
}  // namespace wshell
