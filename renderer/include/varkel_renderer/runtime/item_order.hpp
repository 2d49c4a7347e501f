#pragma once
// Where an entity's items fall in the drawing order, and the world box its items cover.
#include <cstdint>
#include <optional>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/world.hpp>
#include <varkel_renderer/runtime/render_item.hpp>

namespace varkel_renderer::runtime {

using varkel_core::components::Transform;
using varkel_core::world::VoskWorld;

// Foreground entities are lifted by this much z, saturating.
inline constexpr std::int32_t kForegroundZLift = 1'000'000;
// How many ancestors are asked for a ZOrder.
inline constexpr int kZOrderAncestorDepth = 32;

struct ItemOrder {
  std::uint32_t order = 0;
  std::uint8_t layer = 1;
  std::int32_t z = 0;
  friend bool operator==(const ItemOrder&, const ItemOrder&) = default;
};

// A child is drawn with its parent's z and layer (unless it carries a layer marker of its
// own) and with the ZOrder of its nearest ancestor that has one; foreground entities and
// their descendants are drawn above everything.
[[nodiscard]] ItemOrder render_item_order_with_preview(const VoskWorld& world, EntityId entity,
                                                       const PreviewState* preview);

// z in the high 32 bits, order as an unsigned number in the low ones.
[[nodiscard]] constexpr std::int64_t item_z(const ItemOrder& order) {
  return static_cast<std::int64_t>(order.z) * (std::int64_t{1} << 32) + static_cast<std::int64_t>(order.order);
}

// Rewrites the item's layer and z from the order.
void apply_order(RenderItem& item, const ItemOrder& order);

// The world box of a local box under a world transform: the rotated box widened by the
// box around the four turned corners, so that neither rounding path can cut the item.
[[nodiscard]] BoundingBox apply_transform(const BoundingBox& bounds, const std::optional<Transform>& transform);

// The world box of the entity's BoundingBox under its stored world transform; none
// without a BoundingBox.
[[nodiscard]] std::optional<BoundingBox> world_bounds(const VoskWorld& world, EntityId entity);

}  // namespace varkel_renderer::runtime
