// The render host's operations between frames: camera moves, resizing, tools, plugin
// configuration, the viewport announcement and frame requests.
#include <varkel_editor/host/render_host.hpp>

#include <algorithm>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_editor/host/groups.hpp>

namespace varkel_editor::host {

namespace gpu = varkel_renderer::gpu;
namespace runtime = varkel_renderer::runtime;
using varkel_core::components::runtime_resources::PluginConfigs;

namespace {

// A configured plugin that needs a full rebuild gets at least this many rebuilt frames.
constexpr std::uint32_t kConfigRebuildFrames = 2;

}  // namespace

void RenderHost::pan_to_viewport(float x, float y, float zoom) {
  camera_rig.pan_to(x, y, zoom);
  request_render();
}

void RenderHost::focus_bounds(const BoundingBox& box) {
  camera_rig.focus(box);
  request_render();
}

// Group bounds are brought up to date first, because the lookup that follows may depend on them.
void RenderHost::focus_entity(varkel_core::entity::EntityId entity) {
  groups::ensure_group_bounds(world, *bounds_providers, entity);
  auto box = bounds_providers->world_bounds(world, entity);
  // When the entity has no box of its own, the boxes of its members are merged: spans of 0 to 10
  // and 20 to 30 give 0 to 30. Members that have left the world or have no box are passed over.
  if (!box) {
    if (const auto* members = world.get<varkel_core::components::GroupMembers>(entity)) {
      for (const auto member : members->members) {
        if (!world.contains(member)) continue;
        if (const auto part = bounds_providers->world_bounds(world, member)) box = box ? box->union_with(*part) : *part;
      }
    }
  }
  // With no box at all the camera stays put and no frame is requested.
  if (box) focus_bounds(*box);
}

void RenderHost::set_view(camera_rig::Placement placement) {
  camera_rig.place(placement.x, placement.y, placement.zoom);
  request_render();
}

// Only works out a placement and leaves the camera alone; set_view is what applies one. A world
// without content bounds gives nullopt.
std::optional<camera_rig::Placement> RenderHost::content_view() const {
  const auto bounds = runtime->content_bounds(world);
  if (!bounds) return std::nullopt;
  return camera_rig.fitting(*bounds);
}

void RenderHost::resize(std::uint32_t width, std::uint32_t height, std::uint32_t physical_width,
                        std::uint32_t physical_height, float scale) {
  // The camera takes the logical size, while the GPU context and the plugins below take the
  // physical one.
  camera_rig.resize(static_cast<float>(width), static_cast<float>(height));

  // A GPU surface cannot have a zero side, so a collapsed window of 0 by 600 is kept as 1 by 600.
  physical_size = {std::max(physical_width, 1u), std::max(physical_height, 1u)};
  scale_factor = scale;
  // There may be no GPU context; the plugins are told the new size either way.
  if (gpu::GpuContext* context = runtime->gpu_context()) context->resize(physical_size[0], physical_size[1]);
  runtime->resize_plugins(physical_size[0], physical_size[1]);

  // Sent after the camera has its new size, so that the event reflects the resized viewport.
  emit_selection_update_for_current("viewport_changed");
  request_render();
}

// The delay is ignored: the request is made at once.
void RenderHost::request_render_with_delay(double /*delay_ms*/) { request_render(); }

// Pending work or a running rebuild countdown is enough by itself; the plugins are asked only when
// neither applies.
bool RenderHost::needs_continuous_update() const {
  if (runtime->has_pending() || runtime->full_rebuild_countdown() != 0) return true;
  return std::ranges::any_of(runtime->plugins(), [](const auto& plugin) { return plugin->requires_continuous_update(); });
}

void RenderHost::emit_viewport(bool interactive) {
  using varkel_base::json::from_f32;
  emit_ui_event(UIEvent{"viewport", Json{{"interactive", interactive},
                                         {"x", from_f32(camera_rig.camera.centre_x)},
                                         {"y", from_f32(camera_rig.camera.centre_y)},
                                         {"zoom", from_f32(camera_rig.camera.zoom)}}});
}

void RenderHost::set_tool(std::string_view name, const Json& options) {
  // Options are applied before the switch, so the tool already has them when it becomes active.
  // Naming the tool that is already active still updates its options.
  if (varkel_core::tools::Tool* tool = tools.get(name)) tool->apply_options(options);
  if (tools.set_active_with_components(name, world, input_state, *bounds_providers, component_registry.get(),
                                       &descriptors)) {
    request_render();
  }
  // Called whether or not the switch succeeded; repeats are filtered out there.
  maybe_emit_active_tool();
}

// Compares with the last tool announced, so select, select, laser produces two events. An empty
// name is never announced.
void RenderHost::maybe_emit_active_tool() {
  const std::string& active = tools.active();
  if (active.empty() || active == last_emitted_tool) return;
  last_emitted_tool = active;
  emit_ui_event(UIEvent{"tool", Json{{"tool", active}}});
}

void RenderHost::set_background(WGPUColor colour) {
  runtime->set_clear_color(colour);
  for (const auto& plugin : runtime->plugins()) {
    // Only plugins that answer true, meaning the colour concerns them, are made to update.
    if (plugin->set_background_color(colour)) runtime->force_update(plugin->id());
  }
  request_render();
}

void RenderHost::set_privacy_mode(bool enabled) {
  world.insert_resource(varkel_core::components::runtime_resources::PrivacyMode{"", enabled});
  world.dirty.all_changed = true;
  // A world flagged as all changed regathers the frame's items but runs no plugin's update, and
  // the plugins read the mode in their updates: every one of them runs once.
  for (const auto& plugin : runtime->plugins()) runtime->force_update(plugin->id());
  request_render();
}

// The configuration is stored in the world first, even when no descriptor or plugin has this id.
// The descriptor and the plugin are then each informed if present.
void RenderHost::set_plugin_config(const std::string& plugin_id, const Json& config) {
  if (auto* configs = world.resource_mut<PluginConfigs>()) {
    configs->set(plugin_id, config);
  } else {
    PluginConfigs fresh;
    fresh.set(plugin_id, config);
    world.insert_resource(std::move(fresh));
  }
  if (const auto* descriptor = descriptors.get(plugin_id)) descriptor->apply_host_config(world, config);
  if (runtime::RenderPlugin* plugin = runtime->plugin(plugin_id)) {
    plugin->configure(config);
    runtime->force_update(plugin->id());
    // The countdown is only ever raised here: 0 or 1 becomes 2, while a longer one of 5 keeps
    // running.
    if (plugin->configure_needs_full_rebuild() && runtime->full_rebuild_countdown() < kConfigRebuildFrames) {
      runtime->set_full_rebuild_countdown(kConfigRebuildFrames);
    }
  }
  request_render();
}

// The reporter prunes the selection and returns the events that follow from it; this passes them
// on in order.
void RenderHost::remove_despawned_from_selection() {
  for (UIEvent& event : selection_reporter::drop_despawned(world, preview(), selection)) {
    emit_ui_event(std::move(event));
  }
}

}  // namespace varkel_editor::host
