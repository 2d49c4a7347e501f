/*
 * Signs the user in with Google through the browser and ends with a token of the service. The flow
 * opens a loopback listener, sends the browser to the authorization URL, and waits for the code on
 * a separate thread so the executor stays free. The code is then exchanged for an ID token, and
 * that for the service token. The redirect address and the PKCE verifier made at the start must be
 * the ones used in the code exchange. The first step that fails ends the flow with its
 * ClientError.
 */
#include <varkel_client/google_login.hpp>

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_utils/net/request_rules.hpp>

#include "labelled_call.hpp"

namespace varkel_client::google {

namespace asio = boost::asio;

namespace {

// A variable that is set but empty counts as unset, so it cannot blank out the built-in value. The
// text is copied at once, because the pointer from getenv may not stay valid.
std::string setting(const char* variable, const char* built_in) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(built_in);
}

// The 16 bytes of a fresh version-4 UUID.
std::array<std::uint8_t, 16> uuid_bytes() {
  const std::string text = new_session_id();
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // Takes two hex digits at a time and skips the hyphens: "0a1b-ff" yields 0x0a, 0x1b, 0xff. The
  // bound i + 1 ensures that a second digit exists, and filled keeps the writes inside the array.
  for (std::size_t i = 0; i + 1 < text.size() && filled < bytes.size(); ++i) {
    if (text[i] == '-') continue;
    // std::stoi throws if the pair does not begin with a hex digit, so this relies on
    // new_session_id returning UUID text.
    bytes[filled++] = static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16));
    // Together with the loop's own increment this moves past both digits.
    ++i;
  }
  return bytes;
}

request::Settings endpoint_settings(std::string_view url) {
  request::Settings settings = default_settings();
  const auto origin = varkel_utils::net::request_rules::origin_of(url);
  settings.allow_internal_addresses = origin && is_loopback_host(origin->host);
  return settings;
}

// The body is copied into a shared buffer, so the request owns it while the send is suspended.
request::Request post(std::string url, const std::string& body, std::string content_type) {
  return {.method = "POST",
          .url = std::move(url),
          .body = request::Body{std::make_shared<const request::Bytes>(body.begin(), body.end()), std::move(content_type)}};
}

// The code-for-token form, its pairs in the provider's order.
std::string token_form(std::string_view client_id, const std::optional<std::string>& client_secret,
                       std::string_view code, std::string_view verifier, std::string_view redirect_uri) {
  // The pairs are views of the arguments. They are used up before the function returns, so no view
  // outlives its text.
  std::vector<std::pair<std::string_view, std::string_view>> pairs{{"grant_type", "authorization_code"},
                                                                   {"client_id", client_id},
                                                                   {"code", code},
                                                                   {"code_verifier", verifier},
                                                                   {"redirect_uri", redirect_uri}};
  // Without a secret the pair is left out altogether rather than sent empty.
  if (client_secret) pairs.emplace_back("client_secret", *client_secret);
  std::string form;
  // Names and values are percent-encoded, so an "&" or "=" inside a code cannot split a pair. The
  // separator goes before each pair but the first.
  for (const auto& [name, value] : pairs) form += fmt::format("{}{}={}", form.empty() ? "" : "&", urlencode(name), urlencode(value));
  return form;
}

// Serialising through Json takes care of quoting and escaping the token.
std::string exchange_body(const std::string& id_token) {
  Json body = Json::object();
  body["id_token"] = id_token;
  return varkel_base::json::dump(body);
}

ClientError decode_error(std::string text) { return ClientError{ClientError::Kind::Decode, std::move(text)}; }

// Puts the service's own reply text into the error, after the label and status, so the cause of a
// refusal can be seen.
ClientError status_failure(std::string_view label, const request::Response& response) {
  return ClientError{ClientError::Kind::Status,
                     fmt::format("{}: HTTP {}: {}", label, request::status_text(response.status), body_text(response)),
                     response.status};
}

}  // namespace

Config config() {
  Config config{setting("VARKEL_GOOGLE_CLIENT_ID", VARKEL_GOOGLE_CLIENT_ID), std::nullopt,
                setting("VARKEL_GOOGLE_AUTH_URL", VARKEL_GOOGLE_AUTH_URL),
                setting("VARKEL_GOOGLE_TOKEN_URL", VARKEL_GOOGLE_TOKEN_URL)};
  // An empty secret is stored as nullopt, which is what makes token_form omit the field.
  if (auto secret = setting("VARKEL_GOOGLE_CLIENT_SECRET", VARKEL_GOOGLE_CLIENT_SECRET); !secret.empty())
    config.client_secret = std::move(secret);
  return config;
}

// Hashes the verifier's text as sent, not the bytes it was encoded from, since the provider
// repeats the same step on the code_verifier it receives. SHA-256 gives 32 bytes, hence the array
// size.
std::string s256_challenge(std::string_view verifier) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return b64url(digest);
}

