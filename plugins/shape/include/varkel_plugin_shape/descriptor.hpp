#pragma once
// How the shape element presents itself to the board: which entities are shapes, what they
// offer the selection, the two record factories and two bounds providers it brings, the
// options the toolbar shows for a selected shape and the fill and stroke changes it sends.
#include <optional>

#include <varkel_base/clock.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_plugin_shape_element/components.hpp>

namespace varkel_plugin_shape {

using varkel_core::plugin_registry::Capabilities;
using varkel_core::plugin_registry::Capability;

// The descriptor's id, also the kind's bundle name in the plugins manifest.
inline constexpr std::string_view kPluginId = "shape";

// A colour of the toolbar: "none" in any case is none; otherwise a hexadecimal number after any
// leading "#", by digit count: up to six digits are an opaque RRGGBB, more end in an alpha pair.
[[nodiscard]] std::optional<varkel_plugin_shape_element::components::ShapeColor> parse_hex_color(std::string_view text);

class ShapePluginDescriptor final : public varkel_core::plugin_registry::RenderPluginDescriptor {
 public:
  // The clock restarts the caret blink while a shape's text is edited.
  explicit ShapePluginDescriptor(const varkel_base::clock::Clock& clock = steady_clock()) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // Every entity with a Geometry, stickers included.
  [[nodiscard]] bool owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // {"shape": fill and stroke} and, while it shows inline text, {"text": its text options
  // with the box's area on the board}; none without a Geometry.
  [[nodiscard]] std::optional<varkel_core::plugin_registry::Json> get_options(
      varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const override;
  // ["shape"] for a shape, then "text" while it shows inline text; nothing for other kinds
  // that carry a Geometry.
  [[nodiscard]] Capabilities get_capabilities(varkel_core::world::VoskWorld& world,
                                                          varkel_core::entity::EntityId entity) const override;
  // "disable-shape-text" first, then "shape".
  void register_components(varkel_core::component_registry::ComponentRegistry& components) const override;
  // Ahead of every provider registered before: shapes with their text shown, then shapes
  // with it switched off.
  void register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const override;
  // The toolbar's fill and stroke keys on every selected shape that is not locked. Values of
  // the wrong type count as absent; flat keys win over the nested "fill" and "stroke".
  void update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                        const varkel_core::plugin_registry::Json& update) const override;

 private:
  static const varkel_base::clock::Clock& steady_clock();

  const varkel_base::clock::Clock& clock_;
};

}  // namespace varkel_plugin_shape
