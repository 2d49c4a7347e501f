/*
 * Connects stroke entities to the editor's plugin interface, with the geometry component as the
 * sole test of ownership. It supplies the factory that reads and writes strokes and the provider
 * for their bounds, reports a stroke's colour as JSON and applies colour updates to a selection.
 * An update copies the held geometry, changes the copy and puts it back together with its box.
 */
#include <varkel_plugin_freedraw/descriptor.hpp>

#include <memory>
#include <string>

#include <varkel_core/components/core.hpp>
#include <varkel_plugin_freedraw/bounds.hpp>
#include <varkel_plugin_freedraw/components.hpp>
#include <varkel_plugin_freedraw/factory.hpp>
#include <varkel_plugin_pen_element/stroke_options.hpp>

namespace varkel_plugin_freedraw {
namespace {

using components::FreedrawGeometry;
using varkel_core::entity::EntityId;
using varkel_core::plugin_registry::Json;
using varkel_core::world::VoskWorld;
namespace stroke_options = varkel_plugin_pen_element::stroke_options;

}  // namespace

bool FreedrawPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<FreedrawGeometry>(entity) != nullptr;
}

std::optional<Json> FreedrawPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* stroke = world.get<FreedrawGeometry>(entity);
  if (stroke == nullptr) return std::nullopt;
  return Json{{"freedraw", Json{{"color", stroke_options::color_text(stroke->color)}}}};
}

void FreedrawPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::FreedrawGeometryFactory>());
}

void FreedrawPluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  bounds.register_for_component<FreedrawGeometry>(std::make_shared<const bounds::FreedrawBoundsProvider>());
}

void FreedrawPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  // The settings may sit under a "freedraw" key, the shape get_options() returns, or directly in
  // the update; a non-object yields no colour.
  const auto nested = update.is_object() ? update.find("freedraw") : update.end();
  const Json& payload = nested != update.end() ? *nested : update;
  std::optional<stroke_options::HexColor> color;
  if (payload.is_object()) {
    if (const auto it = payload.find("color"); it != payload.end() && it->is_string()) {
      color = stroke_options::parse_hex(it->get_ref<const std::string&>());
    }
  }
  for (const EntityId entity : entities) {
    const auto* held = world.get<FreedrawGeometry>(entity);
    // Strokes marked locked, and entities that hold no stroke, are left as they are.
    if (held == nullptr || world.get<varkel_core::components::Locked>(entity) != nullptr) continue;
    FreedrawGeometry changed = *held;
    if (color) {
      // Just the first three channels are written, so the stroke keeps its alpha.
      changed.color[0] = color->r;
      changed.color[1] = color->g;
      changed.color[2] = color->b;
    }
    // The box is taken before the geometry is moved away.
    const auto box = changed.bounds();
    world.put(entity, std::move(changed));
    world.put(entity, box);
  }
}

}  // namespace varkel_plugin_freedraw
