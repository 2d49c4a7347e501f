/*
 * Works out where a media card is drawn and describes it as an item for the renderer.
 * drawn_transform supplies the placement, and card_item turns a placement and a scale into world
 * bounds.
 */
#include <varkel_plugin_image_element/media_card.hpp>

#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/z_index.hpp>
#include <varkel_core/world_transform.hpp>

namespace varkel_plugin_image_element::media_card {

using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

Transform drawn_transform(const VoskWorld& world, EntityId card, const varkel_renderer::runtime::PrepareContext& context) {
  std::optional<Transform> resolved;
  if (context.preview != nullptr) resolved = context.preview->resolve_world_transform(world, card);
  // The preview's answer wins, so a card being previewed is drawn where the preview has it.
  if (!resolved) resolved = varkel_core::world_transform::resolve_world_transform(world, card);
  // The fallback is read even when resolved holds a value, so the card must have a Transform in
  // every case.
  return resolved.value_or(*world.get<Transform>(card));
}

varkel_renderer::runtime::RenderItem card_item(const VoskWorld& world, EntityId card, std::string_view plugin_id,
                                               const Transform& t, varkel_core::Vec2 scale, float w, float h,
                                               std::uint32_t sub_order) {
  const BoundingBox* box = world.get<BoundingBox>(card);
  // Without a stored box, the size is centred on the origin: 200 × 100 gives -100 to 100 by -50 to
  // 50.
  const BoundingBox local = box != nullptr ? *box : BoundingBox{{-w / 2.0f, -h / 2.0f}, {w / 2.0f, h / 2.0f}};
  return {.entity = card,
          .plugin_id = plugin_id,
          .batch_key = 0,
          .pass = 0,
          .bounds = local.to_world_rotated(t.position, scale, t.rotation),
          .z = 0,
          .sub_order = sub_order,
          .layer = varkel_core::components::z_index::kNormalLayer};
}

}  // namespace varkel_plugin_image_element::media_card
