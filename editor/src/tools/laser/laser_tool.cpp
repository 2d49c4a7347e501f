/*
 * Turns pointer input into timed points in the world's LaserTrails resource and into preview
 * events for the UI. Pressing starts a stroke, moves extend it, and releasing or deactivating ends
 * it. Points outlive the stroke, so responses keep asking for another update while a trail is
 * active, and each update prunes old points until none is left.
 */
#include <varkel_editor/tools/laser/laser_tool.hpp>

#include <string>
#include <vector>

#include <varkel_base/overloaded.hpp>
#include <varkel_core/components/runtime_resources.hpp>

namespace varkel_editor::tools::laser {

using varkel_base::json::Json;
using varkel_base::json::from_f32;
using varkel_core::components::runtime_resources::LaserTrails;
namespace tool_input = varkel_core::tools::tool_input;

namespace {

// Options in 0..255 are brought to 0..1 by this factor.
constexpr float kByteToUnit = 0.003921569f;

// "KeyL" is shared with the layout tool: pressed again it moves on to that one.
constexpr std::string_view kShortcut = "KeyL";

}  // namespace

std::string_view LaserTool::name() const { return "laser"; }
std::string_view LaserTool::icon() const { return "laser"; }
std::optional<std::string_view> LaserTool::shortcut() const { return kShortcut; }

ToolResponse LaserTool::on_input(const varkel_core::tools::RawInputEvent& event, ToolContext& ctx) {
  const auto position = ctx.input.world_position;
  return std::visit(
      varkel_base::Overloaded{
          [&](const tool_input::PointerDown&) {
            drawing_ = true;
            push_local_point(ctx);
            return draw_response(position.x, position.y);
          },
          [&](const tool_input::PointerMove&) {
            if (drawing_) {
              push_local_point(ctx);
              return draw_response(position.x, position.y);
            }
            // Outside a stroke a move only reports the cursor: it adds no point and asks for no
            // redraw.
            ToolResponse response;
            response.events.push_back(varkel_core::ui_event::UIEvent{
                "preview", Json{{"cursor", Json{{"x", from_f32(position.x)}, {"y", from_f32(position.y)}}},
                                {"mode", "cursor"}}});
            return response;
          },
          [&](const tool_input::PointerUp&) {
            // Releasing ends the stroke but not the trail, so further updates are requested while
            // any trail is still active.
            drawing_ = false;
            return tick(true, trails_active(ctx, clock_.now_ms()));
          },
          [](const auto&) { return ToolResponse{}; },
      },
      event);
}

// One reading of the clock serves both the pruning and the check, so the two agree on which points
// have run out.
ToolResponse LaserTool::update(ToolContext& ctx) {
  const double now = clock_.now_ms();
  if (auto* trails = ctx.world.resource_mut<LaserTrails>()) trails->prune(now);
  return tick(false, trails_active(ctx, now));
}

// Without this, moves after coming back to the tool would draw with no button pressed.
void LaserTool::on_deactivate(ToolContext& /*ctx*/) { drawing_ = false; }

void LaserTool::apply_options(const Json& options) {
  const auto it = options.is_object() ? options.find("color") : options.end();
  if (it == options.end() || !it->is_array()) return;
  std::vector<float> numbers;
  for (const Json& item : *it) {
    if (item.is_number()) numbers.push_back(item.get<float>());
  }
  // Anything but three numbers leaves the current colour as it was.
  if (numbers.size() != 3) return;
  // The scale is judged from all three channels together. [255, 128, 0] is divided down to about
  // [1, 0.5, 0], while [1, 0.5, 0] is kept. [1, 1, 1] therefore counts as full white, not as
  // nearly black.
  const bool unit = numbers[0] <= 1.0f && numbers[1] <= 1.0f && numbers[2] <= 1.0f;
  const float factor = unit ? 1.0f : kByteToUnit;
  color_ = {numbers[0] * factor, numbers[1] * factor, numbers[2] * factor};
}

ToolResponse LaserTool::tick(bool consumed, bool active) {
  ToolResponse response;
  response.consumed = consumed;
  // Left unset when no trail is active, which is what ends the chain of updates.
  if (active) response.update_after_ms = kRedrawAfterMs;
  return response;
}

void LaserTool::push_local_point(ToolContext& ctx) {
  const double now = clock_.now_ms();
  // The resource is created with the first point, so the pointer fetched next can be used without
  // a check.
  if (!ctx.world.resource<LaserTrails>()) ctx.world.insert_resource(LaserTrails{});
  auto* trails = ctx.world.resource_mut<LaserTrails>();
  trails->push(std::string(kLocalTrail), color_, ctx.input.world_position.x, ctx.input.world_position.y, now);
  trails->prune(now);
  ctx.preview.dirty = true;
}

ToolResponse LaserTool::draw_response(float x, float y) const {
  // A point has just been added, so another update is requested without asking the trails.
  ToolResponse response = tick(true, true);
  const Json color = Json::array({from_f32(color_[0]), from_f32(color_[1]), from_f32(color_[2])});
  response.events.push_back(varkel_core::ui_event::UIEvent{
      "preview", Json{{"laser", Json{{"x", from_f32(x)}, {"y", from_f32(y)}, {"color", color}}}}});
  return response;
}

// A world that never had a trail has no resource, and that counts as inactive.
bool LaserTool::trails_active(const ToolContext& ctx, double now_ms) const {
  const auto* trails = ctx.world.resource<LaserTrails>();
  return trails && trails->any_active(now_ms);
}

}  // namespace varkel_editor::tools::laser
