/*
 * Works out the sizes, fill fraction and time label of a video's control bar from the card height
 * and playback state, with a drag in progress standing in for the played position.
 */
#include <varkel_shell/media_bar.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace varkel_shell {

// Minutes are not split into hours: 3725 seconds reads 62:05.
std::string fmt_time(float seconds) {
  const float t = std::isnan(seconds) ? 0.0f : std::max(seconds, 0.0f);
  // Beyond any clip's length: the label stays bounded.
  const auto whole = static_cast<std::uint64_t>(std::min(t, 1e9f));
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

VideoBar video_bar(float card_height, float duration, float position, std::optional<float> dragged) {
  VideoBar bar;
  bar.height = std::clamp(card_height * 0.11f, 18.0f, 40.0f);
  bar.icon = bar.height * 0.5f;
  bar.font = std::clamp(bar.height * 0.34f, 8.0f, 15.0f);
  bar.spacing = std::clamp(bar.height * 0.28f, 4.0f, 10.0f);
  // The floor keeps the division by duration below away from zero; its label still reads 0:00.
  bar.duration = std::max(duration, 0.001f);
  if (dragged) {
    bar.value = std::clamp(*dragged, 0.0f, 1.0f);
    bar.position = bar.value * bar.duration;
  } else {
    bar.position = position;
    bar.value = std::clamp(position / bar.duration, 0.0f, 1.0f);
  }
  bar.label = fmt::format("{} / {}", fmt_time(bar.position), fmt_time(bar.duration));
  return bar;
}

}  // namespace varkel_shell
