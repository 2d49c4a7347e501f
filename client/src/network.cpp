#include <varkel_client/network.hpp>

#include <cstdlib>

#include <varkel_base/log.hpp>
#include <varkel_base/utf8.hpp>
#include <varkel_client/platform.hpp>

namespace varkel_client::network {

namespace {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !varkel_base::utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

ClientError client_failure(const ClientError& error) { return {error.kind, "client: " + error.text, error.status}; }

}  // namespace

boost::asio::awaitable<auth::TokenCheck> validate_session(std::string api_base, std::string token) {
  auto client = BoardClient::create(api_base, std::move(token));
  if (!client) co_return auth::TokenCheck::Unknown;
  co_return co_await auth::validate_token(*client);
}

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
  if (!client->token()) co_return std::unexpected(ClientError{ClientError::Kind::Decode, "Сервер не вернул токен"});
  co_return *client->token();
}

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
    co_return LoginProviders{};
  }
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

}  // namespace varkel_client::network
