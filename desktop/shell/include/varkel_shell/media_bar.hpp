#pragma once
// The video control bar's numbers: its height and the sizes that follow it, the time label and
// the slider's value, from the card's on-screen height and the player's state.
#include <optional>
#include <string>

namespace varkel_shell {

// "m:ss" of whole seconds, minutes unpadded; negative or NaN reads 0:00.
[[nodiscard]] std::string fmt_time(float seconds);

struct VideoBar {
  float height = 0.0f;   // b
  float icon = 0.0f;     // the buttons' icon side
  float font = 0.0f;     // the time label's size
  float spacing = 0.0f;  // between the row's items and at its ends
  float duration = 0.0f;  // at least 0.001 s, so that the slider stays finite
  float position = 0.0f;  // the shown position: the dragged one while dragging
  float value = 0.0f;     // the slider's value, 0 to 1
  std::string label;      // "{position} / {duration}"
  friend bool operator==(const VideoBar&, const VideoBar&) = default;
};

// `dragged`: the slider's value while it is being dragged.
[[nodiscard]] VideoBar video_bar(float card_height, float duration, float position, std::optional<float> dragged);

}  // namespace varkel_shell
