/*
 * Answers for highlighter strokes on behalf of the editor, taking an entity as one of its own when
 * it carries the highlighter geometry. Reading options and applying changes share one set of edit
 * rules, so both use the same key and treat opacity alike. The factory and the bounds provider are
 * registered for that same geometry.
 */
#include <varkel_plugin_highlighter/descriptor.hpp>

#include <memory>

#include <varkel_plugin_highlighter/bounds.hpp>
#include <varkel_plugin_highlighter/factory.hpp>
#include <varkel_plugin_pen_element/stroke_options.hpp>

namespace varkel_plugin_highlighter {
namespace {

using components::HighlighterGeometry;
using varkel_core::entity::EntityId;
using varkel_core::plugin_registry::Json;
using varkel_core::world::VoskWorld;

// A colour changes the hue only: the stroke keeps its opacity.
constexpr varkel_plugin_pen_element::stroke_options::EditRules kHighlighterRules{
    .key = "highlighter", .color_sets_alpha = false, .reads_opacity = true};

}  // namespace

bool HighlighterElementPluginDescriptor::owns_entity(VoskWorld& world, EntityId entity) const {
  return world.get<HighlighterGeometry>(entity) != nullptr;
}

std::optional<Json> HighlighterElementPluginDescriptor::get_options(VoskWorld& world, EntityId entity) const {
  const auto* stroke = world.get<HighlighterGeometry>(entity);
  // An entity without the geometry gives no value at all, which a caller can tell apart from a
  // stroke's options.
  if (stroke == nullptr) return std::nullopt;
  return varkel_plugin_pen_element::stroke_options::options_of(*stroke, kHighlighterRules);
}

void HighlighterElementPluginDescriptor::register_components(
    varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::HighlighterGeometryFactory>());
}

void HighlighterElementPluginDescriptor::register_bounds(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  bounds.register_for_component<HighlighterGeometry>(std::make_shared<const bounds::HighlighterElementBoundsProvider>());
}

// With these rules, "#FF000080" turns a default stroke red but leaves its alpha at 0.4, since the
// colour's own alpha is dropped; "#00F" sent with opacity 0.5 changes both.
void HighlighterElementPluginDescriptor::update_selection(VoskWorld& world, Entities entities, const Json& update) const {
  varkel_plugin_pen_element::stroke_options::update_strokes<HighlighterGeometry>(world, entities, update,
                                                                                 kHighlighterRules);
}

}  // namespace varkel_plugin_highlighter
