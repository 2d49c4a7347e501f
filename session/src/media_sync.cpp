/*
 * Builds the JSON messages that tell other clients what a media element is playing, and reads the
 * position of a seek. Each playback payload is made by state. media_inner fills it from the
 * element's own JSON, while media_payload_with_src and heartbeat use the source that
 * remember_media_src stored in MediaSync earlier. playback_message then wraps a payload with the
 * send time and the sender's id.
 */
#include <varkel_session/media_sync.hpp>

#include <algorithm>
#include <cmath>

namespace varkel_session::media_sync {
namespace {

std::string text_member(const Json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

float number_member(const Json& object, const char* name) {
  if (!object.is_object()) return 0.0f;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number()) return 0.0f;
  // Checked after narrowing: 1e300 is finite as a double but not as a float, and counts as 0.
  const auto value = static_cast<float>(found->get<double>());
  return std::isfinite(value) ? value : 0.0f;
}

Json state(std::uint64_t entity, std::string_view kind, std::string url, std::string object_key, float duration,
           bool playing, float time, const Geom& geom) {
  Json p{{"entity", entity},   {"kind", kind},     {"url", std::move(url)}, {"objectKey", std::move(object_key)},
         {"duration", duration}, {"time", time}, {"playing", playing}};
  // Other kinds leave without "geom" even when the caller passes one.
  if (kind == "video" && geom) {
    const auto [x, y, w, h] = *geom;
    p["geom"] = Json{{"centerX", x}, {"centerY", y}, {"width", w},  {"height", h},
                     {"baseWidth", w}, {"baseHeight", h}, {"rotation", 0}};
  }
  return p;
}

}  // namespace

Json media_inner(std::uint64_t entity, std::string_view kind, const Json& element, bool playing, float time,
                 const Geom& geom) {
  return state(entity, kind, text_member(element, "url"), text_member(element, "object_key"),
               number_member(element, "duration"), playing, time, geom);
}

Json scheduled_media_inner(std::uint64_t entity, std::string_view kind, const Json& element, const Geom& geom) {
  // A scheduled start is always sent as playing from time 0.
  auto p = media_inner(entity, kind, element, true, 0.0f, geom);
  p["scheduledStart"] = true;
  return p;
}

Json media_payload_with_src(const MediaSync& sync, const MediaKey& key, std::string_view kind, float time,
                            float duration, const Geom& geom) {
  const auto found = sync.src.find(key);
  // For a key never remembered, a default MediaSrc stands in, so a payload is still built.
  const MediaSrc known = found != sync.src.end() ? found->second : MediaSrc{};
  // The caller's duration wins only when above 0: given 0 with 12.5 remembered, 12.5 is sent.
  return state(key.second, kind, known.url, known.object_key, duration > 0.0f ? duration : known.duration, true, time,
               geom);
}

void remember_media_src(MediaSync& sync, const MediaKey& key, std::string url, std::string object_key,
                        float duration) {
  // A call without any source must not wipe out one remembered earlier; either of the two texts is
  // enough to replace it.
  if (url.empty() && object_key.empty()) return;
  sync.src.insert_or_assign(key, MediaSrc{std::move(url), std::move(object_key), duration});
}

bool is_media_broadcast(const MediaSync& sync, const MediaKey& key) { return sync.broadcast.contains(key); }

Json playback_message(Json p, double now_ms, std::string_view client_id) {
  // A member can be set by name only on an object, so any other payload is wrapped without the
  // time.
  if (p.is_object()) p["sentAt"] = now_ms;
  return Json{{"mediaPlayback", std::move(p)}, {"client_id", client_id}};
}

std::optional<Json> heartbeat(MediaSync& sync, const MediaKey& key, std::string_view kind, float time, float duration,
                              double now_ms, const Geom& geom) {
  // heartbeat_ms is shared by the whole MediaSync, so a beat for one key also delays the next beat
  // of another.
  if (!is_media_broadcast(sync, key) || now_ms - sync.heartbeat_ms < kHeartbeatMs) return std::nullopt;
  // Set only when a beat is returned; a refused call does not push the next one back.
  sync.heartbeat_ms = now_ms;
  return media_payload_with_src(sync, key, kind, time, duration, geom);
}

float seek_fraction(const Json& payload) {
  const float x = number_member(payload, "worldX") - number_member(payload, "barStartX");
  const float y = number_member(payload, "worldY") - number_member(payload, "barStartY");
  const float dx = number_member(payload, "barDirX");
  const float dy = number_member(payload, "barDirY");
  // Projects the pointer onto the bar. Dividing by the squared length gives the fraction directly:
  // 50 along a bar of (200, 0) is 50 * 200 / 40000 = 0.25.
  const float length = dx * dx + dy * dy;
  // Written as a negation so that NaN ends here too, along with a missing or zero direction.
  if (!(length > 0.0f)) return 0.0f;
  return std::clamp((x * dx + y * dy) / length, 0.0f, 1.0f);
}

}  // namespace varkel_session::media_sync
