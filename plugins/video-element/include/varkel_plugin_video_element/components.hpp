#pragma once
// A video card: an uploaded video standing on the board as its poster frame with a play
// button and a duration pill, its file's name underneath. The board never plays it: a click
// asks the application to.
#include <cstdint>
#include <string>
#include <string_view>

#include <varkel_core/entity.hpp>

namespace varkel_plugin_video_element::components {

inline constexpr std::string_view kVideoSourceType = "video.source";
inline constexpr std::string_view kVideoEntityKind = "video";

inline constexpr float kDefaultWidth = 320.0f;
inline constexpr float kDefaultHeight = 180.0f;

struct VideoSource {
  std::string url;
  std::string poster_url;
  std::string object_key;
  // The board's URL for it wins over poster_url.
  std::string poster_object_key;
  std::string filename;  // the title when not blank
  float width = kDefaultWidth;  // local units, before the Transform's scale
  float height = kDefaultHeight;
  float duration = 0.0f;  // seconds; 0 when unknown
  friend bool operator==(const VideoSource&, const VideoSource&) = default;
};

// On each text a card keeps: its title, or its duration label.
struct VideoOwned {
  static constexpr std::uint8_t kTitle = 10;
  static constexpr std::uint8_t kDuration = 11;
  varkel_core::entity::EntityId owner;
  std::uint8_t role = kTitle;
  friend bool operator==(const VideoOwned&, const VideoOwned&) = default;
};

// Routes an entity to the hit-target bounds; only its presence counts.
struct VideoHitTarget {
  friend bool operator==(VideoHitTarget, VideoHitTarget) = default;
};

}  // namespace varkel_plugin_video_element::components
