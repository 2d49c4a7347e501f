#pragma once
// An animation element: one Lottie file from the service's assets, played in a square box
// centred on the entity's transform; the picture keeps the composition's aspect inside it.
#include <optional>
#include <string>
#include <string_view>

#include <varkel_core/components/entity_link.hpp>

namespace varkel_plugin_animation::components {

inline constexpr std::string_view kAnimationType = "animation";

struct Animation {
  std::string file_path;  // under the Lottie asset folder; also the key of every cache
  float playhead = 0.0f;  // the frame a new playback starts at; never stored in the record
  float speed = 1.0f;
  float target_fps = 60.0f;
  bool playing = true;
  bool looping = true;
  friend bool operator==(const Animation&, const Animation&) = default;
};

// Kept across a replaced record and removed with the element.
struct AnimationLinks {
  std::optional<varkel_core::components::entity_link::EntityLink> link;
};

}  // namespace varkel_plugin_animation::components
