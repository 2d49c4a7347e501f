/*
 * Keeps what hangs off a note or stack in step with it: the author label, the space kept free
 * below the text, and the child entities that draw a stack. Link components on the parent remember
 * child ids, and each id is checked against the world before use because the child may be gone.
 * For a stack's visuals, the child is first obtained by slot and then given its place, shape and
 * colours.
 */
#include <varkel_plugin_sticker/upkeep.hpp>

#include <cmath>

#include <varkel_core/components/core.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_sticker::upkeep {

using components::StickerAuthorLabel;
using components::StickerAuthorLink;
using components::StickerReactionLink;
using varkel_core::components::Parent;
using varkel_plugin_text::components::TextBoxContent;

// The link answers first when its entity still exists; otherwise all labels are searched for one
// whose parent is this sticker, and the first found wins. The link itself is not repaired here.
std::optional<EntityId> find_author_label_child(const VoskWorld& world, EntityId sticker) {
  if (const auto* link = world.get<StickerAuthorLink>(sticker);
      link != nullptr && link->author_label && world.contains(*link->author_label)) {
    return link->author_label;
  }
  std::optional<EntityId> found;
  world.each<Parent, StickerAuthorLabel>([&](EntityId entity, const Parent& parent, const StickerAuthorLabel&) {
    if (!found && parent.entity == sticker) found = entity;
  });
  return found;
}

// Reports a change when a label was despawned or when only a stale id had to be cleared from the
// link.
bool remove_author_label(VoskWorld& world, EntityId sticker) {
  bool changed = false;
  if (const auto label = find_author_label_child(world, sticker)) changed = world.despawn(*label).has_value();
  if (const auto* link = world.get<StickerAuthorLink>(sticker); link != nullptr && link->author_label) {
    world.put(sticker, StickerAuthorLink{});
    changed = true;
  }
  return changed;
}

// Author text and reactions share the bottom of the box, and the larger reserve wins. With
// reactions at 32, an author reserve of 20 is stored in the link but leaves a box at 32 untouched,
// and the result is false.
bool sync_sticker_author_text_reserve(VoskWorld& world, EntityId sticker, float reserve) {
  float reactions = 0.0f;
  if (auto* link = world.get_mut<StickerReactionLink>(sticker)) {
    link->author_text_reserve = reserve;
    reactions = link->reaction_text_reserve;
  }
  auto* box = world.get_mut<TextBoxContent>(sticker);
  const float wanted = std::fmax(reserve, reactions);
  // Differences up to 0.1 are ignored, which spares the text a new layout.
  if (box == nullptr || std::fabs(box->reservedBottom - wanted) <= 0.1f) return false;
  box->reservedBottom = wanted;
  box->needsLayout = true;
  world.dirty.mark_component_changed<TextBoxContent>(sticker);
  return true;
}

// Reuses the slot's living child; an empty slot or a dead id gets a new one, which stays at depth
// 0 until it is updated.
EntityId ensure_stack_visual_child(VoskWorld& world, EntityId stack, std::size_t k) {
  const auto slot = components::StickerStackVisualLink::visual_slot(k);
  const auto* link = world.get<components::StickerStackVisualLink>(stack);
  if (link != nullptr && link->slots[slot] && world.contains(*link->slots[slot])) return *link->slots[slot];
  varkel_core::components::Transform centred;
  const EntityId child = world.spawn(Parent{stack}, centred, varkel_core::components::NonSelectable{},
                                     varkel_core::components::LocalZ{0});
  // Copies the present link so that the other slots keep their children.
  components::StickerStackVisualLink updated = link != nullptr ? *link : components::StickerStackVisualLink{};
  updated.slots[slot] = child;
  world.put(stack, updated);
  return child;
}

// The offset is relative to the stack's centre, and k becomes the child's depth within it.
void update_stack_visual_child(VoskWorld& world, EntityId child, EntityId stack,
                               const varkel_plugin_shape_element::components::Geometry& geometry, float y_offset,
                               const varkel_plugin_shape_element::components::ShapeColor& fill,
                               const std::optional<varkel_plugin_shape_element::components::Shadow>& shadow,
                               std::uint32_t k) {
  using varkel_plugin_shape_element::components::Fill;
  using varkel_plugin_shape_element::components::Shadow;
  varkel_core::components::Transform placed;
  placed.position = {0.0f, y_offset};
  const auto size = geometry.bounds();
  world.put(child, Parent{stack});
  world.put(child, placed);
  world.put(child, varkel_core::components::LocalZ{k});
  world.put(child, geometry);
  world.put(child, Fill::solid(fill));
  // Without a shadow, one left from an earlier update has to be removed, or it would go on being
  // drawn.
  if (shadow) {
    world.put(child, *shadow);
  } else if (world.get<Shadow>(child) != nullptr) {
    (void)world.remove<Shadow>(child);
  }
  // The box is centred on the child: a 176 by 176 shape gives -88 to 88 on both axes.
  world.put(child, varkel_core::components::BoundingBox{{-size[0] / 2.0f, -size[1] / 2.0f},
                                                                  {size[0] / 2.0f, size[1] / 2.0f}});
}

}  // namespace varkel_plugin_sticker::upkeep
