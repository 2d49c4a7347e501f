/*
 * Hands the board what file cards need: a descriptor, the system that maintains the cards'
 * children, the placing tool and an upload entry, the same for either bundle set.
 */
#include <varkel_plugin_file/bundle.hpp>

#include <memory>

#include <varkel_core/upload_handling.hpp>
#include <varkel_plugin_file/descriptor.hpp>
#include <varkel_plugin_file/plugin.hpp>
#include <varkel_plugin_file/tool.hpp>

namespace varkel_plugin_file::bundle {

void register_into(varkel_editor::plugin_bundle::PluginBundleRegistry& registry,
                   varkel_editor::plugin_bundle::BundleSet /*set*/) {
  registry.registrar.register_plugin(std::make_unique<plugin::FilePluginDescriptor>());
  registry.registrar.world_systems.push_back(std::make_unique<plugin::FileSystem>());
  registry.register_tool(std::make_unique<tool::FileTool>());
  // Filed under kName, the same string the descriptor returns as its id and the tool as its name.
  registry.registrar.plugins.uploads().upload_as(
      kName, {"Выберите файл", "", {}, "files", "file", {}, "application/octet-stream", "Файл слишком большой — превышен лимит размера"});
}

}  // namespace varkel_plugin_file::bundle
