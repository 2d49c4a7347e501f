/*
 * Owns the video and audio players, both built over the same decoders and outputs, and translates
 * the audio player's state into the shell's type, or nothing when there is none.
 */
#include <varkel_desktop_qt/media_players.hpp>

namespace varkel_desktop_qt {

MediaPlayers::MediaPlayers(const varkel_base::clock::Clock& clock, std::filesystem::path cache_dir)
    : video_(decoders_, outputs_, clock), audio_(decoders_, outputs_, clock, std::move(cache_dir)) {}

std::optional<varkel_shell::AudioState> MediaPlayers::audio_current() {
  const auto state = audio_.current();
  if (!state) return std::nullopt;
  return varkel_shell::AudioState{state->entity, state->position, state->duration, state->playing};
}

}  // namespace varkel_desktop_qt
