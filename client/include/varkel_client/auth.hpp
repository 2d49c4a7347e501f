#pragma once
// Sign-in and the current user: the sign-in call with the places a token may come back in,
// the check of a stored token, the current user's record and the public sign-in settings.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_client/board_client.hpp>

namespace varkel_client::auth {

struct UserInfo {
  std::string id;
  std::string username;
  std::string email;
  std::optional<std::string> profile_picture_url;
  std::string first_name;
  std::string last_name;
  friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

struct PublicServerSettings {
  bool public_registration_enabled = false;
  bool google_login_enabled = false;
  bool yandex_login_enabled = false;
  bool vk_login_enabled = false;
  friend bool operator==(const PublicServerSettings&, const PublicServerSettings&) = default;
};

// What the service said of a stored token. Only Rejected means the token is no good: an
// unreachable or failing service says nothing about it.
enum class TokenCheck { Valid, Rejected, Unknown };

// POST /login; the client's token becomes the one the answer holds (body "access_token",
// else the Authorization header, else an auth_token cookie; an empty one counts as none),
// or none. Success does not promise a token.
[[nodiscard]] boost::asio::awaitable<Outcome<void>> login(BoardClient& client, std::string email, std::string password);

// GET /me: 2xx Valid; 401 and 403 Rejected; anything else, or no answer, Unknown.
[[nodiscard]] boost::asio::awaitable<TokenCheck> validate_token(BoardClient& client);

// GET /me: the body, or nothing when it fails or is not JSON.
[[nodiscard]] boost::asio::awaitable<std::optional<Json>> fetch_me(BoardClient& client);

// The user of a /me body; none without a string "id".
[[nodiscard]] std::optional<UserInfo> user_info(const Json& me);

// Whether a user id can name the folder of that user's own files: not empty, not "." or
// "..", and without "/". Another id is the service's mistake, and nothing is kept under it.
[[nodiscard]] bool usable_user_id(std::string_view id);

// GET {api}/server-settings/public without a token. A present key that is not a boolean, or
// a key given twice, makes the answer unreadable.
[[nodiscard]] boost::asio::awaitable<Outcome<PublicServerSettings>> public_server_settings(std::string api_base);

// The settings of a /server-settings/public body, or "server settings json: ..." (Decode).
[[nodiscard]] Outcome<PublicServerSettings> read_public_settings(std::string_view body);

}  // namespace varkel_client::auth
