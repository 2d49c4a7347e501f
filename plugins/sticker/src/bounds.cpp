/*
 * Decides where a sticky note can be hit, which frame its selection gets, how a resize reaches its
 * size and whether its text may be entered. Hit tests turn the point back into the unrotated note,
 * then compare it with the note widened by a margin and a reaction strip below; given the world,
 * linked badges and the trigger extend that area. The selection frame uses the same margin and
 * strip, the strip scaled to the reaction row when the world is known. The resize methods all end
 * in one that passes the new size to note_size.
 */
#include <varkel_plugin_sticker/bounds.hpp>

#include <algorithm>
#include <cmath>

#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_sticker/components.hpp>

#include "note_size.hpp"

namespace varkel_plugin_sticker::bounds {
namespace {

using varkel_plugin_shape_element::components::Geometry;
using varkel_plugin_shape_element::components::ShapeKind;

// The note in world units before rotation, its margin, and the point turned back into it.
struct NoteHit {
  BoundingBox note;
  float margin = 0.0f;
  Vec2 local;
};

// Rotates the point by the opposite angle about the note's centre, so callers can compare it with
// an upright box. At a quarter turn, a point 10 below the centre becomes one 10 to its right.
NoteHit note_hit(const Transform& transform, const BoundingBox& local, Vec2 point) {
  NoteHit hit{local.to_world(transform.position, transform.scale), 0.0f, {}};
  const Vec2 size = hit.note.size();
  hit.margin = note_margin(size.x, size.y);
  const Vec2 c = hit.note.center();
  const float dx = point.x - c.x;
  const float dy = point.y - c.y;
  const float cos_r = std::cos(transform.rotation);
  const float sin_r = std::sin(transform.rotation);
  hit.local = {c.x + cos_r * dx + sin_r * dy, c.y + cos_r * dy - sin_r * dx};
  return hit;
}

// The margin is in world units, while the strip is divided by the zoom and so keeps its height on
// screen. The bottom edge gets the strip instead of the margin.
bool in_note_area(const NoteHit& hit, float zoom) {
  const auto& [min, max] = hit.note;
  return hit.local.y >= min.y - hit.margin && hit.local.x >= min.x - hit.margin && hit.local.x <= max.x + hit.margin &&
         hit.local.y <= max.y + kReactionStrip / zoom;
}

// The badges and the trigger button under the note: their smallest left, largest right and
// largest bottom; none when none of them is a drawn rounded rectangle.
struct BadgeExtent {
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// Positions are taken as centres, with a and b as width and height. A linked entity lacking a
// transform or a rounded rectangle is passed over.
std::optional<BadgeExtent> badge_extent(const VoskWorld& world, EntityId sticker) {
  const auto* link = world.get<components::StickerReactionLink>(sticker);
  if (link == nullptr) return std::nullopt;
  std::vector<EntityId> candidates;
  for (const auto& [emoji, badge] : link->badges) candidates.push_back(badge);
  if (link->trigger_button) candidates.push_back(*link->trigger_button);
  std::optional<BadgeExtent> extent;
  for (const EntityId candidate : candidates) {
    const auto* transform = world.get<Transform>(candidate);
    const auto* geometry = world.get<Geometry>(candidate);
    if (transform == nullptr || geometry == nullptr || geometry->kind != ShapeKind::RoundedRect) continue;
    const Vec2 at = transform->position;
    const BadgeExtent own{at.x - geometry->a / 2.0f, at.x + geometry->a / 2.0f, at.y + geometry->b / 2.0f};
    // The first badge sets the extent as it is; starting from a zeroed one would stretch it to the
    // world's origin.
    extent = extent ? BadgeExtent{std::fmin(extent->left, own.left), std::fmax(extent->right, own.right),
                                  std::fmax(extent->bottom, own.bottom)}
                    : own;
  }
  return extent;
}

bool refused_by_privacy(const VoskWorld& world, EntityId entity) {
  return varkel_core::ui_event::is_private(world, entity);
}

// The row of distinct emoji badges and the trigger button, in design pixels, as the badge
// pass lays it out.
float reaction_row_width(const components::StickerReactions* reactions, bool compact) {
  // The 40 is the trigger's width, which is there even without reactions. Gaps are not included;
  // the caller adds them. Counts of 3 and 12 give 40 + 62 + 70 = 172, or 120 when compact.
  if (reactions == nullptr) return 40.0f;
  const auto counts = reactions->counts();
  if (counts.empty()) return 40.0f;
  float width = 40.0f;
  for (const auto& [emoji, count] : counts) width += compact ? 40.0f : (count < 10 ? 62.0f : 70.0f);
  return width;
}

}  // namespace

// Three percent of the shorter side, but at least 4: a 160 by 180 note gets 4.8, and one with a
// shorter side of 100 gets 4 rather than 3.
float note_margin(float width, float height) { return std::fmax(0.03f * std::fmin(width, height), 4.0f); }

// No zoom is known here, so the strip is taken at zoom 1.
bool StickerBoundsProvider::hit_test(const Transform& transform, const BoundingBox& local, Vec2 point) const {
  return in_note_area(note_hit(transform, local, point), 1.0f);
}

// Beyond the plain area, one box around the note and its badges counts as hit, gaps between badges
// included, so a row wider than the note stays reachable. This box has no margin.
bool StickerBoundsProvider::hit_test_geometry(const Transform& transform, const BoundingBox& local,
                                              const VoskWorld& world, EntityId entity, Vec2 point, float zoom) const {
  const NoteHit hit = note_hit(transform, local, point);
  if (in_note_area(hit, zoom)) return true;
  const auto badges = badge_extent(world, entity);
  if (!badges) return false;
  const auto& [min, max] = hit.note;
  return hit.local.y >= min.y && hit.local.y <= std::fmax(max.y, badges->bottom) &&
         hit.local.x >= std::fmin(min.x, badges->left) && hit.local.x <= std::fmax(max.x, badges->right);
}

// The same centre that note_hit turns points about; transform.position would differ from it
// whenever the local box is not centred on its origin.
Vec2 StickerBoundsProvider::rotation_pivot(const Transform& transform, const BoundingBox& local) const {
  return local.to_world(transform.position, transform.scale).center();
}

SelectionBounds StickerBoundsProvider::selection_bounds(const Transform& transform, const BoundingBox& local) const {
  const BoundingBox note = local.to_world(transform.position, transform.scale);
  const Vec2 size = note.size();
  const float m = note_margin(size.x, size.y);
  return {{{note.min.x - m, note.min.y - m}, {note.max.x + m, note.max.y + kReactionStrip}}, transform.rotation};
}

// Keeps the margins of the plain frame and replaces its bottom with the strip at the row's scale.
// For a 160 by 180 note at zoom 0.25 with two emoji, room is 28 and the compact row 120 + 16, so
// the scale is 28 / 136, about 0.21, and the bottom lies about 0.82 strips below the note. A note
// at most 12 pixels wide on screen has no room, and its frame ends at its lower edge.
SelectionBounds StickerBoundsProvider::selection_bounds_with_world(const Transform& transform,
                                                                   const BoundingBox& local, const VoskWorld& world,
                                                                   EntityId entity) const {
  SelectionBounds frame = selection_bounds(transform, local);
  const BoundingBox note = local.to_world(transform.position, transform.scale);
  const Vec2 size = note.size();
  const auto* camera = world.resource<varkel_core::components::runtime_resources::CameraZoom>();
  const float zoom = camera != nullptr ? std::fmax(camera->value, 0.01f) : 1.0f;
  const auto* reactions = world.get<components::StickerReactions>(entity);
  const float distinct = reactions != nullptr ? static_cast<float>(reactions->counts().size()) : 0.0f;
  const float row = reaction_row_width(reactions, zoom * std::fmin(size.x, size.y) < 200.0f);
  const float room = std::fmax(size.x * zoom - 12.0f, 0.0f);
  const float cap = std::fmin(std::fmin(size.y * zoom, room) / 96.0f, 0.7f);
  float scale = std::fmin(std::fmin(room / (8.0f * distinct + row), cap), 0.7f);
  if (!std::isfinite(scale) || scale <= 0.0f) scale = 0.0f;
  frame.bounds.max.y = note.max.y + kReactionStrip / zoom * scale;
  return frame;
}

// Returns false, with nothing written, unless the note has a plain rectangle. The factor k is the
// mean of both side ratios: 160 by 180 widened to 320 by 180 gives (2 + 1) / 2 = 1.5. Old sides
// count as at least 1, so a zero size cannot divide.
bool StickerBoundsProvider::apply_dimension_resize(VoskWorld& world, EntityId entity, float width, float height) const {
  const auto* geometry = world.get<Geometry>(entity);
  if (geometry == nullptr || geometry->kind != ShapeKind::Rect) return false;
  const float w = std::fmax(width, 1.0f);
  const float h = std::fmax(height, 1.0f);
  const float k = std::fmax(0.5f * (w / std::fmax(geometry->a, 1.0f) + h / std::fmax(geometry->b, 1.0f)), 0.001f);
  note_size::apply_note_size(world, entity, {w, h, k, false});
  return true;
}

// Just the size of the box is used; its position is not passed on.
bool StickerBoundsProvider::apply_dimension_resize_bounds(const BoundingBox& bounds, VoskWorld& world,
                                                          EntityId entity) const {
  const Vec2 size = bounds.size();
  return apply_dimension_resize(world, entity, std::fmax(size.x, 1.0f), std::fmax(size.y, 1.0f));
}

// The axis makes no difference, since the box already carries both sides.
bool StickerBoundsProvider::apply_dimension_resize_axis(const BoundingBox& bounds, ResizeAxis /*axis*/,
                                                        VoskWorld& world, EntityId entity) const {
  return apply_dimension_resize_bounds(bounds, world, entity);
}

// A move or rotation names no components, while other gestures name the note's record, because a
// resize changes its size.
std::optional<ComponentTypes> StickerBoundsProvider::transform_snapshot_components(TransformGesture gesture) const {
  if (gesture == TransformGesture::MoveOrRotate) return ComponentTypes{};
  return ComponentTypes{std::string(components::kStickerType)};
}

// The privacy check comes before the base class in all three overrides, so a refused call has no
// effect.
void StickerText::enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2> local) const {
  if (refused_by_privacy(world, entity)) return;
  TextBoxInlineText::enter_interactive(world, entity, local);
}

void StickerText::handle_double_click(VoskWorld& world, EntityId entity, std::optional<Vec2> local,
                                      std::optional<Vec2> world_point) const {
  if (refused_by_privacy(world, entity)) return;
  TextBoxInlineText::handle_double_click(world, entity, local, world_point);
}

void StickerText::start_drag_selection(VoskWorld& world, EntityId entity, Vec2 point) const {
  if (refused_by_privacy(world, entity)) return;
  TextBoxInlineText::start_drag_selection(world, entity, point);
}

}  // namespace varkel_plugin_sticker::bounds
