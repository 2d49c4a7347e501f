/*
 * Keeps sign-ins, each a token with a user id that may be empty, under their normalized API base
 * in either the Secret Service or one JSON file. Loading and saving ask backend() for the store on
 * each call, while clear works on both. Whatever is read passes through sign_in_of, which trims
 * the token and drops an unusable user id. Without platform::paths() a load finds nothing and a
 * save fails.
 */
#include <varkel_client/token_store.hpp>

#include <cstdlib>
#include <string_view>

#include <libsecret/secret.h>

#include <varkel_base/file.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/platform.hpp>

namespace varkel_client::token_store {

namespace {

constexpr const char* kTarget = "varkel_client::token_store";
// Far above what a few services' sign-ins take; a larger file is not read.
constexpr std::size_t kFileCap = 1 << 20;
using varkel_base::json::Json;

// Static, so that the pointer handed to libsecret stays valid after the return. The null name ends
// the attribute list; "api" is the one attribute that tells secrets apart.
const SecretSchema* schema() {
  static const SecretSchema value = {
      "org.varkel.Token", SECRET_SCHEMA_NONE, {{"api", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

// Narrows the view from both ends and copies once: "old-token\n" gives "old-token", and " \n\t "
// gives an empty string. Blanks inside the text stay.
std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The error's text, and the error freed.
std::string take(GError* error) {
  // The message belongs to the error, so it is copied before the error is freed.
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// A kept sign-in; none without a token. A user id that cannot name a folder is unknown.
std::optional<SignIn> sign_in_of(std::string_view token, std::string user_id) {
  std::string kept = trimmed(token);
  if (kept.empty()) return std::nullopt;
  // An unusable user id costs only the id: the token still signs the user in.
  if (!auth::usable_user_id(user_id)) user_id.clear();
  return SignIn{std::move(kept), std::move(user_id)};
}

// A missing or non-string token voids the whole record, but a bad user only becomes unknown:
// {"token": "t", "user_id": 5} gives "t" with an empty user id.
std::optional<SignIn> sign_in_from_json(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto token = record.find("token");
  if (token == record.end() || !token->is_string()) return std::nullopt;
  const auto user = record.find("user_id");
  return sign_in_of(token->get_ref<const std::string&>(),
                    user != record.end() && user->is_string() ? user->get<std::string>() : std::string());
}

Json sign_in_json(const SignIn& sign_in) { return Json{{"token", sign_in.token}, {"user_id", sign_in.user_id}}; }

// The Secret Service keeps one secret per API base: the sign-in's JSON, or, written by an
// earlier version, the bare token, which keeps its user unknown.
std::expected<std::optional<SignIn>, StoreError> secret_load(const std::string& api) {
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "api", api.c_str(), nullptr);
  // The lookup returns null both on failure and when nothing is stored. Only the error tells them
  // apart, so it is checked first.
  if (error != nullptr) return std::unexpected(StoreError{take(error)});
  if (value == nullptr) return std::optional<SignIn>();
  const std::string text = value;
  secret_password_free(value);
  // Only an object is taken as a record. A bare token that happens to parse as JSON, such as
  // 12345, goes on to the next line and is kept as text.
  if (const auto record = varkel_base::json::parse(text); record && record->is_object()) return sign_in_from_json(*record);
  return sign_in_of(text, {});
}

std::expected<void, StoreError> secret_save(const std::string& api, const SignIn& sign_in) {
  GError* error = nullptr;
  const std::string secret = varkel_base::json::dump(sign_in_json(sign_in));
  // A secret already stored under the same "api" value is replaced, which keeps one per service.
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Varkel sign-in", secret.c_str(), nullptr, &error,
                             "api", api.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(StoreError{"Secret Service: " + take(error)});
  return {};
}

std::optional<std::filesystem::path> token_file() {
  const auto paths = platform::paths();
  if (!paths) return std::nullopt;
  return paths->token_file;
}

// The file's sign-ins by API base; none when the file holds anything but such an object (the
// earlier layout's bare token, or damage). A missing file holds none.
std::optional<Json> file_entries(const std::filesystem::path& file) {
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) return Json::object();
  const auto bytes = varkel_base::file::read_all(file, kFileCap);
  if (!bytes) return std::nullopt;
  auto entries = varkel_base::json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!entries || !entries->is_object()) return std::nullopt;
  return std::move(*entries);
}

std::expected<void, StoreError> write_entries(const std::filesystem::path& file, const Json& entries) {
  // With no sign-in left the file is removed instead of being written as "{}"; a file already
  // absent is fine.
  if (entries.empty()) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return {};
  }
  // The folder comes first, since the file cannot be written into one that does not exist yet.
  if (auto dir = platform::make_private_dir(file.parent_path()); !dir) {
    return std::unexpected(StoreError{"cannot make " + file.parent_path().string() + ": " + dir.error().message()});
  }
  const std::string text = varkel_base::json::dump(entries);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // The mode goes with the write, so a file that was 0644 before ends as 0600.
  if (auto written = varkel_base::file::write_atomically(file, bytes, std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_write);
      !written) {
    return std::unexpected(StoreError{"cannot write " + file.string() + ": " + written.error().message()});
  }
  return {};
}

bool secret_service_answers() {
  // Without a session bus address the lookup is not tried at all.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return false;
  // A lookup that the service answers, even with nothing, shows it is there.
  return secret_load("").has_value();
}

}  // namespace

Backend backend() {
  const char* forced = std::getenv("VARKEL_TOKEN_STORE");
  if (forced != nullptr && std::string_view(forced) == "file") return Backend::File;
  if (forced != nullptr && std::string_view(forced) == "secret-service") return Backend::SecretService;
  // The probe runs once, at the first call that no variable decides, and its answer holds for the
  // life of the process. The variable is read afresh on each call; a value other than the two
  // above leaves the choice to the probe.
  static const bool answers = secret_service_answers();
  return answers ? Backend::SecretService : Backend::File;
}

std::optional<SignIn> load_sign_in(const std::string& api) {
  const std::string api_base = platform::normal_api_base(api);
  // Without a session folder nothing is kept between runs, in either store.
  if (!platform::paths()) return std::nullopt;
  if (backend() == Backend::SecretService) {
    auto sign_in = secret_load(api_base);
    // The outer value says that the service answered; the inner one may still be empty, meaning no
    // sign-in.
    if (sign_in) return *sign_in;
    varkel_base::log::logger(kTarget)->warn("the Secret Service did not answer: {}", message(sign_in.error()));
    return std::nullopt;
  }
  const auto file = token_file();
  if (!file) return std::nullopt;
  const auto entries = file_entries(*file);
  if (!entries) {
    varkel_base::log::logger(kTarget)->info("{} names no service (an earlier layout); it is not used", file->string());
    return std::nullopt;
  }
  const auto found = entries->find(api_base);
  return found == entries->end() ? std::nullopt : sign_in_from_json(*found);
}

std::optional<std::string> load(const std::string& api_base) {
  auto sign_in = load_sign_in(api_base);
  if (!sign_in) return std::nullopt;
  return std::move(sign_in->token);
}

std::expected<void, StoreError> save(const std::string& api, const SignIn& sign_in) {
  const std::string api_base = platform::normal_api_base(api);
  if (!platform::paths()) return std::unexpected(StoreError{"nothing is kept: no session folder"});
  // The user id is checked before storing as well as after loading. The token is stored as given
  // and trimmed on loading.
  const SignIn kept{sign_in.token, auth::usable_user_id(sign_in.user_id) ? sign_in.user_id : std::string()};
  if (backend() == Backend::SecretService) return secret_save(api_base, kept);
  const auto file = token_file();
  if (!file) return std::unexpected(StoreError{"nothing is kept: no session folder"});
  // A file of the earlier layout is replaced: its token belongs to no known service.
  Json entries = file_entries(*file).value_or(Json::object());
  // Only this service's entry changes; the others are written back as they were read.
  entries[api_base] = sign_in_json(kept);
  return write_entries(*file, entries);
}

std::expected<void, StoreError> save(const std::string& api_base, const std::string& token) {
  // The same token means the same user, so a known user id survives a repeated save. The given
  // token is trimmed for the comparison because the loaded one already is.
  const auto kept = load_sign_in(api_base);
  return save(api_base, SignIn{token, kept && kept->token == trimmed(token) ? kept->user_id : std::string()});
}

std::expected<void, StoreError> remember_user(const std::string& api_base, const std::string& token,
                                              const std::string& user_id) {
  const auto kept = load_sign_in(api_base);
  // The stored token may have changed since the user was asked for; its successor must not get
  // this user id. That case, like an id already known, is a success with nothing written.
  if (!kept || kept->token != trimmed(token) || kept->user_id == user_id) return {};
  return save(api_base, SignIn{kept->token, user_id});
}

void clear(const std::string& api) {
  const std::string api_base = platform::normal_api_base(api);
  // Both stores are cleared whatever backend() says, so a sign-in kept under the other choice goes
  // too.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "api", api_base.c_str(), nullptr);
    if (error != nullptr) g_error_free(error);
  }
  const auto file = token_file();
  if (!file) return;
  // A file of the earlier layout may hold this service's token: it goes too.
  Json entries = file_entries(*file).value_or(Json::object());
  entries.erase(api_base);
  (void)write_entries(*file, entries);
}

}  // namespace varkel_client::token_store
