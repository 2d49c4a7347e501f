/*
 * Adds SVG icons to the editor's registry in one call: the descriptor and render plugin as a pair,
 * then the "svg" element kind, then the tool.
 */
#include <varkel_plugin_svg/bundle.hpp>

#include <memory>

#include <varkel_plugin_svg/components.hpp>
#include <varkel_plugin_svg/descriptor.hpp>
#include <varkel_plugin_svg/render_plugin.hpp>
#include <varkel_plugin_svg/tool.hpp>

namespace varkel_plugin_svg::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.register_bundle(std::make_unique<SvgPluginDescriptor>(), std::make_unique<plugin::SvgPlugin>());
  // The SvgIconSource component alone makes an entity "svg"; its EntityType is not consulted.
  registry.registrar.components.register_element_kind(
      "svg", [](const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
        return world.get<components::SvgIconSource>(entity) != nullptr;
      });
  registry.register_tool(std::make_unique<tool::SvgTool>());
}

}  // namespace varkel_plugin_svg::bundle
