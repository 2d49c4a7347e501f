#include <varkel_plugin_sticker/upkeep.hpp>

#include <cmath>

#include <varkel_core/components/core.hpp>
#include <varkel_plugin_sticker/components.hpp>
#include <varkel_plugin_text/components.hpp>

namespace varkel_plugin_sticker::upkeep {

using components::StickerAuthorLabel;
using components::StickerAuthorLink;
using components::StickerReactionLink;
using varkel_core::components::Parent;
using varkel_plugin_text::components::TextBoxContent;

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

bool remove_author_label(VoskWorld& world, EntityId sticker) {
  bool changed = false;
  if (const auto label = find_author_label_child(world, sticker)) changed = world.despawn(*label).has_value();
  if (const auto* link = world.get<StickerAuthorLink>(sticker); link != nullptr && link->author_label) {
    (void)world.insert(sticker, StickerAuthorLink{});
    changed = true;
  }
  return changed;
}

bool sync_sticker_author_text_reserve(VoskWorld& world, EntityId sticker, float reserve) {
  float reactions = 0.0f;
  if (auto* link = world.get_mut<StickerReactionLink>(sticker)) {
    link->author_text_reserve = reserve;
    reactions = link->reaction_text_reserve;
  }
  auto* box = world.get_mut<TextBoxContent>(sticker);
  const float wanted = std::fmax(reserve, reactions);
  if (box == nullptr || std::fabs(box->reservedBottom - wanted) <= 0.1f) return false;
  box->reservedBottom = wanted;
  box->needsLayout = true;
  world.dirty.mark_component_changed<TextBoxContent>(sticker);
  return true;
}

}  // namespace varkel_plugin_sticker::upkeep
