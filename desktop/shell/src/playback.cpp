/*
 * Carries out the playback messages: pause, mute, seeking, the arrival of fetched audio or video,
 * and sharing an entity's playback. The controls go straight to Players, except that a drag is
 * only remembered in app.media.pending_seek until its release. Arriving media either completes the
 * start held in app.media.pending or plays at once. Sharing needs the board session, so it returns
 * a task for it.
 */
#include "arms.hpp"

#include <cmath>
#include <utility>

namespace varkel_shell::arms {

Task playback(App& app, const Message& message, Players& players) {
  switch (message.tag()) {
    case Tag::VideoTogglePause:
      players.video_toggle_pause();
      break;
    case Tag::VideoToggleMute:
      players.video_toggle_mute();
      break;
    case Tag::VideoSeekDrag: {
      // A fraction that is no number would restart the decoder nowhere.
      const float fraction = message.get<Tag::VideoSeekDrag>();
      if (std::isfinite(fraction)) app.media.pending_seek = fraction;
      break;
    }
    case Tag::VideoSeekRelease:
      // The exchange empties the pending seek as it reads it, so a release with no drag before it
      // seeks nowhere.
      if (const auto fraction = std::exchange(app.media.pending_seek, std::nullopt)) players.video_seek(*fraction);
      break;
    case Tag::AudioReady: {
      const auto& ready = message.get<Tag::AudioReady>();
      const auto duration = static_cast<float>(ready.duration);
      // A failed fetch: nothing to play, and a start waiting for it goes on waiting.
      if (ready.bytes.empty()) break;
      auto& pending = app.media.pending;
      if (pending && !pending->is_video && pending->entity == ready.element) {
        pending->audio_bytes = ready.bytes;
        // A zero duration means none was reported, so the one already in the pending start stays.
        if (duration > 0.0f) pending->duration = duration;
      } else {
        players.audio_play_new(ready.element, ready.bytes, duration);
      }
      break;
    }
    case Tag::VideoReady: {
      const auto& ready = message.get<Tag::VideoReady>();
      const auto duration = static_cast<float>(ready.duration);
      auto& pending = app.media.pending;
      if (pending && pending->is_video && pending->entity == ready.element) {
        pending->video_url = ready.url;
        if (duration > 0.0f) pending->duration = duration;
      } else if (!ready.url.empty()) {
        players.video_play(ready.element, ready.url, duration);
      }
      break;
    }
    case Tag::MediaBroadcastToggle: {
      const auto entity = message.get<Tag::MediaBroadcastToggle>().value;
      // What plays now is shared once the session has turned sharing on.
      std::optional<AudioState> audio = players.audio_current();
      // Audio of another entity, or audio not playing, is not shared.
      if (!audio || audio->entity != entity || !audio->playing) audio.reset();
      std::optional<float> video;
      if (players.video_is_playing(entity) && !players.video_is_paused()) video = players.video_position();
      // The positions are captured by value, as read when the toggle was handled, not when the
      // task runs.
      return Task::on_board([entity, audio, video](BoardSession& session) {
        if (session.is_media_broadcast(entity)) {
          session.set_media_broadcast(entity, false);
          return;
        }
        session.set_media_broadcast(entity, true);
        if (audio) session.share_media_with_src(entity, MediaKind::Audio, audio->position, audio->duration);
        if (video) session.share_media_with_src(entity, MediaKind::Video, *video, 0.0f);
      });
    }
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
