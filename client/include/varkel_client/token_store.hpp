#pragma once
// Where the sign-in is kept between runs, one per service (API base): the token and the id of
// the user it signs in, which names the folder of that user's pending edits and so must be
// known without asking the service. Kept in the desktop's Secret Service (encrypted at rest)
// when the session bus offers one, else in the file "auth.token" beside the session, readable
// by its owner only. VARKEL_TOKEN_STORE ("secret-service" or "file") forces one. Without a
// session folder (an empty VARKEL_SESSION_FILE) nothing is kept in either. The token is never
// logged.
//
// The file is a JSON object from API base to {"token", "user_id"}. A file of the earlier
// layout, one bare token, does not say which service gave it: it is not used for any, so that
// no service is ever sent another's token; the next sign-in replaces it.
#include <expected>
#include <optional>
#include <string>

namespace varkel_client::token_store {

enum class Backend { SecretService, File };

struct StoreError {
  std::string text;
};
[[nodiscard]] inline const std::string& message(const StoreError& error) { return error.text; }

struct SignIn {
  std::string token;
  std::string user_id;  // empty until the service has said who is signed in
  friend bool operator==(const SignIn&, const SignIn&) = default;
};

// The store in use: the forced one, else the Secret Service when it answers, else the file.
[[nodiscard]] Backend backend();

// Each service's sign-in is kept under its normal API base (platform::normal_api_base).

// The service's sign-in, its token trimmed; none when nothing (or only blanks) is kept for it.
[[nodiscard]] std::optional<SignIn> load_sign_in(const std::string& api_base);
// The token of load_sign_in.
[[nodiscard]] std::optional<std::string> load(const std::string& api_base);

// Keeps the sign-in for this service; the other services' stay as they are. A user id that
// cannot name a folder is kept as unknown.
[[nodiscard]] std::expected<void, StoreError> save(const std::string& api_base, const SignIn& sign_in);
// A new token: the user stays known only when the token is the one already kept.
[[nodiscard]] std::expected<void, StoreError> save(const std::string& api_base, const std::string& token);
// The user the kept token signs in, learnt later; nothing happens when another token (or none)
// is kept for the service by now.
[[nodiscard]] std::expected<void, StoreError> remember_user(const std::string& api_base, const std::string& token,
                                                            const std::string& user_id);

// Sign-out of one service: its sign-in leaves both stores; a missing one is no error.
void clear(const std::string& api_base);

}  // namespace varkel_client::token_store
