/*
 * Signs in to the service, checks and describes the signed-in user, and reads the public server
 * settings. login clears the client's token, posts the credentials and gives the client the first
 * token found in the answer's body, Authorization header or cookies, in that order. validate_token
 * and fetch_me then ask "me" with whatever token the client holds, and user_info reads that
 * answer. The public settings need no existing client: a fresh one is made for the one request,
 * and its body is read strictly, unlike the user's record.
 */
#include <varkel_client/auth.hpp>

#include <set>
#include <utility>

#include <fmt/format.h>

namespace varkel_client::auth {

namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Every leading "Bearer " is dropped, so "Bearer Bearer abc" gives "abc"; a header with nothing
// after the scheme gives no token.
std::optional<std::string> header_token(const request::Response& response) {
  const auto value = response.header("Authorization");
  if (!value || !request::visible_ascii(*value)) return std::nullopt;
  std::string_view token = *value;
  while (token.starts_with("Bearer ")) token.remove_prefix(7);
  token = trim(token);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

// Walks each Set-Cookie value piece by piece at the semicolons and returns the first non-empty
// auth_token: "auth_token=abc; Path=/" gives "abc".
std::optional<std::string> cookie_token(const request::Response& response) {
  for (std::string_view value : response.headers_named("Set-Cookie")) {
    if (!request::visible_ascii(value)) continue;
    while (!value.empty()) {
      const auto end = value.find(';');
      const std::string_view piece = trim(value.substr(0, end));
      // The prefix has 11 characters; a piece of just that length is an empty cookie and the
      // search goes on.
      if (piece.starts_with("auth_token=") && piece.size() > 11) return std::string(piece.substr(11));
      // This must come before the remove_prefix below: without a semicolon, end is npos and there
      // is no next piece to move to.
      if (end == std::string_view::npos) break;
      value.remove_prefix(end + 1);
    }
  }
  return std::nullopt;
}

// A body that is not JSON is no failure here, only no token, so that login can go on to the
// headers.
std::optional<std::string> body_token(const request::Response& response) {
  const auto body = parse_json(response, "login");
  if (!body || !body->is_object()) return std::nullopt;
  const auto token = body->find("access_token");
  if (token == body->end() || !token->is_string() || token->get_ref<const std::string&>().empty()) return std::nullopt;
  return token->get<std::string>();
}

std::string string_or_empty(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Any token the client held is gone even when the sign-in fails. Success means the service
// accepted the credentials; when the answer carried no token in the three places, the client is
// left without one.
boost::asio::awaitable<Outcome<void>> login(BoardClient& client, std::string email, std::string password) {
  // The password goes in the body only: no token is sent with a sign-in.
  client.set_token(std::nullopt);
  request::Request post = json_request("POST", client.url({"login"}), {{"email", email}, {"password", password}});
  const auto response = co_await client.send(std::move(post), "login");
  if (!response) co_return std::unexpected(response.error());
  if (!response->success()) co_return std::unexpected(status_error("login", response->status));
  // An empty candidate is no token: it must not win over a real one found elsewhere.
  std::optional<std::string> token = body_token(*response);
  if (!token) token = header_token(*response);
  if (!token) token = cookie_token(*response);
  client.set_token(std::move(token));
  co_return Outcome<void>{};
}

// Only 401 and 403 count as Rejected. A transport failure or another status, such as 500, is
// Unknown, so that an outage is not taken for a bad token.
boost::asio::awaitable<TokenCheck> validate_token(BoardClient& client) {
  request::Request get{.url = client.url({"me"})};
  const auto response = co_await client.send(std::move(get), "me");
  if (!response) co_return TokenCheck::Unknown;
  if (response->success()) co_return TokenCheck::Valid;
  if (response->status == 401 || response->status == 403) co_return TokenCheck::Rejected;
  co_return TokenCheck::Unknown;
}

// Every failure becomes nullopt without its reason; use validate_token to tell a rejected token
// from an unreachable service.
boost::asio::awaitable<std::optional<Json>> fetch_me(BoardClient& client) {
  request::Request get{.url = client.url({"me"})};
  auto body = co_await client.call_json(std::move(get), "me");
  if (!body) co_return std::nullopt;
  co_return std::move(*body);
}

// Only a string "id" is required. Other fields become empty when missing or of another type.
std::optional<UserInfo> user_info(const Json& me) {
  if (!me.is_object()) return std::nullopt;
  const auto id = me.find("id");
  if (id == me.end() || !id->is_string()) return std::nullopt;
  UserInfo user;
  user.id = id->get<std::string>();
  user.email = string_or_empty(me, "email");
  user.username = string_or_empty(me, "username");
  // An account without a username is shown by its email, so this must follow the reading of both.
  if (user.username.empty()) user.username = user.email;
  // An empty address leaves the optional unset, so a set one is never empty.
  if (std::string picture = string_or_empty(me, "profile_picture_url"); !picture.empty()) {
    user.profile_picture_url = std::move(picture);
  }
  user.first_name = string_or_empty(me, "first_name");
  user.last_name = string_or_empty(me, "last_name");
  return user;
}

// Accepts an id that can stand as a single folder name: "a..b" passes, while "", ".", ".." and
// "a/b" do not.
bool usable_user_id(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos;
}

// Strict about what is there and lenient about what is not: a missing setting keeps its default
// and unknown keys are ignored, but a known key holding null or a number is an error, and so is
// any repeated key.
Outcome<PublicServerSettings> read_public_settings(std::string_view body) {
  const auto unreadable = [](std::string_view why) {
    return std::unexpected(ClientError{ClientError::Kind::Decode, fmt::format("server settings json: {}", why)});
  };
  // The key sets of the objects being read, innermost last, to catch a key given twice.
  std::vector<std::set<std::string>> open;
  std::optional<std::string> duplicate;
  // Each object has its own key set, so {"a":1,"b":{"a":2}} passes and {"a":1,"a":2} does not.
  // Only the first duplicate is remembered. The parser keeps one value per key, so a repeat could
  // not be seen in the finished value.
  const nlohmann::json::parser_callback_t watch = [&](int, nlohmann::json::parse_event_t event, Json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) open.emplace_back();
    if (event == Event::object_end && !open.empty()) open.pop_back();
    if (event == Event::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second && !duplicate) {
      duplicate = parsed.get<std::string>();
    }
    return true;
  };
  // This parse supplies the error text, since the second one runs with exceptions off and reports
  // no reason.
  if (const auto checked = varkel_base::json::parse(body); !checked) return unreadable(checked.error().message);
  const Json value = Json::parse(body, watch, false);
  if (duplicate) return unreadable(fmt::format("duplicate field `{}`", *duplicate));
  if (!value.is_object()) return unreadable("expected a settings object");
  PublicServerSettings settings;
  for (auto [key, field] : {std::pair{"public_registration_enabled", &PublicServerSettings::public_registration_enabled},
                            std::pair{"google_login_enabled", &PublicServerSettings::google_login_enabled},
                            std::pair{"yandex_login_enabled", &PublicServerSettings::yandex_login_enabled},
                            std::pair{"vk_login_enabled", &PublicServerSettings::vk_login_enabled}}) {
    const auto it = value.find(key);
    if (it == value.end()) continue;
    if (!it->is_boolean()) return unreadable(fmt::format("`{}` is not a boolean", key));
    settings.*field = it->get<bool>();
  }
  return settings;
}

boost::asio::awaitable<Outcome<PublicServerSettings>> public_server_settings(std::string api_base) {
  auto client = BoardClient::create(api_base);
  if (!client) co_return std::unexpected(client.error());
  request::Request get{.url = client->url({"server-settings", "public"})};
  const auto response = co_await client->send(std::move(get), "server settings");
  if (!response) co_return std::unexpected(response.error());
  // Uses send and not call, because the text here is "server settings: HTTP ..." without the
  // "failed" of status_error.
  if (!response->success()) {
    co_return std::unexpected(ClientError{
        ClientError::Kind::Status, fmt::format("server settings: HTTP {}", request::status_text(response->status)),
        response->status});
  }
  const std::string_view text(reinterpret_cast<const char*>(response->body.data()), response->body.size());
  co_return read_public_settings(text);
}

}  // namespace varkel_client::auth
