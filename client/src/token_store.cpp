#include <varkel_client/token_store.hpp>

#include <cstdlib>
#include <string_view>

#include <libsecret/secret.h>

#include <varkel_base/file.hpp>
#include <varkel_base/log.hpp>
#include <varkel_client/platform.hpp>

namespace varkel_client::token_store {

namespace {

constexpr const char* kTarget = "varkel_client::token_store";

const SecretSchema* schema() {
  static const SecretSchema value = {
      "org.varkel.Token", SECRET_SCHEMA_NONE, {{"api", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The error's text, and the error freed.
std::string take(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

std::expected<std::optional<std::string>, StoreError> secret_load(const std::string& api) {
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "api", api.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(StoreError{take(error)});
  if (value == nullptr) return std::optional<std::string>();
  std::string token = trimmed(value);
  secret_password_free(value);
  if (token.empty()) return std::optional<std::string>();
  return token;
}

std::optional<std::filesystem::path> token_file() {
  const auto paths = platform::paths();
  if (!paths) return std::nullopt;
  return paths->token_file;
}

bool secret_service_answers() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return false;
  // A lookup that the service answers, even with nothing, shows it is there.
  return secret_load("").has_value();
}

}  // namespace

Backend backend() {
  const char* forced = std::getenv("VARKEL_TOKEN_STORE");
  if (forced != nullptr && std::string_view(forced) == "file") return Backend::File;
  if (forced != nullptr && std::string_view(forced) == "secret-service") return Backend::SecretService;
  static const bool answers = secret_service_answers();
  return answers ? Backend::SecretService : Backend::File;
}

std::optional<std::string> load(const std::string& api_base) {
  // Without a session folder nothing is kept between runs, in either store.
  if (!platform::paths()) return std::nullopt;
  if (backend() == Backend::SecretService) {
    auto token = secret_load(api_base);
    if (token) return *token;
    varkel_base::log::logger(kTarget)->warn("the Secret Service did not answer: {}", message(token.error()));
    return std::nullopt;
  }
  const auto file = token_file();
  if (!file) return std::nullopt;
  const auto bytes = varkel_base::file::read_all(*file, 64 << 10);
  if (!bytes) return std::nullopt;
  std::string token = trimmed(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (token.empty()) return std::nullopt;
  return token;
}

std::expected<void, StoreError> save(const std::string& api_base, const std::string& token) {
  if (!platform::paths()) return std::unexpected(StoreError{"nothing is kept: no session folder"});
  if (backend() == Backend::SecretService) {
    GError* error = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Varkel sign-in", token.c_str(), nullptr, &error,
                               "api", api_base.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(StoreError{"Secret Service: " + take(error)});
    return {};
  }
  const auto file = token_file();
  if (!file) return std::unexpected(StoreError{"nothing is kept: no session folder"});
  if (auto dir = platform::make_private_dir(file->parent_path()); !dir) {
    return std::unexpected(StoreError{"cannot make " + file->parent_path().string() + ": " + dir.error().message()});
  }
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(token.data()), token.size());
  if (auto written = varkel_base::file::write_atomically(*file, bytes, std::filesystem::perms::owner_read |
                                                                           std::filesystem::perms::owner_write);
      !written) {
    return std::unexpected(StoreError{"cannot write " + file->string() + ": " + written.error().message()});
  }
  return {};
}

void clear(const std::string& api_base) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "api", api_base.c_str(), nullptr);
    if (error != nullptr) g_error_free(error);
  }
  if (const auto file = token_file()) {
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
  }
}

}  // namespace varkel_client::token_store
