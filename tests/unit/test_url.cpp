// URL parts, RFC 3986 joins and the same-origin test.
#include <gtest/gtest.h>

#include <utility>

#include "shell/core/url.h"
#include "support/edition_cases.h"

namespace wshell {
namespace {

// The text is kept exactly as given while scheme and host are read in lower case. User@ belongs to
// neither host nor path.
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

  // port() tells only what the text says, so it is empty here; effectivePort() fills in the
  // scheme's default, 443 for https. A missing path stays empty and does not become a slash.
  const auto bare = Url::parse("https://erp.example.com");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->path(), "");
  EXPECT_EQ(bare->port(), std::nullopt);
  EXPECT_EQ(bare->effectivePort(), 443);
  EXPECT_FALSE(bare->query().has_value());

  // The brackets are not part of the host, and the colons between them must not be taken for the
  // start of the port.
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
    // The non-owning view has to find the same path as the owning Url.
    EXPECT_EQ(UrlView::parse(text)->path, path) << text;
  }
  // Against the base path / the leading .. has nothing to climb out of and the . step is dropped,
  // which leaves /a/b. The empty host keeps its two slashes in the result.
  const auto joined = Url::parse("hthptps:///")->join("../a/./b?q#f");
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->str(), "hthptps:///a/b?q#f");
  EXPECT_EQ(joined->path(), "/a/b");

  // Without // after the scheme there is no host part, so the whole address, @ included, is the
  // path.
  const auto mail = Url::parse("mailto:someone@example.com");
  ASSERT_TRUE(mail.ok());
  EXPECT_FALSE(mail->hierarchical());
  EXPECT_EQ(mail->path(), "someone@example.com");
}

TEST(Url, RefusesWhatIsNotAnAbsoluteUrl) {
  for (const std::string_view text : qerp::cases::kNotAbsoluteUrls) {
    EXPECT_FALSE(Url::parse(text).ok()) << text;
  }
}

// One base serves each reference in the table, so a join must leave the base as it was.
TEST(Url, JoinsByRfc3986) {
  // The normal examples of RFC 3986, section 5.4.1, and some abnormal ones of 5.4.2.
  const auto base = Url::parse(qerp::cases::kJoinBase).value();
  for (const auto& c : qerp::cases::kJoins) {
    const auto joined = base.join(c.reference);
    ASSERT_TRUE(joined.ok()) << c.reference << ": " << joined.error().message;
    EXPECT_EQ(joined->str(), c.expected) << c.reference;
  }
  // A raw space is not allowed in a URL reference, so the join reports an error instead of
  // escaping it.
  EXPECT_FALSE(base.join("a b").ok());
}

TEST(Url, SameOriginComparesSchemeHostAndEffectivePort) {
  const auto start = Url::parse(qerp::cases::kSameOriginStart).value();
  for (const auto& c : qerp::cases::kSameOrigins) {
    EXPECT_EQ(start.sameOrigin(Url::parse(c.other).value()), c.same) << c.other;
    // The overload for a view must agree with the one for a Url, so both run on the same table.
    EXPECT_EQ(start.sameOrigin(UrlView::parse(c.other).value()), c.same) << c.other;
  }
}

TEST(Url, SerialisesItsOriginAsEnginesReportIt) {
  for (const auto& c : qerp::cases::kOrigins) EXPECT_EQ(Url::parse(c.url)->origin(), c.origin) << c.url;
}

}  // namespace
}  // namespace wshell