// Two UUIDs are joined because one is too short: 16 bytes make 22 base64url characters without
// padding, while PKCE asks for at least 43, which is what 32 bytes make.
Pkce new_pkce() {
  std::array<std::uint8_t, 32> bytes{};
  const auto first = uuid_bytes();
  const auto second = uuid_bytes();
  std::copy(first.begin(), first.end(), bytes.begin());
  std::copy(second.begin(), second.end(), bytes.begin() + 16);
  std::string verifier = b64url(bytes);
  // Computed before the verifier is moved into the result.
  std::string challenge = s256_challenge(verifier);
  return {std::move(verifier), std::move(challenge)};
}

// The endpoint is inserted as it stands and followed by "?", so it must not carry a query of its
// own. The other variable parts are percent-encoded, including the spaces in the scope list.
std::string authorization_url(const Config& config, std::string_view redirect_uri, std::string_view challenge,
                              std::string_view state) {
  return fmt::format(
      "{}?response_type=code&client_id={}&redirect_uri={}&scope={}&code_challenge={}&code_challenge_method=S256&"
      "state={}&access_type=offline&prompt=select_account",
      config.authorization_endpoint, urlencode(config.client_id), urlencode(redirect_uri),
      urlencode("openid email profile"), urlencode(challenge), urlencode(state));
}

// Accepts https on any host and plain http on loopback hosts, where the traffic stays on the
// machine. Anything else is refused, including a URL with no readable origin.
Outcome<void> check_endpoint(std::string_view url) {
  const auto origin = varkel_utils::net::request_rules::origin_of(url);
  if (origin && (origin->scheme == "https" || (origin->scheme == "http" && is_loopback_host(origin->host)))) return {};
  return std::unexpected(ClientError{ClientError::Kind::Input, fmt::format("google endpoint refused: {}", url)});
}

asio::awaitable<Outcome<std::string>> google_exchange_code(std::string token_endpoint, std::string client_id,
                                                           std::optional<std::string> client_secret, std::string code,
                                                           std::string verifier, std::string redirect_uri) {
  // Checked before a session exists, so the code, verifier and secret are not sent to a refused
  // endpoint.
  if (auto checked = check_endpoint(token_endpoint); !checked) co_return std::unexpected(checked.error());
  // Owned by the coroutine frame, so the session lives across the await below.
  auto session = std::make_unique<request::Session>(endpoint_settings(token_endpoint));
  auto response = co_await session->send(post(token_endpoint, token_form(client_id, client_secret, code, verifier, redirect_uri),
                                              "application/x-www-form-urlencoded"));
  // No response at all is a Transport error; a response with a failing status becomes a Status
  // error below. The caller can tell the two apart by kind.
  if (!response) {
    co_return std::unexpected(ClientError{ClientError::Kind::Transport,
                                          fmt::format("google token request: {}", request::message(response.error()))});
  }
  if (!response->success()) co_return std::unexpected(status_failure("google token", *response));
  auto body = parse_json(*response, "google token");
  if (!body) co_return std::unexpected(body.error());
  // The order matters: indexing a JSON value that is not an object throws, so the type and the
  // presence of the member are tested first.
  if (!body->is_object() || !body->contains("id_token") || !(*body)["id_token"].is_string())
    co_return std::unexpected(decode_error("google token: no id_token"));
  co_return (*body)["id_token"].get<std::string>();
}

// Trades Google's ID token for the service's own token. Trailing slashes are removed first so that
// the path can be appended with exactly one.
asio::awaitable<Outcome<std::string>> google_id_token_to_jwt(std::string api_base, std::string id_token) {
  while (api_base.ends_with('/')) api_base.pop_back();
  // The service token comes back over this connection: the same rule as every API call.
  if (auto checked = check_api_base(api_base); !checked) co_return std::unexpected(checked.error());
  auto session = std::make_unique<request::Session>(default_settings());
  auto response = co_await session->send(
      post(api_base + "/oauth/google/exchange", exchange_body(id_token), "application/json"));
  if (!response) {
    co_return std::unexpected(
        ClientError{ClientError::Kind::Transport, fmt::format("exchange request: {}", request::message(response.error()))});
  }
  if (!response->success()) co_return std::unexpected(status_failure("exchange", *response));
  auto body = parse_json(*response, "exchange");
  if (!body) co_return std::unexpected(body.error());
  // One error shared by the checks below: a body that is not an object, a missing or non-string
  // token, and an empty one.
  const ClientError no_token = decode_error("exchange: no token");
  if (!body->is_object()) co_return std::unexpected(no_token);
  // "token" wins when both names are present. If it is there but is not a string, the reply is
  // refused without trying "access_token".
  const char* key = body->contains("token") ? "token" : "access_token";
  if (!body->contains(key) || !(*body)[key].is_string()) co_return std::unexpected(no_token);
  std::string token = (*body)[key].get<std::string>();
  // An empty token would sign nobody in while looking like success.
  if (token.empty()) co_return std::unexpected(no_token);
  co_return token;
}

}  // namespace varkel_client::google

