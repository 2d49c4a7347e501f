/*
 * Keeps the latest preview message of each remote user and turns it into temporary edits on the
 * local view, cursor badges and lock outlines. apply_remote_preview stores a message;
 * apply_remote_previews drops stale users and lays the remaining edits over the local preview for
 * one frame, and restore_remote_previews must take them off again before the next apply, which
 * clears the records of what was laid. Badges and locks leave as UI events, sent when their
 * rounded signature changes, with badges also held to a minimum interval. Laser points skip the
 * stored previews and go straight into a world resource.
 */
#include <varkel_editor/host/presence.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_editor/host/selection_frame.hpp>

namespace varkel_editor::host {

namespace helpers {

// Hashes the id with 32-bit FNV-1a and uses the hash as a hue, so the same id gets the same colour
// without any exchange. Saturation 0.65 and value 0.9 are fixed: hue 90 falls in sector 1 with x
// 0.2925, giving about (0.61, 0.9, 0.315).
std::array<float, 4> color_for_user(std::string_view user_id) {
  std::uint32_t h = 2166136261u;
  for (const char c : user_id) {
    // Through the unsigned byte, as a signed char above 127 would spread its sign over the upper
    // hash bits.
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  const auto hue = static_cast<float>(h % 360u);
  constexpr float kChroma = 0.9f * 0.65f;
  constexpr float kLift = 0.9f - kChroma;
  const float x = kChroma * (1.0f - std::fabs(std::fmod(hue / 60.0f, 2.0f) - 1.0f));
  float r = 0.0f, g = 0.0f, b = 0.0f;
  switch (static_cast<int>(hue / 60.0f)) {
    case 0: r = kChroma, g = x; break;
    case 1: r = x, g = kChroma; break;
    case 2: g = kChroma, b = x; break;
    case 3: g = x, b = kChroma; break;
    case 4: r = x, b = kChroma; break;
    default: r = kChroma, b = x; break;
  }
  return {r + kLift, g + kLift, b + kLift, 1.0f};
}

// Channels are clamped, then truncated rather than rounded: 0.5 becomes 127.5, then 127, written
// 7f. Alpha is dropped.
std::string color_hex(const std::array<float, 4>& color) {
  const auto byte = [](float channel) { return static_cast<int>(std::clamp(channel * 255.0f, 0.0f, 255.0f)); };
  return fmt::format("#{:02x}{:02x}{:02x}", byte(color[0]), byte(color[1]), byte(color[2]));
}

}  // namespace helpers

namespace presence {

namespace runtime_resources = varkel_core::components::runtime_resources;
using varkel_core::Vec2;
using varkel_core::components::handles::HandleEditPreview;
using varkel_core::components::Parent;
using varkel_core::components::Transform;

namespace {

const std::string kLogTarget = "varkel_editor::host::presence";

// Half an hour since the last message, for the pointer modes.
constexpr double kPointerLifetimeMs = 1'800'000.0;
// A drag ends by either of two limits: no message for this long, or messages that keep coming
// while the edit stays the same for kDragUnchangedMs.
constexpr double kDragSilenceMs = 5'000.0;
constexpr double kDragUnchangedMs = 30'000.0;
constexpr double kOtherLifetimeMs = 1'000.0;
constexpr double kCursorIntervalMs = 33.0;
// Badges go out less often while the local user pans, drags or has an interactive stack open.
constexpr double kBusyCursorIntervalMs = 50.0;

// Badges within this many pixels outside the view are still placed.
constexpr float kViewMargin = 208.0f;
constexpr float kBadgeHeight = 28.0f;
// Together with the widest badge of 200 px this makes up the 208 px of kViewMargin.
constexpr float kBadgeGap = 8.0f;
constexpr float kBadgeDrop = 22.0f;
// As wide as the widest badge, so a box touches at most two cells in each direction.
constexpr float kPlacementCell = 200.0f;
constexpr float kArrowReach = 6.0f;

// A missing or non-string mode counts as "cursor". The view may point into the payload, so it must
// not outlive it or be used after the payload is moved.
std::string_view mode_of(const Json& payload) {
  if (payload.is_object()) {
    const auto it = payload.find("mode");
    if (it != payload.end() && it->is_string()) return it->get_ref<const std::string&>();
  }
  return "cursor";
}

// These modes get the drag limits in apply_remote_previews and shield a stored drag from plain
// cursor messages.
bool is_drag_mode(std::string_view mode) {
  return mode == "move" || mode == "resize" || mode == "rotate" || mode == "handle";
}

bool is_pointer_mode(std::string_view mode) { return mode == "cursor" || mode == "select"; }

bool has_key(const Json& payload, std::string_view key) {
  return payload.is_object() && payload.contains(key);
}

// Null for a non-object as well as for a missing key, so untrusted shapes need no check of their
// own. The pointer is into the value and lasts only as long as it does.
const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Equal values, or both absent.
bool same_member(const Json& a, const Json& b, std::string_view key) {
  const Json* x = member(a, key);
  const Json* y = member(b, key);
  // With at least one of them null, the pointers are equal only when both members are absent.
  if (!x || !y) return x == y;
  return *x == *y;
}

std::optional<Vec2> numeric_point(const Json* value) {
  if (!value || !value->is_object()) return std::nullopt;
  const Json* x = member(*value, "x");
  const Json* y = member(*value, "y");
  if (!x || !y || !x->is_number() || !y->is_number()) return std::nullopt;
  return Vec2{x->get<float>(), y->get<float>()};
}

// An array of at least two elements, non-numbers counting `fill`.
std::optional<Vec2> pair_of(const Json* value, float fill) {
  // Further elements are ignored. With fill 1, ["a", 3] gives (1, 3), while a single-element array
  // gives nothing.
  if (!value || !value->is_array() || value->size() < 2) return std::nullopt;
  const auto at = [&](std::size_t i) { return (*value)[i].is_number() ? (*value)[i].get<float>() : fill; };
  return Vec2{at(0), at(1)};
}

// Negative, fractional and string values give nothing instead of being converted to some other id.
std::optional<std::uint64_t> unsigned_of(const Json* value) {
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

// Messages name entities by synced id, which has to be looked up to get the local EntityId. An id
// unknown to this world gives nothing and callers skip the entry.
std::optional<EntityId> resolve(const varkel_core::world::VoskWorld& world, const Json* wire) {
  const auto id = unsigned_of(wire);
  if (!id) return std::nullopt;
  return world.lookup_synced(varkel_core::entity::SyncedId{*id});
}

// What holds the entity: the element it is a part of, else the group it is a member of.
std::optional<EntityId> container_of(const varkel_core::world::VoskWorld& world, EntityId entity) {
  if (const auto* parent = world.get<Parent>(entity)) return parent->entity;
  if (const auto* member = world.get<varkel_core::components::GroupMember>(entity)) return member->group;
  return std::nullopt;
}

std::string shown_name(std::string_view name) { return name.empty() ? std::string("User") : std::string(name); }

// Candidate badge centres relative to the cursor, in placement order.
struct Candidate {
  // Which side of the cursor the badge sits on; the distance is kBadgeGap plus half the badge
  // width.
  float dx_sign;
  float dy;
  float arrow_rotation;
};
constexpr std::array<Candidate, 4> kCandidates{{
    {1.0f, kBadgeDrop, -std::numbers::pi_v<float> / 6.0f},
    {-1.0f, kBadgeDrop, std::numbers::pi_v<float> / 6.0f},
    {1.0f, -kBadgeDrop, -5.0f * std::numbers::pi_v<float> / 6.0f},
    {-1.0f, -kBadgeDrop, 5.0f * std::numbers::pi_v<float> / 6.0f},
}};

struct PlacedBadge {
  Vec2 centre;
  float width = 0.0f;
};

// Placed badges by the 200 px cells their boxes touch.
class PlacementGrid {
 public:
  // The index is the badge's position in the caller's list of placed badges, which must grow in
  // step with the grid.
  void insert(std::size_t index, Vec2 centre, float width) {
    for_cells(centre, width, [&](std::int64_t key) { cells_[key].push_back(index); });
  }
  template <class F>
  void for_cells(Vec2 centre, float width, F&& f) const {
    const auto lo_x = cell(centre.x - width / 2.0f), hi_x = cell(centre.x + width / 2.0f);
    const auto lo_y = cell(centre.y - kBadgeHeight / 2.0f), hi_y = cell(centre.y + kBadgeHeight / 2.0f);
    for (std::int64_t cx = lo_x; cx <= hi_x; ++cx) {
      // The column takes the upper 32 bits and the row the lower. The mask stops a negative row
      // from flipping the column's bits: column 1, row -1 gives 0x1ffffffff.
      for (std::int64_t cy = lo_y; cy <= hi_y; ++cy) f((cx << 32) ^ (cy & 0xffffffff));
    }
  }
  [[nodiscard]] const std::vector<std::size_t>* at(std::int64_t key) const {
    const auto it = cells_.find(key);
    return it == cells_.end() ? nullptr : &it->second;
  }

 private:
  // Floor rather than truncation, so that -10 falls in cell -1 and not in cell 0 along with 10.
  static std::int64_t cell(float v) { return static_cast<std::int64_t>(std::floor(v / kPlacementCell)); }
  std::map<std::int64_t, std::vector<std::size_t>> cells_;
};

}  // namespace

// An estimate from the length in bytes, not a text measurement: "User" gives 50 and is raised to
// 60, ten bytes give 95, and from 24 bytes on it stays at 200.
float badge_width(std::string_view display_name) {
  return std::clamp(20.0f + 7.5f * static_cast<float>(display_name.size()), 60.0f, 200.0f);
}

// Returns false and changes nothing when the message has no usable point. Colour channels that are
// missing or not numbers keep their default, the others are clamped to 0..1.
bool RemotePresence::apply_remote_laser(const std::string& user_id, const Json& payload) {
  const Json* laser = member(payload, "laser");
  const auto point = numeric_point(laser);
  // Another user's numbers: a point beyond the float range is no point.
  if (!point || !std::isfinite(point->x) || !std::isfinite(point->y)) return false;
  std::array<float, 3> colour = kDefaultLaserColor;
  if (const Json* given = member(*laser, "color"); given && given->is_array()) {
    for (std::size_t i = 0; i < std::min<std::size_t>(3, given->size()); ++i) {
      if ((*given)[i].is_number()) colour[i] = std::clamp((*given)[i].get<float>(), 0.0f, 1.0f);
    }
  }
  const double now = clock_.now_ms();
  // The trails resource is created with the first laser point, so it has to exist before the
  // mutable lookup below.
  if (!world_.resource<runtime_resources::LaserTrails>()) world_.insert_resource(runtime_resources::LaserTrails{});
  auto* trails = world_.resource_mut<runtime_resources::LaserTrails>();
  trails->push(user_id, colour, point->x, point->y, now);
  trails->prune(now);
  preview_.dirty = true;
  return true;
}

// Merges the message with the user's stored one, replaces that, and tells the caller whether to
// flush events and draw. The order matters: the drag check, the carrying over and the stripping of
// edits decide what is stored, and the flags after them describe the result.
Outcome RemotePresence::apply_remote_preview(const std::string& user_id, Json payload) {
  // A copy, because the payload is moved into the map later on.
  const std::string mode(mode_of(payload));
  const bool drag_end = [&] {
    const Json* end = member(payload, "drag_end");
    return end && end->is_boolean() && end->get<bool>();
  }();
  const auto stored = remote_previews.find(user_id);
  const RemotePreview* previous = stored == remote_previews.end() ? nullptr : &stored->second;

  // A pointer update while the user drags would cut the drag short.
  const bool carries_edit = has_key(payload, "transforms") || has_key(payload, "handle_edit");
  // Only a plain cursor message is dropped, and it does not refresh last_seen_ms either. A
  // "select" message, an edit or drag_end set to true gets through and replaces the drag.
  if (mode == "cursor" && !carries_edit && !drag_end && previous && is_drag_mode(mode_of(previous->payload))) {
    return {};
  }

  if (previous && payload.is_object()) {
    // A drag message may leave out its edit when nothing changed; the stored one is then kept, so
    // the preview does not jump back between messages.
    const auto carry = [&](std::string_view key) {
      if (!payload.contains(key)) {
        if (const Json* kept = member(previous->payload, key)) payload[std::string(key)] = *kept;
      }
    };
    if (mode == "move" || mode == "resize" || mode == "rotate") carry("transforms");
    if (mode == "handle") carry("handle_edit");
  }
  // Pointer modes store no edit, so once such a message is accepted the user's dragged elements
  // return to their stored place.
  if (is_pointer_mode(mode) && payload.is_object()) {
    payload.erase("transforms");
    payload.erase("handle_edit");
  }

  // Read after the stripping above, so transforms sent with a pointer mode do not count as an
  // edit.
  const bool has_edit = has_key(payload, "transforms") || has_key(payload, "handle_edit");
  const bool refresh = has_edit || has_key(payload, "overlays");
  const bool pointer_only = !refresh && is_pointer_mode(mode);

  std::string display_name;
  if (const Json* name = member(payload, "display_name"); name && name->is_string() && !name->get_ref<const std::string&>().empty()) {
    display_name = name->get<std::string>();
  } else if (previous) {
    display_name = previous->display_name;
  }

  const double now = clock_.now_ms();
  // The time of the last real change feeds kDragUnchangedMs. Carried-over edits compare equal, so
  // a drag that only repeats itself keeps its old time and runs out.
  double changed = now;
  if (previous && same_member(previous->payload, payload, "transforms") &&
      same_member(previous->payload, payload, "handle_edit")) {
    changed = previous->transform_changed_ms;
  }
  // This overwrites the entry that previous points to, so everything needed from it has been read
  // above.
  remote_previews.insert_or_assign(user_id, RemotePreview{std::move(display_name), std::move(payload), now, changed});

  if (refresh) {
    if (has_edit) {
      // Overlays and the select frame entry may have been built for the positions before this
      // edit.
      preview_.clear_overlays();
      preview_.custom.erase(std::string(varkel_core::preview::kSelectFrameCacheKey));
    }
    preview_.dirty = true;
    Outcome outcome = emit_both(now, kCursorIntervalMs);
    outcome.render = true;
    return outcome;
  }
  if (pointer_only) {
    const bool busy = camera_.panning || preview_.dragging || !preview_.interactive_stack.empty();
    return emit_both(now, busy ? kBusyCursorIntervalMs : kCursorIntervalMs);
  }
  return {.flush = false, .render = true};
}

// Both calls run before their results are combined; joined directly with ||, sent badges would
// skip the locks. The interval applies to the badges alone, as locks are held back only by their
// signature.
Outcome RemotePresence::emit_both(double now_ms, double min_interval_ms) {
  const bool cursors = emit_remote_cursor_overlays(now_ms, min_interval_ms);
  const bool locks = emit_remote_lock_overlays();
  return {.flush = cursors || locks, .render = false};
}

// Call before drawing and pair with restore_remote_previews. Returns true only if a user expired
// and the resulting badge or lock events need a flush.
bool RemotePresence::apply_remote_previews() {
  const double now = clock_.now_ms();
  std::vector<std::string> expired;
  std::vector<std::pair<EntityId, Transform>> collected;
  std::vector<Sized> sizes;
  std::optional<HandleEditPreview> handle_edit;

  for (const auto& [user_id, preview] : remote_previews) {
    const std::string_view mode = mode_of(preview.payload);
    const bool drag = is_drag_mode(mode);
    // A user in "move" mode expires after 5 s of silence, one in "cursor" mode after 30 minutes,
    // and one in an unlisted mode after 1 s.
    const double limit = is_pointer_mode(mode) ? kPointerLifetimeMs : drag ? kDragSilenceMs : kOtherLifetimeMs;
    if (now - preview.last_seen_ms > limit || (drag && now - preview.transform_changed_ms > kDragUnchangedMs)) {
      // Only noted here, since erasing now would invalidate the entry the loop stands on.
      expired.push_back(user_id);
      continue;
    }
    if (const Json* transforms = member(preview.payload, "transforms"); transforms && transforms->is_array()) {
      for (const Json& entry : *transforms) {
        const auto entity = resolve(world_, member(entry, "entity"));
        if (!entity) continue;
        Transform transform;
        // Missing parts fall back to the identity transform, not to the element's stored values.
        transform.position = pair_of(member(entry, "position"), 0.0f).value_or(Vec2{0.0f, 0.0f});
        transform.scale = pair_of(member(entry, "scale"), 1.0f).value_or(Vec2{1.0f, 1.0f});
        const Json* rotation = member(entry, "rotation");
        transform.rotation = rotation && rotation->is_number() ? rotation->get<float>() : 0.0f;
        collected.emplace_back(*entity, transform);
        const Json* width = member(entry, "width");
        const Json* height = member(entry, "height");
        if (width && height && width->is_number() && height->is_number()) {
          sizes.push_back({*entity, width->get<float>(), height->get<float>()});
        }
      }
    }
    if (const Json* edit = member(preview.payload, "handle_edit")) {
      const auto handle = unsigned_of(member(*edit, "handle_id"));
      const auto point = pair_of(member(*edit, "position"), 0.0f);
      const auto entity = resolve(world_, member(*edit, "entity"));
      // One handle edit is shown at a time; with several users the last one in user id order is
      // kept.
      if (handle && point && entity) handle_edit = HandleEditPreview{*entity, static_cast<std::uint32_t>(*handle), *point};
    }
  }
  for (const std::string& user_id : expired) remote_previews.erase(user_id);

  varkel_core::world_transform::TransformOverrides current;
  for (const auto& [entity, transform] : collected) current.insert_or_assign(entity, transform);
  // Must run before the assignment below, because it compares the previous frame's entities with
  // the current ones.
  refresh_remote_preview_dirty(current);
  remote_preview_transforms = std::move(current);

  // A passing size is the frame's only: the element is put back after the drawing. Without
  // a component registry it could not be, so it is not shown.
  resized_.clear();
  for (const Sized& size : sizes) {
    if (!components_ || !std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 1.0f ||
        size.height < 1.0f) {
      continue;
    }
    // One snapshot per entity, taken before its first resize. A second one would record the
    // passing size and restore it as if it were the stored one.
    if (std::ranges::none_of(resized_, [&](const Snapshot& s) { return s.entity == size.entity; })) {
      resized_.push_back({size.entity, components_->extract_entity_for_sync(world_, size.entity)});
    }
    bounds_.apply_dimension_resize(world_, size.entity, size.width, size.height);
  }

  if (!expired.empty()) preview_.dirty = true;

  applied_transforms_.clear();
  for (const auto& [entity, transform] : collected) {
    // An element the local user is already previewing keeps the local transform.
    if (preview_.transforms.contains(entity)) continue;
    preview_.transforms.insert_or_assign(entity, transform);
    // Remembers exactly what was laid in, so that the restore can tell it from a local edit.
    applied_transforms_.emplace_back(entity, transform);
  }
  if (!applied_transforms_.empty()) preview_.dirty = true;

  applied_handle_edit_.reset();
  if (handle_edit && !preview_.custom.contains(varkel_core::preview::kHandleEditPreviewKey)) {
    preview_.set_custom(varkel_core::preview::kHandleEditPreviewKey, *handle_edit);
    applied_handle_edit_ = handle_edit;
  }

  // A departed user's badge and locks go at once, not with the next message.
  if (expired.empty()) return false;
  // Interval 0 lifts the time limit; an unchanged signature still sends nothing.
  return emit_both(now, 0.0).flush;
}

// Undoes apply_remote_previews after the drawing. A preview entry is removed only if it still
// equals what was laid in, so a value the local tool wrote meanwhile survives.
void RemotePresence::restore_remote_previews() {
  for (const auto& [entity, transform] : applied_transforms_) {
    const auto it = preview_.transforms.find(entity);
    if (it != preview_.transforms.end() && it->second == transform) preview_.transforms.erase(it);
  }
  applied_transforms_.clear();
  if (applied_handle_edit_) {
    const auto* held = preview_.get_custom<HandleEditPreview>(varkel_core::preview::kHandleEditPreviewKey);
    if (held && *held == *applied_handle_edit_) preview_.remove_custom(varkel_core::preview::kHandleEditPreviewKey);
    applied_handle_edit_.reset();
  }
  for (const Snapshot& snapshot : resized_) {
    if (!world_.contains(snapshot.entity)) continue;
    // resized_ is filled only when there is a component registry, so components_ is set here. The
    // entity may have been removed since, hence the check above.
    const std::vector<Json> now = components_->extract_entity_for_sync(world_, snapshot.entity);
    for (const Json& record : snapshot.records) {
      // Records the resize left alone are not written again; only those that differ from the
      // snapshot are set back.
      if (std::ranges::find(now, record) != now.end()) continue;
      const Json* type = member(record, "type");
      if (!type || !type->is_string()) continue;
      if (const auto* factory = components_->factory(type->get_ref<const std::string&>())) {
        (void)factory->set_on_entity(world_, snapshot.entity, record);
      }
    }
  }
  resized_.clear();
}

// Marks elements that had a remote transform in the last frame and have none now. Their stored
// Transform did not change, so nothing else here would report that they appear to move back.
void RemotePresence::refresh_remote_preview_dirty(const varkel_core::world_transform::TransformOverrides& current) {
  for (const auto& [entity, transform] : remote_preview_transforms) {
    if (!current.contains(entity) && world_.contains(entity)) world_.dirty.mark_component_changed<Transform>(entity);
  }
}

// Places badges greedily in user id order: each takes the first of the four candidates that
// overlaps no earlier badge. The fixed order keeps badges from swapping places between calls.
std::vector<CursorOverlayData> RemotePresence::compute_remote_cursor_overlays() {
  last_placement_comparisons = 0;
  if (!remote_cursors_visible) return {};
  const auto& camera = camera_.camera;
  // A zoom close to zero would blow up the reciprocal, so 1 is used instead.
  const float inv_zoom = std::fabs(camera.zoom) > 1.1920929e-7f ? 1.0f / camera.zoom : 1.0f;

  struct Info {
    const std::string* user_id;
    std::string display_name;
    Vec2 world;
    Vec2 screen;
    std::array<float, 4> color;
  };
  std::vector<Info> infos;
  for (const auto& [user_id, preview] : remote_previews) {
    const auto point = badged_cursor(preview);
    if (!point) continue;
    infos.push_back({&user_id, shown_name(preview.display_name), *point, camera.world_to_screen(*point),
                     helpers::color_for_user(user_id)});
  }
  // The map is ordered by user id already; the sort keeps that order explicit.
  std::ranges::stable_sort(infos, {}, [](const Info& info) -> const std::string& { return *info.user_id; });

  std::vector<CursorOverlayData> badges;
  std::vector<PlacedBadge> placed;
  PlacementGrid grid;
  badges.reserve(infos.size());
  for (const Info& info : infos) {
    const float width = badge_width(info.display_name);
    std::size_t chosen = 0;
    Vec2 chosen_centre{};
    // A badge can lie in several cells of the grid; the set makes each one count once per
    // candidate.
    std::set<std::size_t> seen;
    for (std::size_t tag = 0; tag < kCandidates.size(); ++tag) {
      const Candidate& c = kCandidates[tag];
      const Vec2 offset{c.dx_sign * (kBadgeGap + width / 2.0f), c.dy};
      // The pixel offset is turned into world units and projected back, so that at zoom 2 the drop
      // of 22 becomes 11 units before the camera scales it up again.
      const Vec2 centre =
          camera.world_to_screen(Vec2{info.world.x + offset.x * inv_zoom, info.world.y + offset.y * inv_zoom});
      // If every candidate overlaps, the badge goes to the first one, whose arrow index 0 is the
      // default above.
      if (tag == 0) chosen_centre = centre;
      bool overlaps = false;
      seen.clear();
      grid.for_cells(centre, width, [&](std::int64_t key) {
        // for_cells cannot be stopped early, so the remaining cells return at once.
        if (overlaps) return;
        const auto* list = grid.at(key);
        if (!list) return;
        for (const std::size_t index : *list) {
          if (!seen.insert(index).second) continue;
          ++last_placement_comparisons;
          const PlacedBadge& other = placed[index];
          // Centres must be nearer than half of both widths together, so badges that just touch do
          // not overlap: widths 60 and 95 need 77.5 px.
          if (std::fabs(centre.x - other.centre.x) < other.width / 2.0f + width / 2.0f &&
              std::fabs(centre.y - other.centre.y) < kBadgeHeight) {
            overlaps = true;
            return;
          }
        }
      });
      if (!overlaps) {
        chosen = tag;
        chosen_centre = centre;
        break;
      }
    }
    // Inserted before the push, while size() is still the index this badge is about to get.
    grid.insert(placed.size(), chosen_centre, width);
    placed.push_back({chosen_centre, width});

    const float rotation = kCandidates[chosen].arrow_rotation;
    const auto& color = info.color;
    // Weighted by how bright each channel looks. Hue 90 gives about 0.75 and black text; hue 240,
    // about (0.315, 0.315, 0.9), gives 0.38 and white text.
    const float luminance = 0.299f * color[0] + 0.587f * color[1] + 0.114f * color[2];
    // The cursor is given in world units and the badge as a pixel offset from it. The arrow is
    // moved 6 px along its rotation: at -30 degrees the offset is (3, 5.2).
    badges.push_back(CursorOverlayData{
        .user_id = *info.user_id,
        .display_name = info.display_name,
        .color_hex = helpers::color_hex(color),
        .text_color = luminance > 0.5f ? "#000000" : "#FFFFFF",
        .world_x = info.world.x,
        .world_y = info.world.y,
        .badge_width = width,
        .badge_offset_x = chosen_centre.x - info.screen.x,
        .badge_offset_y = chosen_centre.y - info.screen.y,
        .arrow_rotation = rotation,
        .arrow_offset_x = -kArrowReach * std::sin(rotation),
        .arrow_offset_y = kArrowReach * std::cos(rotation),
    });
  }
  return badges;
}

// Gives the cursor's world position if its screen position is within the view widened by
// kViewMargin, else nothing. The emit uses it as a cheap test for whether there is any badge to
// show.
std::optional<Vec2> RemotePresence::badged_cursor(const RemotePreview& preview) const {
  const auto point = numeric_point(member(preview.payload, "cursor"));
  if (!point) return std::nullopt;
  const auto& camera = camera_.camera;
  const Vec2 screen = camera.world_to_screen(*point);
  if (screen.x < -kViewMargin || screen.x > camera.viewport_width + kViewMargin || screen.y < -kViewMargin ||
      screen.y > camera.viewport_height + kViewMargin) {
    return std::nullopt;
  }
  return point;
}

// Returns true only if an event was pushed. An empty list goes out once, when badges were shown
// before, and is not held back by the interval.
bool RemotePresence::emit_remote_cursor_overlays(double now_ms, double min_interval_ms) {
  // Within the interval only a list that became empty goes out: the badges are not placed
  // for every message of a busy board.
  if (now_ms - last_remote_cursor_emit_ms < min_interval_ms) {
    if (!remote_cursors_shown) return false;
    if (remote_cursors_visible &&
        std::ranges::any_of(remote_previews, [&](const auto& entry) { return badged_cursor(entry.second).has_value(); })) {
      return false;
    }
  }
  const std::vector<CursorOverlayData> badges = compute_remote_cursor_overlays();
  // Rounded on purpose: world positions of 10.01 and 10.04 both print as 10.0, so jitter too small
  // to see sends no event.
  std::string signature;
  for (const CursorOverlayData& b : badges) {
    if (!signature.empty()) signature += '|';
    signature += fmt::format("{}:{:.1f},{:.1f},{:.0f},{:.0f},{:.0f},{:.2f},{:.0f},{:.0f},{}", b.user_id, b.world_x,
                             b.world_y, b.badge_width, b.badge_offset_x, b.badge_offset_y, b.arrow_rotation,
                             b.arrow_offset_x, b.arrow_offset_y, b.color_hex);
  }
  if (badges.empty()) {
    if (!remote_cursors_shown) return false;
  } else if (signature == last_remote_cursor_signature || now_ms - last_remote_cursor_emit_ms < min_interval_ms) {
    return false;
  }
  Json list = Json::array();
  for (const CursorOverlayData& b : badges) {
    list.push_back(Json{{"user_id", b.user_id},
                        {"display_name", b.display_name},
                        {"world_x", varkel_base::json::from_f32(b.world_x)},
                        {"world_y", varkel_base::json::from_f32(b.world_y)},
                        {"badge_width", varkel_base::json::from_f32(b.badge_width)},
                        {"badge_offset_x", varkel_base::json::from_f32(b.badge_offset_x)},
                        {"badge_offset_y", varkel_base::json::from_f32(b.badge_offset_y)},
                        {"arrow_rotation", varkel_base::json::from_f32(b.arrow_rotation)},
                        {"arrow_offset_x", varkel_base::json::from_f32(b.arrow_offset_x)},
                        {"arrow_offset_y", varkel_base::json::from_f32(b.arrow_offset_y)},
                        {"color_hex", b.color_hex},
                        {"text_color", b.text_color}});
  }
  events_.push(varkel_core::ui_event::UIEvent{"remote_cursors", std::move(list)});
  // Updated only after a push, so a list held back by the interval is still seen as new at the
  // next call.
  last_remote_cursor_emit_ms = now_ms;
  remote_cursors_shown = !badges.empty();
  last_remote_cursor_signature = std::move(signature);
  return true;
}

// Builds one outline per locked entity, leaving out those whose parent or group, at any height, is
// locked too, since the outer outline stands for them.
std::vector<LockOverlayData> RemotePresence::compute_remote_lock_overlays() const {
  const auto* locks = world_.resource<runtime_resources::RemoteLocks>();
  if (!locks || locks->holders.empty()) return {};
  std::vector<LockOverlayData> outlines;
  // The map is ordered by entity, the order the outlines come in.
  for (const auto& [entity, user_id] : locks->holders) {
    if (!world_.contains(entity)) continue;
    bool covered = false;
    std::set<EntityId> walked{entity};
    for (auto up = container_of(world_, entity); up; up = container_of(world_, *up)) {
      // Stops when an entity comes up twice; containers that refer to each other would otherwise
      // loop forever.
      if (!walked.insert(*up).second) break;
      if (locks->contains(*up)) {
        covered = true;
        break;
      }
    }
    if (covered) continue;
    const EntityId alone[] = {entity};
    auto box = selection_frame::compute_selection_frame_bounds(world_, bounds_, preview_, alone);
    if (!box) continue;
    const auto shown = remote_preview_transforms.find(entity);
    const Transform* stored = world_.get<Transform>(entity);
    if (shown != remote_preview_transforms.end() && stored) {
      // The frame is moved by the difference between the remote and the stored position: stored x
      // 10 and shown x 25 shift it by 15. Remote scale and rotation are not applied to it.
      const Vec2 shift{shown->second.position.x - stored->position.x, shown->second.position.y - stored->position.y};
      box->min = Vec2{box->min.x + shift.x, box->min.y + shift.y};
      box->max = Vec2{box->max.x + shift.x, box->max.y + shift.y};
    }
    const auto preview = remote_previews.find(user_id);
    const std::string name = preview == remote_previews.end() ? std::string() : preview->second.display_name;
    // A user without a stored preview is shown as "User". Minimum and absolute difference keep the
    // size from being negative if the corners are swapped.
    outlines.push_back(LockOverlayData{
        .user_id = user_id,
        .display_name = shown_name(name),
        .color_hex = helpers::color_hex(helpers::color_for_user(user_id)),
        .entity = static_cast<double>(entity.to_bits()),
        .wx = std::min(box->min.x, box->max.x),
        .wy = std::min(box->min.y, box->max.y),
        .ww = std::fabs(box->max.x - box->min.x),
        .wh = std::fabs(box->max.y - box->min.y),
    });
  }
  return outlines;
}

bool RemotePresence::emit_remote_lock_overlays() {
  const std::vector<LockOverlayData> outlines = compute_remote_lock_overlays();
  std::string signature;
  for (const LockOverlayData& o : outlines) {
    if (!signature.empty()) signature += '|';
    signature += fmt::format("{}:{:.1f},{:.1f},{:.1f},{:.1f}", static_cast<std::uint64_t>(o.entity), o.wx, o.wy, o.ww,
                             o.wh);
  }
  // Also covers the empty case: no locks at the start send nothing, while the last lock going away
  // changes the signature and sends an empty list.
  if (signature == last_remote_lock_signature) return false;
  last_remote_lock_signature = signature;
  Json list = Json::array();
  for (const LockOverlayData& o : outlines) {
    // The entity's JSON form: the same number, written as an integer.
    list.push_back(Json{{"entity", static_cast<std::uint64_t>(o.entity)},
                        {"user_id", o.user_id},
                        {"display_name", o.display_name},
                        {"color_hex", o.color_hex},
                        {"wx", varkel_base::json::from_f32(o.wx)},
                        {"wy", varkel_base::json::from_f32(o.wy)},
                        {"ww", varkel_base::json::from_f32(o.ww)},
                        {"wh", varkel_base::json::from_f32(o.wh)}});
  }
  events_.push(varkel_core::ui_event::UIEvent{"remote_locks", std::move(list)});
  return true;
}

// Forgetting the last signature makes the current badges go out again when they are switched on.
// Switching off yields an empty list, which is sent only if badges were showing.
Outcome RemotePresence::set_remote_cursors_visible(bool visible) {
  remote_cursors_visible = visible;
  last_remote_cursor_emit_ms = 0.0;
  last_remote_cursor_signature.clear();
  // Logged with the host's other settings from the application.
  varkel_base::log::logger("varkel_editor::host::setup")
      ->info("external.render remote_cursors_visible={} request_render=1", visible);
  return {.flush = emit_remote_cursor_overlays(clock_.now_ms(), 0.0), .render = true};
}

}  // namespace presence

}  // namespace varkel_editor::host
