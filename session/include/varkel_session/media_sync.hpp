#pragma once
// Playing media together: which media elements are shared with everybody on their board,
// where their files are, the playback states sent to the others and the heartbeat that keeps
// them in step. Keyed by board and element: synced ids of two boards may meet, and sharing on
// one board never shares an element of another.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <varkel_base/json.hpp>

namespace varkel_session::media_sync {

using varkel_base::json::Json;

// One heartbeat per window, for audio and video together.
inline constexpr double kHeartbeatMs = 2000.0;

// An element of a board.
using MediaKey = std::pair<std::string, std::uint64_t>;

struct MediaSrc {
  std::string url;
  std::string object_key;
  float duration = 0.0f;
  friend bool operator==(const MediaSrc&, const MediaSrc&) = default;
};

// The client's memory of shared media; it outlives board switches.
struct MediaSync {
  std::map<MediaKey, MediaSrc> src;
  std::set<MediaKey> broadcast;
  double heartbeat_ms = 0.0;
};

// The element's world centre and size (x, y, width, height), for a video's "geom".
using Geom = std::optional<std::array<float, 4>>;

// A state from a click's element payload ("url", "object_key", "duration"); "geom" for a
// video whose geometry is known.
[[nodiscard]] Json media_inner(std::uint64_t entity, std::string_view kind, const Json& element, bool playing,
                               float time, const Geom& geom);
// A start after a download: playing from 0, marked "scheduledStart".
[[nodiscard]] Json scheduled_media_inner(std::uint64_t entity, std::string_view kind, const Json& element,
                                         const Geom& geom);
// A playing state from what is remembered of the element; a given duration above 0 wins.
[[nodiscard]] Json media_payload_with_src(const MediaSync& sync, const MediaKey& key, std::string_view kind,
                                          float time, float duration, const Geom& geom);
// Nothing when both the address and the key are empty: an older entry stays.
void remember_media_src(MediaSync& sync, const MediaKey& key, std::string url, std::string object_key,
                        float duration);
[[nodiscard]] bool is_media_broadcast(const MediaSync& sync, const MediaKey& key);
// The preview message of a state: "sentAt" stamped, the sender's session id beside it.
[[nodiscard]] Json playback_message(Json state, double now_ms, std::string_view client_id);
// The state to send again for a playing shared element, at most once per window.
[[nodiscard]] std::optional<Json> heartbeat(MediaSync& sync, const MediaKey& key, std::string_view kind, float time,
                                            float duration, double now_ms, const Geom& geom);
// The fraction of an audio card's seek bar a click falls on: its projection on the bar, 0 to 1.
[[nodiscard]] float seek_fraction(const Json& payload);

}  // namespace varkel_session::media_sync
