/*
 * Stands in for the video and audio players in tests without playing anything. Commands are
 * appended to one list of text lines, so their order across both players can be checked, and the
 * queries answer from plain fields. Starting or toggling playback updates those fields too, while
 * time moves only when a test sets it.
 */
#pragma once
// Players that record what the shell asks of them and answer from fields the test sets.
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <varkel_shell/players.hpp>

namespace varkel_shell::testing {

struct FakePlayers final : Players {
  std::vector<std::string> calls;
  std::optional<AudioState> audio;
  std::optional<std::uint64_t> video;
  bool paused = false;
  float video_at = 0.0f;
  int advances = 0;

  void video_toggle_pause() override {
    paused = !paused;
    calls.push_back("video toggle");
  }
  void video_toggle_mute() override { calls.push_back("video mute"); }
  void video_seek(float fraction) override { calls.push_back(fmt::format("video seek {:.3f}", fraction)); }
  // Counted apart from calls, so expected lists need not name every advance.
  void video_advance() override { ++advances; }
  void video_play(std::uint64_t entity, const std::string& url, float duration) override {
    video = entity;
    calls.push_back(fmt::format("video play {} {} {}", entity, url, duration));
  }
  // While no video is set the comparison is false for any entity.
  bool video_is_playing(std::uint64_t entity) const override { return video == entity; }
  bool video_is_paused() const override { return paused; }
  float video_position() const override { return video_at; }
  std::optional<std::uint64_t> video_active_entity() const override { return video; }
  void audio_play_new(std::uint64_t entity, const std::vector<std::uint8_t>& bytes, float duration) override {
    audio = AudioState{entity, 0.0f, duration, true};
    calls.push_back(fmt::format("audio play {} {}b {}", entity, bytes.size(), duration));
  }
  void audio_toggle() override {
    // Needs a loaded clip: either audio_play_new ran before or the test filled in audio.
    audio->playing = !audio->playing;
    calls.push_back("audio toggle");
  }
  // Only recorded; the position in audio stays where it was.
  void audio_seek(float fraction) override { calls.push_back(fmt::format("audio seek {:.3f}", fraction)); }
  bool audio_is_loaded(std::uint64_t entity) const override { return audio && audio->entity == entity; }
  std::optional<AudioState> audio_current() override { return audio; }
  void beep() override { calls.push_back("beep"); }
};

}  // namespace varkel_shell::testing
