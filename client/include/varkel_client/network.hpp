#pragma once
// The application's one-shot service tasks. Each takes owned copies of what it needs, builds
// its own client, and yields the payload of the one message it hands back; the application
// runs them on its thread pool.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_client/auth.hpp>
#include <varkel_client/home.hpp>

namespace varkel_client::network {

// Success with the token, or the error whose text the sign-in screen shows.
using LoginResult = Outcome<std::string>;

struct LoginProviders {
  bool google = true;
  bool yandex = false;
  bool vk = false;
  friend bool operator==(const LoginProviders&, const LoginProviders&) = default;
};

// The stored token's check; only Rejected is a reason to forget it.
[[nodiscard]] boost::asio::awaitable<auth::TokenCheck> validate_session(std::string api_base, std::string token);
[[nodiscard]] boost::asio::awaitable<std::optional<auth::UserInfo>> fetch_me(std::string api_base,
                                                                            std::optional<std::string> token);
// Fails with "Сервер не вернул токен" when a successful sign-in carried no token.
[[nodiscard]] boost::asio::awaitable<LoginResult> login_email(std::string api_base, std::string email,
                                                              std::string password);
// login_email with VARKEL_EMAIL and VARKEL_PASSWORD ("no env email", "no env password").
[[nodiscard]] boost::asio::awaitable<LoginResult> env_login();
// Google on, Yandex and VK off, with a warning, when the settings cannot be read.
[[nodiscard]] boost::asio::awaitable<LoginProviders> fetch_login_providers(std::string api_base);

[[nodiscard]] boost::asio::awaitable<Outcome<std::vector<home::HomeProject>>> fetch_projects(
    std::string api_base, std::optional<std::string> token);
[[nodiscard]] boost::asio::awaitable<Outcome<std::vector<home::HomeBoard>>> fetch_board_list(
    std::string api_base, std::optional<std::string> token);
// A client that cannot be made fails with "client: ..." before anything is sent.
[[nodiscard]] boost::asio::awaitable<Outcome<home::NewBoard>> create_board(
    std::string api_base, std::optional<std::string> token, std::string title, std::string project_id,
    std::string visibility);
[[nodiscard]] boost::asio::awaitable<Outcome<home::NewBoard>> import_board(
    std::string api_base, std::optional<std::string> token, std::string project_id, std::filesystem::path path);

// An audio file is fetched whole into memory: a larger one is refused as a failed fetch.
inline constexpr std::size_t kMaxAudioBytes = std::size_t{200} << 20;

// Media addresses come from other users' records and states: only http(s) is played or
// fetched, and no loopback or private address but the service's own.
[[nodiscard]] bool is_fetchable_media_url(std::string_view url, std::string_view api_base);
// A media file's address: its object key presigned for the board, else the given address;
// empty when that is not fetchable.
[[nodiscard]] boost::asio::awaitable<std::string> resolve_url(std::string api_base, std::optional<std::string> token,
                                                              std::string board_id, std::string object_key,
                                                              std::string url);
// The bytes of a media file at resolve_url's address; empty when there is none, the fetch
// fails or the file is larger than `max_bytes`.
[[nodiscard]] boost::asio::awaitable<std::vector<std::uint8_t>> download_audio(
    std::string api_base, std::optional<std::string> token, std::string board_id, std::string object_key,
    std::string url, std::size_t max_bytes = kMaxAudioBytes);

}  // namespace varkel_client::network
