#pragma once
// Sign-in with a Google account through the system browser: the consent page opens in the
// browser with a PKCE challenge (S256) and a state, the redirect comes back to a listener on
// the loopback interface, the code becomes an ID token at the provider's token endpoint and
// the ID token the service's own token.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include <varkel_client/board_client.hpp>
#include <varkel_client/loopback.hpp>

namespace varkel_client::google {

struct Config {
  std::string client_id;
  std::optional<std::string> client_secret;
  std::string authorization_endpoint;
  std::string token_endpoint;
  friend bool operator==(const Config&, const Config&) = default;
};

// The build's settings, each replaced by its environment variable when that is set and not
// empty: VARKEL_GOOGLE_CLIENT_ID, VARKEL_GOOGLE_CLIENT_SECRET, VARKEL_GOOGLE_AUTH_URL,
// VARKEL_GOOGLE_TOKEN_URL. An empty secret is none.
[[nodiscard]] Config config();

struct Pkce {
  std::string verifier;   // two fresh version-4 UUIDs' 32 bytes, b64url: 43 characters
  std::string challenge;  // b64url of SHA-256 of the verifier's characters
};
[[nodiscard]] Pkce new_pkce();
[[nodiscard]] std::string s256_challenge(std::string_view verifier);

// The consent page's address with its query in the provider's order.
[[nodiscard]] std::string authorization_url(const Config& config, std::string_view redirect_uri,
                                            std::string_view challenge, std::string_view state);

// An endpoint must be https, or http on the loopback interface: "google endpoint refused: <url>".
[[nodiscard]] Outcome<void> check_endpoint(std::string_view url);

// The code for an ID token: a form of grant_type, client_id, code, code_verifier,
// redirect_uri and, when given, client_secret, in this order.
[[nodiscard]] boost::asio::awaitable<Outcome<std::string>> google_exchange_code(
    std::string token_endpoint, std::string client_id, std::optional<std::string> client_secret, std::string code,
    std::string verifier, std::string redirect_uri);

// The ID token for the service's token (POST {api}/oauth/google/exchange, no bearer). The
// "token" string, else when "token" is absent the "access_token" string; an empty one is
// "exchange: no token".
[[nodiscard]] boost::asio::awaitable<Outcome<std::string>> google_id_token_to_jwt(std::string api_base,
                                                                                std::string id_token);

}  // namespace varkel_client::google

namespace varkel_client::network {

struct GoogleLoginOptions {
  // Opens the consent page; the system opener unless replaced.
  std::function<void(const std::string& url)> open_url{};
  loopback::Timing timing{};
};

// The whole run, with the texts of the sign-in screen ("VARKEL_GOOGLE_CLIENT_ID не задан",
// the listener's and the two exchanges' texts).
[[nodiscard]] boost::asio::awaitable<Outcome<std::string>> google_login_flow(google::Config config, std::string api_base,
                                                                           GoogleLoginOptions options = {});

}  // namespace varkel_client::network
