#pragma once
// A tool: one interactive way of editing the board. It receives board input, may draw
// transient feedback into the preview, and answers each input with what the render host
// is to change in the world. Tools never touch the document or the network themselves.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <varkel_core/components/bounds.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/tools/tool_input.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/ui_event.hpp>
#include <varkel_core/world.hpp>
#include <varkel_core/world_command.hpp>

namespace varkel_core::component_registry {
class ComponentRegistry;
}
namespace varkel_core::bounds_provider_registry {
class BoundsProviderRegistry;
}
namespace varkel_core::plugin_registry {
class RenderPluginRegistry;
}

namespace varkel_core::tools {

using components::BoundingBox;
using tool_input::InputState;
using tool_input::RawInputEvent;
using preview::PreviewState;

// The board as the host lends it to a tool for one call.
struct ToolContext {
  world::VoskWorld& world;
  const InputState& input;
  const bounds_provider_registry::BoundsProviderRegistry& bounds;
  PreviewState& preview;
  // Absent when the caller has none to give.
  const component_registry::ComponentRegistry* components = nullptr;
  const plugin_registry::RenderPluginRegistry* plugins = nullptr;
};

// One entity to create; the host reserves its synced id.
struct SpawnRequest {
  // How commands and other requests of the same response name the entity until the host
  // has reserved its id.
  std::optional<std::uint64_t> temp_id;
  // Component records (JSON objects with "type").
  std::vector<varkel_base::json::Json> components;
  bool select = false;
  // Selected and put into in-place editing.
  bool enter_interactive = false;
};

// The answer to one input or one frame's update; value-initialised it asks for nothing.
struct ToolResponse {
  // When the tool wants its next update, in milliseconds. The host does not act on it.
  std::optional<double> update_after_ms;
  // Applied now and recorded as one commit.
  std::vector<world_command::WorldCommand> commands;
  std::vector<SpawnRequest> spawn_requests;
  // Positions in spawn_requests; the entities of one list become one new group.
  std::vector<std::vector<std::size_t>> spawn_groups;
  // Emitted in order after the world changes.
  std::vector<ui_event::UIEvent> events;
  // Activated before anything else is done.
  std::optional<std::string> switch_tool;
  // A world box for the camera to animate to.
  std::optional<BoundingBox> focus;
  // The tool handled the input. The host does not branch on it.
  bool consumed = false;

  // An empty response that says the input was handled.
  [[nodiscard]] static ToolResponse handled() {
    ToolResponse response;
    response.consumed = true;
    return response;
  }
};

// Registered as owned instances under their names. Code that needs a concrete tool keeps a
// handle to it from its registration; it never casts what the manager gives back.
class Tool {
 public:
  virtual ~Tool() = default;

  // Distinct among the registered tools ("select", "laser", "shape").
  [[nodiscard]] virtual std::string_view name() const = 0;
  // The tool bar icon.
  [[nodiscard]] virtual std::string_view icon() const { return ""; }
  virtual ToolResponse on_input(const RawInputEvent& event, ToolContext& ctx) = 0;
  // Once per rendered frame while the tool is active.
  virtual ToolResponse update(ToolContext& /*ctx*/) { return {}; }
  virtual void on_activate(ToolContext& /*ctx*/) {}
  virtual void on_deactivate(ToolContext& /*ctx*/) {}
  // A key code that activates the tool.
  [[nodiscard]] virtual std::optional<std::string_view> shortcut() const { return std::nullopt; }
  // The tool's settings from the tool-settings panel.
  virtual void apply_options(const varkel_base::json::Json& /*options*/) {}
};

}  // namespace varkel_core::tools
