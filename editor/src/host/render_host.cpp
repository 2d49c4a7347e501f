/*
 * Drives one editor view. Each render_to_texture call advances the camera, lets the active tool
 * update, runs the world systems, draws into the given texture, and then commits edits and sends
 * out the events that the frame produced. Tool responses go through `commits`, whose outcome says
 * whether to focus on something or draw again, and events are handed to `event_callback` when
 * flush_ui_events runs. The order inside a frame matters: remote previews and per-frame overlays
 * are put in before drawing and taken out again before the debounced commits run.
 */
#include <varkel_editor/host/render_host.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/world_commit.hpp>
#include <varkel_editor/host/groups.hpp>

namespace varkel_editor::host {

namespace gpu = varkel_renderer::gpu;
namespace runtime = varkel_renderer::runtime;
namespace runtime_resources = varkel_core::components::runtime_resources;
namespace world_commit = varkel_core::world_commit;
using varkel_core::components::Group;
using varkel_core::components::InteractiveChanged;
using varkel_core::tools::ToolContext;
using varkel_core::tools::ToolResponse;

namespace {

// The size the view has until the board session reports the real one.
constexpr std::uint32_t kInitialWidth = 1280;
constexpr std::uint32_t kInitialHeight = 720;
// Another user's edit is drawn again after a frame's time.
constexpr double kRemoteEditRenderDelayMs = 100.0 / 3.0;

// Takes the registry by value so that the group provider can be added before the registry becomes
// const. The host and the world then share this one instance.
std::shared_ptr<const varkel_core::bounds_provider_registry::BoundsProviderRegistry> with_group_provider(
    varkel_core::bounds_provider_registry::BoundsProviderRegistry bounds) {
  bounds.register_for_component<Group>(std::make_shared<groups::GroupBoundsProvider>());
  return std::make_shared<const varkel_core::bounds_provider_registry::BoundsProviderRegistry>(std::move(bounds));
}

}  // namespace

// `selection`, `commits` and `presence` are built from the world, the bounds providers, the tools
// and the camera rig, so those members must be initialised first. C++ follows the order of
// declaration in the class, not the order written here.
RenderHost::RenderHost(RenderHostParts parts, const varkel_base::clock::Clock& clock)
    : runtime(std::move(parts.runtime)),
      world_systems(std::move(parts.world_systems)),
      bounds_providers(with_group_provider(std::move(parts.bounds_providers))),
      component_registry(std::move(parts.component_registry)),
      descriptors(std::move(parts.descriptors)),
      tools(std::move(parts.tools)),
      click_answers(std::move(parts.click_answers)),
      select_tool(parts.select_tool),
      selection(world, *bounds_providers, descriptors, tools.preview(), camera_rig.camera),
      commits(world, component_registry.get(), *bounds_providers, descriptors, tools, input_state, selection, clock),
      presence(world, tools.preview(), *bounds_providers, component_registry.get(), camera_rig, commits.event_hub,
               clock),
      last_frame_ms(clock.now_ms()),
      clock_(clock) {
  world.insert_resource(bounds_providers);
  // A tool that is already active in the parts passed in is kept; the select tool is only the
  // fallback.
  if (tools.active().empty()) {
    tools.set_active_with_components(varkel_core::tools::kSelectTool, world, input_state, *bounds_providers,
                                     component_registry.get(), &descriptors);
    maybe_emit_active_tool();
  }
  resize(kInitialWidth, kInitialHeight, kInitialWidth, kInitialHeight, 1.0f);
}

// The body runs before any member is destroyed, so the world, `commits` and `event_callback` can
// still be used for the last events.
RenderHost::~RenderHost() { commit_pending_edits(); }

void RenderHost::set_gpu_context(gpu::GpuContext context) {
  runtime->set_gpu_context(std::move(context));
  // `context` has been moved from, so the installed one is read back from the runtime. Only
  // plugins that list its backend are initialised.
  gpu::GpuContext* installed = runtime->gpu_context();
  if (!installed) return;
  for (const auto& plugin : runtime->plugins()) {
    const auto backends = plugin->supported_backends();
    if (std::ranges::find(backends, installed->backend) != backends.end()) plugin->init(*installed);
  }
  // Comes after the init loop, so that plugins set up there are then told the size already
  // configured.
  runtime->resize_plugins(installed->config.width, installed->config.height);
}

runtime::RenderFrame RenderHost::render_to_texture(const varkel_gpu::Texture& target, std::uint32_t width,
                                                   std::uint32_t height) {
  const double now = clock_.now_ms();
  // A clock that goes backwards gives a step of 0 instead of a negative one. A frame 16 ms after
  // the last gives 0.016 s.
  const auto step = static_cast<float>(std::fmax(now - last_frame_ms, 0.0) / 1000.0);
  last_frame_ms = now;

  // The camera moves first, so that the tool and the systems work with this frame's camera and not
  // the last one's.
  camera_rig.advance(step);
  camera_rig.write_world_resources();
  world.insert_resource(runtime_resources::FrameDeltaSeconds::clamped(step));

  // Refreshed before the tool runs, so that it sees group bounds that match the changed world. A
  // world with nothing dirty skips the work.
  if (!world.dirty.is_empty()) groups::refresh_group_bounds(world, *bounds_providers);

  if (!camera_rig.panning) run_tool_update();

  presence.apply_remote_previews();

  // Overlays added from here on are this frame's only.
  const std::size_t tool_overlays = preview().overlays.size();

  for (const auto& system : world_systems) system->update(world, preview());

  z_order.update(world);

  runtime::RenderFrame frame =
      runtime->tick_to_texture(world, camera_rig.camera, preview(), target, scale_factor, width, height);

  // Must come before the debounced commits below, so that they run on a world without the other
  // users' previews.
  presence.restore_remote_previews();

  auto& overlays = preview().overlays;
  // Cuts the list back to its length before the systems ran: with 3 overlays then and 5 now, the
  // last two go. The size check covers a system that shortened the list, where the start of the
  // range would lie past the end.
  if (overlays.size() > tool_overlays) overlays.erase(overlays.begin() + static_cast<std::ptrdiff_t>(tool_overlays), overlays.end());

  register_spawn_mappings();
  announce_interactive_changes();
  if (world_commit::flush_debounced_commits(world, component_registry.get(), now)) request_render();
  // Repeated because the debounced flush may leave new spawn mappings pending, and these are to be
  // registered before the payload goes out.
  register_spawn_mappings();
  commit_world_commit_payload();
  if (auto* pending = world.resource_mut<varkel_core::ui_event::PendingUIEvents>()) {
    // The queue is swapped for an empty one before the loop, so each event is emitted once.
    for (UIEvent& event : std::exchange(pending->events, {})) emit_ui_event(std::move(event));
  }
  flush_ui_events();
  return frame;
}

void RenderHost::run_tool_update() {
  ToolResponse response;
  if (varkel_core::tools::Tool* tool = tools.active_tool()) {
    ToolContext context{world, input_state, *bounds_providers, preview(), component_registry.get(), &descriptors};
    response = tool->update(context);
  }
  // Without an active tool a default response still passes through here, so a change of active
  // tool is announced all the same.
  handle_tool_response(std::move(response));
}

void RenderHost::handle_tool_response(ToolResponse response) {
  const commits::ResponseOutcome outcome = commits.handle_tool_response(std::move(response));
  if (outcome.focus) focus_bounds(*outcome.focus);
  maybe_emit_active_tool();
  if (outcome.render) request_render();
}

void RenderHost::apply_world_commands(std::span<const varkel_core::world_command::WorldCommand> commands) {
  commits.apply_world_commands(commands);
  request_render();
}

void RenderHost::register_spawn_mappings() { commits.wire_ids.register_pending_world_spawn_mappings(); }

// Reports one event however many entities changed. Each flag is cleared as it is read, so the same
// change is not announced again in the next frame.
void RenderHost::announce_interactive_changes() {
  bool any = false;
  for (const auto entity : preview().interactive_stack) {
    InteractiveChanged* flag = world.get_mut<InteractiveChanged>(entity);
    if (!flag || !flag->changed) continue;
    flag->changed = false;
    any = true;
  }
  if (any) emit_selection_event_for_current("interactive_changed");
}

void RenderHost::commit_world_commit_payload() {
  if (auto payload = world_commit::take_world_commit_payload(world)) {
    emit_ui_event(UIEvent{"world_commit", std::move(*payload)});
  }
}

void RenderHost::apply_remote_laser(const std::string& user_id, const Json& payload) {
  if (presence.apply_remote_laser(user_id, payload)) request_render();
}

void RenderHost::apply_remote_preview(const std::string& user_id, Json payload) {
  const presence::Outcome outcome = presence.apply_remote_preview(user_id, std::move(payload));
  if (outcome.flush) flush_ui_events();
  if (outcome.render) request_render_with_delay(kRemoteEditRenderDelayMs);
}

// Asks for a render whatever the outcome, unlike apply_remote_preview, which follows
// `outcome.render`.
void RenderHost::set_remote_cursors_visible(bool visible) {
  const presence::Outcome outcome = presence.set_remote_cursors_visible(visible);
  if (outcome.flush) flush_ui_events();
  request_render();
}

void RenderHost::emit_ui_event(UIEvent event) { emit_event(host_event::from_ui_event(std::move(event))); }

// Drops selection events while the host does not announce them; other kinds pass through.
void RenderHost::emit_event(host_event::HostEvent event) {
  if (!announces_selection && std::holds_alternative<host_event::Selection>(event.value)) return;
  commits.emit(std::move(event));
}

void RenderHost::flush_ui_events() { commits.flush(event_callback); }

void RenderHost::emit_selection_event_for_current(std::string_view reason) {
  if (!announces_selection) return;
  if (auto event = selection.selection_for_current(reason)) emit_ui_event(std::move(*event));
}

// Pushes straight to the event hub and so bypasses the filter in emit_event, which is why the
// check on `announces_selection` is needed here.
void RenderHost::emit_selection_update_for_current(std::string_view reason) {
  if (!announces_selection) return;
  if (auto event = selection.selection_update_for_current(reason)) commits.event_hub.push(std::move(*event));
}

// DebounceFlush::All also commits the edits whose delay has not run out. The steps keep the order
// used at the end of a frame: flush, register spawns, take the payload, send the events.
void RenderHost::commit_pending_edits() {
  world_commit::flush_debounced_commits(world, component_registry.get(), clock_.now_ms(),
                                        world_commit::DebounceFlush::All);
  register_spawn_mappings();
  commit_world_commit_payload();
  flush_ui_events();
}

}  // namespace varkel_editor::host
