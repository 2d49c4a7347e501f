#pragma once
// Where the sign-in token is kept between runs: the desktop's Secret Service (encrypted at
// rest) when the session bus offers one, else the file "auth.token" beside the session,
// readable by its owner only. VARKEL_TOKEN_STORE ("secret-service" or "file") forces one.
// Without a session folder (an empty VARKEL_SESSION_FILE) nothing is kept in either. The token
// is never logged.
#include <expected>
#include <optional>
#include <string>

namespace varkel_client::token_store {

enum class Backend { SecretService, File };

struct StoreError {
  std::string text;
};
[[nodiscard]] inline const std::string& message(const StoreError& error) { return error.text; }

// The store in use: the forced one, else the Secret Service when it answers, else the file.
[[nodiscard]] Backend backend();

// The stored token trimmed; none when nothing (or only blanks) is stored.
[[nodiscard]] std::optional<std::string> load(const std::string& api_base);
[[nodiscard]] std::expected<void, StoreError> save(const std::string& api_base, const std::string& token);
// Sign-out: clears both stores; a missing token is no error.
void clear(const std::string& api_base);

}  // namespace varkel_client::token_store
