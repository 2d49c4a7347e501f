/*
 * Connects text boxes to the editor: it registers their component factory, bounds provider, render
 * plugin and tool, reports the options of a selected box as JSON and applies format commands to a
 * selection. An entity counts as text when it has TextBoxContent, and both the descriptor and the
 * registered element kind use that test. A format command changes the component first, then marks
 * it dirty, then syncs the box with the board's fonts if there are any.
 */
#include <varkel_plugin_text/bundle.hpp>

#include <cmath>
#include <memory>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_text/children.hpp>
#include <varkel_plugin_text/bounds.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/descriptor.hpp>
#include <varkel_plugin_text/factory.hpp>
#include <varkel_plugin_text/format.hpp>
#include <varkel_plugin_text/render_plugin.hpp>
#include <varkel_plugin_text/sync.hpp>
#include <varkel_plugin_text/tool.hpp>
#include <varkel_plugin_text/ui_json.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>

namespace varkel_plugin_text {

// A shape with text of its own carries TextBoxContent too, so it is also owned here.
bool TextPluginDescriptor::owns_entity(varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const {
  return world.get<components::TextBoxContent>(entity) != nullptr;
}

namespace {

// Null when the world has no font resource or the resource holds no manager. The pointer is
// borrowed from the resource and must not be kept beyond it.
varkel_plugin_text_element::font_manager::FontManager* board_fonts(const varkel_core::world::VoskWorld& world) {
  const auto* resource = world.resource<varkel_plugin_text_element::font_loading::FontManagerResource>();
  return resource != nullptr ? resource->manager.get() : nullptr;
}

}  // namespace

std::optional<varkel_core::plugin_registry::Json> TextPluginDescriptor::get_options(
    varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) const {
  const auto* box = world.get<components::TextBoxContent>(entity);
  // Without a box, or with its inline text suppressed, there is nothing to show, and nullopt says
  // so rather than an empty object.
  if (box == nullptr || world.get<varkel_core::components::SuppressInlineText>(entity) != nullptr) {
    return std::nullopt;
  }
  auto options = ui_json::build_text_ui_json(*box, board_fonts(world));
  const auto* transform = world.get<varkel_core::components::Transform>(entity);
  // The key is left out for angles within 0.001 of zero, so a reader must take a missing rotation
  // as none.
  if (transform != nullptr && std::fabs(transform->rotation) > 0.001f) options["rotation"] = transform->rotation;
  return varkel_core::plugin_registry::Json{{"text", std::move(options)}};
}

void TextPluginDescriptor::update_selection(varkel_core::world::VoskWorld& world, Entities entities,
                                            const varkel_core::plugin_registry::Json& update) const {
  if (!update.is_object()) return;
  const auto format = update.find("format");
  if (format == update.end() || !format->is_string()) return;
  // A reference into update, not a copy; it stays valid because update outlives the loop.
  const std::string& command = format->get_ref<const std::string&>();
  const auto value = update.find("value");
  // Null stands for a missing "value" key, whereas an explicit JSON null arrives as a pointer to a
  // null value.
  const varkel_core::plugin_registry::Json* argument = value == update.end() ? nullptr : &*value;
  auto* fonts = board_fonts(world);
  for (const auto entity : entities) {
    if (world.get<varkel_core::components::Locked>(entity) != nullptr) continue;
    auto* box = world.get_mut<components::TextBoxContent>(entity);
    // A command that reports no change ends the work for this entity, so it is neither marked
    // dirty nor laid out again.
    if (box == nullptr || !format::apply_format_command(*box, command, argument)) continue;
    world.dirty.mark_component_changed<components::TextBoxContent>(entity);
    // Caret and selection entities go as soon as editing moves into or out of the JS editor, even
    // when no fonts are loaded and the sync below is skipped.
    if (command == "startJsEditing" || command == "finishJsEditing") system::clear_editing_entities(world, entity);
    if (fonts != nullptr) (void)system::sync_textbox(entity, world, *fonts);
  }
}

void TextPluginDescriptor::register_components(varkel_core::component_registry::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<factory::TextBoxContentFactory>());
}

void TextPluginDescriptor::register_bounds(varkel_core::bounds_provider_registry::BoundsProviderRegistry& bounds) const {
  bounds.register_for_component<components::TextBoxContent>(std::make_shared<bounds::TextBoxBoundsProvider>(clock_));
}

namespace bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet set) {
  // Descriptor and render plugin are given the same registry clock, and the descriptor passes its
  // own on to the bounds provider.
  registry.register_bundle(std::make_unique<TextPluginDescriptor>(registry.clock()),
                           std::make_unique<plugin::TextPlugin>(registry.clock()));
  registry.registrar.components.register_element_kind(
      "text", [](const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
        return world.get<components::TextBoxContent>(entity) != nullptr;
      });
  // A board opened without its manifest shows text but offers no tool to place it.
  if (set == varkel_editor::plugin_bundle::BundleSet::Manifest) registry.register_tool(std::make_unique<tool::TextTool>());
}

}  // namespace bundle
}  // namespace varkel_plugin_text
