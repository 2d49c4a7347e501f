#pragma once
// What one element kind hands a board: its descriptor (which registers the kind's component
// factories and bounds providers), usually a render plugin, often tools, sometimes world
// systems. Every kind registers all of it through one entry function in its own folder, and
// the board's bundle table calls that entry by the kind's manifest name.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_core/plugin_registry.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_editor/host/click_answers.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_editor::plugin_bundle {

// What the load step moves into the world, the host, the runtime and the tool manager. The
// orders of its lists are the orders in which plugins, systems and tools later run and are
// offered.
struct PluginBundleRegistry {
  varkel_core::plugin_registry::PluginRegistrar registrar;
  std::vector<std::unique_ptr<varkel_renderer::runtime::RenderPlugin>> render_plugins;
  std::vector<std::unique_ptr<varkel_core::tools::Tool>> tools;
  host::click_answers::ClickAnswers click_answers;

  // Registers the descriptor with the registrar, then appends the plugin. A kind without a
  // render plugin calls registrar.register_plugin itself.
  void register_bundle(std::unique_ptr<varkel_core::plugin_registry::RenderPluginDescriptor> descriptor,
                       std::unique_ptr<varkel_renderer::runtime::RenderPlugin> plugin);
  void register_tool(std::unique_ptr<varkel_core::tools::Tool> tool);

  // The board's clock, which kinds that time their work read: the one the board hands
  // over, else a steady clock. The board's clock outlives everything registered here.
  const varkel_base::clock::Clock* board_clock = nullptr;
  [[nodiscard]] const varkel_base::clock::Clock& clock() const;
};

// The set a bundle is registered into. The fixed set a board falls back to when its manifest
// cannot be used leaves some kinds' creation tools out; each kind's entry decides its own.
enum class BundleSet : std::uint8_t { Manifest, Fallback };

// A kind's one entry: registers everything of the kind into the registry, in the order the
// kind wants it run.
using RegisterBundle = void (*)(PluginBundleRegistry& registry, BundleSet set);

}  // namespace varkel_editor::plugin_bundle
