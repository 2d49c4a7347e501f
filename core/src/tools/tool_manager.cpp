/*
 * Owns the registered tools, tracks the active one by name and turns input events into tool calls.
 * A switch deactivates the previous tool, clears the shared preview and then activates the next.
 * An event is converted to its raw form, folded into the input state, tried as a tool shortcut,
 * and only then handed to the active tool.
 */
#include <varkel_core/tools/tool_manager.hpp>

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

namespace varkel_core::tools {

// A tool with a name already taken replaces the old one in its slot, so the list order, which
// decides between equal shortcuts, is kept. Pointers from get to the replaced tool dangle
// afterwards.
void ToolManager::register_tool(std::unique_ptr<Tool> tool) {
  const auto same = std::find_if(tools_.begin(), tools_.end(),
                                 [&](const std::unique_ptr<Tool>& t) { return t->name() == tool->name(); });
  if (same != tools_.end()) {
    *same = std::move(tool);
  } else {
    tools_.push_back(std::move(tool));
  }
}

Tool* ToolManager::get(std::string_view name) {
  const auto it =
      std::find_if(tools_.begin(), tools_.end(), [&](const std::unique_ptr<Tool>& t) { return t->name() == name; });
  return it == tools_.end() ? nullptr : it->get();
}

bool ToolManager::set_active_with_components(std::string_view name, world::VoskWorld& world, const InputState& input,
                                             const bounds_provider_registry::BoundsProviderRegistry& bounds,
                                             const component_registry::ComponentRegistry* components,
                                             const plugin_registry::RenderPluginRegistry* plugins) {
  Tool* next = get(name);
  if (!next) return false;
  ToolContext ctx{world, input, bounds, preview_, components, plugins};
  // The old tool is told while the preview still holds its contents; the reset then gives the next
  // tool an empty one.
  if (Tool* previous = active_tool()) previous->on_deactivate(ctx);
  preview_.reset();
  active_ = next->name();
  next->on_activate(ctx);
  return true;
}

bool ToolManager::set_active(std::string_view name, world::VoskWorld& world, const InputState& input,
                             const bounds_provider_registry::BoundsProviderRegistry& bounds) {
  return set_active_with_components(name, world, input, bounds, nullptr, nullptr);
}

ToolResponse ToolManager::route_input(const input::InputEvent& event, InputState& input,
                                      const viewport::Viewport& camera, world::VoskWorld& world,
                                      const bounds_provider_registry::BoundsProviderRegistry& bounds,
                                      const component_registry::ComponentRegistry* components,
                                      const plugin_registry::RenderPluginRegistry* plugins) {
  const std::optional<RawInputEvent> raw = tool_input::to_raw_event(event);
  if (!raw) return {};
  input.update(*raw, camera);
  // Set before the shortcut test: while the interactive stack holds anything, keys go to the
  // active tool instead of switching.
  input.interactive = !preview_.interactive_stack.empty();

  const auto* key_down = std::get_if<tool_input::KeyDown>(&*raw);
  if (key_down && !input.interactive) {
    for (const std::unique_ptr<Tool>& tool : tools_) {
      // The active tool's own shortcut is passed over, so it does not restart the tool and still
      // reaches on_input.
      if (tool->name() == active_ || tool->shortcut() != key_down->code) continue;
      set_active_with_components(tool->name(), world, input, bounds, components, plugins);
      return ToolResponse::handled();
    }
  }

  ToolResponse response;
  if (Tool* tool = active_tool()) {
    ToolContext ctx{world, input, bounds, preview_, components, plugins};
    response = tool->on_input(*raw, ctx);
  }
  // The switch is only requested in the response, and a request the tool made itself wins.
  if (key_down && key_down->code == "Escape" && active_ != kSelectTool && !response.switch_tool) {
    response.switch_tool = std::string(kSelectTool);
  }
  return response;
}

}  // namespace varkel_core::tools
