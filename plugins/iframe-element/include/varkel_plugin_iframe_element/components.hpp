#pragma once
// A web embed: a card for an outside page or video with a preview, a title and the site,
// which the board screen replaces by a live web view when the card is clicked.
#include <cstdint>
#include <string>
#include <string_view>

#include <varkel_core/entity.hpp>

namespace varkel_plugin_iframe_element::components {

inline constexpr std::string_view kIframeSourceType = "iframe.source";
inline constexpr std::string_view kEntityKind = "iframe";
// The click action of an embed: the application opens its page over the board.
inline constexpr std::string_view kIframeActivate = "iframe_activate";

enum class IframeKind : std::uint8_t { Video, Site };

[[nodiscard]] constexpr std::string_view to_string(IframeKind kind) { return kind == IframeKind::Video ? "video" : "site"; }

struct IframeSource {
  std::string url;        // never blank
  std::string embed_url;  // what the web view loads
  std::string preview_url;
  std::string preview_object_key;
  std::string favicon_url;
  std::string title;
  std::string provider;
  float width = 480.0f;
  float height = 340.0f;
  IframeKind kind = IframeKind::Site;
  friend bool operator==(const IframeSource&, const IframeSource&) = default;
};

// A child the embed plugin made for one card: its owner and its slot (0 to 8).
struct IframeOwned {
  varkel_core::entity::EntityId owner;
  std::uint8_t slot = 0;
  friend bool operator==(const IframeOwned&, const IframeOwned&) = default;
};

}  // namespace varkel_plugin_iframe_element::components
