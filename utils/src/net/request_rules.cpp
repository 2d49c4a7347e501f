/*
 * Decides which URLs and addresses may be fetched, and words the refusals. The URL rules build on
 * one another: check_redirect() first applies check_url(), which first applies check_scheme().
 * Schemes are read straight from the text, while origins and user information go through curl's
 * URL parser. is_internal_address() stands apart and judges a resolved socket address. URLs that
 * go into an error pass through redact(), so their query strings do not show up in messages.
 */
#include <varkel_utils/net/request_rules.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>
#include <fmt/format.h>

namespace varkel_utils::net::request_rules {

namespace {

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// One part of a parsed URL; empty when it has none.
std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

using ParsedUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// None for a URL that does not parse.
std::optional<ParsedUrl> parse(std::string_view url) {
  ParsedUrl parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return parsed;
}

// Gives the text before the first colon in lower case. Without a colon the result is empty, which
// check_scheme() refuses.
std::string scheme_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  return colon == std::string_view::npos ? std::string() : lower(std::string(url.substr(0, colon)));
}

// Takes the address in host byte order and compares its leading bits with each network's. For
// 0xac140101 and the 12-bit network, both sides shifted right by 20 give 0xac1, so it is private;
// 0xac200001 gives 0xac2 and is not.
bool internal_v4(std::uint32_t a) {
  const auto in = [a](std::uint32_t network, int bits) { return (a >> (32 - bits)) == (network >> (32 - bits)); };
  return in(0x00000000, 8)        // "this" network, unspecified
         || in(0x0a000000, 8)     // private
         || in(0x64400000, 10)    // shared address space (carrier-grade NAT)
         || in(0x7f000000, 8)     // loopback
         || in(0xa9fe0000, 16)    // link-local
         || in(0xac100000, 12)    // private
         || in(0xc0a80000, 16)    // private
         || in(0xe0000000, 4)     // multicast
         || in(0xf0000000, 4);    // reserved, broadcast
}

}  // namespace

std::optional<Origin> origin_of(std::string_view url) {
  const auto parsed = parse(url);
  if (!parsed) return std::nullopt;
  CURLU* handle = parsed->get();
  // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none, so an https URL with
  // :443 and one without a port give the same Origin.
  Origin origin{lower(part(handle, CURLUPART_SCHEME)), lower(part(handle, CURLUPART_HOST)),
                part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  if (origin.host.empty()) return std::nullopt;
  return origin;
}

std::string message(const RuleError& error) {
  if (error.kind == RuleError::Kind::Credentials) {
    return fmt::format("URLs with user information are not fetched: {}", error.to);
  }
  if (error.kind == RuleError::Kind::Downgrade) {
    return fmt::format("refused a redirect from https down to http: {} to {}", error.from, error.to);
  }
  return fmt::format("only http and https URLs are fetched, not {}", error.to);
}

std::expected<void, RuleError> check_scheme(std::string_view url) {
  const std::string scheme = scheme_of(url);
  if (scheme == "http" || scheme == "https") return {};
  return std::unexpected(RuleError{RuleError::Kind::Scheme, {}, redact(url)});
}

std::expected<void, RuleError> check_url(std::string_view url) {
  if (auto allowed = check_scheme(url); !allowed) return allowed;
  const auto parsed = parse(url);
  if (!parsed) return {};
  if (part(parsed->get(), CURLUPART_USER).empty() && part(parsed->get(), CURLUPART_PASSWORD).empty()) return {};
  // The authority's user information, up to its last "@", never reaches the message.
  std::string shown(url);
  const std::size_t start = shown.find("://");
  const std::size_t authority = start == std::string::npos ? 0 : start + 3;
  const std::size_t end = std::min(shown.find_first_of("/?#", authority), shown.size());
  const std::size_t at = shown.rfind('@', end == 0 ? 0 : end - 1);
  if (at != std::string::npos && at >= authority) shown.replace(authority, at - authority, "[redacted]");
  return std::unexpected(RuleError{RuleError::Kind::Credentials, {}, redact(shown)});
}

// Only the step from https to http is refused as a downgrade; http to https passes.
std::expected<void, RuleError> check_redirect(std::string_view from, std::string_view to) {
  if (auto allowed = check_url(to); !allowed) return allowed;
  if (scheme_of(from) == "https" && scheme_of(to) == "http") {
    return std::unexpected(RuleError{RuleError::Kind::Downgrade, redact(from), redact(to)});
  }
  return {};
}

// The reference must lead to a full address of its family, as more than sizeof(sockaddr) bytes are
// read for IPv6. Copying into a typed struct avoids reading the storage through the wrong type.
bool is_internal_address(const sockaddr& address) {
  if (address.sa_family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, &address, sizeof v4);
    return internal_v4(ntohl(v4.sin_addr.s_addr));
  }
  if (address.sa_family != AF_INET6) return true;  // nothing else is a place on the internet
  sockaddr_in6 v6{};
  std::memcpy(&v6, &address, sizeof v6);
  const std::uint8_t* b = v6.sin6_addr.s6_addr;
  if (std::all_of(b, b + 10, [](std::uint8_t x) { return x == 0; })) {
    // IPv4-mapped (::ffff:a.b.c.d) is judged as its IPv4 address; the rest of ::/80
    // (unspecified, loopback, the deprecated IPv4-compatible form) is never public.
    if (b[10] != 0xff || b[11] != 0xff) return true;
    return internal_v4((std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) | (std::uint32_t{b[14]} << 8) | b[15]);
  }
  // The masks keep only the prefix bits: 0xfd & 0xfe is 0xfc, so fd00:: is unique local too, and
  // 0xbf & 0xc0 is 0x80, so link-local reaches up to febf.
  return (b[0] & 0xfe) == 0xfc                      // unique local fc00::/7
         || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80)  // link-local fe80::/10
         || (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0)  // site-local fec0::/10 (deprecated)
         || b[0] == 0xff;                            // multicast
}

// Cuts at the first "?", and a fragment behind it goes as well.
std::string redact(std::string_view url) {
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return std::string(url);
  return fmt::format("{}?[redacted]", url.substr(0, question));
}

}  // namespace varkel_utils::net::request_rules
