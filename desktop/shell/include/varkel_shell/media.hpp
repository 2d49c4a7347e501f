#pragma once
// Media on the frame tick: clicks on media cards, other users' playback states, the shared
// start scheduled a little ahead so that everybody begins together, and the players' progress
// written back onto the board and shared.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_shell/app.hpp>
#include <varkel_shell/board_session.hpp>
#include <varkel_shell/players.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell {

// A shared start lies this far after the request.
inline constexpr double kScheduledStartMs = 700.0;
// A sent state's age is counted up to this.
inline constexpr double kMaxCompensationMs = 5000.0;
// A playing player closer than this to the target stays where it is.
inline constexpr float kSeekTolerance = 0.4f;

// The fetch of a card's file ("url", "object_key", "duration" of the payload) for the active
// board; none without a board or with neither an address nor a key.
[[nodiscard]] std::optional<Task> download_audio_task(const App& app, std::uint64_t entity,
                                                      const varkel_base::json::Json& payload);
[[nodiscard]] std::optional<Task> download_video_task(const App& app, std::uint64_t entity,
                                                      const varkel_base::json::Json& payload);
// A start 700 ms after `now` ("time" and "duration" of the payload) replacing any other, and its
// file's fetch. A peer's shared start is counted from when it was sent (at most 700 ms back).
[[nodiscard]] std::optional<Task> start_scheduled_media(App& app, std::uint64_t entity, bool is_video,
                                                        const varkel_base::json::Json& payload, double now);

// What the session knows of each click, in the clicks' order, taken as the tick's queues are;
// each card's file remembered on the way.
[[nodiscard]] std::vector<MediaClickFacts> media_click_facts(
    BoardSession& session, const std::vector<std::pair<std::string, varkel_base::json::Json>>& events);
// Where other users' states say each element's file is, remembered as the tick's queues are taken.
void remember_media_states(BoardSession& session, const std::vector<varkel_base::json::Json>& states);

// The tick's media steps, in the order it runs them.
[[nodiscard]] Task media_clicks(App& app, const std::vector<std::pair<std::string, varkel_base::json::Json>>& events,
                                const std::vector<MediaClickFacts>& facts, Players& players, double now);
[[nodiscard]] Task media_states(App& app, const std::vector<varkel_base::json::Json>& states, Players& players,
                                double now);
void scheduled_start(App& app, Players& players, double now);
[[nodiscard]] Task audio_progress(Players& players);
[[nodiscard]] Task video_heartbeat(Players& players);

}  // namespace varkel_shell
