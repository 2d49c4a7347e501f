#pragma once
// What a user pastes to embed a page on a board (a web address or a site's <iframe> code),
// made into the embed card's description: the page address, YouTube and Vimeo pages turned
// into their players, and for other sites a screenshot preview unless the page lies on a
// private network. Nothing is fetched here: the addresses are only built.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace varkel_utils::web::embed_input {

// The outside services the description names; each a host as written in an address.
struct EmbedHosts {
  std::string youtube_domain = "youtube.com";
  std::string youtube_short = "youtu.be";
  std::string youtube_www = "www.youtube.com";
  std::string youtube_player = "www.youtube.com";
  std::string youtube_thumbnails = "i.ytimg.com";
  std::string vimeo_domain = "vimeo.com";
  std::string vimeo_player = "player.vimeo.com";
  std::string screenshot = "image.thum.io";
};

struct EmbedSettings {
  EmbedHosts hosts{};
  // The screenshot service's capture address the page is appended to; none or blank: the
  // service's default capture of 1280 x 720 after 5 s.
  std::optional<std::string> screenshot_base{};
  // The board service's favicon of a link, the page's address appended escaped
  // ("https://host/api/v1/link/favicon?url="); empty: no favicon.
  std::string favicon_base{};
};

struct EmbedMetadata {
  std::string url;
  std::string embed_url;
  std::string preview_url;
  std::string preview_object_key;
  std::string favicon_url;
  std::string title;
  std::string provider;
  std::string kind;  // "video" or "site"
  friend bool operator==(const EmbedMetadata&, const EmbedMetadata&) = default;
};

enum class EmbedError : std::uint8_t {
  NoIframeTag,
  IframeNotClosed,
  NoSrc,
  InvalidUrl,
  NotHttp,
  NoHost,
};
// "iframe code has no iframe tag", "iframe tag is not closed", "iframe code has no src URL",
// "invalid URL", "only http(s) URLs can be embedded", "URL has no host".
[[nodiscard]] std::string_view message(EmbedError error);

// The description of the pasted text (already trimmed and not empty); `now_ns`, nanoseconds
// since the Unix epoch (none before it), marks a screenshot's address so that it is taken anew.
[[nodiscard]] std::expected<EmbedMetadata, EmbedError> parse(std::string_view text, const EmbedSettings& settings,
                                                             std::optional<std::uint64_t> now_ns);

// The address a <iframe> tag's "src" attribute names, its character references decoded.
[[nodiscard]] std::expected<std::string, EmbedError> iframe_src(std::string_view code);

// Whether a screenshot service may be sent the page of this host (lower-case, IPv6 without
// brackets): not a loopback, private, link-local or otherwise internal address in any form a
// browser reads (decimal, hexadecimal or octal IPv4 parts, IPv4-mapped IPv6), nor a name of
// one label or of a local network (".local", ".internal", ".lan", ".home.arpa", "localhost").
[[nodiscard]] bool is_public_host(std::string_view host);

}  // namespace varkel_utils::web::embed_input
