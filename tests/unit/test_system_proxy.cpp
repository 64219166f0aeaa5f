/*
 * Walks one table of challenge addresses and proxy lists through namesSystemProxy() and compares
 * its yes or no. A match needs the same host, in whatever letter case, and the same port, where a
 * missing port is filled in before the two are compared.
 */
#include "shell/core/system_proxy.h"

#include <gtest/gtest.h>

namespace wshell {
namespace {

TEST(SystemProxy, AChallengeIsAProxysWhenItsAddressIsOneTheSystemLists) {
  const struct {
    const char* challenge;
    // The list may be a bare host and port, scheme=address pairs split by semicolons, or entries
    // split by spaces; one matching entry is enough.
    const char* proxies;
    bool proxy;
  } cases[] = {
      {"http://127.0.0.1:3128/", "127.0.0.1:3128", true},
      {"http://Proxy.Office.Example:8080", "proxy.office.example:8080", true},
      {"http://proxy.office.example:8080/", "http=proxy.office.example:8080;https=proxy.office.example:8443", true},
      {"http://proxy.office.example:8443/", "http=proxy.office.example:8080;https=proxy.office.example:8443", true},
      {"http://proxy.office.example:8080/", "other.example:1 http://proxy.office.example:8080", true},
      {"http://proxy.office.example/", "proxy.office.example", true},  // port 80 either way
      {"https://proxy.office.example/", "proxy.office.example", false},
      // The service itself, another port of the proxy's host, no proxy at all.
      {"https://localhost:47443/login", "127.0.0.1:3128", false},
      {"http://127.0.0.1:3129/", "127.0.0.1:3128", false},
      {"http://127.0.0.1:3128/", "", false},
      {"http://127.0.0.1:3128/", " ; ", false},
      {"not a uri", "127.0.0.1:3128", false},
      {"http://127.0.0.1:3128/", "bad entry=:;", false},
  };
  for (const auto& c : cases) EXPECT_EQ(namesSystemProxy(c.challenge, c.proxies), c.proxy) << c.challenge << " / " << c.proxies;
}

}  // namespace
}  // namespace wshell
