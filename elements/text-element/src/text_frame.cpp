/*
 * Derives the per-frame facts about a text run from the world's components: its table transform,
 * render mode, content hash, bounds and whether it moved. The functions keep no state between
 * calls. A resolved world transform goes into transform_state, whose result eq can compare with an
 * earlier one and write_into copies to a table entry. Both the transform and the bounds depend on
 * whether the entity carries PreserveNonUniformTextScale.
 */
#include <varkel_plugin_text_element/text_frame.hpp>

#include <bit>
#include <cmath>
#include <vector>

#include <varkel_core/components/core.hpp>
#include <varkel_core/world_transform.hpp>
#include <varkel_plugin_text_element/bounds.hpp>
#include <varkel_utils/net/siphash.hpp>

namespace varkel_plugin_text_element::text_frame {
namespace {

using components::PreserveNonUniformTextScale;
using components::TextContent;
using varkel_core::components::Parent;

void feed_text(std::vector<std::uint8_t>& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  // 0xFF cannot occur in UTF-8, so it marks where a string ends: "ab" then "c" hashes differently
  // from "a" then "bc".
  bytes.push_back(0xFF);
}

void feed_float(std::vector<std::uint8_t>& bytes, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  // Shifting puts the low byte first whatever the machine's byte order.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

}  // namespace

std::optional<Transform> resolve_world_transform(const VoskWorld& world, EntityId entity) {
  return varkel_core::world_transform::resolve_world_transform(world, entity);
}

Vec2 renderer_scale(const VoskWorld& world, EntityId entity, Vec2 scale) {
  // Without the component the y scale serves both axes: (2, 3) becomes (3, 3).
  return world.get<PreserveNonUniformTextScale>(entity) != nullptr ? scale : Vec2{scale.y, scale.y};
}

TextRenderMode wanted_mode(float world_scale_y, float font_size, float zoom) {
  return std::abs(world_scale_y) * font_size * zoom >= kVectorPixelsPerEm ? TextRenderMode::Vector
                                                                          : TextRenderMode::SignedDistance;
}

bool switches_on_zoom(const TextContent& run, float world_scale_y, float zoom, TextRenderMode stored) {
  float size = std::abs(world_scale_y);
  // The division cancels the zoom factor below: scale 1, font size 16 and zoom 4 give 0.25 * 16 *
  // 4 = 16, as at zoom 1. The floor keeps a zero zoom from dividing by zero.
  if (run.zoom_compensated) size /= std::max(zoom, 1e-4f);
  // Must use the same threshold and >= as wanted_mode, or a run could be reported as switching
  // while its wanted mode stays put.
  return (size * run.font_size * zoom >= kVectorPixelsPerEm) != (stored == TextRenderMode::Vector);
}

bool TextTransformState::eq(const TextTransformState& other) const {
  return offset.x == other.offset.x && offset.y == other.offset.y && scale.x == other.scale.x &&
         scale.y == other.scale.y && pivot.x == other.pivot.x && pivot.y == other.pivot.y &&
         rotation == other.rotation;
}

void TextTransformState::write_into(text_tables::ElementTransform& entry) const {
  entry.offset = {offset.x, offset.y};
  entry.scale = {scale.x, scale.y};
  entry.rotation = rotation;
  entry.pivot = {pivot.x, pivot.y};
}

TextTransformState transform_state(const VoskWorld& world, EntityId entity, const Transform& w) {
  Vec2 pivot{0.0f, 0.0f};
  // A run with a parent keeps the pivot at its local origin.
  if (world.get<Parent>(entity) == nullptr) {
    const TextContent* run = world.get<TextContent>(entity);
    if (run != nullptr && run->world_pivot) {
      // The stored pivot is in world space, so it is taken back to the run's local space. It wins
      // over the box centre.
      pivot = w.inverse_transform_point(run->world_pivot->x, run->world_pivot->y);
    } else if (const BoundingBox* box = world.get<BoundingBox>(entity)) {
      pivot = box->center();
    }
  }
  const Vec2 s = renderer_scale(world, entity, w.scale);
  // The (s - 1) * pivot term undoes the shift of scaling about the pivot. With position 10, scale
  // 2 and pivot 5 the offset is 15: a point p scaled about 5 lands at 2p - 5, and adding 15 gives
  // 2p + 10.
  return {{(s.x - 1.0f) * pivot.x + w.position.x, (s.y - 1.0f) * pivot.y + w.position.y}, s, pivot, -w.rotation};
}

std::uint64_t content_signature(const TextContent& run) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(run.text.size() + run.font_id.size() + 40);
  feed_text(bytes, run.text);
  feed_text(bytes, run.font_id);
  feed_float(bytes, run.font_size);
  bytes.push_back(run.bold ? 1 : 0);
  bytes.push_back(run.italic ? 1 : 0);
  for (const float channel : run.color) feed_float(bytes, channel);
  feed_float(bytes, run.line_spacing);
  // Being last and optional, the width changes the byte count when present and cannot be taken for
  // another field.
  if (run.max_width) feed_float(bytes, *run.max_width);
  return varkel_utils::net::siphash::siphash13(bytes);
}

BoundingBox run_world_bounds(const VoskWorld& world, EntityId entity, const Transform& w, const TextContent& run) {
  if (const BoundingBox* local = world.get<BoundingBox>(entity)) {
    return bounds::TextBoundsProvider(world.get<PreserveNonUniformTextScale>(entity) != nullptr).world_bounds(w, *local);
  }
  const float f = run.font_size;
  const auto n = static_cast<float>(run.text.size());
  return {{w.position.x, w.position.y - 0.8f * f * w.scale.y},
          {w.position.x + n * f * w.scale.y * 0.6f * w.scale.x, w.position.y + 0.3f * f * w.scale.y}};
}

bool intersects(const BoundingBox& b, const BoundingBox& v) {
  // Boxes that merely touch count as intersecting.
  return b.max.x >= v.min.x && v.max.x >= b.min.x && b.max.y >= v.min.y && v.max.y >= b.min.y;
}

bool moved_with_chain(const VoskWorld& world, EntityId run, const EntitySet& moved, const EntitySet& previewed) {
  EntityId e = run;
  // The step limit ends the walk even if parents form a cycle; running out counts as not moved.
  for (int walked = 0; walked < kMaxChainWalk; ++walked) {
    // A preview counts on an ancestor, not on the run itself.
    if (moved.contains(e) || (e != run && previewed.contains(e))) return true;
    const Parent* parent = world.get<Parent>(e);
    if (parent == nullptr) return false;
    e = parent->entity;
  }
  return false;
}

}  // namespace varkel_plugin_text_element::text_frame
