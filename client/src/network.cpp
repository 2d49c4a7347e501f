/*
 * Offers the service calls as coroutines that take a base address and usually a token, and build a
 * BoardClient for each call. Arguments come by value and the client lives in the coroutine's
 * frame, so callers need not keep anything alive while a call is suspended. Media takes a longer
 * path: download_audio gets its address from resolve_url, which lets is_fetchable_media_url decide
 * before anything is fetched. Depending on the call, a failure comes back as an error or is folded
 * into an empty or default value.
 */
#include <varkel_client/network.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>

#include <varkel_base/log.hpp>
#include <varkel_base/utf8.hpp>
#include <varkel_client/exports.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_utils/net/request.hpp>
#include <varkel_utils/net/request_rules.hpp>

namespace varkel_client::network {

namespace {

// An unset variable and one that is not UTF-8 both give none, but one set to nothing gives an
// empty string. The text is copied because a later change to the environment may invalidate what
// getenv returned.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !varkel_base::utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

// Marks a failure to set up the client, as opposed to one of the call itself; kind and status are
// kept. Only create_board and import_board use it; the list calls pass the error on as it is.
ClientError client_failure(const ClientError& error) { return {error.kind, "client: " + error.text, error.status}; }

}  // namespace

boost::asio::awaitable<auth::TokenCheck> validate_session(std::string api_base, std::string token) {
  auto client = BoardClient::create(api_base, std::move(token));
  // Without a client nobody was asked about the token, so the result is Unknown and not a verdict
  // on it.
  if (!client) co_return auth::TokenCheck::Unknown;
  co_return co_await auth::validate_token(*client);
}

// A client that cannot be built and a failed request both give none, so the caller cannot tell
// them apart.
boost::asio::awaitable<std::optional<auth::UserInfo>> fetch_me(std::string api_base, std::optional<std::string> token) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::nullopt;
  const auto me = co_await auth::fetch_me(*client);
  if (!me) co_return std::nullopt;
  co_return auth::user_info(*me);
}

boost::asio::awaitable<LoginResult> login_email(std::string api_base, std::string email, std::string password) {
  auto client = BoardClient::create(api_base);
  if (!client) co_return std::unexpected(client.error());
  const auto signed_in = co_await auth::login(*client, std::move(email), std::move(password));
  if (!signed_in) co_return std::unexpected(signed_in.error());
  // The token is read from the client after the login, not from the login's result. A login that
  // succeeds but leaves no token there is reported as an error, which also guards the dereference
  // below.
  if (!client->token()) co_return std::unexpected(ClientError{ClientError::Kind::Decode, "Сервер не вернул токен"});
  co_return *client->token();
}

// Both variables must be readable before a request is made. The email is checked first, so with
// both missing the error names the email.
boost::asio::awaitable<LoginResult> env_login() {
  auto email = env_text("VARKEL_EMAIL");
  if (!email) co_return std::unexpected(ClientError{ClientError::Kind::Input, "no env email"});
  auto password = env_text("VARKEL_PASSWORD");
  if (!password) co_return std::unexpected(ClientError{ClientError::Kind::Input, "no env password"});
  co_return co_await login_email(platform::api_base(), std::move(*email), std::move(*password));
}

boost::asio::awaitable<LoginProviders> fetch_login_providers(std::string api_base) {
  const auto settings = co_await auth::public_server_settings(std::move(api_base));
  if (!settings) {
    varkel_base::log::logger("varkel")->warn("could not load public login settings: {}", message(settings.error()));
    // Failing to load the settings is not an error for the caller: it gets a default
    // LoginProviders, and the reason goes to the log.
    co_return LoginProviders{};
  }
  // Filled by position, so the order here must follow that of LoginProviders.
  co_return LoginProviders{settings->google_login_enabled, settings->yandex_login_enabled, settings->vk_login_enabled};
}

boost::asio::awaitable<Outcome<std::vector<home::HomeProject>>> fetch_projects(std::string api_base,
                                                                              std::optional<std::string> token) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  co_return co_await home::list_projects(*client);
}

boost::asio::awaitable<Outcome<std::vector<home::HomeBoard>>> fetch_board_list(std::string api_base,
                                                                              std::optional<std::string> token) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  co_return co_await home::list_boards(*client);
}

boost::asio::awaitable<Outcome<home::NewBoard>> create_board(std::string api_base,
                                                                               std::optional<std::string> token,
                                                                               std::string title, std::string project_id,
                                                                               std::string visibility) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::unexpected(client_failure(client.error()));
  co_return co_await home::create_board(*client, std::move(title), std::move(project_id), std::move(visibility));
}

