#pragma once
// Where the service is and where the client keeps its files. With VARKEL_SESSION_FILE every
// file sits beside that file; otherwise the XDG folders: state under $XDG_STATE_HOME/varkel,
// pending edits (the user's own data) under $XDG_DATA_HOME/varkel, snapshots under
// $XDG_CACHE_HOME/varkel, each with the usual fallback under $HOME. Folders are made 0700.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace varkel_client::platform {

// The built-in address: the local board service.
inline constexpr const char* kDefaultApiBase = "http://127.0.0.1:8787";

// The API base as the client keeps it: without its final "/" characters, so that the same
// service is one key of the token store, the caches and the pending files however it was written.
[[nodiscard]] std::string normal_api_base(std::string_view api);
// VARKEL_API when set and not empty, else the built-in address; normal.
[[nodiscard]] std::string api_base();
// VARKEL_ASSET_BASE when set and not empty, else the web base of the API base in use, where
// the same service keeps its asset files.
[[nodiscard]] std::string asset_base();
// The same for this API base: the API base without its trailing "/" and a final "/api/v1".
[[nodiscard]] std::string asset_base_for(std::string_view api);

struct Paths {
  std::filesystem::path session_file;
  std::filesystem::path token_file;   // "auth.token"
  std::filesystem::path pending_dir;  // "pending"
  std::filesystem::path snapshots_dir;  // "snapshots"
  friend bool operator==(const Paths&, const Paths&) = default;
};

// None when neither VARKEL_SESSION_FILE nor HOME (nor the XDG variables) say where, and when
// VARKEL_SESSION_FILE is set but empty: the user asked for nothing to be kept.
[[nodiscard]] std::optional<Paths> paths();

// A file kept beside the session file, whatever that is called ("prefs.json", "window.json");
// none without a session folder.
[[nodiscard]] std::optional<std::filesystem::path> session_sibling(std::string_view name);

// Makes the folder and its missing parents, each new one 0700.
[[nodiscard]] std::expected<void, std::error_code> make_private_dir(const std::filesystem::path& dir);

// A URL query value: "+" is a blank, "%" with two hexadecimal digits the byte they give, any
// other "%" stays; the bytes read as UTF-8 with bad sequences replaced.
[[nodiscard]] std::string percent_decode(std::string_view text);

// Opens the URL with the system opener (xdg-open, or the program VARKEL_URL_OPENER names),
// the URL its only argument and no shell in between; neither waited for nor checked.
void open_url(const std::string& url);

// The service's address of a link's favicon: the link trimmed, only http:// and https://
// (lower case) accepted, every byte but letters, digits and "-._~" escaped.
[[nodiscard]] std::optional<std::string> link_favicon_url(std::string_view link);

}  // namespace varkel_client::platform
