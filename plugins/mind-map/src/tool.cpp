/*
 * Creates the first node of a new mind map, either where the user clicks or at the camera position
 * when the options ask for it. Both ways end in the same response, which requests the spawn and
 * switches to the select tool, so one activation normally places one node. The option only sets a
 * flag, since no tool context is at hand at that point; the next update acts on it.
 */
#include <varkel_plugin_mind_map/tool.hpp>

#include <variant>

#include <varkel_core/tools/tool_manager.hpp>
#include <varkel_plugin_mind_map/components.hpp>

namespace varkel_plugin_mind_map::tool {
namespace {

using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::preview::CursorStyle;
using varkel_core::tools::ToolResponse;
namespace tool_input = varkel_core::tools::tool_input;

constexpr std::uint16_t kPrimaryButton = 0;

// The new node is selected and opened for interaction at once, so its empty title can be filled in
// directly.
ToolResponse place(float x, float y) {
  ToolResponse response = ToolResponse::handled();
  varkel_core::tools::SpawnRequest spawn;
  spawn.components = build_components(x, y);
  spawn.select = true;
  spawn.enter_interactive = true;
  response.spawn_requests.push_back(std::move(spawn));
  response.switch_tool = std::string(varkel_core::tools::kSelectTool);
  return response;
}

}  // namespace

// The entity type comes first and the node record second. The record names no parent, root or
// side, as this node starts a map of its own.
std::vector<Json> build_components(float x, float y) {
  return {Json{{"type", "entity_type"}, {"entity_type", components::kEntityKind}},
          Json{{"type", components::kNodeType},
               {"title", ""},
               {"shape", "rounded"},
               {"branchColor", components::kDefaultBranchColor},
               {"direction", "horizontal"},
               {"auto", true},
               {"width", 60},
               {"height", 42},
               {"x", from_f32(x)},
               {"y", from_f32(y)},
               {"zIndex", 1}}};
}

ToolResponse MindMapTool::on_input(const varkel_core::tools::RawInputEvent& event,
                                   varkel_core::tools::ToolContext& ctx) {
  if (const auto* down = std::get_if<tool_input::PointerDown>(&event)) {
    // Other buttons get an empty response instead of a handled one.
    if (down->button != kPrimaryButton) return {};
    return place(ctx.input.world_position.x, ctx.input.world_position.y);
  }
  // Escape leaves the tool without placing anything.
  if (const auto* key = std::get_if<tool_input::KeyDown>(&event); key != nullptr && key->key == "Escape") {
    ToolResponse response = ToolResponse::handled();
    response.switch_tool = std::string(varkel_core::tools::kSelectTool);
    return response;
  }
  return {};
}

ToolResponse MindMapTool::update(varkel_core::tools::ToolContext& ctx) {
  if (!spawn_pending_) return {};
  // Cleared before placing, so one request gives one node however often update runs.
  spawn_pending_ = false;
  return place(ctx.input.camera_position.x, ctx.input.camera_position.y);
}

void MindMapTool::on_activate(varkel_core::tools::ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Crosshair); }

void MindMapTool::on_deactivate(varkel_core::tools::ToolContext& ctx) { ctx.preview.set_cursor(CursorStyle::Default); }

// Anything but an object whose "spawn" is the boolean true is ignored. A false value does not
// cancel a request that is already waiting.
void MindMapTool::apply_options(const Json& options) {
  if (!options.is_object()) return;
  const auto spawn = options.find("spawn");
  if (spawn != options.end() && spawn->is_boolean() && spawn->get<bool>()) spawn_pending_ = true;
}

}  // namespace varkel_plugin_mind_map::tool
