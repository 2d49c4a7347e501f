/*
 * Plays a board's audio and video and keeps them in step between its users. A local click goes
 * through media_click_facts, which asks the session, and then media_clicks, which drives the
 * players and returns tasks that share the new state. States from other users go through
 * media_states, which corrects the same players. Media not yet loaded is fetched, and a shared
 * start also waits in app.media.pending until scheduled_start finds it ready and due. Clock values
 * such as now and sentAt are in milliseconds, positions and durations in seconds.
 */
#include <varkel_shell/media.hpp>

#include <algorithm>
#include <cmath>

namespace varkel_shell {
namespace {

using varkel_base::json::Json;

// A missing member, a member of another type and a payload that is no object all give an empty
// text, so callers have one case to test.
std::string text_of(const Json& payload, const char* name) {
  const auto found = payload.is_object() ? payload.find(name) : payload.end();
  return payload.is_object() && found != payload.end() && found->is_string() ? found->get<std::string>() : "";
}

// Other users' numbers: not finite or negative counts as 0.
double number_of(const Json& payload, const char* name) {
  if (!payload.is_object()) return 0.0;
  const auto found = payload.find(name);
  if (found == payload.end() || !found->is_number()) return 0.0;
  const double value = found->get<double>();
  return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

std::optional<std::uint64_t> entity_of(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  const auto found = payload.find("entity");
  if (found == payload.end()) return std::nullopt;
  // A whole number can be held as unsigned or as signed: 7 is accepted either way, while -1 and
  // 7.5 are refused.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(found->get<std::int64_t>());
  return std::nullopt;
}

// The active index can lie past the end, as it must when no tab is open, so it is checked before
// use.
std::optional<std::string> active_board_id(const App& app) {
  if (app.tabs.active >= app.tabs.open.size()) return std::nullopt;
  return app.tabs.open[app.tabs.active].board_id;
}

// Reads the key under object_key, as click payloads spell it; states from other users spell it
// objectKey and are handled in remember_media_states.
void remember(BoardSession& session, std::uint64_t entity, const Json& payload) {
  session.remember_media_src(entity, text_of(payload, "url"), text_of(payload, "object_key"),
                             static_cast<float>(number_of(payload, "duration")));
}

// Moves a player to the target unless it plays within reach of it already.
template <class Seek>
void seek_to(float target, float duration, bool playing, float position, Seek seek) {
  // Written as a negation so that NaN is turned away too; the division below needs a positive
  // duration.
  if (!(duration > 0.0f)) return;
  // The tolerance spares a playing player small jumps; a paused one is moved to the exact place.
  if (playing && std::abs(position - target) <= kSeekTolerance) return;
  // Players seek by fraction: 30 s of 120 s is 0.25, and a target past the end is held at 1.
  seek(std::clamp(target / duration, 0.0f, 1.0f));
}

// Lets callers hand over the result of a download function directly: an empty one adds no task.
void push(std::vector<Task>& tasks, std::optional<Task> task) {
  if (task) tasks.push_back(std::move(*task));
}

}  // namespace

// Gives nothing when no board is active or the payload has neither a key nor a url. The callback
// carries entity and duration by value, so the AudioReady message can tell which object its bytes
// belong to.
std::optional<Task> download_audio_task(const App& app, std::uint64_t entity, const Json& payload) {
  const auto board_id = active_board_id(app);
  auto key = text_of(payload, "object_key");
  auto url = text_of(payload, "url");
  if (!board_id || (key.empty() && url.empty())) return std::nullopt;
  const double duration = number_of(payload, "duration");
  return Task::call(DownloadAudio{app.config.api_base, app.sign_in.token, *board_id, std::move(key), std::move(url),
                                  [entity, duration](Bytes bytes) {
                                    return Message::make<Tag::AudioReady>(AudioReady{std::move(bytes), entity, duration});
                                  }});
}

// Makes the same checks as for audio, but the answer is an address to play from, not the media's
// bytes.
std::optional<Task> download_video_task(const App& app, std::uint64_t entity, const Json& payload) {
  const auto board_id = active_board_id(app);
  auto key = text_of(payload, "object_key");
  auto url = text_of(payload, "url");
  if (!board_id || (key.empty() && url.empty())) return std::nullopt;
  const double duration = number_of(payload, "duration");
  return Task::call(ResolveVideo{app.config.api_base, app.sign_in.token, *board_id, std::move(key), std::move(url),
                                 [entity, duration](std::string address) {
                                   return Message::make<Tag::VideoReady>(VideoReady{std::move(address), entity, duration});
                                 }});
}

// Records when and where to start, then returns the download. The two empty fields are for the
// audio bytes and the video address. There is one pending slot, so a later call replaces an
// earlier start, whether audio or video.
std::optional<Task> start_scheduled_media(App& app, std::uint64_t entity, bool is_video, const Json& payload,
                                          double now) {
  app.media.pending = PendingMedia{std::nullopt,
                                   std::nullopt,
                                   entity,
                                   now + kScheduledStartMs,
                                   static_cast<float>(number_of(payload, "time")),
                                   static_cast<float>(number_of(payload, "duration")),
                                   is_video};
  return is_video ? download_video_task(app, entity, payload) : download_audio_task(app, entity, payload);
}

// Collects what media_clicks needs from the session, which it is not given. The result has one
// entry per event at the same index, so both functions must get the same events in the same order.
std::vector<MediaClickFacts> media_click_facts(BoardSession& session,
                                               const std::vector<std::pair<std::string, Json>>& events) {
  std::vector<MediaClickFacts> facts;
  facts.reserve(events.size());
  for (const auto& [kind, payload] : events) {
    // A missing entity counts as 0 here and in media_clicks; skipping the event instead would
    // shift the indexes of those after it.
    const std::uint64_t entity = entity_of(payload).value_or(0);
    const bool shared = session.is_media_broadcast(entity);
    remember(session, entity, payload);
    facts.push_back({shared, kind == "audio_seek" ? session.media_seek_fraction(payload) : 0.0f});
  }
  return facts;
}

// States without a usable entity are passed over, as there is no object to remember a source for.
void remember_media_states(BoardSession& session, const std::vector<Json>& states) {
  for (const auto& state : states) {
    if (const auto entity = entity_of(state))
      session.remember_media_src(*entity, text_of(state, "url"), text_of(state, "objectKey"),
                                 static_cast<float>(number_of(state, "duration")));
  }
}

// A click on loaded media acts on the player at once; a play click on other media fetches it
// first. A shared first play starts after a delay, which gives the other users time to fetch it as
// well. An audio_seek for audio that is not loaded does nothing.
Task media_clicks(App& app, const std::vector<std::pair<std::string, Json>>& events,
                  const std::vector<MediaClickFacts>& facts, Players& players, double now) {
  std::vector<Task> tasks;
  const auto share = [&](std::uint64_t entity, MediaKind kind, const Json& payload, bool playing, float time,
                         bool scheduled) {
    // The session is reached through a task that runs later, so [=] copies the payload and the
    // other values instead of referring to the events.
    tasks.push_back(Task::on_board([=](BoardSession& session) {
      session.share_media_state(entity, kind, payload, playing, time, scheduled);
    }));
  };
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& [kind, payload] = events[i];
    const std::uint64_t entity = entity_of(payload).value_or(0);
    // If there are fewer facts than events, the rest get default facts instead of a read past the
    // end.
    const MediaClickFacts fact = i < facts.size() ? facts[i] : MediaClickFacts{};
    const bool shared = fact.shared;
    if (kind == "audio_play" || kind == "audio_seek") {
      if (players.audio_is_loaded(entity)) {
        if (kind == "audio_play") {
          players.audio_toggle();
        } else {
          players.audio_seek(fact.seek_fraction);
        }
        // Read after the toggle or seek, so the state shared is the new one: after a pause,
        // playing is false.
        const auto state = players.audio_current();
        if (shared && state && state->entity == entity) {
          share(entity, MediaKind::Audio, payload, state->playing, state->position, false);
        }
      } else if (kind == "audio_play" && shared) {
        // The local start is put off by kScheduledStartMs and the state is shared as scheduled, so
        // both sides aim at the same moment.
        push(tasks, start_scheduled_media(app, entity, false, payload, now));
        share(entity, MediaKind::Audio, payload, true, 0.0f, true);
      } else if (kind == "audio_play") {
        push(tasks, download_audio_task(app, entity, payload));
      }
    } else if (kind == "video_play") {
      // This branch serves pausing and resuming alike; the paused flag and position are read after
      // the toggle for sharing.
      if (players.video_is_playing(entity)) {
        players.video_toggle_pause();
        if (shared) {
          share(entity, MediaKind::Video, payload, !players.video_is_paused(), players.video_position(), false);
        }
      } else if (shared) {
        push(tasks, start_scheduled_media(app, entity, true, payload, now));
        share(entity, MediaKind::Video, payload, true, 0.0f, true);
      } else {
        push(tasks, download_video_task(app, entity, payload));
      }
    }
  }
  return Task::batch(std::move(tasks));
}

// Brings the players in line with other users' states. Loaded media is toggled and moved; other
// media is fetched if the state says playing and left alone if not. Nothing is shared from here,
// so a received state does not set off another one.
Task media_states(App& app, const std::vector<Json>& states, Players& players, double now) {
  std::vector<Task> tasks;
  for (const auto& state : states) {
    const auto entity = entity_of(state);
    if (!entity) continue;
    const auto kind = text_of(state, "kind");
    // A playing member that is absent or not a boolean counts as paused.
    const bool playing = state.contains("playing") && state["playing"].is_boolean() && state["playing"].get<bool>();
    const auto time = static_cast<float>(number_of(state, "time"));
    const auto duration = static_cast<float>(number_of(state, "duration"));
    const double sent_at = number_of(state, "sentAt");
    const bool scheduled = state.contains("scheduledStart") && state["scheduledStart"] == true;
    float target = time;
    // Playback went on while the state travelled: time 10 sent 1500 ms ago aims at 11.5 s, if
    // kMaxCompensationMs allows that much. The lower bound of 0 covers a sender whose clock runs
    // ahead.
    if (playing && sent_at > 0.0) target += static_cast<float>(std::clamp(now - sent_at, 0.0, kMaxCompensationMs) / 1000.0);
    // The sharer counts its 700 ms from its click; counting ours from this tick would start us a
    // tick or more behind it, so the state's age comes off, never taking the start before now.
    const double scheduled_from = sent_at > 0.0 ? now - std::clamp(now - sent_at, 0.0, kScheduledStartMs) : now;
    const auto member_or_null = [&](const char* name) {
      return state.contains(name) && state[name].is_string() ? state[name] : Json(nullptr);
    };
    // Recasts the state in the spelling of click payloads, objectKey becoming object_key, because
    // the functions called below read those names. A url or key that is not a string becomes null,
    // which text_of reads as empty.
    const Json start{{"url", member_or_null("url")},
                     {"object_key", member_or_null("objectKey")},
                     {"duration", duration},
                     {"time", time}};
    if (kind == "audio") {
      if (players.audio_is_loaded(*entity)) {
        const auto current = players.audio_current();
        // audio_toggle flips whatever is current, so it is called just when player and state
        // disagree; otherwise a repeated state would pause audio that should play.
        if (current && current->playing != playing) players.audio_toggle();
        seek_to(target, duration, playing, current ? current->position : 0.0f,
                [&](float fraction) { players.audio_seek(fraction); });
      } else if (playing) {
        push(tasks, scheduled ? start_scheduled_media(app, *entity, false, start, scheduled_from)
                              : download_audio_task(app, *entity, start));
      }
    } else if (kind == "video") {
      if (players.video_is_playing(*entity)) {
        // Equal flags are the mismatch here: paused though it should play, or running though it
        // should be paused.
        if (players.video_is_paused() == playing) players.video_toggle_pause();
        seek_to(target, duration, playing, players.video_position(), [&](float fraction) { players.video_seek(fraction); });
      } else if (playing) {
        push(tasks, scheduled ? start_scheduled_media(app, *entity, true, start, scheduled_from)
                              : download_video_task(app, *entity, start));
      }
    }
  }
  return Task::batch(std::move(tasks));
}

// Does nothing until the pending media is ready and its time has come, so it has to be called
// again and again. Media that arrives after its time starts at the next call.
void scheduled_start(App& app, Players& players, double now) {
  if (!app.media.pending || !app.media.pending->ready() || now < app.media.pending->start_ms) return;
  auto pending = std::move(*app.media.pending);
  // The slot is emptied before a player is called, so a pending start is played once.
  app.media.pending.reset();
  // Starting 30 s into 120 s gives 0.25. Without a known duration the fraction is 0, and playback
  // begins at the start with no seek.
  const float fraction =
      pending.time > 0.0f && pending.duration > 0.0f ? std::min(pending.time / pending.duration, 1.0f) : 0.0f;
  if (pending.is_video) {
    players.video_play(pending.entity, *pending.video_url, pending.duration);
    if (fraction > 0.0f) players.video_seek(fraction);
  } else {
    players.audio_play_new(pending.entity, *pending.audio_bytes, pending.duration);
    if (fraction > 0.0f) players.audio_seek(fraction);
  }
}

// The session gets position and state for paused audio too, while the heartbeat goes out just for
// audio that is playing. The state is copied into the task, which can run after this function has
// returned.
Task audio_progress(Players& players) {
  const auto state = players.audio_current();
  if (!state) return Task::none();
  return Task::on_board([state = *state](BoardSession& session) {
    session.set_audio_playback(state.entity, state.position, state.playing, state.duration);
    if (state.playing) session.media_heartbeat(state.entity, MediaKind::Audio, state.position, state.duration);
  });
}

Task video_heartbeat(Players& players) {
  const auto entity = players.video_active_entity();
  if (!entity || players.video_is_paused()) return Task::none();
  // Entity and position are taken now, so the task reports the moment of this call and needs no
  // access to the players. The duration is passed as 0.
  return Task::on_board([entity = *entity, position = players.video_position()](BoardSession& session) {
    session.media_heartbeat(entity, MediaKind::Video, position, 0.0f);
  });
}

}  // namespace varkel_shell
