#pragma once
// An audio card: an uploaded sound standing on the board as a white player card with a play
// button, its title, its time and a progress bar. The board plays nothing: the application
// answers the card's clicks and writes the playback state back onto it.
#include <cstdint>
#include <string>
#include <string_view>

#include <varkel_core/entity.hpp>

namespace varkel_plugin_audio_element::components {

inline constexpr std::string_view kAudioSourceType = "audio.source";
inline constexpr std::string_view kAudioEntityKind = "audio";

inline constexpr float kDefaultWidth = 300.0f;
inline constexpr float kDefaultHeight = 102.0f;

struct AudioSource {
  std::string url;
  std::string object_key;
  std::string filename;  // the title when not blank
  float width = kDefaultWidth;  // local units, before the Transform's scale
  // Follows the width and the title's lines: the card renderer writes it back.
  float height = kDefaultHeight;
  float duration = 0.0f;  // seconds; 0 when unknown
  friend bool operator==(const AudioSource&, const AudioSource&) = default;
};

// On each child a card keeps.
struct AudioOwned {
  static constexpr std::uint8_t kPlayButton = 0;
  static constexpr std::uint8_t kProgressBar = 1;
  static constexpr std::uint8_t kTitle = 10;
  static constexpr std::uint8_t kTime = 11;
  varkel_core::entity::EntityId owner;
  std::uint8_t role = kPlayButton;
  friend bool operator==(const AudioOwned&, const AudioOwned&) = default;
};

// On the two clickable children: routes them to the hit-target bounds.
struct AudioHitTarget {
  varkel_core::entity::EntityId card;
  friend bool operator==(const AudioHitTarget&, const AudioHitTarget&) = default;
};

// Written by the application while it plays the card's file; only read here. A card without
// it stands at 0, not playing.
struct AudioPlayback {
  float position = 0.0f;  // seconds
  bool playing = false;
  friend bool operator==(const AudioPlayback&, const AudioPlayback&) = default;
};

}  // namespace varkel_plugin_audio_element::components
