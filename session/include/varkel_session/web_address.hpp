#pragma once
// The web addresses a board's events may carry: which are safe to open, the form the
// system browser gets, the origin an embedded page is told, and the video sites whose
// embed player gets a rewrite.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_session::web_address {

// The video site whose embed player is rewritten; configurable so that a mirror or a new
// domain needs no code.
struct VideoHosts {
  // The site's main domain (its subdomains count too for the browser form).
  std::string main_domain = "youtube.com";
  // The hosts an embed player is served from, lower case.
  std::vector<std::string> embed_hosts{"youtube.com", "www.youtube.com", "youtube-nocookie.com",
                                       "www.youtube-nocookie.com"};
  // The host every embed player is moved to.
  std::string player_host = "www.youtube.com";
  // The watch page a browser opens for an embedded video; the video id follows.
  std::string watch_prefix = "https://www.youtube.com/watch?v=";
};

// Trimmed and parsed; the serialised form of an "http" or "https" address with a host.
[[nodiscard]] std::optional<std::string> safe_http_url(std::string_view text);

// The safe form, or the video site's watch page for one of its embed players.
[[nodiscard]] std::optional<std::string> external_browser_url(std::string_view text, const VideoHosts& hosts);

// The origin of an "http" or "https" asset base, its port only when not the scheme's own.
[[nodiscard]] std::optional<std::string> embed_client_origin(std::string_view asset_base);

// The page a live web view loads first, so embedded pages see the service as their embedder.
[[nodiscard]] std::optional<std::string> embed_referrer_url(std::string_view asset_base);

// Whether a web view may navigate to an address: a blank page or an http(s) address.
[[nodiscard]] bool is_allowed_webview_navigation(std::string_view address);

// The embed form of an address: http or https, with the video site's player moved to its
// player host and told to play inline (and whose page it is embedded in, when known).
[[nodiscard]] std::optional<std::string> embed_url(std::string_view text, const VideoHosts& hosts,
                                                   const std::optional<std::string>& origin);

// A JSON number that is finite as a 32-bit float.
[[nodiscard]] std::optional<float> finite_f32(const varkel_base::json::Json& value);

}  // namespace varkel_session::web_address
