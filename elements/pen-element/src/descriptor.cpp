/*
 * Connects pen strokes to the editor's registries and option handling. An entity belongs to the
 * pen exactly when it carries a PenGeometry, and the same component is what options are read from
 * and updates are applied to. Registration supplies the factory that handles the component and the
 * provider that answers for its bounds.
 */
#include <varkel_plugin_pen_element/descriptor.hpp>

#include <memory>

#include <varkel_plugin_pen_element/bounds.hpp>
#include <varkel_plugin_pen_element/factory.hpp>
#include <varkel_plugin_pen_element/stroke_options.hpp>

namespace varkel_plugin_pen_element {
namespace {

using components::PenGeometry;
using varkel_core::entity::EntityId;
using varkel_core::plugin_registry::Json;
using varkel_core::world::VoskWorld;

// Shared by get_options and update_selection, so options are reported and edited under the same
// rules.
constexpr stroke_options::EditRules kPenRules{.key = "pen", .color_sets_alpha = true, .reads_opacity = false};

}  // namespace

bool PenElementPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<PenGeometry>(entity) != nullptr;
}

std::optional<Json> PenElementPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* stroke = world.get<PenGeometry>(entity);
  // An entity without pen geometry has no options, which differs from having empty ones.
  if (stroke == nullptr) return std::nullopt;
  return stroke_options::options_of(*stroke, kPenRules);
}

void PenElementPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::PenGeometryFactory>());
}

void PenElementPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  bounds.register_for_component<PenGeometry>(std::make_shared<const bounds::PenElementBoundsProvider>());
}

void PenElementPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  stroke_options::update_strokes<PenGeometry>(world, entities, update, kPenRules);
}

}  // namespace varkel_plugin_pen_element
