#pragma once
// What an asset request may reach. Asset URLs come from other users' documents, so a
// request must not become a way into the user's own machine or network: only http(s),
// no loopback or private address except the asset base's own origin, no redirect from
// https down to http, and URLs in logs without their query (presigned credentials).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace varkel_utils::net::request_rules {

// Scheme and host in lower case, port with the scheme's default filled in.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

// None for a URL that does not parse or has no host.
[[nodiscard]] std::optional<Origin> origin_of(std::string_view url);

// A request the rules refuse; the URLs are kept redacted.
struct RuleError {
  enum class Kind : std::uint8_t {
    Scheme,     // `to`: the URL of another scheme than http(s)
    Downgrade,  // a redirect from https (`from`) down to http (`to`)
    Credentials,  // `to`: a URL carrying user information, shown without it
  };
  Kind kind = Kind::Scheme;
  std::string from;
  std::string to;
  friend bool operator==(const RuleError&, const RuleError&) = default;
};

// "only http and https URLs are fetched, not ftp://h/a?[redacted]", "refused a redirect
// from https down to http: https://a/x to http://b/y", "URLs with user information are not
// fetched: http://[redacted]@h/a.png".
[[nodiscard]] std::string message(const RuleError& error);

// Refuses a URL whose scheme is not http or https (in any letter case).
[[nodiscard]] std::expected<void, RuleError> check_scheme(std::string_view url);

// Refuses what check_scheme refuses, and a URL carrying user information: the transfer would
// send it as credentials, and an asset request sends none.
[[nodiscard]] std::expected<void, RuleError> check_url(std::string_view url);

// Refuses a redirect target that check_url refuses, and one from https to http.
[[nodiscard]] std::expected<void, RuleError> check_redirect(std::string_view from, std::string_view to);

// Loopback, private, link-local, shared (carrier-grade NAT), unspecified, multicast and
// broadcast addresses, IPv4-mapped ones judged as their IPv4 address: where a request
// made for someone else's document must not go.
[[nodiscard]] bool is_internal_address(const sockaddr& address);

// The URL with everything from its first "?" replaced by "?[redacted]".
[[nodiscard]] std::string redact(std::string_view url);

}  // namespace varkel_utils::net::request_rules
