#pragma once
// The per-run decisions of the text frame build: where a run stands in the world, which
// renderer draws it at its size on screen, the transform-table entry that moves it without
// touching its glyphs, the signature that tells a content change from a move, and which
// moves reach a run through its chain of parents.
#include <cstdint>
#include <optional>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/vec2.hpp>
#include <varkel_core/world.hpp>
#include <varkel_plugin_text_element/components.hpp>
#include <varkel_plugin_text_element/text_tables.hpp>

namespace varkel_plugin_text_element::text_frame {

using varkel_core::Vec2;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;
using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;
using EntitySet = boost::unordered_flat_set<EntityId, std::hash<EntityId>>;

// The world transform along the Parent chain; a child turns about its parent's box centre.
// None without a Transform; a cyclic chain ends where it loops.
[[nodiscard]] std::optional<Transform> resolve_world_transform(const VoskWorld& world, EntityId entity);

// (scale x, scale y) with PreserveNonUniformTextScale, else (scale y, scale y).
[[nodiscard]] Vec2 renderer_scale(const VoskWorld& world, EntityId entity, Vec2 scale);

enum class TextRenderMode : std::uint8_t { SignedDistance, Vector };

// From this many pixels per em a run is drawn from its outlines.
inline constexpr float kVectorPixelsPerEm = 50.0f;

[[nodiscard]] TextRenderMode wanted_mode(float world_scale_y, float font_size, float zoom);

// Whether the camera's zoom moves the run across the renderer threshold; a zoom-compensated
// run's size is divided by the zoom first.
[[nodiscard]] bool switches_on_zoom(const components::TextContent& run, float world_scale_y, float zoom,
                                    TextRenderMode stored);

// The transform last given to the renderers for one run.
struct TextTransformState {
  Vec2 offset;
  Vec2 scale{1.0f, 1.0f};
  Vec2 pivot;
  float rotation = 0.0f;

  // Exact, field by field; a NaN never equals.
  [[nodiscard]] bool eq(const TextTransformState& other) const;
  void write_into(text_tables::ElementTransform& entry) const;
};

// Scaled about the layout origin, turned about the scaled pivot, moved to the world position.
// The pivot is (0, 0) for a child run, else the run's world pivot mapped into its frame, else
// its box centre.
[[nodiscard]] TextTransformState transform_state(const VoskWorld& world, EntityId entity,
                                                 const Transform& world_transform);

// SipHash-1-3 of what a run looks like: text, font, size, bold, italic, colour, line spacing
// and the width limit; not where it is.
[[nodiscard]] std::uint64_t content_signature(const components::TextContent& run);

// The world box of a run: its bounds at the drawn scale, or before it has bounds, the
// estimate (rotation ignored).
[[nodiscard]] BoundingBox run_world_bounds(const VoskWorld& world, EntityId entity, const Transform& world_transform,
                                           const components::TextContent& run);

// Touching edges count; a NaN never is.
[[nodiscard]] bool intersects(const BoundingBox& bounds, const BoundingBox& visible);

// Ancestors looked at for a move, the run itself counted.
inline constexpr int kMaxChainWalk = 32;

// Whether a moved entity (`moved`) is the run or one of its parents, or a previewed one
// (`previewed`) is a parent, within the first 32 entities of the chain.
[[nodiscard]] bool moved_with_chain(const VoskWorld& world, EntityId run, const EntitySet& moved,
                                    const EntitySet& previewed);

}  // namespace varkel_plugin_text_element::text_frame
