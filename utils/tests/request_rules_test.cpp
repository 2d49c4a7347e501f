#include <varkel_utils/net/request_rules.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace varkel_utils::net::request_rules {
namespace {

bool internal(const char* text) {
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
  } else {
    EXPECT_EQ(inet_pton(AF_INET6, text, &v6->sin6_addr), 1) << text;
    v6->sin6_family = AF_INET6;
  }
  return is_internal_address(*reinterpret_cast<const sockaddr*>(&storage));
}

TEST(RequestRules, InternalAddresses) {
  for (const char* address : {"127.0.0.1", "127.255.0.9", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1",
                              "169.254.169.254", "100.64.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255", "::1", "::",
                              "fe80::1", "fc00::1", "fd12::1", "ff02::1", "::ffff:127.0.0.1", "::ffff:10.0.0.1",
                              "::7f00:1"}) {
    EXPECT_TRUE(internal(address)) << address;
  }
  for (const char* address : {"8.8.8.8", "172.32.0.1", "172.15.255.255", "100.128.0.1", "93.184.216.34",
                              "2606:4700::1111", "::ffff:8.8.8.8"}) {
    EXPECT_FALSE(internal(address)) << address;
  }
}

// A rule's verdict with the refusal as its message.
std::expected<void, std::string> text(std::expected<void, RuleError> verdict) {
  if (!verdict) return std::unexpected(message(verdict.error()));
  return {};
}

TEST(RequestRules, OriginsAndSchemes) {
  EXPECT_EQ(origin_of("HTTPS://Assets.Example/a.png?x=1"), (Origin{"https", "assets.example", "443"}));
  EXPECT_EQ(origin_of("http://127.0.0.1:8787/base"), (Origin{"http", "127.0.0.1", "8787"}));
  EXPECT_EQ(origin_of("http://h"), origin_of("http://h:80/"));
  EXPECT_NE(origin_of("http://h"), origin_of("https://h"));
  EXPECT_FALSE(origin_of("not a url"));
  EXPECT_TRUE(check_scheme("HTTP://h/a"));
  EXPECT_EQ(text(check_scheme("ftp://h/a?k=secret")),
            std::unexpected("only http and https URLs are fetched, not ftp://h/a?[redacted]"));
}

TEST(RequestRules, UrlsWithUserInformationAreRefusedWithoutShowingIt) {
  EXPECT_EQ(text(check_url("http://user:secret@host/a.png?k=1")),
            std::unexpected("URLs with user information are not fetched: http://[redacted]@host/a.png?[redacted]"));
  EXPECT_EQ(text(check_url("https://user@host:8080/a.png")),
            std::unexpected("URLs with user information are not fetched: https://[redacted]@host:8080/a.png"));
  EXPECT_TRUE(check_url("https://host/a@b.png"));
  EXPECT_TRUE(check_url("HTTP://h/a"));
  EXPECT_FALSE(check_url("ftp://h/a"));
  EXPECT_FALSE(check_redirect("https://a/x", "https://u:p@b/y"));
}

TEST(RequestRules, Redirects) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  for (const Case& c : {Case{"http://a/x", "https://b/y", true}, Case{"https://a/x", "https://b/y", true},
                        Case{"http://a/x", "http://b/y", true}, Case{"https://a/x", "http://b/y", false},
                        Case{"HTTPS://a/x", "Http://b/y", false}, Case{"http://a/x", "file:///etc/passwd", false},
                        Case{"http://a/x", "gopher://b/", false}}) {
    EXPECT_EQ(check_redirect(c.from, c.to).has_value(), c.allowed) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(text(check_redirect("https://a/x?s=1", "http://b/y?s=2")),
            std::unexpected("refused a redirect from https down to http: https://a/x?[redacted] to http://b/y?[redacted]"));
}

TEST(RequestRules, RedactHidesTheQuery) {
  EXPECT_EQ(redact("https://h/a.png?X-Amz-Signature=s#f"), "https://h/a.png?[redacted]");
  EXPECT_EQ(redact("https://h/a.png#f"), "https://h/a.png#f");
}

}  // namespace
}  // namespace varkel_utils::net::request_rules