boost::asio::awaitable<Outcome<home::NewBoard>> import_board(std::string api_base,
                                                                               std::optional<std::string> token,
                                                                               std::string project_id,
                                                                               std::filesystem::path path) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return std::unexpected(client_failure(client.error()));
  co_return co_await home::import_board(*client, std::move(project_id), std::move(path));
}

// The checks run from general to specific: the URL rules, then the service's own origin, then the
// host. A host that is a written address is refused if internal; any other name passes, apart from
// localhost and names under it.
bool is_fetchable_media_url(std::string_view url, std::string_view api_base) {
  namespace rules = varkel_utils::net::request_rules;
  if (url.empty() || !rules::check_url(url)) return false;
  const auto origin = rules::origin_of(url);
  if (!origin) return false;
  // Comes before the host checks so that a service running on this machine can serve its own
  // media. origin is known to be set here, so an api_base without an origin cannot match.
  if (origin == rules::origin_of(api_base)) return true;
  // A name is judged when the fetch connects; a written address, and this machine's name, here
  // already, as ffmpeg connects on its own.
  std::string host = origin->host;
  // inet_pton does not accept the brackets an IPv6 host has in a URL: "[::1]" has to become "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host.ends_with(".localhost")) return false;
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    // The address is passed on as a generic sockaddr, whose family field is what tells IPv4 from
    // IPv6, so it must be set before the call.
    v4.sin_family = AF_INET;
    return !rules::is_internal_address(reinterpret_cast<const sockaddr&>(v4));
  }
  if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return !rules::is_internal_address(reinterpret_cast<const sockaddr&>(v6));
  }
  return true;
}

// With an object key the address is looked up first; without one the given url is used. Both go
// through the same check, and an empty string means there is nothing to fetch.
boost::asio::awaitable<std::string> resolve_url(std::string api_base, std::optional<std::string> token,
                                                std::string board_id, std::string object_key, std::string url) {
  std::string address = std::move(url);
  if (!object_key.empty()) {
    // api_base is copied, not moved, because the check below still needs it. The client has to
    // stay in this block until the await is done, since the call holds a pointer to it; if it
    // could not be built, the call gets nullptr.
    auto client = BoardClient::create(api_base, std::move(token));
    // GCC 12 destroys the temporaries of a co_await expression twice: the call is made first.
    auto presigning = exports::resolve_media_address(client ? &*client : nullptr, std::move(board_id),
                                                     std::move(object_key), std::move(address));
    address = co_await std::move(presigning);
  }
  if (!is_fetchable_media_url(address, api_base)) {
    // An empty address is simply no media and is not logged. A refused one passes through redact
    // first, as a presigned address can carry its own access signature.
    if (!address.empty()) {
      varkel_base::log::logger("varkel")->warn("media: refused address {}",
                                               varkel_utils::net::request_rules::redact(address));
    }
    co_return std::string();
  }
  co_return address;
}

boost::asio::awaitable<std::vector<std::uint8_t>> download_audio(std::string api_base, std::optional<std::string> token,
                                                                 std::string board_id, std::string object_key,
                                                                 std::string url, std::size_t max_bytes) {
  namespace request = varkel_utils::net::request;
  namespace rules = varkel_utils::net::request_rules;
  // api_base is needed again for the origin comparison below, so it is the one argument not moved.
  auto resolving = resolve_url(api_base, std::move(token), std::move(board_id), std::move(object_key), std::move(url));
  const auto address = co_await std::move(resolving);
  if (address.empty()) co_return std::vector<std::uint8_t>{};
  request::Settings settings;
  // The service may run on this machine; nothing else there is anyone's media.
  settings.allow_internal_addresses = rules::origin_of(address) == rules::origin_of(api_base);
  // Both settings have to be in place before the session is built from them.
  settings.max_body_bytes = max_bytes;
  request::Session session(settings);
  auto fetching = session.send(request::Request{.url = address});
  auto answer = co_await std::move(fetching);
  // A missing answer and a bad status both end as an empty vector; the log line tells them apart
  // by giving the error text or the status number.
  if (!answer || !answer->success()) {
    varkel_base::log::logger("varkel")->warn(
        "media: audio fetch failed: {}", answer ? std::to_string(answer->status) : request::message(answer.error()));
    co_return std::vector<std::uint8_t>{};
  }
  // The explicit move matters: a member of a local is not moved by co_return on its own, and the
  // whole audio body would be copied.
  co_return std::move(answer->body);
}

}  // namespace varkel_client::network
