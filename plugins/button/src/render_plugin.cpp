#include <varkel_plugin_button/render_plugin.hpp>

#include <optional>

#include <varkel_core/components/transform.hpp>
#include <varkel_core/hovered.hpp>
#include <varkel_plugin_button/components.hpp>
#include <varkel_plugin_shape_element/components.hpp>
#include <varkel_plugin_text_element/components.hpp>

#include "fold.hpp"
#include "row.hpp"
#include "shape_color.hpp"

namespace varkel_plugin_button {

const std::vector<varkel_core::component_type::Key>& BUTTON_DEPS() {
  using varkel_core::component_type::key_of;
  // A resize or a hover changes neither the marker nor the config: the Transform carries a
  // resize's scale, and the host wakes the plugin when the hovered entity changes.
  static const std::vector<varkel_core::component_type::Key> deps{key_of<components::ButtonMarker>(),
                                                                  key_of<varkel_core::components::Transform>()};
  return deps;
}

}  // namespace varkel_plugin_button

namespace varkel_plugin_button::plugin {
namespace {

using components::ButtonConfig;
using components::ButtonMarker;
using varkel_core::components::Transform;
using varkel_plugin_shape_element::components::Fill;
using varkel_plugin_shape_element::components::ShapeColor;
using varkel_plugin_text_element::components::TextContent;

// The hover colour on the hovered button, its own colour on every other: a fill written only
// when it differs, so a hover marks the button entered and the one left, nothing else.
void show_colour(VoskWorld& world, EntityId entity, const ButtonConfig& config, bool hovered) {
  auto* fill = world.get_mut<Fill>(entity);
  if (fill == nullptr) return;
  const ShapeColor wanted = shape_color(hovered ? config.hoverColor : config.baseColor);
  if (fill->color == wanted) return;
  fill->color = wanted;
  world.dirty.mark_component_changed<Fill>(entity);
}

void place_child(VoskWorld& world, std::optional<EntityId> child, varkel_core::Vec2 at) {
  if (!child) return;
  if (auto* transform = world.get_mut<Transform>(*child)) transform->position = at;
}

// A child's position within its parent is drawn through the parent: moving it needs no mark.
void recentre_children(VoskWorld& world, const ButtonConfig& config) {
  const TextContent* label = config.labelEntity ? world.get<TextContent>(*config.labelEntity) : nullptr;
  const float width = label != nullptr ? row::label_width(label->text, label->font_size) : 0.0f;
  const row::ContentRow content =
      row::content_row(config.iconEntity.has_value(), config.labelEntity.has_value(), width);
  place_child(world, config.iconEntity, {content.icon_x(), 0.0f});
  if (label != nullptr) place_child(world, config.labelEntity, {content.label_left(), row::kBaselineDrop * label->font_size});
}

}  // namespace

void ButtonPlugin::init_world(VoskWorld& world) {
  if (world.resource<varkel_core::hovered::HoveredEntity>() == nullptr) {
    world.insert_resource(varkel_core::hovered::HoveredEntity{});
  }
}

void ButtonPlugin::update_world(VoskWorld& world, std::span<const EntityId> entities, double /*now_ms*/) {
  std::vector<EntityId> work;
  if (full_update_pending_) {
    world.each<ButtonMarker>([&](EntityId entity, const ButtonMarker&) { work.push_back(entity); });
  } else {
    for (const EntityId entity : entities)
      if (world.get<ButtonMarker>(entity) != nullptr) work.push_back(entity);
  }
  const auto* hover = world.resource<varkel_core::hovered::HoveredEntity>();
  const EntityId* hovered = hover != nullptr && hover->entity ? &*hover->entity : nullptr;
  for (const EntityId entity : work) {
    fold::fold_scale(world, entity);
    const auto* config = world.get<ButtonConfig>(entity);
    if (config == nullptr) continue;
    show_colour(world, entity, *config, hovered != nullptr && *hovered == entity);
    recentre_children(world, *config);
  }
  full_update_pending_ = false;
}

bool ButtonPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<ButtonMarker>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> ButtonPlugin::deps() const { return BUTTON_DEPS(); }

}  // namespace varkel_plugin_button::plugin