// GCC 12 pairs the coroutine frame's sized delete with the wrong allocation function once it
// inlines the thread hand-off below; the frame is allocated and freed by Asio's own pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace varkel_client::network {

namespace asio = boost::asio;

namespace {

using CodeResult = Outcome<std::string>;

// Runs the blocking wait on a thread of its own and resumes the coroutine on its executor.
asio::awaitable<CodeResult> off_thread(std::function<CodeResult()> work) {
  // Taken from the calling coroutine, so the result is delivered where that coroutine runs.
  const auto executor = co_await asio::this_coro::executor;
  // A named local: GCC 12 destroys a capturing lambda written inside a co_await expression
  // twice, and with it this copy of the executor.
  auto initiation = [&work, executor](auto handler) {
    using Handler = decltype(handler);
    // The handler may be move-only, yet both the thread and the posted function need to hold it,
    // so it lives behind a shared pointer.
    auto held = std::make_shared<Handler>(std::move(handler));
    // While the thread waits, the executor may have nothing else to do. The guard counts as
    // outstanding work, so an io_context does not return from run() before the result is posted.
    auto guard = std::make_shared<asio::executor_work_guard<asio::any_io_executor>>(executor);
    // The thread is detached and nobody joins it, so it owns all it uses. Moving work out of the
    // captured reference means the initiation can run just once.
    std::thread([held, guard, work = std::move(work)] {
      CodeResult result;
      try {
        result = work();
      } catch (const std::exception& error) {
        // An exception leaving a thread function would end the process, so a standard one is
        // turned into an error result.
        result = std::unexpected(ClientError{ClientError::Kind::Transport, error.what()});
      }
      // Posted rather than called here, so the coroutine resumes on its executor and not on the
      // waiting thread.
      asio::post(guard->get_executor(), [held, guard, result = std::move(result)]() mutable {
        // The handler is moved out because it may be called once. The guard is released after the
        // call, so the executor keeps its work until the coroutine has been resumed.
        std::move (*held)(std::move(result));
        guard->reset();
      });
    }).detach();
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(CodeResult)>(std::move(initiation),
                                                                                         asio::use_awaitable);
}

}  // namespace

asio::awaitable<Outcome<std::string>> google_login_flow(google::Config config, std::string api_base,
                                                        GoogleLoginOptions options) {
  // Settings are checked before a port is opened or a browser is shown. The token endpoint is
  // checked later, inside google_exchange_code.
  if (config.client_id.empty())
    co_return std::unexpected(ClientError{ClientError::Kind::Input, "VARKEL_GOOGLE_CLIENT_ID не задан"});
  if (auto checked = google::check_endpoint(config.authorization_endpoint); !checked)
    co_return std::unexpected(checked.error());
  // Must come before the URL is built, because the port it gets is part of the redirect address.
  auto opened = loopback::Listener::open();
  if (!opened) co_return std::unexpected(opened.error());
  // Shared because std::function requires a copyable closure, and the waiting thread needs to keep
  // the listener alive by itself.
  auto listener = std::make_shared<loopback::Listener>(std::move(*opened));
  const std::string redirect_uri = fmt::format("http://127.0.0.1:{}", listener->port());
  const google::Pkce pkce = google::new_pkce();
  // Sent in the URL and handed to wait_for_code, which ties the incoming redirect to this sign-in
  // attempt.
  const std::string state = new_session_id();
  // The URL carries the challenge; the verifier stays here until the code exchange, where it shows
  // that both requests come from the same client.
  const std::string url = google::authorization_url(config, redirect_uri, pkce.challenge, state);
  const auto log = varkel_base::log::logger("varkel::network");
  log->info("[google] redirect_uri={}", redirect_uri);
  log->info("[google] auth_url={}", url);
  // A caller may supply its own way to open the URL; otherwise the platform's is used.
  if (options.open_url) {
    options.open_url(url);
  } else {
    platform::open_url(url);
  }
  // Captures by value, since the closure runs on another thread and must not refer to this
  // coroutine's locals.
  std::function<CodeResult()> wait = [listener, state, timing = options.timing] {
    return listener->wait_for_code(state, timing);
  };
  auto code = co_await off_thread(std::move(wait));
  if (!code) co_return std::unexpected(code.error());
  // The redirect address must be the same string as in the authorization URL, since the provider
  // compares the two.
  auto id_token = co_await google::google_exchange_code(config.token_endpoint, config.client_id, config.client_secret,
                                                        *code, pkce.verifier, redirect_uri);
  if (!id_token) co_return std::unexpected(id_token.error());
  auto token = co_await google::google_id_token_to_jwt(std::move(api_base), *id_token);
  co_return token;
}

}  // namespace varkel_client::network
