/*
 * Adapts the shell's player interface to two concrete players, one for video and one for audio.
 * Nearly every override hands its arguments unchanged to the member that does the work, so
 * playback state lives in those members and none is cached here. The class adds no locking or
 * checks of its own to these forwarded calls.
 */
#pragma once
// The application's media players: the one video and the loaded audio file, decoded by ffmpeg
// and heard through Qt's sound output, as the shell's arms and tick drive them.
#include <filesystem>

#include <varkel_base/clock.hpp>
#include <varkel_desktop_media/audio.hpp>
#include <varkel_desktop_media/video.hpp>
#include <varkel_shell/players.hpp>

namespace varkel_desktop_qt {

class MediaPlayers final : public varkel_shell::Players {
 public:
  // The loaded audio file is kept in `cache_dir`.
  MediaPlayers(const varkel_base::clock::Clock& clock, std::filesystem::path cache_dir);

  void video_toggle_pause() override { video_.toggle_pause(); }
  void video_toggle_mute() override { video_.toggle_mute(); }
  void video_seek(float fraction) override { video_.seek(fraction); }
  void video_advance() override { video_.advance(); }
  void video_play(std::uint64_t entity, const std::string& url, float duration) override {
    video_.play(entity, url, duration);
  }
  [[nodiscard]] bool video_is_playing(std::uint64_t entity) const override { return video_.is_playing(entity); }
  [[nodiscard]] bool video_is_paused() const override { return video_.is_paused(); }
  [[nodiscard]] float video_position() const override { return video_.position(); }
  [[nodiscard]] std::optional<std::uint64_t> video_active_entity() const override { return video_.active_entity(); }

  // Audio arrives as the file's bytes, already in memory, where video_play is given a URL.
  void audio_play_new(std::uint64_t entity, const std::vector<std::uint8_t>& bytes, float duration) override {
    audio_.play_new(entity, bytes, duration);
  }
  void audio_toggle() override { audio_.toggle(); }
  void audio_seek(float fraction) override { audio_.seek(fraction); }
  [[nodiscard]] bool audio_is_loaded(std::uint64_t entity) const override { return audio_.is_loaded(entity); }
  // Not const, unlike the other queries, so it cannot be called through a const Players.
  [[nodiscard]] std::optional<varkel_shell::AudioState> audio_current() override;
  void beep() override { audio_.beep(); }

  // Both accessors lend the same objects the overrides drive; the references are valid only while
  // this object lives.
  [[nodiscard]] varkel_desktop_media::video::Player& video() { return video_; }
  [[nodiscard]] varkel_desktop_media::audio::Manager& audio() { return audio_; }

 private:
  // Declared before the players, so the decoders and outputs are constructed first and destroyed
  // last; keep this order, so that anything the players borrow from them outlives the players.
  varkel_desktop_media::FfmpegDecoders decoders_;
  varkel_desktop_media::QtAudioOutputs outputs_;
  varkel_desktop_media::video::Player video_;
  varkel_desktop_media::audio::Manager audio_;
};

}  // namespace varkel_desktop_qt
