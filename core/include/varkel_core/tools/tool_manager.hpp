#pragma once
// The tools of one board, the active one, and the preview they share with the host; and
// the routing of one input event: input state, shortcut switching, the active tool, the
// Escape rule.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_core/input.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/tools/tool.hpp>
#include <varkel_core/viewport.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::tools {

// The tool that Escape returns to.
inline constexpr std::string_view kSelectTool = "select";

class ToolManager {
 public:
  // A tool of the same name is dropped and replaced in its place in the shortcut order;
  // the active tool does not change.
  void register_tool(std::unique_ptr<Tool> tool);

  // Deactivates the active tool, resets the preview and activates the named tool, also
  // when it is the active one (which drops the selection). False, changing nothing, when
  // no tool has that name.
  bool set_active_with_components(std::string_view name, world::VoskWorld& world, const InputState& input,
                                  const bounds_provider_registry::BoundsProviderRegistry& bounds,
                                  const component_registry::ComponentRegistry* components,
                                  const plugin_registry::RenderPluginRegistry* plugins);
  bool set_active(std::string_view name, world::VoskWorld& world, const InputState& input,
                  const bounds_provider_registry::BoundsProviderRegistry& bounds);

  // One board input event: folds it into `input` with the camera, then either switches
  // tools by shortcut (a key down outside in-place editing whose code is the shortcut of
  // a tool other than the active one, first in registration order; answered as handled)
  // or hands it to the active tool; an Escape the tool did not turn into a switch returns
  // to "select". The host applies the response.
  ToolResponse route_input(const input::InputEvent& event, InputState& input,
                           const viewport::Viewport& camera, world::VoskWorld& world,
                           const bounds_provider_registry::BoundsProviderRegistry& bounds,
                           const component_registry::ComponentRegistry* components = nullptr,
                           const plugin_registry::RenderPluginRegistry* plugins = nullptr);

  // Empty until the first activation.
  [[nodiscard]] const std::string& active() const { return active_; }
  [[nodiscard]] Tool* active_tool() { return get(active_); }
  // Null when no tool has that name.
  [[nodiscard]] Tool* get(std::string_view name);
  // In registration order.
  [[nodiscard]] std::span<const std::unique_ptr<Tool>> tools() const { return tools_; }

  [[nodiscard]] PreviewState& preview() { return preview_; }
  [[nodiscard]] const PreviewState& preview() const { return preview_; }

 private:
  std::vector<std::unique_ptr<Tool>> tools_;
  std::string active_;
  PreviewState preview_;
};

}  // namespace varkel_core::tools
